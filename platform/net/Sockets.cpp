/*
 * Builds the connections, the client and the server on Qt's TCP sockets, with every Qt signal
 * connected through a context object so that Detach cuts a socket's events in one call. Incoming
 * bytes go through DispatchRead, which calls the owner's read event through FireRead and queues
 * itself again while bytes remain. When the peer goes, buffered bytes move into unread_, the
 * socket is dropped, and Drained raises the disconnect event once they are taken. Failures become
 * Winsock numbers and reach the error event, then ESocketError unless the handler zeroed the code.
 * The client's generation counter voids queued work of an earlier connect, and the server frees
 * connections that left from the event loop.
 */
#include "platform/net/Sockets.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace {

// Bytes a connection holds in the program before it stops reading its socket; beyond this the
// kernel's buffers fill and TCP flow control holds the peer.
constexpr qint64 InputBufferSize = 64 * 1024;

// An IPv4 peer, including one seen as an IPv4-mapped IPv6 address on a dual-stack socket, comes
// out as a dotted quad; a null address gives the empty string.
std::string AddressText(const QHostAddress& a)
{
    if (a.isNull())
        return {};
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip).toString().toStdString();
    return a.toString().toStdString();
}

std::string ErrorMessage(int code)
{
    // For 10061 this gives "Socket-Fehler 10061: Verbindung abgelehnt".
    return "Socket-Fehler " + std::to_string(code) + ": " + SocketErrorText(code);
}

} // namespace

// The one place where the socket layer's failures become Winsock numbers. Failures of a connect
// that share the kind "network error" differ only in their text.
int SocketErrorCode(QAbstractSocket::SocketError error, const QString& text)
{
    using E = QAbstractSocket::SocketError;
    switch (error) {
    case E::ConnectionRefusedError:
        return WinsockError::ConnectionRefused;
    case E::RemoteHostClosedError:
        return WinsockError::ConnectionReset;
    case E::HostNotFoundError:
        return WinsockError::HostNotFound;
    case E::SocketAccessError:
        return WinsockError::AccessDenied;
    case E::SocketResourceError:
        return WinsockError::NoBufferSpace;
    case E::SocketTimeoutError:
        return WinsockError::TimedOut;
    case E::AddressInUseError:
        return WinsockError::AddressInUse;
    case E::SocketAddressNotAvailableError:
        return WinsockError::AddressNotAvailable;
    case E::UnsupportedSocketOperationError:
        return WinsockError::NotSupported;
    case E::TemporaryError:
        return WinsockError::WouldBlock;
    case E::NetworkError:
        // Checked in this order on the error text; a network error whose text matches none of the
        // four becomes NetworkUnreachable.
        if (text.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
            return WinsockError::TimedOut;
        if (text.contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive))
            return WinsockError::HostUnreachable;
        if (text.contains(QLatin1String("refused"), Qt::CaseInsensitive))
            return WinsockError::ConnectionRefused;
        if (text.contains(QLatin1String("reset"), Qt::CaseInsensitive))
            return WinsockError::ConnectionReset;
        return WinsockError::NetworkUnreachable;
    // Every other kind becomes ConnectionAborted.
    default:
        return WinsockError::ConnectionAborted;
    }
}

std::string SocketErrorText(int code)
{
    switch (code) {
    case WinsockError::WouldBlock: return "Vorgang würde blockieren";
    case WinsockError::AccessDenied: return "Zugriff verweigert";
    case WinsockError::NotSupported: return "Vorgang nicht unterstützt";
    case WinsockError::AddressInUse: return "Adresse wird bereits verwendet";
    case WinsockError::AddressNotAvailable: return "Adresse nicht verfügbar";
    case WinsockError::NetworkUnreachable: return "Netzwerk nicht erreichbar";
    case WinsockError::ConnectionAborted: return "Verbindung abgebrochen";
    case WinsockError::ConnectionReset: return "Verbindung vom Partner zurückgesetzt";
    case WinsockError::NoBufferSpace: return "Kein Pufferplatz verfügbar";
    case WinsockError::TimedOut: return "Zeitüberschreitung";
    case WinsockError::ConnectionRefused: return "Verbindung abgelehnt";
    case WinsockError::HostUnreachable: return "Host nicht erreichbar";
    case WinsockError::HostNotFound: return "Host nicht gefunden";
    // Numbers not listed, including 0, give this text.
    default: return "Unbekannter Fehler";
    }
}

