#pragma once
// The wait window shown over the interface dialog while the serial ports are probed.
#include <string>
#include <vector>

#include "platform/gui/Form.h"
#include "terminal/PortScan.h"

class QLabel;

class TFormSearch : public TForm {
public:
    explicit TFormSearch(QWidget* parent = nullptr);

    QLabel* lbSearch;

    // Shows this window at the top left corner of `over`, lets it paint, probes COM1 to COM255
    // with `probe` without serving events in between, closes the window and returns the list
    // entries (see ScanComPorts).
    std::vector<std::string> Scan(QWidget* over, const TPortProbe& probe);
};

extern TFormSearch* FormSearch;
