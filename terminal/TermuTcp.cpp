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
#include "terminal/WindowRoutines.h"
#include "terminal/Termu.h"

namespace {
using Clock = std::chrono::steady_clock;
// On this system a refused connect fails at once; a new attempt waits this long after the
// previous one began, so retries without a question do not spin.
constexpr auto RetryPause = std::chrono::milliseconds(1000);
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
    std::string text = Text::ToCp1252(CommDialog->EditIP->text());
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

uint16_t TFormComPort::DialogTcpPort()
{
    const QString text = CommDialog->EditPort->text();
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
    if (Client->Tag != 0) {
        // A connect is running and this call came while it waits.
        if (ClientConnectState == 10)
            Client->Tag = RetryAsked;
        return;
    }
    // The typed byte that starts this connect heads the queue of every attempt, so it goes out
    // first once connected.
    const bool first = HasFirstByte;
    HasFirstByte = false;
    do {
        pRTSled->SetColour(Aqua);
        Client->Tag = ConnectRunning;
        ClientConnectState = 2;
        ConnectCountdown = ConnectSeconds;
        ClientConnectCount = 0;
        if (first)
            ClientConnectQueue[ClientConnectCount++] = FirstByte;
        LinkConnections = 0;

        // The socket starts once the pause after the previous attempt is over; the wait serves
        // the event loop, so socket events, timers and typing are handled meanwhile.
        const auto notBefore = LastConnectStart + RetryPause;
        bool started = false;
        for (;;) {
            if (!started && Clock::now() >= notBefore && LinkMode == 1) {
                started = true;
                LastConnectStart = Clock::now();
                ConnectDeadline = LastConnectStart + std::chrono::seconds(ConnectSeconds);
                Client->SetActive(false);
                Client->SetPort(ClientPort);
                Client->SetActive(true);
            }
            DelayMs(2);
            if (LinkMode != 1) {
                Client->SetActive(false);
                ConnectCountdown = 0;
                ClientConnectState = 0;
            }
            if (started && ConnectCountdown != 0) {
                const auto left = ConnectDeadline - Clock::now();
                ConnectCountdown = left <= Clock::duration::zero()
                                       ? 0
                                       : int(std::chrono::ceil<std::chrono::seconds>(left).count());
            }
            if (LinkConnections != 0 || ConnectCountdown == 0 || Application::Terminated())
                break;
        }

        ConnectCountdown = 0;
        // Under another line the connection counts are that line's.
        if (LinkMode == 1) {
            if (LinkConnections != 0 && Client->Socket()->Connected()) {
                ClientConnectState = 1;
            } else {
                LinkConnections = 0;
                if (Client->Tag == RetryAsked)
                    ClientConnectState = 10;
            }
        }
        Client->Tag = 0;
    } while (ClientConnectState == 10 && LinkMode == 1 && !Application::Terminated());
}

void TFormComPort::ResetClientState()
{
    StatusBar->SetColour(LinkColours::Red);
    pRTSled->SetColour(LinkColours::Fuchsia);
    LinkConnections = 0;
    ClientConnectState = 0;
    ConnectCountdown = 0;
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
    const int n = Socket->ReceiveBuf(TcpScratch.data(), room);
    if (n <= 0)
        return;
    if (ftlRunning_)
        for (int i = 0; i < n; ++i)
            TcpScratch[size_t(i)] &= 0x7F;
    AppendRx(TcpScratch.data(), size_t(n));
}

void TFormComPort::ClientError(TObject*, TCustomWinSocket*, TErrorEvent, int& ErrorCode)
{
    if (LinkMode != 1) {
        ClientConnectState = 0;
        ErrorCode = 0;
        return;
    }
    ResetClientState();
    Client->SetActive(false);
    const int code = ErrorCode;
    ErrorCode = 0;
    if (pRTSled->Border()) {
        ClientConnectState = 10;
        return;
    }
    const QString text = QStringLiteral("Client-Fehler: ") + QString::number(code) +
                         QStringLiteral("\nVerbindung wird nicht aufgebaut!\n\nEthernetkabel gesteckt?\nServer "
                                        "aktiv?\nIP korrekt?\n\nWeiter versuchen eine Verbindung aufzubauen?");
    if (Dialogs::MessageDlg(text, mtWarning, mbYesNo) == mrYes) {
        ClientConnectState = 10;
    } else {
        ClientConnectState = 0;
        pRTSled->SetColour(LinkColours::Fuchsia);
    }
}

void TFormComPort::pRTSledMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton)
        return;
    if (pRTSled->Border())
        pRTSled->SetBorder(false);
    else if (LinkMode == 1)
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
    const int n = Socket->ReceiveBuf(TcpScratch.data(), room);
    if (n > 0)
        AppendRx(TcpScratch.data(), size_t(n));
}

// A failing connection is closed; its disconnect event does the rest.
void TFormComPort::ServerClientError(TObject*, TCustomWinSocket* Socket, TErrorEvent, int& ErrorCode)
{
    ErrorCode = 0;
    if (LinkMode == 2)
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
    if (ConnectCountdown != 0 && Client->Tag != 0) {
        const auto left = ConnectDeadline - Clock::now();
        ConnectCountdown = std::max(0, int(std::chrono::ceil<std::chrono::seconds>(left).count()));
    }
    if (ClientConnectState == 10)
        ConnectClient();
    if (LinkMode == 2) {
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
    if (LinkMode == 1 && Client->Socket()->Connected())
        target = Client->Socket();
    else if (LinkMode == 2)
        target = ServerTarget();
    return target && target->SendBuf(data, int(n)) > 0;
}

bool TFormComPort::SendTypedByteToLink(uint8_t b)
{
    if (LinkMode == 2) {
        TCustomWinSocket* target = ServerTarget();
        return target && target->SendBuf(&b, 1) > 0;
    }
    if (LinkMode != 1)
        return false;
    if (!Client->Socket()->Connected() && ClientConnectState == 0) {
        // Typing order holds: this byte goes into the queue ahead of those typed meanwhile.
        FirstByte = b;
        HasFirstByte = true;
        ConnectClient();
        if (!HasFirstByte) {
            if (!Client->Socket()->Connected() || ClientConnectCount == 0)
                return false;
            Client->Socket()->SendBuf(ClientConnectQueue, int(ClientConnectCount));
            ClientConnectCount = 0;
            return true;
        }
        HasFirstByte = false;
    }
    if (!Client->Socket()->Connected()) {
        if (ClientConnectState == 2 && ClientConnectCount < ClientConnectQueueSize)
            ClientConnectQueue[ClientConnectCount++] = b;
        return false;
    }
    if (ClientConnectCount != 0) {
        const bool full = ClientConnectCount == ClientConnectQueueSize;
        if (!full)
            ClientConnectQueue[ClientConnectCount++] = b;
        Client->Socket()->SendBuf(ClientConnectQueue, int(ClientConnectCount));
        ClientConnectCount = 0;
        if (full)
            Client->Socket()->SendBuf(&b, 1);
        return true;
    }
    return Client->Socket()->SendBuf(&b, 1) > 0;
}

void TFormComPort::ResumeLinkReading()
{
    Client->Socket()->ResumeReading();
    Server->Socket()->ResumeReading();
}
