/*
 * Runs a small time client window in two modes. In SNTP mode Connect opens a UDP socket to the
 * chosen server. Send builds a request with sntp::BuildRequest and keeps it, Timer1 polls the
 * socket each tick while UdpState is 2, and UdpSocketReceive shows the 48-byte reply, checks it
 * against the kept request and may set the clock. In TIME mode Connect runs RunTimeQuery, which
 * waits in short delay steps while the TCP client's events set TimeLinkState, TimeDataSeen and the
 * collected answer. Window place and server list are read from the terminal's settings file on
 * each showing and written back on closing.
 */
#include "net/Udpclientu.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "engine/Routines.h"
#include "platform/gui/IniFile.h"
#include "platform/gui/Text.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Opener.h"
#include "platform/sys/Paths.h"
#include "components/NumbersOnly.h"
#include "platform/gui/Delay.h"
#include "ui_Udpclientu.h"

TSNTPForm* SNTPForm = nullptr;

namespace {
// Sections of the settings file: [SNTPForm] holds the window's place, [Server] the list and its
// index, [Local] the port.
constexpr const char* kForm = "SNTPForm";
constexpr const char* kServer = "Server";
constexpr const char* kLocal = "Local";
// At most this many servers are kept, in the list and in the keys IP1 to IP20.
constexpr int kMaxServers = 20;
// The value btSendTag holds while automatic sending is on; any other value means off.
constexpr int kAutoMarker = 0xA55A;

// Texts from the sntp routines and the settings are byte strings, read as Windows-1252;
// Text::ToCp1252 is the way back.
QString Q(const std::string& bytes) { return Text::FromCp1252(bytes); }

// A decimal port 0..65535, or -1.
int LocalPortValue(const QString& text)
{
    // Only a whole decimal number from 0 to 65535 passes: "8000" gives 8000, while "", "70000" or
    // "80a" give -1.
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && !text.isEmpty() && v >= 0 && v <= 65535 ? v : -1;
}
} // namespace

// Builds the request's seconds from the local calendar fields, formatted as yymmddhhmmss and
// converted by YyMmDdHhMmSsToUnix.
uint32_t NowAsUnixSeconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d%H%M%S", &local);
    return YyMmDdHhMmSsToUnix(text);
}

