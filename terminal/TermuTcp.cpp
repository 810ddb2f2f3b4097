// The TCP links of the main window: the client with its connect, retries and the bytes typed
// while it connects, the server with its connections (the most recent one receives what the
// terminal sends), the one-second status timer, and received bytes into the receive ring.
#include <QMouseEvent>

#include <algorithm>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "terminal/Comdialog.h"
#include "engine/Routines.h"
#include "platform/gui/Delay.h"
#include "terminal/Termu.h"

namespace {
using Clock = std::chrono::steady_clock;
using ConnectState = TcpConnect::State;
constexpr int AddressLimit = 128;
// The lamp while a connect runs.
const QColor Aqua{0, 255, 255};
} // namespace

void TFormComPort::WiringTcp()
{
    Client->OnConnect = TSocketNotifyEvent(this, &TFormComPort::ClientConnect);
    Client->OnDisconnect = TSocketNotifyEvent(this, &TFormComPort::ClientDisconnect);
    Client->OnRead = TSocketNotifyEvent(this, &TFormComPort::ClientRead);
    Client->OnError = TSocketErrorEvent(this, &TFormComPort::ClientError);
    Server->OnClientConnect = TSocketNotifyEvent(this, &TFormComPort::ServerClientConnect);
    Server->OnClientDisconnect = TSocketNotifyEvent(this, &TFormComPort::ServerClientDisconnect);
    Server->OnClientRead = TSocketNotifyEvent(this, &TFormComPort::ServerClientRead);
    Server->OnClientError = TSocketErrorEvent(this, &TFormComPort::ServerClientError);
    Timer3->OnTimer = TNotifyEvent(this, &TFormComPort::Timer3Timer);
    // The right button on the RTS lamp belongs to the TCP client; the left one stays as bound.
    // Its border, the client's silent retry, is off until the user switches it on.
    pRTSled->SetBorder(false);
    auto left = pRTSled->OnMouseDown;
    pRTSled->OnMouseDown = [this, left](QMouseEvent* e) {
        if (left)
            left(e);
        pRTSledMouseDown(e);
    };
}

// ---------------------------------------------------------------------------------------------
// Address and port

// Dot-separated groups of at most three digits from the start of the text: three dots within
// fewer than 16 characters make a numeric address.
bool TFormComPort::IsNumericAddress(const std::string& text)
{
    int dots = 0, scanned = 0, digits = 0;
    for (size_t i = 0; i < text.size() && i < size_t(AddressLimit); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (digits == 0)
                break;
            ++dots;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (digits == 3)
                break;
            ++digits;
        } else {
            break;
        }
        ++scanned;
    }
    return dots == 3 && scanned < 16;
}

void TFormComPort::SetClientAddress()
{
    std::string text = TcpAddress;
    if (text.size() > size_t(AddressLimit))
        text.resize(size_t(AddressLimit));
    if (IsNumericAddress(text)) {
        Client->SetHost("");
        Client->SetAddress(text);
    } else {
        Client->SetAddress("");
        Client->SetHost(text);
    }
}

