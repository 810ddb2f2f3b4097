#pragma once
// Counterparts of the time client, written with plain POSIX sockets so that they share nothing
// with the product: a UDP server that answers each request with a scripted datagram, a UDP
// relay that records what passes between the client and a real server, a TIME server that
// sends its answer in timed pieces, and chronyd started on a private port and configuration.
// The waits and port helpers are the socket tests' (WaitUntil, RunFor, LocalPortOf,
// ListenOnFreePort).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/net/Peers.h"

namespace peers {

using Bytes = std::vector<uint8_t>;

inline double RealNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline int BoundUdp(int port = 0)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A UDP port that is free right now.
inline int FreeUdpPort()
{
    const int fd = BoundUdp();
    const int port = LocalPortOf(fd);
    ::close(fd);
    return port;
}

// Has the kernel note each datagram's time of arrival on fd.
inline void StampArrivals(int fd)
{
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
}

// recvfrom that also gives the datagram's time of arrival: the kernel's note (StampArrivals),
// not the time this thread got to run, or now where there is none.
inline ssize_t ReceiveStamped(int fd, uint8_t* buf, size_t size, sockaddr_in* from, socklen_t* fromLength,
                              double& arrived)
{
    iovec io{buf, size};
    alignas(cmsghdr) char control[128];
    msghdr msg{};
    msg.msg_name = from;
    msg.msg_namelen = from ? *fromLength : 0;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, 0);
    arrived = RealNow();
    if (n < 0)
        return n;
    if (from)
        *fromLength = msg.msg_namelen;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts{};
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            arrived = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
        }
    return n;
}

// A datagram received, its sender and its time of arrival.
struct Datagram {
    Bytes bytes;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    double arrived = 0;

    // Sends data back to the sender.
    void Reply(int fd, const uint8_t* data, size_t size) const
    {
        ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
    }
};

// Waits up to 5 ms for a datagram on fd; false when none came.
inline bool AwaitDatagram(int fd, Datagram& d)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5) <= 0)
        return false;
    uint8_t buf[2048];
    d.from = sockaddr_in{};
    d.fromLength = sizeof d.from;
    const ssize_t n = ReceiveStamped(fd, buf, sizeof buf, &d.from, &d.fromLength, d.arrived);
    if (n < 0)
        return false;
    d.bytes.assign(buf, buf + n);
    return true;
}

// Answers every request with what Answer makes of it (nothing for an empty result).
class UdpScriptServer {
public:
    using Answer = std::function<Bytes(const Bytes& request)>;

    explicit UdpScriptServer(Answer answer) : answer_(std::move(answer)), fd_(BoundUdp())
    {
        StampArrivals(fd_);
        port_ = LocalPortOf(fd_);
        thread_ = std::thread([this] { Run(); });
    }
    ~UdpScriptServer()
    {
        quit_ = true;
        thread_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }
    int Requests() const
    {
        std::lock_guard<std::mutex> l(m_);
        return int(times_.size());
    }
    std::vector<double> Times() const
    {
        std::lock_guard<std::mutex> l(m_);
        return times_;
    }
    Bytes LastRequest() const
    {
        std::lock_guard<std::mutex> l(m_);
        return last_;
    }
    void SetAnswer(Answer a)
    {
        std::lock_guard<std::mutex> l(m_);
        answer_ = std::move(a);
    }

private:
    void Run()
    {
        Datagram request;
        while (!quit_) {
            if (!AwaitDatagram(fd_, request))
                continue;
            Bytes reply;
            {
                std::lock_guard<std::mutex> l(m_);
                last_ = request.bytes;
                times_.push_back(request.arrived);
                reply = answer_(last_);
            }
            if (!reply.empty() || answerEmpty_)
                request.Reply(fd_, reply.data(), reply.size());
        }
    }

public:
    std::atomic<bool> answerEmpty_{false}; // send an empty datagram for an empty answer

private:
    mutable std::mutex m_;
    Answer answer_;
    int fd_;
    int port_ = 0;
    Bytes last_;
    std::vector<double> times_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// Passes each request on to a server and its answer back, recording the answer and the times
// the request left the relay and the answer came back.
class UdpRelay {
public:
    explicit UdpRelay(int serverPort) : client_(BoundUdp()), server_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in s = Loopback(serverPort);
        ::connect(server_, reinterpret_cast<sockaddr*>(&s), sizeof s);
        StampArrivals(server_);
        port_ = LocalPortOf(client_);
        thread_ = std::thread([this] { Run(); });
    }
    ~UdpRelay()
    {
        quit_ = true;
        thread_.join();
        ::close(client_);
        ::close(server_);
    }
    int Port() const { return port_; }
    struct Exchange {
        Bytes request, answer;
        double sent = 0, received = 0;
    };
    std::vector<Exchange> Exchanges() const
    {
        std::lock_guard<std::mutex> l(m_);
        return done_;
    }

private:
    void Run()
    {
        Datagram request;
        while (!quit_) {
            if (!AwaitDatagram(client_, request))
                continue;
            Exchange x;
            x.request = request.bytes;
            x.sent = RealNow();
            ::send(server_, x.request.data(), x.request.size(), 0);
            // The server's answer, within 10 s even on a busy machine.
            pollfd q{server_, POLLIN, 0};
            if (::poll(&q, 1, 10000) <= 0)
                continue;
            uint8_t buf[2048];
            const ssize_t m = ReceiveStamped(server_, buf, sizeof buf, nullptr, nullptr, x.received);
            if (m < 0)
                continue;
            x.answer.assign(buf, buf + m);
            {
                std::lock_guard<std::mutex> l(m_);
                done_.push_back(x);
            }
            request.Reply(client_, buf, size_t(m));
        }
    }