TSNTPForm::TSNTPForm(QWidget* parent)
    : TForm(QStringLiteral("Simple (S)NTP-Client"), parent), ui(std::make_unique<Ui::TSNTPForm>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    // The designer's widgets are copied into the form's own member pointers, which the rest of the
    // window uses.
    cbServer = ui->cbServer;
    edLocalPort = ui->edLocalPort;
    Label4 = ui->Label4;
    btConnect = ui->btConnect;
    btSend = ui->btSend;
    cbWithTime = ui->cbWithTime;
    cbV3 = ui->cbV3;
    cbTime = ui->cbTime;
    cbSetTime = ui->cbSetTime;
    lbAdd = ui->lbAdd;
    lbSign = ui->lbSign;
    lbStatus = ui->lbStatus;
    lbRemote = ui->lbRemote;
    lbUDPerror = ui->lbUDPerror;
    Label14 = ui->Label14;
    lbRec1 = ui->lbRec1;
    lbRec2 = ui->lbRec2;
    lb00 = ui->lb00;
    lb04 = ui->lb04;
    lb08 = ui->lb08;
    lb12 = ui->lb12;
    lb16 = ui->lb16;
    lb20 = ui->lb20;
    lb24 = ui->lb24;
    lb28 = ui->lb28;
    lb32 = ui->lb32;
    lb36 = ui->lb36;
    lb40 = ui->lb40;
    lb44 = ui->lb44;
    lb00LI = ui->lb00LI;
    lb00VN = ui->lb00VN;
    lb00MO = ui->lb00MO;
    lb00ST = ui->lb00ST;
    lb00PO = ui->lb00PO;
    lb00PR = ui->lb00PR;
    lbRef = ui->lbRef;
    lbRF = ui->lbRF;
    lbRFF = ui->lbRFF;
    lbOT = ui->lbOT;
    lbOTF = ui->lbOTF;
    lbRT = ui->lbRT;
    lbRTF = ui->lbRTF;
    lbTT = ui->lbTT;
    lbTTF = ui->lbTTF;

    // The server list is edited by Enter and Delete only, never by the combo box's own rules.
    cbServer->setInsertPolicy(QComboBox::NoInsert);
    cbServer->setCompleter(nullptr);
    // Until ReadToolSettings runs on showing, the list holds only the default server.
    cbServer->addItem(QString::fromLatin1(DefaultServer));
    cbServer->setCurrentIndex(0);
    SetNumbersOnly(edLocalPort);

    Timer1 = new TTimer();
    // The timer drives both the receive polling and the tick count of automatic sending.
    Timer1->SetInterval(2);
    Timer1->SetEnabled(false); // runs while the window is shown
    Timer1->OnTimer = TNotifyEvent(this, &TSNTPForm::Timer1Timer);

    UdpSocket = new TUdpSocket();
    UdpSocket->OnConnect = TNotifyEvent(this, &TSNTPForm::UdpSocketConnect);
    UdpSocket->OnDisconnect = TNotifyEvent(this, &TSNTPForm::UdpSocketDisconnect);
    UdpSocket->OnError = TUdpErrorEvent(this, &TSNTPForm::UdpSocketError);
    UdpSocket->OnSend = TUdpDataEvent(this, &TSNTPForm::UdpSocketSend);
    UdpSocket->OnReceive = TUdpDataEvent(this, &TSNTPForm::UdpSocketReceive);

    Client = new TClientSocket();
    Client->OnConnect = TSocketNotifyEvent(this, &TSNTPForm::ClientConnect);
    Client->OnRead = TSocketNotifyEvent(this, &TSNTPForm::ClientRead);
    Client->OnError = TSocketErrorEvent(this, &TSNTPForm::ClientError);
    Client->OnDisconnect = TSocketNotifyEvent(this, &TSNTPForm::ClientDisconnect);

    // Key presses in the server field, presses on Send and on three labels reach eventFilter,
    // which hands them to the handlers below.
    cbServer->lineEdit()->installEventFilter(this);
    btSend->installEventFilter(this);
    lbAdd->installEventFilter(this);
    lbSign->installEventFilter(this);
    Label14->installEventFilter(this);

    ConnectGuarded(btConnect, &QPushButton::clicked, this, [this] { btConnectClick(); });
    ConnectGuarded(btSend, &QPushButton::clicked, this, [this] { btSendClick(); });
    ConnectGuarded(cbTime, &QCheckBox::clicked, this, [this] { cbTimeClick(); });
    // Only the user's edits count; texts set by the program do not.
    ConnectGuarded(cbServer->lineEdit(), &QLineEdit::textEdited, this, [this] { cbServerChange(); });

    if (TerminalPort)
        TerminalPort->AddSettingsClient(this);
}

TSNTPForm::~TSNTPForm()
{
    if (TerminalPort)
        TerminalPort->RemoveSettingsClient(this);
    // The sockets' events call into this window: drop them before the window's parts go.
    UdpSocket->OnDisconnect = nullptr;
    Client->OnDisconnect = nullptr;
    Client->OnError = nullptr;
    delete Client;
    delete UdpSocket;
    delete Timer1;
}

// ---------------------------------------------------------------------------------------------
// Window

void TSNTPForm::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // FormShow runs after the base handling on every showing, so each showing starts from a closed
    // link and freshly read settings.
    Guarded([this] { FormShow(); });
}

void TSNTPForm::done(int result)
{
    // FormClose, which stops the timer and sockets and writes the settings, runs only while the
    // window is shown, so done on a hidden window writes nothing.
    if (isVisible())
        Guarded([this] { FormClose(); });
    TForm::done(result);
}