uint16_t TFormComPort::SettingsTcpPort()
{
    const QString text = Text::FromCp1252(TcpPortText);
    int port = 0;
    if (TryStrToInt(Text::ToCp1252(text.trimmed()), port) && port >= 1 && port <= 65535)
        return uint16_t(port);
    Dialogs::ShowMessage(QStringLiteral("'") + text + QStringLiteral("' ist keine gültige Portnummer"));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Client

void TFormComPort::ConnectClient()
{
    // A call while a connect runs only notes a retry.
    if (!Connect.Enter())
        return;
    // The typed byte that starts this connect heads the queue of every attempt, so it goes out
    // first once connected.
    const bool first = Connect.TakeFirst();
    bool again = false;
    do {
        pRTSled->SetColour(Aqua);
        Connect.BeginAttempt(first);
        LinkConnections = 0;

        // The socket starts once the pause after the previous attempt is over; the wait serves
        // the event loop, so socket events, timers and typing are handled meanwhile.
        for (;;) {
            if (Connect.MayStart(Clock::now()) && Link() == LinkKind::TcpClient) {
                Connect.Started(Clock::now());
                Client->SetActive(false);
                Client->SetPort(ClientPort);
                Client->SetActive(true);
            }
            DelayMs(2);
            if (Link() != LinkKind::TcpClient) {
                Client->SetActive(false);
                Connect.Cancel();
            }
            Connect.Tick(Clock::now());
            if (LinkConnections != 0 || Connect.ConnectCountdown() == 0 || Application::Terminated())
                break;
        }

        // Under another line the connection counts are that line's.
        const bool client = Link() == LinkKind::TcpClient;
        const bool connected = client && LinkConnections != 0 && Client->Socket()->Connected();
        if (client && !connected)
            LinkConnections = 0;
        again = Connect.EndAttempt(client, connected);
    } while (again && !Application::Terminated());
}

void TFormComPort::ResetClientState()
{
    StatusBar->SetColour(LinkColours::Red);
    pRTSled->SetColour(LinkColours::Fuchsia);
    LinkConnections = 0;
    Connect.Cancel();
}

void TFormComPort::ClientConnect(TObject*, TCustomWinSocket*)
{
    LinkConnections = 1;
    StatusBar->SetColour(LinkColours::Green);
    pRTSled->SetColour(LinkColours::Lime);
}

void TFormComPort::ClientDisconnect(TObject*, TCustomWinSocket*)
{
    if (LinkConnections != 0)
        ResetClientState();
}

// Takes what the ring has room for; the rest waits in the socket until the pump made room.
void TFormComPort::ClientRead(TObject*, TCustomWinSocket* Socket)
{
    const int room = int(std::min<uint32_t>(uint32_t(RxScratchSize), Ring.Free()));
    const int n = Socket->ReceiveBuf(RxScratch.Tcp.data(), room);
    if (n <= 0)
        return;
    if (FtlCaptureOn)
        for (int i = 0; i < n; ++i)
            RxScratch.Tcp[size_t(i)] &= 0x7F;
    AppendRx(RxScratch.Tcp.data(), size_t(n));
}

void TFormComPort::ClientError(TObject*, TCustomWinSocket*, TErrorEvent, int& ErrorCode)
{
    if (Link() != LinkKind::TcpClient) {
        Connect.SetClientConnectState(ConnectState::Idle);
        ErrorCode = 0;
        return;
    }
    ResetClientState();
    Client->SetActive(false);
    const int code = ErrorCode;
    ErrorCode = 0;
    if (pRTSled->Border()) {
        Connect.Want();
        return;
    }
    const QString text = QStringLiteral("Client-Fehler: ") + QString::number(code) +
                         QStringLiteral("\nVerbindung wird nicht aufgebaut!\n\nEthernetkabel gesteckt?\nServer "
                                        "aktiv?\nIP korrekt?\n\nWeiter versuchen eine Verbindung aufzubauen?");
    if (Dialogs::MessageDlg(text, mtWarning, mbYesNo) == mrYes) {
        Connect.Want();
    } else {
        Connect.SetClientConnectState(ConnectState::Idle);
        pRTSled->SetColour(LinkColours::Fuchsia);
    }
}

void TFormComPort::pRTSledMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton)
        return;
    if (pRTSled->Border())
        pRTSled->SetBorder(false);
    else if (Link() == LinkKind::TcpClient)
        pRTSled->SetBorder(true);
}

void TFormComPort::DeactivateClient() { Client->SetActive(false); }

// ---------------------------------------------------------------------------------------------
// Server

// Listens on ServerPort (set from the dialog's port text at start-up and by the dialog's OK). A
// port that was no number (0), or that cannot be taken, leaves the server stopped with a
// message; the program goes on and the interface dialog can choose another.
void TFormComPort::ActivateServer()
{
    const uint16_t port = ServerPort;
    if (port == 0) {
        pRTSled->SetColour(LinkColours::Fuchsia);
        return;
    }
    Server->SetPort(port);
    try {
        Server->SetActive(true);
    } catch (const ESocketError& e) {
        pRTSled->SetColour(LinkColours::Fuchsia);
        Dialogs::ShowMessage(QStringLiteral("Server Port ") + QString::number(port) + QStringLiteral(": ") +
                             QString::fromStdString(e.Message()));
    }
}

void TFormComPort::DeactivateServer() { Server->SetActive(false); }

namespace {
QString ConnectionText(TCustomWinSocket* s, uint32_t n)
{
    return QString::fromStdString(s->RemoteAddress()) + QStringLiteral(":") + QString::number(s->RemotePort()) +
           QStringLiteral("  ") + QString::number(n);
}
} // namespace