// ---- one connection ----

TCustomWinSocket::TCustomWinSocket() : alive_(std::make_shared<bool>(true)) {}

// Clearing the shared flag tells a DispatchRead still on the stack, whose handler freed this
// object, not to touch members after the handler returns.
TCustomWinSocket::~TCustomWinSocket()
{
    *alive_ = false;
    Detach();
}

void TCustomWinSocket::Attach(QTcpSocket* s)
{
    // A previous socket is aborted and its events cut first, and the per-connection state is reset
    // so the object starts fresh.
    Detach();
    unread_.clear();
    draining_ = false;
    paused_ = false;
    lastRemoteAddress_.clear();
    lastRemotePort_ = 0;
    socket_ = s;
    // Bounds Qt's buffer, so a connection that stops reading lets the kernel buffers fill and TCP
    // flow control stop the peer.
    s->setReadBufferSize(InputBufferSize);
    QObject::connect(s, &QIODevice::readyRead, &ctx_, [this] { Guarded([this] { DispatchRead(); }); });
}

void TCustomWinSocket::Detach()
{
    if (!socket_)
        return;
    QTcpSocket* s = socket_;
    // The peer stays known after the socket has gone (a connection still delivering its last
    // bytes, a disconnect handler).
    lastRemoteAddress_ = AddressText(s->peerAddress());
    lastRemotePort_ = s->peerPort();
    socket_ = nullptr;
    // Disconnecting before abort keeps the signals that abort emits from reaching the handlers;
    // deleteLater lets Detach run inside one of this socket's own signal handlers.
    QObject::disconnect(s, nullptr, &ctx_, nullptr);
    s->abort();
    s->deleteLater();
}

int TCustomWinSocket::ReceiveLength() const
{
    // While draining the socket may be gone; the count comes from the kept bytes.
    if (draining_)
        return int(unread_.size());
    return socket_ ? int(std::min<qint64>(socket_->bytesAvailable(), 0x7FFFFFFF)) : 0;
}

int TCustomWinSocket::ReceiveBuf(void* Buf, int Count)
{
    if (Count <= 0 || !Buf)
        return 0;
    int n = 0;
    if (draining_) {
        n = std::min<int>(Count, int(unread_.size()));
        std::memcpy(Buf, unread_.constData(), size_t(n));
        unread_.remove(0, n);
    } else if (socket_) {
        const qint64 r = socket_->read(static_cast<char*>(Buf), Count);
        n = r > 0 ? int(r) : 0;
    }
    // Counts what the handler of the current dispatch took; DispatchRead resets it to 0 before
    // each call and pauses when it stays 0.
    taken_ += n;
    return n;
}

int TCustomWinSocket::SendBuf(const void* Buf, int Count)
{
    // Returns what Qt's write buffer accepted, or -1 when not connected, when Count is negative,
    // or when the write fails.
    if (!Connected() || Count < 0)
        return -1;
    if (Count == 0)
        return 0;
    const qint64 r = socket_->write(static_cast<const char*>(Buf), Count);
    return r < 0 ? -1 : int(r);
}

bool TCustomWinSocket::Connected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

std::string TCustomWinSocket::RemoteAddress() const
{
    return socket_ ? AddressText(socket_->peerAddress()) : lastRemoteAddress_;
}

int TCustomWinSocket::RemotePort() const { return socket_ ? socket_->peerPort() : lastRemotePort_; }
std::string TCustomWinSocket::LocalAddress() const { return socket_ ? AddressText(socket_->localAddress()) : std::string(); }
int TCustomWinSocket::LocalPort() const { return socket_ ? socket_->localPort() : 0; }

void TCustomWinSocket::PauseReading() { paused_ = true; }

void TCustomWinSocket::ResumeReading()
{
    if (!paused_)
        return;
    paused_ = false;
    // A draining connection with nothing left still gets a dispatch, so Drained runs and the
    // disconnect event fires.
    if (ReceiveLength() > 0 || draining_)
        ScheduleRead();
}

void TCustomWinSocket::ScheduleRead()
{
    // Collapses repeated requests into one queued call; queued on ctx_, so it runs after the
    // current handler has returned.
    if (scheduled_)
        return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        &ctx_,
        [this] {
            scheduled_ = false;
            Guarded([this] { DispatchRead(); });
        },
        Qt::QueuedConnection);
}