void TSNTPForm::FormShow()
{
    // UdpState counts the link's stage: 0 closed, 1 open and idle, 2 a request sent and its answer
    // awaited.
    UdpState = 0;
    UdpSocket->SetActive(false);
    ClearNtpDisplay();
    EmptyPollCount = 0;
    // Settings are read only when there is a terminal with a settings path; otherwise the window
    // keeps what it had.
    const std::string path = TerminalPort ? TerminalPort->SettingsPath() : std::string();
    if (!path.empty()) {
        TIniFile ini(path);
        ReadToolSettings(ini);
    }
    // The timer starts last, after the state has been reset.
    Timer1->SetEnabled(true);
}

void TSNTPForm::FormClose()
{
    // The timer stops first, so no tick polls or auto-sends on a socket being closed.
    Timer1->SetEnabled(false);
    UdpSocket->SetActive(false);
    Client->Close();
    const std::string path = TerminalPort ? TerminalPort->SettingsPath() : std::string();
    if (!path.empty()) {
        TIniFile ini(path);
        WriteToolSettings(ini);
    }
}

void TSNTPForm::ReadToolSettings(TIniFile& ini)
{
    // A missing position places the window at 100, 100.
    move(ini.ReadInteger(kForm, "Left", 100), ini.ReadInteger(kForm, "Top", 100));

    // The list as the file has it, up to the first empty key; the default server when IP1 is
    // empty.
    QStringList servers;
    // With IP1, IP2 and IP4 set and IP3 empty, two entries load; the loop stops at the gap.
    for (int n = 1; n <= kMaxServers; ++n) {
        const std::string ip = ini.ReadString(kServer, "IP" + std::to_string(n), "");
        if (ip.empty())
            break;
        servers << Q(ip);
    }
    if (servers.isEmpty())
        servers << QString::fromLatin1(DefaultServer);
    cbServer->clear();
    cbServer->addItems(servers);
    // An index outside the loaded list, such as 5 with three entries, selects the first entry.
    const int index = ini.ReadInteger(kServer, "Index", 0);
    cbServer->setCurrentIndex(index >= 0 && index < cbServer->count() ? index : 0);

    // The loaded texts are not the user's edits, so no pending add is left over.
    ServerEdited = 0;
    edLocalPort->setText(Q(ini.ReadString(kLocal, "Port", "8000")));
}

void TSNTPForm::WriteToolSettings(TIniFile& ini)
{
    ini.WriteInteger(kForm, "Top", y());
    ini.WriteInteger(kForm, "Left", x());
    int n = 1;
    // Writes entries in order until the first blank one or the limit; n ends one past the last key
    // written.
    for (; n <= kMaxServers && n <= cbServer->count(); ++n) {
        const QString entry = cbServer->itemText(n - 1);
        if (entry.trimmed().isEmpty())
            break;
        ini.WriteString(kServer, "IP" + std::to_string(n), Text::ToCp1252(entry));
    }
    // Keys of a longer earlier list would bring deleted entries back.
    for (; n <= kMaxServers; ++n)
        ini.DeleteKey(kServer, "IP" + std::to_string(n));
    ini.WriteInteger(kServer, "Index", cbServer->currentIndex());
    // [Local] "Port" is read only: the local port is set in the file, a port typed into the
    // window holds for this showing.
}

void TSNTPForm::ClearNtpDisplay()
{
    // Send stays disabled until UdpSocketConnect enables it again.
    btSend->setEnabled(false);
    for (QLabel* l : {lbRec1, lbRec2, lb00, lb04, lb08, lb12, lb16, lb20, lb24, lb28, lb32, lb36, lb40, lb44, lb00LI,
                      lb00VN, lb00MO, lb00ST, lb00PO, lb00PR, lbRef, lbRF, lbRFF, lbOT, lbOTF, lbRT, lbRTF, lbTT, lbTTF,
                      lbStatus, lbRemote})
        l->clear();
}

// ---------------------------------------------------------------------------------------------
// The UDP link