    int client_, server_;
    int port_ = 0;
    mutable std::mutex m_;
    std::vector<Exchange> done_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// A TIME server for one connection at a time: after accepting it sends the pieces, each after
// its delay, then closes (or stays silent for `holdMs` first).
class TimeServer {
public:
    struct Piece {
        Bytes bytes;
        int delayMs = 0;
    };
    explicit TimeServer(std::vector<Piece> pieces, int holdMs = 0) : pieces_(std::move(pieces)), holdMs_(holdMs)
    {
        fd_ = ListenOnFreePort(port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~TimeServer()
    {
        quit_ = true;
        thread_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    void Run()
    {
        while (!quit_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            ++accepted_;
            for (const Piece& piece : pieces_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(piece.delayMs));
                ::send(c, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL);
            }
            for (int waited = 0; waited < holdMs_ && !quit_; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(c);
        }
    }

    std::vector<Piece> pieces_;
    int holdMs_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// chronyd serving its local clock at stratum 10 on a loopback port, with a private
// configuration, never touching the machine's clock (-x), stopped when this object goes.
class Chrony {
public:
    static constexpr const char* Program = "/usr/sbin/chronyd";

    // The port is free when it is picked, but another process may take it before chronyd binds
    // it; chronyd then ends at once ("Could not open NTP socket"), and it starts again on
    // another port, three times at most.
    Chrony()
    {
        for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
            Stop();
            Start();
            ready_ = AwaitAnswer();
        }
    }
    ~Chrony() { Stop(); }
    int Port() const { return port_; }
    std::string Log()
    {
        process_.waitForFinished(100);
        return log_ + process_.readAll().toStdString() + " (exit " + std::to_string(process_.exitCode()) + ")";
    }
    // chronyd answers a plain request.
    bool Ready() const { return ready_; }

private:
    void Start()
    {
        port_ = FreeUdpPort();
        const std::string dir = dir_.path().toStdString();
        std::ofstream conf(dir + "/chrony.conf");
        conf << "port " << port_ << "\n"
             << "bindaddress 127.0.0.1\n"
             << "allow 127.0.0.1\n"
             << "local stratum 10\n"
             << "cmdport 0\n"
             << "bindcmdaddress /\n"
             << "pidfile " << dir << "/chronyd.pid\n";
        conf.close();
        const passwd* pw = ::getpwuid(::geteuid());
        QStringList args{"-d", "-x", "-f", QString::fromStdString(dir + "/chrony.conf"), "-u",
                         QString::fromLocal8Bit(pw ? pw->pw_name : "root")};
        if (::geteuid() != 0)
            args << "-U";
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Should the test die before stopping it, chronyd ends with it.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(QString::fromLatin1(Program), args);
        started_ = process_.waitForStarted(5000);
    }
    void Stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate(); // this process only, by its own id
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(2000);
            }
        }
        log_ += process_.readAll().toStdString();
    }
    // Waits until the server answers a plain request: 20 s, for a busy machine; false at once
    // when chronyd ends.
    bool AwaitAnswer()
    {
        if (!started_)
            return false;
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in s = Loopback(port_);
        ::connect(fd, reinterpret_cast<sockaddr*>(&s), sizeof s);
        bool ok = false;
        // Until it listens, a request only brings back a refusal at once: try again and again.
        QElapsedTimer t;
        t.start();
        while (!ok && t.elapsed() < 20000 && process_.state() == QProcess::Running) {
            uint8_t req[48] = {0x23};
            ::send(fd, req, sizeof req, 0);
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                uint8_t buf[128];
                ok = ::recv(fd, buf, sizeof buf, 0) == 48;
            }
            if (!ok)
                process_.waitForFinished(50);
        }
        ::close(fd);
        return ok;
    }

    QTemporaryDir dir_;
    QProcess process_;
    std::string log_;
    int port_ = 0;
    bool started_ = false;
    bool ready_ = false;
};

} // namespace peers