void TCustomWinSocket::DispatchRead()
{
    // A handler that runs a nested event loop would otherwise re-enter the read event of the same
    // connection.
    if (dispatching_)
        return; // the running dispatch looks again when the handler returns
    if (ReceiveLength() == 0) {
        // A closed connection with nothing left ends here, once reading is not paused.
        if (draining_ && !paused_)
            Drained();
        return;
    }
    if (paused_)
        return;
    dispatching_ = true;
    taken_ = 0;
    // A copy of the flag that stays valid when the handler destroys this object.
    const std::shared_ptr<bool> alive = alive_;
    try {
        FireRead();
    } catch (...) {
        // On a throw the flag is reset only if the object still exists, and the exception goes on
        // to the guard.
        if (*alive)
            dispatching_ = false;
        throw;
    }
    if (!*alive)
        return;
    dispatching_ = false;
    // Example: 10 bytes wait and the handler takes 4, so taken_ is 4 and 6 remain: another
    // dispatch is queued; if the next call takes 0, reading pauses.
    if (ReceiveLength() > 0) {
        // A handler that could take nothing leaves the bytes in the socket until told to resume.
        if (taken_ == 0)
            paused_ = true;
        else
            ScheduleRead();
    } else if (draining_ && !paused_) {
        Drained();
    }
}

void TCustomWinSocket::KeepUnread()
{
    // Must run before Detach, whose abort would lose what Qt has buffered.
    if (socket_)
        unread_ += socket_->readAll();
    draining_ = true;
}

void TCustomWinSocket::ClearUnread()
{
    unread_.clear();
    draining_ = false;
}

// ---- client ----

TClientSocket::TClientSocket(TComponent* AOwner) : TComponent(AOwner) {}

TClientSocket::~TClientSocket() { Stop(false); }

void TClientSocket::SetActive(bool Value)
{
    if (Value == active_)
        return;
    if (Value)
        Start();
    else
        Stop(true);
}

void TClientSocket::Start()
{
    // The new generation makes a queued report of an earlier connect ignore itself.
    active_ = true;
    connected_ = false;
    ++generation_;
    auto* s = new QTcpSocket;
    // A line to a device is direct; no proxy of the desktop's settings comes between.
    s->setProxy(QNetworkProxy::NoProxy);
    socket_.Attach(s);
    QObject* ctx = &socket_.ctx_;
    QObject::connect(s, &QAbstractSocket::hostFound, ctx, [this] {
        Guarded([this] {
            if (OnConnecting)
                OnConnecting(this, &socket_);
        });
    });
    QObject::connect(s, &QAbstractSocket::connected, ctx, [this] {
        Guarded([this] {
            connected_ = true;
            if (OnConnect)
                OnConnect(this, &socket_);
            // OnConnect may have closed the client; otherwise bytes that came with the connect are
            // delivered at once.
            if (connected_)
                socket_.DispatchRead();
        });
    });
    QObject::connect(s, &QAbstractSocket::disconnected, ctx, [this] { Guarded([this] { PeerGone(); }); });
    QObject::connect(s, &QAbstractSocket::errorOccurred, ctx, [this](QAbstractSocket::SocketError e) {
        // A peer that closes or resets the connection ends it; the disconnect event follows.
        if (e != QAbstractSocket::RemoteHostClosedError)
            Guarded([this, e] { Failed(e); });
    });
    QObject::connect(s, &QIODevice::bytesWritten, ctx, [this, s] {
        // bytesWritten fires per chunk; OnWrite waits until the write buffer is empty.
        if (s->bytesToWrite() == 0)
            Guarded([this] {
                if (OnWrite)
                    OnWrite(this, &socket_);
            });
    });
    // Port 0 or one beyond 65535 reports AddressNotAvailable as a connect failure from the event
    // loop, and only if no later Start or Stop has changed the generation.
    if (port_ < 1 || port_ > 65535) {
        // No connect can reach such a port; the failure comes like any other connect failure.
        const unsigned generation = generation_;
        QMetaObject::invokeMethod(
            &socket_.ctx_,
            [this, generation] {
                if (generation == generation_)
                    Guarded([this] { Report(WinsockError::AddressNotAvailable, eeConnect); });
            },
            Qt::QueuedConnection);
        return;
    }
    // Address wins over Host when both are set.
    const std::string& target = address_.empty() ? host_ : address_;
    s->connectToHost(QString::fromStdString(target), quint16(port_));
}