void TSNTPForm::btConnectClick()
{
    // With TIME checked and no UDP link open, Connect runs the whole TCP query and returns when it
    // is over.
    if (cbTime->isChecked() && UdpState == 0) {
        RunTimeQuery();
        return;
    }
    if (UdpState == 0) {
        ShowStatus("Try to Connect");
        UdpState = 0;
        // A bad port stops here before any socket is touched, with the reason in lbUDPerror.
        const int port = LocalPortValue(edLocalPort->text());
        if (port < 0) {
            lbUDPerror->setText(QStringLiteral("Error: local port must be 0 to 65535"));
            return;
        }
        UdpSocket->LocalHost = TUdpSocket::LocalHostName();
        UdpSocket->LocalPort = std::to_string(port);
        Label4->setText(Q(UdpSocket->LocalHost + ":"));
        UdpSocket->RemoteHost = Text::ToCp1252(cbServer->currentText().trimmed());
        UdpSocket->RemotePort = std::to_string(SntpPort);
        // On success the socket's OnConnect runs UdpSocketConnect, which moves UdpState to 1.
        UdpSocket->Open();
        return;
    }
    // With UdpState 1 or 2 the same button closes the link.
    CloseUdpLink();
}

void TSNTPForm::CloseUdpLink()
{
    // Tag 0 ends automatic sending before the link goes.
    Timer1->Tag = 0;
    ShowStatus("Try to DisConnect");
    // Either branch ends in UdpSocketDisconnect, so buttons and state reset even when the socket
    // was never active.
    if (UdpSocket->Active())
        UdpSocket->Close(); // its OnDisconnect runs UdpSocketDisconnect
    else
        UdpSocketDisconnect(UdpSocket);
}

void TSNTPForm::UdpSocketConnect(TObject*)
{
    // A server typed by hand and not yet added with Enter joins the list once a link to it opens.
    if (ServerEdited != 0) {
        AddServer(cbServer->currentText());
        ServerEdited = 0;
    }
    UdpState = 1;
    btSend->setEnabled(true);
    btConnect->setText(QStringLiteral("Disconnect"));
    ShowStatus("Connected");
    lbRemote->setText(Q("Remote: " + UdpSocket->RemoteHost + ":" + UdpSocket->RemotePort));
}

void TSNTPForm::UdpSocketDisconnect(TObject*)
{
    Timer1->Tag = 0;
    UdpState = 0;
    btConnect->setText(QStringLiteral("Connect"));
    ShowStatus("DisConnected");
    lbRemote->clear();
    lbUDPerror->clear();
    // Clearing btSendTag together with Timer1's Tag ends automatic sending.
    btSendTag = 0;
    btSend->setEnabled(false);
    btSend->setText(QStringLiteral("SEND"));
}

void TSNTPForm::btSendClick()
{
    ShowStatus("Send");
    // RequestBuffer is kept because CheckReply compares the reply's Originate Timestamp with its
    // bytes 40 to 47; each send replaces it, so a late reply to an earlier timed request fails
    // unless the seconds match.
    RequestBuffer = sntp::BuildRequest(cbV3->isChecked(), cbWithTime->isChecked(),
                                       cbWithTime->isChecked() ? NowAsUnixSeconds() : 0);
    // Automatic sending measures its minimum gap from this start.
    lastRequest_.start();
    UdpSocket->SendBuf(RequestBuffer.data(), int(RequestBuffer.size()));
}

void TSNTPForm::UdpSocketSend(TObject*, const uint8_t*, int)
{
    ShowStatus("Sent");
    // State 2 makes Timer1 poll for the answer, and the count of empty polls starts again.
    UdpState = 2;
    EmptyPollCount = 0;
}

void TSNTPForm::Timer1Timer(TObject*)
{
    // Each tick reads into readBuffer_ while an answer is awaited; a datagram arrives through
    // OnReceive, that is UdpSocketReceive.
    if (UdpState >= 2)
        UdpSocket->ReceiveBuf(readBuffer_.data(), int(readBuffer_.size()));
    // A non-zero Tag means automatic sending and counts ticks: from 1 it passes 50 on the 50th
    // tick; if AutoMinimumMs has not gone by, it keeps counting and sends on the first tick that
    // allows it, then restarts at 1.
    if (Timer1->Tag != 0) {
        ++Timer1->Tag;
        // Every 50 ticks, but never more often than once a second: servers answer faster
        // polling with rate limits or refusals.
        if (Timer1->Tag > 50 && (!lastRequest_.isValid() || lastRequest_.elapsed() >= AutoMinimumMs)) {
            btSendClick();
            Timer1->Tag = 1;
        }
    }
}

