// Receive rate through TComPort against a plain read() loop.
//
// Both runs read the same amount from a pseudo-terminal that a feeder thread fills as fast as it
// can. The plain run reads the slave with blocking read() calls; the port run reads it through
// TComPort with an OnRxChar handler on the event thread that reads InputCount bytes with one Read,
// as the terminal does. Both check every byte against the feeder's pattern, so a lost, doubled or
// reordered byte is counted. Prints both rates and their ratio.
#include <QCoreApplication>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/Handover.h"
#include "serial/ComPort.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 65536;

inline unsigned char Pattern(uint64_t i) { return static_cast<unsigned char>(i % 251); }

struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty()
    {
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        path = name;
        for (int fd : {master, slave}) {
            termios t{};
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~Pty()
    {
        ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

void Feed(int fd, uint64_t total)
{
    std::vector<unsigned char> buf(kChunk);
    uint64_t sent = 0;
    while (sent < total) {
        size_t n = size_t(std::min<uint64_t>(kChunk, total - sent));
        for (size_t i = 0; i < n; ++i)
            buf[i] = Pattern(sent + i);
        size_t done = 0;
        while (done < n) {
            ssize_t w = ::write(fd, buf.data() + done, n - done);
            if (w <= 0) {
                std::perror("feeder write");
                return;
            }
            done += size_t(w);
        }
        sent += n;
    }
}

struct Checker {
    uint64_t pos = 0;
    uint64_t bad = 0;
    void Check(const unsigned char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != Pattern(pos + i))
                ++bad;
        pos += n;
    }
};

struct Result {
    double mbps;
    uint64_t bytes, bad;
};

Result PlainLoop(uint64_t total)
{
    Pty pty;
    Checker check;
    std::vector<unsigned char> buf(kChunk);
    auto t0 = Clock::now();
    std::thread feeder(Feed, pty.master, total);
    while (check.pos < total) {
        ssize_t r = ::read(pty.slave, buf.data(), buf.size());
        if (r <= 0)
            break;
        check.Check(buf.data(), size_t(r));
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    feeder.join();
    return {double(check.pos) / s / 1e6, check.pos, check.bad};
}

struct Handler {
    TComPort* port;
    Checker check;
    std::vector<unsigned char> buf;
    std::atomic<uint64_t> received{0};
    void RxChar(TObject*)
    {
        int n = port->InputCount();
        if (buf.size() < size_t(n))
            buf.resize(size_t(n));
        port->Read(buf.data(), n, true);
        check.Check(buf.data(), size_t(n));
        received.store(check.pos, std::memory_order_release);
    }
};

Result PortLoop(uint64_t total)
{
    Pty pty;
    ::close(pty.slave); // the port opens the slave itself
    pty.slave = -1;
    TComPort port;
    port.SetDeviceName(pty.path);
    port.SetBaudRate(br115200);
    port.SetSynchronizeEvents(false);
    port.BufferSizes().SetInput(int(kChunk));
    Handler h{&port, {}, {}, {}};
    port.SetOnRxChar(TNotifyEvent(&h, &Handler::RxChar));
    port.Open();
    auto t0 = Clock::now();
    std::thread feeder(Feed, pty.master, total);
    while (h.received.load(std::memory_order_acquire) < total)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    feeder.join();
    port.Close();
    return {double(h.check.pos) / s / 1e6, h.check.pos, h.check.bad};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Handover::Init();
    uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 7);
    const uint64_t total = mib << 20;
    std::vector<double> plain, port;
    uint64_t bad = 0;
    for (int r = 0; r < rounds; ++r) {
        Result a = PlainLoop(total);
        Result b = PortLoop(total);
        std::printf("round %d: plain read() %.1f MB/s, TComPort %.1f MB/s\n", r + 1, a.mbps, b.mbps);
        plain.push_back(a.mbps);
        port.push_back(b.mbps);
        bad += a.bad + b.bad + (a.bytes != total) + (b.bytes != total);
    }
    // Medians: the machine may be busy with other work during a round.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double mPlain = median(plain), mPort = median(port);
    std::printf("plain read() loop: %.1f MB/s (median of %d)\n", mPlain, rounds);
    std::printf("TComPort OnRxChar: %.1f MB/s (median of %d)\n", mPort, rounds);
    std::printf("ratio: %.1f %%\n", 100.0 * mPort / mPlain);
    std::printf("bytes lost, doubled or out of order: %llu\n", static_cast<unsigned long long>(bad));
    return bad ? 1 : 0;
}