void TFormComPort::ServerClientConnect(TObject*, TCustomWinSocket* Socket)
{
    StatusBar->SetColour(LinkColours::Lime);
    LinkConnections = LastConnectionCount = uint32_t(Server->Socket()->ActiveConnections());
    StatusBar->SetPanelText(3, ConnectionText(Socket, LinkConnections));
}

// The leaving connection still counts here; the count never goes below 0.
void TFormComPort::ServerClientDisconnect(TObject*, TCustomWinSocket*)
{
    const int left = Server->Socket()->ActiveConnections() - 1;
    if (left < 1) {
        StatusBar->SetColour(LinkColours::Yellow);
        StatusBar->SetPanelText(3, QStringLiteral("Disconnected"));
        LinkConnections = LastConnectionCount = 0;
    } else {
        LinkConnections = uint32_t(left);
    }
}

void TFormComPort::ServerClientRead(TObject*, TCustomWinSocket* Socket)
{
    const int room = int(std::min<uint32_t>(uint32_t(RxScratchSize), Ring.Free()));
    const int n = Socket->ReceiveBuf(RxScratch.Tcp.data(), room);
    if (n > 0)
        AppendRx(RxScratch.Tcp.data(), size_t(n));
}

// A failing connection is closed; its disconnect event does the rest.
void TFormComPort::ServerClientError(TObject*, TCustomWinSocket* Socket, TErrorEvent, int& ErrorCode)
{
    ErrorCode = 0;
    if (Link() == LinkKind::TcpServer)
        Socket->Close();
}