void TSNTPForm::btSendMouseDown(Qt::MouseButton button)
{
    // Only the right button toggles automatic sending; a left click still reaches the clicked
    // signal.
    if (button != Qt::RightButton)
        return;
    if (btSendTag != kAutoMarker) {
        btSendTag = kAutoMarker;
        btSend->setText(QStringLiteral("Auto"));
        Timer1->Tag = 1;
    } else {
        btSendTag = 0;
        btSend->setText(QStringLiteral("Send"));
        Timer1->Tag = 0;
    }
}

void TSNTPForm::UdpSocketError(TObject*, int SocketError)
{
    QString text = QStringLiteral("Error: %1").arg(SocketError);
    // Only error 10035 is counted in EmptyPollCount, which each send resets, so the label shows
    // how often it came since the last request.
    if (SocketError == 10035) {
        ++EmptyPollCount;
        text += QStringLiteral(" %1").arg(EmptyPollCount);
    }
    lbUDPerror->setText(text);
}

void TSNTPForm::UdpSocketReceive(TObject*, const uint8_t* Buf, int DataLen)
{
    // An empty read changes nothing: UdpState stays 2 and polling goes on.
    if (DataLen <= 0)
        return;
    // The copy is bounded by both buffers, so a longer datagram is cut; the count shown is still
    // the full DataLen.
    const size_t kept = std::min({size_t(DataLen), ReplyBuffer.size(), readBuffer_.size()});
    std::memcpy(ReplyBuffer.data(), Buf, kept);
    ShowStatus(std::to_string(DataLen) + " Bytes received");

    // Only exactly 48 bytes are decoded and may set the clock; any other size shows just its
    // count.
    if (DataLen == int(sntp::PacketSize)) {
        const sntp::ReplyTexts t = sntp::DescribeReply(ReplyBuffer.data());
        lbRec1->setText(Q(t.rec1));
        lbRec2->setText(Q(t.rec2));
        QLabel* const hex[12] = {lb00, lb04, lb08, lb12, lb16, lb20, lb24, lb28, lb32, lb36, lb40, lb44};
        for (int i = 0; i < 12; ++i)
            hex[i]->setText(Q(t.words[size_t(i)]));
        lb00LI->setText(Q(t.li));
        lb00VN->setText(Q(t.vn));
        lb00MO->setText(Q(t.mo));
        lb00ST->setText(Q(t.st));
        lb00PO->setText(Q(t.po));
        lb00PR->setText(Q(t.pr));
        lbRef->setText(Q(t.ref));
        QLabel* const dates[4] = {lbRF, lbOT, lbRT, lbTT};
        QLabel* const fractions[4] = {lbRFF, lbOTF, lbRTF, lbTTF};
        for (int k = 0; k < 4; ++k) {
            dates[k]->setText(Q(t.dates[size_t(k)]));
            fractions[k]->setText(Q(t.fractions[size_t(k)]));
        }
        // Only a reply that answers this request may set the clock.
        const sntp::ReplyFault fault = sntp::CheckReply(ReplyBuffer.data(), size_t(DataLen), RequestBuffer);
        // Setting also needs the Transmit Timestamp to read as a date; SetClockFromTimestamp
        // returns at once when Set SysTime is unchecked, which is why the reason is shown only
        // when checked.
        if (t.transmitIsDate && fault == sntp::ReplyFault::None) {
            SetClockFromTimestamp(uint16_t(t.transmit.Year), uint16_t(t.transmit.Month), uint16_t(t.transmit.Day),
                                  uint16_t(t.transmit.Hour), uint16_t(t.transmit.Minute), uint16_t(t.transmit.Second));
        } else if (cbSetTime->isChecked()) {
            ShowStatus(std::to_string(DataLen) + " Bytes received - time not set: " +
                       (fault != sntp::ReplyFault::None ? sntp::ReplyFaultText(fault) : "transmit time before 1970"));
        }
    }
    // Any datagram ends the wait, so polling stops and Send is enabled again.
    UdpState = 1;
    btSend->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// The server list

int TSNTPForm::FindServer(const QString& text) const
{
    // Names match without regard to case, so TIME1 and time1 count as one server.
    for (int i = 0; i < cbServer->count(); ++i)
        if (cbServer->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TSNTPForm::AddServer(const QString& text)
{
    // An empty entry would end the saved list there.
    if (text.trimmed().isEmpty() || FindServer(text) >= 0)
        return false;
    // The limit keeps the list within the keys WriteToolSettings can save.
    if (cbServer->count() >= kMaxServers) {
        ShowStatus("Server list is full (20 entries)");
        return false;
    }
    // The field's text is put back after adding, so the user still sees what was typed.
    const QString kept = cbServer->currentText();
    cbServer->addItem(text);
    cbServer->setEditText(kept);
    return true;
}

// Counts the user's edits since the last add; UdpSocketConnect only tests it for non-zero.
void TSNTPForm::cbServerChange() { ++ServerEdited; }

bool TSNTPForm::cbServerKeyDown(int key)
{
    // Enter tries to add the field's text and is consumed whether or not it was added.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        AddServer(cbServer->currentText());
        ServerEdited = 0;
        return true;
    }
    if (key == Qt::Key_Delete) {
        // Delete removes only an entry equal to the field's text; otherwise false lets the field
        // delete a character as usual.
        const int i = FindServer(cbServer->currentText());
        if (i < 0)
            return false;
        // The field is emptied before the entry goes, and the first remaining entry is then
        // selected.
        cbServer->setEditText(QString());
        cbServer->removeItem(i);
        if (cbServer->count() > 0)
            cbServer->setCurrentIndex(0);
        ServerEdited = 0;
        return true;
    }
    return false;
}

// A null Key is how eventFilter learns that the character must not reach the field.
void TSNTPForm::cbServerKeyPress(QChar& Key)
{
    // Enter has been handled as a key; its character is not typed.
    if (Key == QLatin1Char('\r') || Key == QLatin1Char('\n'))
        Key = QChar();
}

void TSNTPForm::cbTimeClick()
{
    // Switching between SNTP and TIME closes an open UDP link first, so the two modes never run
    // together.
    if (UdpState != 0)
        CloseUdpLink();
    ClearNtpDisplay();
}

void TSNTPForm::Label14Click()
{
    // Opens the document beside the program with the desktop's handler.
    Opener::ShellOpen(QString::fromStdString(Paths::ProgramFolder() + "/rfc4330_SNTP_V4.pdf"));
}

// ---------------------------------------------------------------------------------------------
// The TIME query

void TSNTPForm::RunTimeQuery()
{
    // btConnect stays disabled while the query runs, so a call arriving during its waits returns
    // here.
    if (!btConnect->isEnabled())
        return;
    btConnect->setEnabled(false);
    lbRec1->clear();
    lb32->clear();
    lbRT->clear();

    const std::string server = Text::ToCp1252(cbServer->currentText().trimmed());
    // A dotted IPv4 text goes to the client as an address, anything else as a host name.
    if (IsIPv4Address(server.c_str())) {
        Client->SetHost("");
        Client->SetAddress(server);
    } else {
        Client->SetHost(server);
        Client->SetAddress("");
    }
    Client->SetPort(TimePort);

    // TimeLinkState: 0 idle or ended, 1 connected, 2 after an error; lbStatusTag 1 marks a failure
    // text that the final "Disconnect" must not overwrite.
    TimeLinkState = 0;
    lbStatusTag = 0;
    TimeDataSeen = 0;
    timeConnected_ = false;
    timeAnswer_.clear();
    ShowStatus("Try to connect");
    Client->SetActive(true);

    // A server that answers and closes within one wait step has connected all the same: the
    // connect wait ends on the connection, not only on the state it leaves behind.
    int elapsed = 0;
    // Waits in steps of 10 for up to 2000, showing the time so far; an error or close that sets
    // the state ends it sooner.
    while (TimeLinkState == 0 && !timeConnected_ && elapsed < 2000) {
        DelayMs(10);
        elapsed += 10;
        lbRemote->setText(QStringLiteral("%1msec").arg(elapsed));
    }
    if (!timeConnected_) {
        ShowStatus("Can't connect!");
        lbStatusTag = 1;
    } else if (TimeLinkState == 1 && !TimeDataSeen) {
        ShowStatus("Connected");
        int steps = 0;
        do {
            DelayMs(2);
            ++steps;
            elapsed += 2;
            lbRemote->setText(QStringLiteral("%1msec").arg(elapsed));
        } while (!TimeDataSeen && steps < 2000 && TimeLinkState == 1);
        // The timeout is reported only when the step limit, not a close or error, ended the wait.
        if (steps >= 2000 && !TimeDataSeen) {
            ShowStatus("Timeout!");
            lbStatusTag = 1;
        }
    }
    if (TimeLinkState == 1 || TimeDataSeen) {
        TimeLinkState = 0;
        if (lbStatusTag == 0)
            ShowStatus("Disconnect");
    }
    TimeDataSeen = 0;
    Client->Close();
    btConnect->setEnabled(true);
}

void TSNTPForm::ClientConnect(TObject*, TCustomWinSocket*)
{
    TimeLinkState = 1;
    timeConnected_ = true;
}

void TSNTPForm::ClientRead(TObject*, TCustomWinSocket* Socket)
{
    uint8_t buf[256];
    // At most 256 answer bytes are kept; once that many are in, the read asks for none.
    const int room = 256 - int(timeAnswer_.size());
    // The read runs before the TimeDataSeen test, so data after a judged answer is read and
    // dropped.
    const int n = Socket->ReceiveBuf(buf, std::max(room, 0));
    if (TimeDataSeen)
        return; // the answer has been judged; later bytes change nothing
    timeAnswer_.insert(timeAnswer_.end(), buf, buf + std::max(n, 0));
    ShowStatus("Received");
    if (timeAnswer_.empty())
        return;
    lbRec1->setText(Q(sntp::HexPairs(timeAnswer_.data(), timeAnswer_.size())));
    // The four bytes may come in more than one piece: judge them once all four are in (or when
    // the server closes, see ClientDisconnect).
    if (timeAnswer_.size() >= 4)
        ShowTimeAnswer();
}

void TSNTPForm::ShowTimeAnswer()
{
    // Judged once: more than four bytes, such as five arriving together, show "Read 5 chars" and
    // no date.
    const sntp::TimeTexts t = sntp::DescribeTimeAnswer(timeAnswer_.data(), timeAnswer_.size());
    lbRec1->setText(Q(t.hex));
    lb32->setText(Q(t.word));
    lbRT->setText(Q(t.date));
    // TimeDataSeen ends RunTimeQuery's wait and makes later reads and the disconnect handler leave
    // the shown answer alone.
    TimeDataSeen = 1;
    if (t.isDate)
        SetClockFromTimestamp(uint16_t(t.fields.Year), uint16_t(t.fields.Month), uint16_t(t.fields.Day),
                              uint16_t(t.fields.Hour), uint16_t(t.fields.Minute), uint16_t(t.fields.Second));
}

void TSNTPForm::ClientError(TObject*, TCustomWinSocket*, TErrorEvent, int& ErrorCode)
{
    // Only an error after connecting shows "Error!"; a failed connect is reported by RunTimeQuery
    // as "Can't connect!". State 2 ends both of its waits.
    if (TimeLinkState == 1) {
        ShowStatus("Error!");
        lbStatusTag = 1;
    }
    TimeLinkState = 2;
    ErrorCode = 0;
    Client->Close();
}

void TSNTPForm::ClientDisconnect(TObject*, TCustomWinSocket*)
{
    // A close before four bytes came still shows what arrived: two bytes show "Read 2 chars".
    if (TimeLinkState == 1 && !TimeDataSeen) {
        if (!timeAnswer_.empty()) {
            ShowTimeAnswer(); // a short answer: shown as such
        } else {
            ShowStatus("Disconnect-NoData");
            lbStatusTag = 1;
        }
    }
    TimeLinkState = 0;
    Client->Close();
}

// ---------------------------------------------------------------------------------------------
// The clock

void TSNTPForm::SetClockFromTimestamp(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                                      uint16_t second)
{
    if (!cbSetTime->isChecked())
        return;
    DateFields utc;
    utc.Year = year;
    utc.Month = month;
    utc.Day = day;
    utc.Hour = hour;
    utc.Minute = minute;
    utc.Second = second;
    DateFields local;
    // The zone is lbSign's "+" (anything else subtracts) and lbAddTag hours, 0 to 9: 12:00:00 UTC
    // with "-" and 5 becomes 07:00:00.
    bool ok = sntp::ZoneShift(utc, lbSign->text() == QLatin1String("+"), lbAddTag, local);
    // EINVAL stands when ZoneShift fails, so that case reports "time out of range".
    int err = EINVAL;
    if (ok) {
        SYSTEMTIME st;
        st.wYear = uint16_t(local.Year);
        st.wMonth = uint16_t(local.Month);
        st.wDay = uint16_t(local.Day);
        st.wHour = uint16_t(local.Hour);
        st.wMinute = uint16_t(local.Minute);
        st.wSecond = uint16_t(local.Second);
        st.wMilliseconds = 100;
        // errno is cleared before the call and read right after, so an older value is not reported
        // as its cause.
        errno = 0;
        ok = SetLocalTime(st);
        err = errno;
    }
    // One tick of "Set SysTime" sets the clock at most once, whether or not it took.
    cbSetTime->setChecked(false);
    if (ok)
        return;
    std::string reason;
    switch (err) {
    case EPERM:
    case EACCES: reason = "no privilege to set the clock"; break;
    case EINVAL: reason = "time out of range"; break;
    // A failure with errno 0 reads "refused".
    default: reason = err ? std::strerror(err) : "refused"; break;
    }
    ShowStatus("Set SysTime failed: " + reason);
    lbStatusTag = 1;
}

void TSNTPForm::lbAddClick()
{
    // Each click steps the hours 0, 1, ... 9 and back to 0.
    lbAddTag = lbAddTag >= 9 ? 0 : lbAddTag + 1;
    lbAdd->setText(QString::number(lbAddTag));
}

void TSNTPForm::lbSignClick()
{
    lbSign->setText(lbSign->text() == QLatin1String("+") ? QStringLiteral("-") : QStringLiteral("+"));
}

// ---------------------------------------------------------------------------------------------
// Keys and clicks that Qt's controls do not report as such

bool TSNTPForm::eventFilter(QObject* watched, QEvent* event)
{
    // A key in the server field goes to both handlers; if cbServerKeyDown handles it or
    // cbServerKeyPress clears its character, the key is kept from the field.
    if (watched == cbServer->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        bool taken = false;
        Guarded([&] {
            taken = cbServerKeyDown(press->key());
            if (!press->text().isEmpty()) {
                QChar typed = press->text().front();
                cbServerKeyPress(typed);
                taken = taken || typed.isNull();
            }
        });
        return taken;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (watched == btSend) {
            Guarded([&] { btSendMouseDown(button); });
            // A right press is consumed so the button is not pressed; other buttons pass on to it.
            return button == Qt::RightButton;
        }
        // Left presses on these labels act as clicks and are consumed.
        if (button == Qt::LeftButton && (watched == lbAdd || watched == lbSign || watched == Label14)) {
            Guarded([&] {
                if (watched == lbAdd)
                    lbAddClick();
                else if (watched == lbSign)
                    lbSignClick();
                else
                    Label14Click();
            });
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}