void TClientSocket::Stop(bool events)
{
    if (!active_)
        return;
    // The disconnect event fires only for a client that had connected; bytes not yet delivered are
    // dropped.
    const bool was = connected_;
    active_ = false;
    connected_ = false;
    ++generation_;
    socket_.Detach();
    socket_.ClearUnread();
    if (events && was && OnDisconnect)
        OnDisconnect(this, &socket_);
}

void TClientSocket::Failed(QAbstractSocket::SocketError e)
{
    QTcpSocket* s = socket_.QtSocket();
    if (!s)
        return;
    // Example: HostNotFoundError before the connect completes reports eeLookup, any other failure
    // then eeConnect, and any failure after it eeGeneral.
    const TErrorEvent kind = connected_ ? eeGeneral : e == QAbstractSocket::HostNotFoundError ? eeLookup : eeConnect;
    Report(SocketErrorCode(e, s->errorString()), kind);
}

void TClientSocket::Report(int code, TErrorEvent kind)
{
    const bool wasConnected = connected_;
    const unsigned generation = generation_;
    int ErrorCode = code;
    if (OnError)
        OnError(this, &socket_, kind, ErrorCode);
    // A connect that failed leaves the client inactive, unless the handler started another one.
    if (!wasConnected && generation == generation_ && active_ && !connected_) {
        active_ = false;
        ++generation_;
        socket_.Detach();
    }
    // Raised after the cleanup, so the client is already inactive when the guard shows the error.
    if (ErrorCode != 0)
        throw ESocketError(ErrorCode, ErrorMessage(ErrorCode));
}

// The peer ended the connection: what it sent before is delivered, then the disconnect event.
void TClientSocket::PeerGone()
{
    if (!active_)
        return;
    // A peer gone before the connect completed ends the client without a disconnect event.
    if (!connected_) {
        Stop(false);
        return;
    }
    // Kept bytes are delivered first; Drained then calls Finish, which fires OnDisconnect.
    connected_ = false;
    socket_.KeepUnread();
    socket_.Detach();
    socket_.DispatchRead();
}

void TClientSocket::Finish()
{
    if (!active_)
        return;
    active_ = false;
    ++generation_;
    socket_.ClearUnread();
    if (OnDisconnect)
        OnDisconnect(this, &socket_);
}

// Goes through the owner so the client's state and its disconnect event follow.
void TClientWinSocket::Close() { owner_->SetActive(false); }

void TClientWinSocket::FireRead()
{
    if (owner_->OnRead)
        owner_->OnRead(owner_, this);
}

void TClientWinSocket::Drained() { owner_->Finish(); }

// ---- server ----

TServerClientWinSocket::TServerClientWinSocket(TServerSocket* owner, QTcpSocket* s) : owner_(owner)
{
    // A peer that leaves is handled as in the client: bytes kept, socket dropped, kept bytes
    // delivered, then Drained calls Leave.
    Attach(s);
    QObject::connect(s, &QAbstractSocket::disconnected, &ctx_, [this] {
        Guarded([this] {
            KeepUnread();
            Detach();
            DispatchRead();
        });
    });
    QObject::connect(s, &QAbstractSocket::errorOccurred, &ctx_, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            Guarded([this, e] { owner_->Failed(this, e); });
    });
    QObject::connect(s, &QIODevice::bytesWritten, &ctx_, [this, s] {
        if (s->bytesToWrite() == 0)
            Guarded([this] {
                if (owner_->OnClientWrite)
                    owner_->OnClientWrite(owner_, this);
            });
    });
}

void TServerClientWinSocket::Close()
{
    // A connection that has left ignores Close; bytes not yet read are dropped with the socket.
    if (closed_)
        return;
    Detach();
    owner_->Leave(this, true);
}

void TServerClientWinSocket::FireRead()
{
    if (owner_->OnClientRead)
        owner_->OnClientRead(owner_, this);
}

void TServerClientWinSocket::Drained() { owner_->Leave(this, true); }