TCustomWinSocket* TFormComPort::ServerTarget() const
{
    const int open = Server->Socket()->ActiveConnections();
    const int n = std::min<int64_t>(LinkConnections, open);
    return n > 0 ? Server->Socket()->Connections(n - 1) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Status timer, sending, reading

void TFormComPort::Timer3Timer(TObject*)
{
    // A running connect measures its time on the clock (this timer waits while a connect
    // started from it runs); the countdown shown follows that clock.
    if (Connect.Running())
        Connect.Tick(Clock::now());
    if (Connect.ClientConnectState() == ConnectState::KeepTrying)
        ConnectClient();
    if (Link() == LinkKind::TcpServer) {
        const uint32_t n = uint32_t(Server->Socket()->ActiveConnections());
        if (n != LastConnectionCount) {
            LinkConnections = LastConnectionCount = n;
            if (n != 0)
                StatusBar->SetPanelText(3, ConnectionText(Server->Socket()->Connections(int(n) - 1), n));
        }
    }
}

bool TFormComPort::SendToLink(const uint8_t* data, size_t n)
{
    if (n == 0 || LinkConnections == 0)
        return false;
    TCustomWinSocket* target = nullptr;
    if (Link() == LinkKind::TcpClient && Client->Socket()->Connected())
        target = Client->Socket();
    else if (Link() == LinkKind::TcpServer)
        target = ServerTarget();
    return target && target->SendBuf(data, int(n)) > 0;
}

bool TFormComPort::SendTypedByteToLink(uint8_t b)
{
    if (Link() == LinkKind::TcpServer) {
        TCustomWinSocket* target = ServerTarget();
        return target && target->SendBuf(&b, 1) > 0;
    }
    if (Link() != LinkKind::TcpClient)
        return false;
    TCustomWinSocket* socket = Client->Socket();
    if (!socket->Connected() && Connect.ClientConnectState() == ConnectState::Idle) {
        // Typing order holds: this byte goes into the queue ahead of those typed meanwhile.
        Connect.HoldFirst(b);
        ConnectClient();
        if (!Connect.FirstHeld()) {
            if (!socket->Connected() || Connect.ClientConnectQueue().Count == 0)
                return false;
            socket->SendBuf(Connect.ClientConnectQueue().Data, int(Connect.ClientConnectQueue().Count));
            Connect.ClearClientConnectQueue();
            return true;
        }
        Connect.DropFirst();
    }
    if (!socket->Connected()) {
        Connect.QueueTyped(b);
        return false;
    }
    if (Connect.ClientConnectQueue().Count != 0) {
        const bool full = !Connect.Push(b);
        socket->SendBuf(Connect.ClientConnectQueue().Data, int(Connect.ClientConnectQueue().Count));
        Connect.ClearClientConnectQueue();
        if (full)
            socket->SendBuf(&b, 1);
        return true;
    }
    return socket->SendBuf(&b, 1) > 0;
}

void TFormComPort::ResumeLinkReading()
{
    Client->Socket()->ResumeReading();
    Server->Socket()->ResumeReading();
}

// ---------------------------------------------------------------------------------------------
// The TCP client and server as the terminal's link

void TFormComPort::ClientLink::TakeAddress()
{
    W.SetClientAddress();
    W.ClientPort = W.SettingsTcpPort();
}

// The link timer starts connecting; without a valid port the client waits for the dialog.
void TFormComPort::ClientLink::Start()
{
    W.StatusBar->SetColour(LinkColours::Red);
    if (W.ClientPort != 0)
        W.Connect.Want();
    else
        W.Connect.SetClientConnectState(ConnectState::Idle);
}

void TFormComPort::ClientLink::Close() { W.DeactivateClient(); }

bool TFormComPort::ClientLink::IsOpen() const { return W.Client->Socket()->Connected(); }

void TFormComPort::ClientLink::ShowStatus()
{
    W.StatusBar->SetPanelText(2, QStringLiteral("Client"));
    W.StatusBar->SetPanelText(3, Text::FromCp1252(W.TcpAddress) + QStringLiteral(":") + Text::FromCp1252(W.TcpPortText));
    W.pRTSled->setText(QStringLiteral("Client"));
    W.pRTSled->setToolTip(QStringLiteral("Start/Stop Client"));
    W.pRTSled->SetColour(LinkColours::Fuchsia);
    W.pRTSled->setEnabled(true);
    W.pDTRled->setEnabled(false);
}

// Starts a connect when there is neither a connection nor a connect; else stops the client.
void TFormComPort::ClientLink::RtsLampClick()
{
    if (W.LinkConnections == 0 && W.Connect.ClientConnectState() == ConnectState::Idle) {
        W.Connect.Want();
        return;
    }
    W.Connect.Abandon();
    W.DeactivateClient();
    W.Connect.Cancel();
    W.LinkConnections = 0;
    W.StatusBar->SetColour(LinkColours::Red);
    W.pRTSled->SetColour(LinkColours::Fuchsia);
}

void TFormComPort::ClientLink::Write(const uint8_t* data, size_t n) { W.SendToLink(data, n); }

bool TFormComPort::ClientLink::WriteTyped(uint8_t b) { return W.SendTypedByteToLink(b); }

void TFormComPort::ServerLink::TakeAddress() { W.ServerPort = W.SettingsTcpPort(); }

void TFormComPort::ServerLink::Start()
{
    W.StatusBar->SetColour(LinkColours::Yellow);
    W.ActivateServer();
}

// The connections go with the server; their counts with them.
void TFormComPort::ServerLink::Close()
{
    W.DeactivateServer();
    W.Connect.Cancel();
    W.LinkConnections = W.LastConnectionCount = 0;
}

bool TFormComPort::ServerLink::IsOpen() const { return W.ServerTarget() != nullptr; }

void TFormComPort::ServerLink::ShowStatus()
{
    W.StatusBar->SetPanelText(2, QStringLiteral("Server"));
    W.StatusBar->SetPanelText(3, QStringLiteral("Disconnected: ") + Text::FromCp1252(W.TcpPortText));
    W.pRTSled->setText(QStringLiteral("Server"));
    W.pRTSled->setToolTip(QStringLiteral("Start/Stop Server"));
    W.pRTSled->SetColour(LinkColours::Green);
    W.pRTSled->setEnabled(true);
    W.pDTRled->setEnabled(false);
}

// Stops a server that has connections; starts it otherwise.
void TFormComPort::ServerLink::RtsLampClick()
{
    if (W.LinkConnections != 0) {
        W.LinkConnections = W.LastConnectionCount = 0;
        W.pRTSled->SetColour(LinkColours::Fuchsia);
        W.StatusBar->SetColour(W.palette().color(QPalette::Button));
        W.DeactivateServer();
        W.StatusBar->SetPanelText(3, QStringLiteral("Disconnected: ") + Text::FromCp1252(W.TcpPortText));
    } else {
        W.pRTSled->SetColour(LinkColours::Green);
        W.StatusBar->SetColour(LinkColours::Yellow);
        W.ActivateServer();
    }
}

void TFormComPort::ServerLink::Write(const uint8_t* data, size_t n) { W.SendToLink(data, n); }

bool TFormComPort::ServerLink::WriteTyped(uint8_t b) { return W.SendTypedByteToLink(b); }
