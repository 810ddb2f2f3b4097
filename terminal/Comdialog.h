#pragma once
// The interface settings dialog: the terminal's line, a serial port with its settings or a TCP
// client or server with address and port. The main window fills the controls before showing it
// and reads them back only on OK; the dialog owns no settings.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>

#include "components/AdvEdit.h"
#include "platform/gui/Form.h"

class TCommDialog : public TForm {
public:
    explicit TCommDialog(QWidget* parent = nullptr);

    QComboBox* cbName;
    QComboBox* cbBit;
    QComboBox* cbBaud;
    QComboBox* cbParity;
    QComboBox* cbStop;
    QPushButton* btOK;
    QPushButton* btAb;
    QLineEdit* EditIP;
    QLineEdit* EditPort;
    QComboBox* cbFlow;
    QCheckBox* cbShowError;
    TAdvEdit* edRbuf;
    TAdvEdit* edTbuf;
    QLineEdit* edBaud;

    // Set before the dialog is shown: 1 lists the ports afresh, NoScan keeps the list.
    static constexpr uint32_t NoScan = 0xA55A;
    uint32_t ScanSkip = 1;
    // The chosen line: 0 serial port, 1 TCP client, 2 TCP server.
    int LinkResult = 0;

    static const QString ClientText; // "TCP/IP Client"
    static const QString ServerText; // "TCP/IP Server"

    // Shows the dialog modally and returns its modal result (mrOk, mrCancel). Tests replace how
    // it is answered with ExecuteHook: it gets the dialog with its controls filled and returns
    // the result (having set the controls as a user would).
    int Execute();
    using TExecuteHook = std::function<int(TCommDialog&)>;
    static TExecuteHook ExecuteHook;

private:
    void Accept();
    void cbNameChange();
    void cbBaudChange();
    void ListPorts();
};

extern TCommDialog* CommDialog;
