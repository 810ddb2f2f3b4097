#pragma once
// The operating-mode dialog: monitor mode, local echo, check mode with the receive check, RTS
// handshake, upper-case hex and the faster display. It owns no settings: the main window writes
// the controls before showing it and reads them back on OK (WriteSettings / ReadSettings do
// both with the rules below, or the controls are used directly).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include <memory>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"

namespace Ui {
class TFormBArt;
}

// What the main window keeps of the dialog's choices.
struct TOperatingMode {
    int MonitorMode = 0;
    bool LocalEcho = false;
    int CheckMode = 0;
    bool RxCheckOn = false;
    bool FupMode = false;
    bool FastDisplay = true;
};

class TFormBArt : public TForm {
public:
    explicit TFormBArt(QWidget* parent = nullptr);
    ~TFormBArt() override;

    QGroupBox* gbMonMode;
    QComboBox* cbMon;       // monitor mode = index
    QCheckBox* cbLocal;     // local echo
    QGroupBox* gbProtokoll;
    QComboBox* cbCRC;       // check mode = index; the RAZe mode 6 has no entry
    QCheckBox* cbRecBCC;    // receive check, taken only when the check mode is not 0
    QCheckBox* cbFup;       // RTS handshake
    QCheckBox* cbBigAscii;  // hex texts of times in upper case
    QCheckBox* cbO1;        // faster display
    QPushButton* BitBtn1;   // OK
    QPushButton* btAbbruch; // cancel, default button

    // Modal run: mrOk or mrCancel (also for Esc and the close box).
    int ShowModal() { return exec(); }

    // Puts the main window's values into the controls. A monitor or check mode without an entry
    // in its list leaves that list without a selection.
    void WriteSettings(const TOperatingMode& m);
    // The values after OK, starting from the main window's current ones: a list without a
    // selection keeps the current mode (never an index outside the list), and the receive check
    // is on only when the check mode is not 0.
    TOperatingMode ReadSettings(const TOperatingMode& current) const;

    // "%08X" when "HEX gross" is ticked, else "%08x".
    const char* HexTimeFormat() const;

protected:
    void reject() override { done(mrCancel); }

private:
    std::unique_ptr<Ui::TFormBArt> ui;
};

extern TFormBArt* FormBArt;
