/*
 * Wraps a non-blocking IPv4 UDP socket that is bound to every local address and connected to one
 * peer. Open checks both ports, creates and binds the socket, then connects at once for a dotted
 * address or starts a name lookup whose callback connects. Close, Fail, the destructor and Open
 * each bump generation_, so a lookup answer from an earlier Open sees a different number and does
 * nothing. Fail closes the socket and reports through OnError, while Close reports OnDisconnect
 * only for a connected socket. Every errno is turned into a Winsock number by WinsockErrorOfErrno.
 */
#include "platform/net/UdpSocket.h"

#include <QHostAddress>
#include <QHostInfo>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/gui/Exceptions.h"
#include "platform/net/Sockets.h"

namespace {

// A decimal port 0..65535, or -1.
int PortOf(const std::string& text)
{
    // At most five digits keeps v within 99999, so the loop cannot overflow; "65536" passes here
    // and is refused by the final check, and "080" gives 80.
    if (text.empty() || text.size() > 5)
        return -1;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v <= 65535 ? v : -1;
}

} // namespace

// Values not listed get the same default as EINVAL, so the result is never 0.
int WinsockErrorOfErrno(int err)
{
    switch (err) {
    case EAGAIN: return WinsockError::WouldBlock;
    case EACCES:
    case EPERM: return WinsockError::AccessDenied;
    case EMSGSIZE: return 10040;
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT: return WinsockError::NotSupported;
    case EADDRINUSE: return WinsockError::AddressInUse;
    case EADDRNOTAVAIL: return WinsockError::AddressNotAvailable;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return WinsockError::NetworkUnreachable;
    case ECONNRESET:
    case ECONNREFUSED: return WinsockError::ConnectionReset; // a UDP peer's port is closed
    case ENOBUFS:
    case ENOMEM: return WinsockError::NoBufferSpace;
    case ENOTCONN: return 10057;
    case ETIMEDOUT: return WinsockError::TimedOut;
    case EHOSTUNREACH: return WinsockError::HostUnreachable;
    case EINVAL: return 10022;
    case EBADF: return 10009;
    default: return 10022;
    }
}

TUdpSocket::TUdpSocket(TComponent* AOwner) : TComponent(AOwner) {}

TUdpSocket::~TUdpSocket()
{
    // Resetting lookup_ destroys the context object given to QHostInfo::lookupHost, so Qt drops
    // the callback of a lookup that is still running.
    ++generation_;
    lookup_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

std::string TUdpSocket::LocalHostName() { return QHostInfo::localHostName().toStdString(); }

void TUdpSocket::Fail(int code)
{
    ++generation_;
    lookup_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    // State is cleared before OnError runs, so a handler sees Active() false and may call Open
    // again without hitting the early return.
    fd_ = -1;
    connected_ = false;
    if (OnError)
        OnError(this, code);
}

void TUdpSocket::Open()
{
    // fd_ is also valid while a name lookup runs, so a second Open during the lookup does nothing.
    if (fd_ >= 0)
        return; // open or opening
    const int localPort = PortOf(LocalPort);
    const int remotePort = PortOf(RemotePort);
    // Local port 0 is allowed and lets the system choose, but remote port 0 is refused; no
    // descriptor exists yet, so nothing needs closing.
    if (localPort < 0 || remotePort <= 0) {
        if (OnError)
            OnError(this, WinsockError::AddressNotAvailable);
        return;
    }
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        Fail(WinsockErrorOfErrno(errno));
        return;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(localPort));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        Fail(WinsockErrorOfErrno(errno));
        return;
    }

    in_addr numeric{};
    // inet_pton gives network byte order; ntohl turns it into host order because Connect applies
    // htonl again.
    if (::inet_pton(AF_INET, RemoteHost.c_str(), &numeric) == 1) {
        Connect(ntohl(numeric.s_addr));
        return;
    }
    if (RemoteHost.empty()) {
        Fail(WinsockError::HostNotFound);
        return;
    }
    // A name: looked up through the event loop.
    const unsigned generation = ++generation_;
    lookup_ = std::make_unique<QObject>();
    QHostInfo::lookupHost(QString::fromStdString(RemoteHost), lookup_.get(), [this, generation](const QHostInfo& info) {
        if (generation != generation_)
            return;
        Guarded([&] {
            // Only the first IPv4 address is used; IPv6 answers are skipped, and a list without
            // any IPv4 address ends in HostNotFound.
            for (const QHostAddress& a : info.addresses()) {
                bool ok = false;
                const uint32_t v4 = a.toIPv4Address(&ok);
                if (ok) {
                    Connect(v4);
                    return;
                }
            }
            Fail(WinsockError::HostNotFound);
        });
    });
}

void TUdpSocket::Connect(uint32_t address)
{
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(uint16_t(PortOf(RemotePort)));
    remote.sin_addr.s_addr = htonl(address);
    // On a UDP socket connect sends nothing; it fixes the peer, so send needs no address and the
    // kernel delivers only that peer's datagrams.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        Fail(WinsockErrorOfErrno(errno));
        return;
    }
    connected_ = true;
    if (OnConnect)
        OnConnect(this);
}

void TUdpSocket::Close()
{
    // This runs even without a socket, so it also cancels a lookup in progress.
    ++generation_;
    lookup_.reset();
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    // The flag is cleared before OnDisconnect, so the handler already sees Active() false.
    const bool was = connected_;
    connected_ = false;
    if (was && OnDisconnect)
        OnDisconnect(this);
}

int TUdpSocket::SendBuf(const void* Buf, int Count)
{
    if (!connected_) {
        if (OnError)
            OnError(this, 10057);
        return -1;
    }
    if (OnSend)
        OnSend(this, static_cast<const uint8_t*>(Buf), Count);
    // OnSend runs first and may call Close, which sets fd_ to -1.
    if (fd_ < 0) // a handler closed the socket
        return -1;
    // MSG_NOSIGNAL keeps a failing send from raising SIGPIPE.
    const ssize_t n = ::send(fd_, Buf, size_t(Count), MSG_NOSIGNAL);
    if (n < 0) {
        if (OnError)
            OnError(this, WinsockErrorOfErrno(errno));
        return -1;
    }
    return int(n);
}

int TUdpSocket::ReceiveBuf(void* Buf, int Count)
{
    if (!connected_) {
        if (OnError)
            OnError(this, 10057);
        return -1;
    }
    // MSG_TRUNC: the result is the datagram's full length even when Buf holds less.
    const ssize_t n = ::recv(fd_, Buf, size_t(Count), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0) {
        if (OnError)
            OnError(this, WinsockErrorOfErrno(errno == EWOULDBLOCK ? EAGAIN : errno));
        return -1;
    }
    if (OnReceive)
        OnReceive(this, static_cast<const uint8_t*>(Buf), int(n));
    // With MSG_TRUNC n can exceed Count: a 1500-byte datagram read with Count 512 gives n 1500 and
    // returns 512.
    return int(std::min<ssize_t>(n, Count));
}
