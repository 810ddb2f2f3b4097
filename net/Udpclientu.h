#pragma once
// The time client: asks an SNTP server (versions 3 and 4, UDP) or a TIME server (TCP) for the
// time, shows an SNTP reply field by field, and sets the PC clock from a received time when
// "Set SysTime" is ticked. The packet texts and checks are SntpPacket's; the window keeps the
// link states, the server list and its settings sections.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/SntpPacket.h"
#include "platform/gui/Form.h"
#include "platform/gui/Timer.h"
#include "platform/net/Sockets.h"
#include "platform/net/UdpSocket.h"
#include "tools/ToolPort.h"

namespace Ui {
class TSNTPForm;
}

// The PC's local date and time counted as if it were UTC, in UNIX seconds.
uint32_t NowAsUnixSeconds();

class TSNTPForm : public TForm, public IToolSettings {
public:
    explicit TSNTPForm(QWidget* parent = nullptr);
    ~TSNTPForm() override;

    // The server a fresh list holds.
    static constexpr const char* DefaultServer = "192.53.103.108";
    // Automatic repetition never sends more often than this.
    static constexpr int AutoMinimumMs = 1000;

    // ---- controls ----
    QComboBox* cbServer;
    QLineEdit* edLocalPort;
    QLabel* Label4;
    QPushButton* btConnect;
    QPushButton* btSend;
    QCheckBox* cbWithTime;
    QCheckBox* cbV3;
    QCheckBox* cbTime;
    QCheckBox* cbSetTime;
    QLabel* lbAdd;
    QLabel* lbSign;
    QLabel* lbStatus;
    QLabel* lbRemote;
    QLabel* lbUDPerror;
    QLabel* Label14;
    QLabel *lbRec1, *lbRec2;
    QLabel *lb00, *lb04, *lb08, *lb12, *lb16, *lb20, *lb24, *lb28, *lb32, *lb36, *lb40, *lb44;
    QLabel *lb00LI, *lb00VN, *lb00MO, *lb00ST, *lb00PO, *lb00PR;
    QLabel *lbRef, *lbRF, *lbRFF, *lbOT, *lbOTF, *lbRT, *lbRTF, *lbTT, *lbTTF;
    TTimer* Timer1;         // polls the socket; its Tag is the repetition counter (0 = off)
    TUdpSocket* UdpSocket;  // the SNTP link
    TClientSocket* Client;  // the TIME link

    // ---- SNTP state ----
    int UdpState = 0;       // 0 closed, 1 open, 2 request sent
    int EmptyPollCount = 0; // reads that found no datagram since the last request
    int ServerEdited = 0;   // edits of the server text not yet taken into the list
    std::array<uint8_t, 512> ReplyBuffer{};
    sntp::Packet RequestBuffer{};
    int btSendTag = 0;      // 0xA55A while automatic repetition is on

    // ---- TIME state ----
    int TimeLinkState = 0;  // 0 not connected, 1 connected, 2 failed
    int TimeDataSeen = 0;
    int lbStatusTag = 0;    // 1 while a failure text stands in lbStatus
    int lbAddTag = 1;       // zone hours 0..9

    // The servers' ports; tests point them at servers of their own.
    int SntpPort = 123;
    int TimePort = 37;

    // ---- handlers ----
    void FormShow();
    void FormClose();
    void btConnectClick();
    void btSendClick();
    void btSendMouseDown(Qt::MouseButton button);
    void Timer1Timer(TObject* Sender);
    void UdpSocketConnect(TObject* Sender);
    void UdpSocketDisconnect(TObject* Sender);
    void UdpSocketError(TObject* Sender, int SocketError);
    void UdpSocketSend(TObject* Sender, const uint8_t* Buf, int DataLen);
    void UdpSocketReceive(TObject* Sender, const uint8_t* Buf, int DataLen);
    void cbServerChange();
    // Enter and Delete in the server box; true when the key was consumed.
    bool cbServerKeyDown(int key);
    // The character a key types into the server box; set to 0 when it is swallowed.
    void cbServerKeyPress(QChar& Key);
    void cbTimeClick();
    void Label14Click();
    void lbAddClick();
    void lbSignClick();
    void ClientConnect(TObject* Sender, TCustomWinSocket* Socket);
    void ClientRead(TObject* Sender, TCustomWinSocket* Socket);
    void ClientError(TObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode);
    void ClientDisconnect(TObject* Sender, TCustomWinSocket* Socket);

    void ClearNtpDisplay();
    // Sets the clock from UTC fields, shifted by the zone, when "Set SysTime" is ticked; then
    // unticks it. A refusal is shown in lbStatus with its reason.
    void SetClockFromTimestamp(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                               uint16_t second);

    // ---- settings: [SNTPForm], [Server] and [Local] ----
    void ReadToolSettings(TIniFile& ini) override;
    void WriteToolSettings(TIniFile& ini) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing (the title bar, Escape, close()) ends here once.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Ends the UDP link and automatic repetition (Disconnect, or switching to TIME).
    void CloseUdpLink();
    void RunTimeQuery();
    void ShowTimeAnswer();
    int FindServer(const QString& text) const;
    bool AddServer(const QString& text);
    void ShowStatus(const std::string& text) { lbStatus->setText(QString::fromStdString(text)); }

    std::unique_ptr<Ui::TSNTPForm> ui;
    std::vector<uint8_t> readBuffer_ = std::vector<uint8_t>(1300); // one read, before ReplyBuffer
    std::vector<uint8_t> timeAnswer_;                              // the TIME answer so far
    bool timeConnected_ = false;                                   // the query's connection was made
    QElapsedTimer lastRequest_;
};

extern TSNTPForm* SNTPForm;
