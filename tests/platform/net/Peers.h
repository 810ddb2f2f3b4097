#pragma once
// Peers for the socket tests, written with plain POSIX sockets so they share nothing with the
// components under test, and small helpers to serve the event loop while waiting.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace peers {

inline void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Serves events until pred holds or ms pass; returns pred's last value.
inline bool WaitUntil(const std::function<bool()>& pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!pred())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Where a writer thread stands once the reader stops taking: whether it stalled, and at how many
// bytes written.
struct Stall {
    bool stalled = false;
    size_t at = 0;
};

// Serves events until the writer has written nothing for 200 ms, for at most 25 such rounds (the
// kernel's buffers may still grow a little before it stands still).
template <class Writer>
Stall WaitForStall(const Writer& writer)
{
    Stall s{false, writer.Written()};
    for (int i = 0; i < 25 && !s.stalled; ++i) {
        RunFor(200);
        s.stalled = writer.Written() == s.at;
        s.at = writer.Written();
    }
    return s;
}

// A port that nothing listens on right now. Where the test itself listens, ListenOnFreePort
// takes the port in the same step.
inline int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

inline int ListenOn(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Listens on a port that the system picks (port 0), so that no other program can take it
// between choosing and listening. Returns the socket, or -1; port is set to the port taken.
inline int ListenOnFreePort(int& port)
{
    const int fd = ListenOn(0);
    port = 0;
    if (fd >= 0) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    return fd;
}

// Holds fixed ports (the program's default TCP port and the like) while the test runs, where
// they are free: the test then shows that it does not depend on them being free. Ports that
// another program holds already are left to it.
class PortsHeld {
public:
    explicit PortsHeld(std::initializer_list<int> ports)
    {
        for (int port : ports)
            if (const int fd = ListenOn(port); fd >= 0)
                fds_.push_back(fd);
    }
    ~PortsHeld()
    {
        for (int fd : fds_)
            ::close(fd);
    }
    PortsHeld(const PortsHeld&) = delete;
    PortsHeld& operator=(const PortsHeld&) = delete;

private:
    std::vector<int> fds_;
};

inline int ConnectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline int LocalPortOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Reads what arrives on fd within ms, serving events meanwhile (the sockets write from the loop).
inline std::string ReadFor(int fd, int ms)
{
    std::string got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5) > 0) {
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                break;
            got.append(buf, size_t(n));
        }
    }
    return got;
}

// An echo server on its own thread: accepts, sends back what it gets, drops its connections on
// request and can stop listening and listen again on the same port.
class EchoPeer {
public:
    explicit EchoPeer(int port) : port_(port) { thread_ = std::thread([this] { Run(); }); }
    ~EchoPeer()
    {
        quit_ = true;
        thread_.join();
    }
    void Drop() { drop_ = true; }
    void SetListening(bool on) { listen_ = on; }
    bool Listening() const { return listening_; }
    int Accepted() const { return accepted_; }

private:
    void Run()
    {
        int lfd = -1;
        std::vector<int> conns;
        while (!quit_) {
            if (listen_ && lfd < 0) {
                lfd = ListenOn(port_);
            } else if (!listen_ && lfd >= 0) {
                ::close(lfd);
                lfd = -1;
            }
            listening_ = lfd >= 0;
            if (drop_.exchange(false)) {
                for (int c : conns)
                    ::close(c);
                conns.clear();
            }
            std::vector<pollfd> fds;
            if (lfd >= 0)
                fds.push_back({lfd, POLLIN, 0});
            for (int c : conns)
                fds.push_back({c, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 5);
            for (const auto& p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP)))
                    continue;
                if (p.fd == lfd) {
                    const int c = ::accept(lfd, nullptr, nullptr);
                    if (c >= 0) {
                        conns.push_back(c);
                        ++accepted_;
                    }
                    continue;
                }
                char buf[4096];
                const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
                if (n > 0) {
                    ::send(p.fd, buf, size_t(n), MSG_NOSIGNAL);
                } else {
                    ::close(p.fd);
                    std::erase(conns, p.fd);
                }
            }
        }
        for (int c : conns)
            ::close(c);
        if (lfd >= 0)
            ::close(lfd);
    }

    int port_;
    std::thread thread_;
    std::atomic<bool> quit_{false}, drop_{false}, listen_{true}, listening_{false};
    std::atomic<int> accepted_{0};
};

// A writer thread that floods one connection with a counting pattern and then closes it.
class Flooder {
public:
    Flooder(int fd, size_t total) : fd_(fd), total_(total)
    {
        const int small = 64 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        thread_ = std::thread([this] {
            std::vector<uint8_t> buf(16384);
            while (written_ < total_) {
                const size_t n = std::min(buf.size(), total_ - written_);
                for (size_t i = 0; i < n; ++i)
                    buf[i] = Pattern(written_ + i);
                const ssize_t w = ::send(fd_, buf.data(), n, MSG_NOSIGNAL);
                if (w <= 0)
                    break;
                written_ += size_t(w);
            }
            ::close(fd_);
        });
    }
    ~Flooder() { thread_.join(); }
    size_t Written() const { return written_; }
    static uint8_t Pattern(size_t i) { return uint8_t((i * 131 + (i >> 11)) & 0xFF); }

private:
    int fd_;
    size_t total_;
    std::atomic<size_t> written_{0};
    std::thread thread_;
};

} // namespace peers
