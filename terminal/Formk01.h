#pragma once
// The K01 dialog: builds the control string of a K01 interface converter and chooses its port
// and line parameters. After OK the result fields hold what the main window needs: it re-opens
// the port with K01Port, K01Baud, K01Parity, K01DataBits and K01StopBits, and each time that
// port opens it sends K01String (when not empty).
//
// The control string is 0xFE 0xFE "BLUE", the edK01 text, 0xFF and a NUL in 20 bytes, so the
// edK01 text has at most 12 characters: the editable edK01 takes no more, and OK never writes
// past the 20 bytes.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"
#include "serial/ComPort.h"

namespace Ui {
class TK01Form;
}

// The converter types and their baud lists (index = the baud digit of the control string).
enum class TK01Type { ZVEI, IRDA, NotK01 };
struct TK01BaudList {
    const char* const* texts;
    const TBaudRate* rates;
    int count;
};
TK01BaudList K01BaudList(TK01Type type);

// The edK01 text for the list choices: type, pulse (IRDA only), data bits, parity, stop bits
// and the baud index; "No K01!" for NotK01.
std::string K01Text(TK01Type type, bool longPulse, int bitsIndex, int parityIndex, int stopIndex, int baudIndex);

// Line parameters read back from an edK01 text of type ZVEI or IRDA. A character missing from
// a short text leaves the value given.
void K01LineFromText(const std::string& text, TDataBits& dataBits, TParity& parity, TStopBits& stopBits);

constexpr int K01StringSize = 20;
constexpr int K01TextMax = K01StringSize - 8; // 6 bytes in front, 0xFF and NUL behind

class TK01Form : public TForm {
public:
    explicit TK01Form(QWidget* parent = nullptr);
    ~TK01Form() override;

    QLabel* Label1;
    QLabel* lbStart;
    QLineEdit* edK01;  // the variable part; right click: read-only <-> editable
    QLabel* lbEnd;
    QLabel* lbCOM;
    QLineEdit* edCOM;  // port number (or an absolute device path)
    QLabel* lbBaud;
    QComboBox* cbBaud;
    QLabel* lbBits;
    QComboBox* cbBits;
    QLabel* lbParity;
    QComboBox* cbParity;
    QLabel* lbStop;
    QComboBox* cbStop;
    QGroupBox* gbTyp;
    QRadioButton* rbZVEI;
    QRadioButton* rbIRDA;
    QRadioButton* rbNot;
    QGroupBox* gbPuls;
    QRadioButton* rbSPuls;
    QRadioButton* rbLPuls;
    QPushButton* btOK;
    QPushButton* btAbbruch; // cancel, default button

    // Result fields, kept between shows.
    char K01String[K01StringSize] = {}; // NUL-terminated; empty with "Not K01"
    std::string K01Port;                // "COM" + edCOM, or the path; empty until the first OK
    TBaudRate K01Baud = br9600;
    TParity K01Parity = paNone;
    TDataBits K01DataBits = db8;
    TStopBits K01StopBits = sb1;

    // Modal run: mrOk or mrCancel (also for Esc and the close box).
    int ShowModal() { return exec(); }

    TK01Type Type() const;
    void BuildK01String();
    // Every type, pulse and list click of the user.
    void rbIRDAClick() { BuildK01String(); }
    void btOKClick();
    void edK01MouseDown(Qt::MouseButton button);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override { done(mrCancel); }

private:
    std::unique_ptr<Ui::TK01Form> ui;
};

extern TK01Form* K01Form;
