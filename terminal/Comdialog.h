#pragma once
// The interface settings dialog: the terminal's line, a serial port with its settings or a TCP
// client or server with address and port. The main window hands it a TInterfaceSettings before
// showing it and takes one back only on OK; the dialog owns no settings. Each show without NoScan probes
// COM1 to COM255 behind the wait window and lists the free and the busy ports; choosing a port
// tests that it can be opened.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/AdvEdit.h"
#include "engine/LinkKind.h"
#include "platform/gui/Form.h"
#include "terminal/PortScan.h"

namespace Ui {
class TCommDialog;
}

// What the dialog shows and hands back: the line and its settings.
struct TInterfaceSettings {
    LinkKind Link = LinkKind::Serial;
    // The serial port: its name ("COMn" or a device path), the indexes of the baud rate (the
    // last entry runs at CustomBaud), parity, data bits, stop bits and flow control lists, and
    // the driver's buffer sizes.
    std::string PortName;
    int Baud = 0;
    int32_t CustomBaud = 0;
    int Parity = 0;
    int DataBits = 0;
    int StopBits = 0;
    int Flow = 0;
    int InBuffer = 0;
    int OutBuffer = 0;
    // The TCP client's address or host name and the TCP port, as entered; the port as a number
    // once the dialog has checked it for a TCP line (else 0).
    std::string Address;
    std::string Port;
    uint16_t PortNumber = 0;
    // Line errors get a message box.
    bool ShowError = false;
};

class TCommDialog : public TForm {
public:
    explicit TCommDialog(QWidget* parent = nullptr);
    ~TCommDialog() override;

    QComboBox* cbName;
    QComboBox* cbBit;
    QComboBox* cbBaud;
    QComboBox* cbParity;
    QComboBox* cbStop;
    QPushButton* btOK;
    QPushButton* btAb;
    QLabel* lbBaud;
    QLabel* lbBit;
    QLabel* lbParity;
    QLabel* lbStop;
    QLineEdit* EditIP;
    QLabel* lbIP;
    QLineEdit* EditPort;
    QLabel* lbPort;
    QComboBox* cbFlow;
    QLabel* lbFlow;
    QLabel* Label1;
    QCheckBox* cbShowError;
    TAdvEdit* edRbuf;
    QLabel* lbBuf;
    QLabel* lbRbuf;
    QLabel* lbTbuf;
    TAdvEdit* edTbuf;
    QLabel* lbPPI;
    QLineEdit* edBaud;
    // The device that the chosen port name opens ("COM1" -> /dev/ttyS0), whole however long
    // (a /dev/serial/by-id/... path wraps over up to three lines).
    QLabel* lbDevice;

    // The width cbName was designed with; its actual width over this is LayoutFactor. The left
    // column is this wide so that "TCP/IP Server" shows whole beside the box's arrow, with the
    // same 8 pixels to the right column as to the dialog's edges.
    static constexpr int cbNameTag = 100;
    // Every layout height and position is multiplied by it.
    float LayoutFactor = 1.0f;
    // The choice shown: 0 serial port, 1 TCP client, 2 TCP server.
    uint8_t LinkChoice = 0;
    // Set before the dialog is shown: NoScan keeps the port list and locks the choice, any other
    // value lists the ports afresh.
    static constexpr uint32_t NoScan = 0xA55A;
    uint32_t ScanSkip = 1;
    // Set by the main window to its line before the show, by OK to the choice.
    int LinkResult = 0;

    static const QString ClientText; // "TCP/IP Client"
    static const QString ServerText; // "TCP/IP Server"

    // How a port is probed for the list (CheckComPort unless replaced).
    TPortProbe Probe;

    // Layout values in design pixels.
    static constexpr int SerialHeight = 370;
    static constexpr int TcpHeight = 180;
    static constexpr int SerialButtonTop = 308;
    static constexpr int TcpButtonTop = 118;

    // Shows the dialog modally (FormShow first) and returns its modal result (mrOk, mrCancel).
    // Tests replace how it is answered with ExecuteHook: it gets the shown dialog and returns
    // the result, having set the controls as a user would. A port text set and not yet tested
    // counts as the user's choice of it, and OK counts only while btOK is enabled (else the
    // result is Cancel).
    int Execute();
    using TExecuteHook = std::function<int(TCommDialog&)>;
    static TExecuteHook ExecuteHook;

    // Shows s: the line, address, port and the error box choice, and with serialFields the serial
    // port's name and settings too (else those controls keep what they show).
    void SetSettings(const TInterfaceSettings& s, bool serialFields);
    // What the controls hold. Numbers are checked first: for a TCP line the port (1..65535), for
    // a serial line the custom baud rate when chosen and the buffer sizes; one that is no valid
    // number raises EConvertError naming its text.
    TInterfaceSettings Settings() const;

    // Handlers.
    void FormCreate();
    void FormShow();
    void cbNameChange();
    void cbBaudChange();
    void btOKClick();
    void FormMouseDown(QMouseEvent* e);

    void ApplySerialLayout();
    void ApplyTcpLayout();

    // The port name of a list entry or a typed text: a busy entry's "*" and the blanks before it
    // are dropped.
    static std::string PortOfEntry(const std::string& entry);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ShowDevice();
    void NameEdited();
    // A name the user has typed or changed and not yet had tested.
    bool NameUntested() const;
    std::unique_ptr<Ui::TCommDialog> ui;
    QString checkedText_; // the port text last tested, so leaving the box does not test it again
    bool nameEdited_ = false; // the user has typed in the box since the last test
};

extern TCommDialog* CommDialog;