TCustomWinSocket* TServerWinSocket::Connections(int i) const
{
    // An index outside the list gives nullptr.
    if (i < 0 || i >= int(connections_.size()))
        return nullptr;
    return connections_[size_t(i)];
}

void TServerWinSocket::ResumeReading()
{
    const auto list = connections_;
    for (auto* c : list)
        c->ResumeReading();
}

TServerSocket::TServerSocket(TComponent* AOwner) : TComponent(AOwner) {}

TServerSocket::~TServerSocket()
{
    // Connections still owned are destroyed here without disconnect events.
    delete server_;
    server_ = nullptr;
    list_.connections_.clear();
    owned_.clear();
    gone_.clear();
}

void TServerSocket::SetActive(bool Value)
{
    if (Value == Active())
        return;
    if (Value) {
        // Port 0 is accepted here, which lets the system choose a free port.
        if (port_ < 0 || port_ > 65535)
            throw ESocketError(WinsockError::AddressNotAvailable, ErrorMessage(WinsockError::AddressNotAvailable));
        auto* srv = new QTcpServer;
        srv->setProxy(QNetworkProxy::NoProxy);
        if (!srv->listen(QHostAddress::Any, quint16(port_))) {
            const int code = SocketErrorCode(srv->serverError(), srv->errorString());
            // On failure the server is freed and Active stays false.
            delete srv;
            throw ESocketError(code, ErrorMessage(code));
        }
        server_ = srv;
        QObject::connect(srv, &QTcpServer::newConnection, &ctx_, [this] { Guarded([this] { Accept(); }); });
        if (OnListen)
            OnListen(this, nullptr);
    } else {
        QTcpServer* srv = server_;
        server_ = nullptr;
        QObject::disconnect(srv, nullptr, &ctx_, nullptr);
        srv->close();
        srv->deleteLater();
        // Each Close removes its connection from the list through Leave, so the loop walks a copy.
        const auto list = list_.connections_;
        for (auto* c : list)
            c->Close();
    }
}

void TServerSocket::Accept()
{
    // server_ is checked again on each pass because a connect handler may stop the server.
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* s = server_->nextPendingConnection();
        // The accepted socket is parented to the server; removing the parent keeps the server's
        // deletion from freeing a socket the connection owns.
        s->setParent(nullptr);
        owned_.push_back(std::make_unique<TServerClientWinSocket>(this, s));
        TServerClientWinSocket* c = owned_.back().get();
        list_.connections_.push_back(c);
        if (OnClientConnect)
            OnClientConnect(this, c);
        // Bytes that arrived before Attach connected readyRead would raise no event of their own,
        // so a dispatch is queued unless the handler closed the connection.
        if (!c->closed_ && c->ReceiveLength() > 0)
            c->ScheduleRead();
    }
}

void TServerSocket::Failed(TServerClientWinSocket* c, QAbstractSocket::SocketError e)
{
    const int code = SocketErrorCode(e, c->QtSocket() ? c->QtSocket()->errorString() : QString());
    int ErrorCode = code;
    if (OnClientError)
        OnClientError(this, c, eeGeneral, ErrorCode);
    if (ErrorCode != 0)
        throw ESocketError(ErrorCode, ErrorMessage(ErrorCode));
}

// A connection leaves: its disconnect event while it still counts, then it is removed from the
// list and freed once control is back in the event loop.
void TServerSocket::Leave(TServerClientWinSocket* c, bool events)
{
    // A second leave of the same connection does nothing.
    if (c->closed_)
        return;
    c->closed_ = true;
    if (events && OnClientDisconnect)
        OnClientDisconnect(this, c);
    auto& list = list_.connections_;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    auto it = std::find_if(owned_.begin(), owned_.end(), [c](const auto& p) { return p.get() == c; });
    if (it == owned_.end())
        return;
    // Leave usually runs inside the connection's own read dispatch or disconnect handler, so the
    // object is moved to gone_ rather than freed while its code is still on the stack.
    gone_.push_back(std::move(*it));
    owned_.erase(it);
    // One queued sweep frees every connection that left before it runs.
    if (!sweep_) {
        sweep_ = true;
        QMetaObject::invokeMethod(
            &ctx_,
            [this] {
                sweep_ = false;
                gone_.clear();
            },
            Qt::QueuedConnection);
    }
}
