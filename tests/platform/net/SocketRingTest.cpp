// TCP bytes on their way into the receive ring, read the way the main window's read handlers
// read them: at most one scratch buffer at a time and only what the ring has room for. A pump
// empties the ring and lets the socket read again. A flood larger than the ring arrives whole
// and in order, and while the pump stands still the peer is held by TCP flow control.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/net/Sockets.h"
#include "engine/RxRing.h"
#include "tests/platform/net/Peers.h"

namespace {

using namespace peers;

struct Receiver {
    RxRing ring;
    uint8_t scratch[12288];
    bool connected = false, disconnected = false;
    size_t delivered = 0, mismatches = 0;

    void Read(TObject*, TCustomWinSocket* s)
    {
        const size_t want = std::min<size_t>(sizeof scratch, ring.Free());
        const int n = s->ReceiveBuf(scratch, int(want));
        EXPECT_EQ(ring.TryAppend(scratch, size_t(n)), size_t(n));
    }
    void Connect(TObject*, TCustomWinSocket*) { connected = true; }
    void Disconnect(TObject*, TCustomWinSocket*) { disconnected = true; }
    // The pump's step: takes what it may and checks the order.
    void Pump(size_t max, TCustomWinSocket* s)
    {
        std::vector<uint8_t> got(max);
        const size_t n = ring.Take(got.data(), max);
        for (size_t i = 0; i < n; ++i)
            mismatches += got[i] != Flooder::Pattern(delivered + i);
        delivered += n;
        s->ResumeReading();
    }
};

TEST(SocketIntoRing, AFloodLargerThanTheRingArrivesWholeAndInOrder)
{
    int port = 0;
    const int lfd = ListenOnFreePort(port);
    ASSERT_GE(lfd, 0);
    Receiver rx;
    TClientSocket client;
    client.OnRead = TSocketNotifyEvent(&rx, &Receiver::Read);
    client.OnConnect = TSocketNotifyEvent(&rx, &Receiver::Connect);
    client.OnDisconnect = TSocketNotifyEvent(&rx, &Receiver::Disconnect);
    client.SetAddress("127.0.0.1");
    client.SetPort(port);
    client.Open();
    const int peer = ::accept(lfd, nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return rx.connected; }));

    const size_t total = 6u << 20;
    Flooder flood(peer, total);
    // The pump stands still: the ring fills to the last byte it can hold and the peer stalls.
    ASSERT_TRUE(WaitUntil([&] { return rx.ring.Unread() == RxRing::Capacity; }));
    const Stall stall = WaitForStall(flood);
    EXPECT_TRUE(stall.stalled);
    EXPECT_LT(stall.at, total);

    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] { rx.Pump(128 * 1024, client.Socket()); });
    pump.start(10);
    ASSERT_TRUE(WaitUntil([&] { return rx.delivered == total && rx.disconnected; }, 60000))
        << rx.delivered << " of " << total;
    EXPECT_EQ(rx.mismatches, 0u);
    ::close(lfd);
}

TEST(SocketIntoRing, BytesOfTwoServerConnectionsEachKeepTheirOrder)
{
    struct ServerRx {
        RxRing ring;
        void Read(TObject*, TCustomWinSocket* s)
        {
            uint8_t scratch[12288];
            const int n = s->ReceiveBuf(scratch, int(std::min<size_t>(sizeof scratch, ring.Free())));
            ring.TryAppend(scratch, size_t(n));
        }
    } rx;
    TServerSocket server;
    server.OnClientRead = TSocketNotifyEvent(&rx, &ServerRx::Read);
    const int port = FreePort();
    server.SetPort(port);
    server.Open();
    const int a = ConnectTo(port);
    const int b = ConnectTo(port);
    ASSERT_TRUE(WaitUntil([&] { return server.Socket()->ActiveConnections() == 2; }));
    // Lower case from one, upper case from the other; each run stays in order in the ring.
    std::string lower, upper;
    for (int i = 0; i < 20000; ++i) {
        lower += char('a' + i % 26);
        upper += char('A' + i % 26);
    }
    ::send(a, lower.data(), lower.size(), 0);
    ::send(b, upper.data(), upper.size(), 0);
    ASSERT_TRUE(WaitUntil([&] { return rx.ring.Unread() == lower.size() + upper.size(); }));
    std::string all(rx.ring.Unread(), '\0');
    rx.ring.Take(reinterpret_cast<uint8_t*>(all.data()), all.size());
    std::string gotLower, gotUpper;
    for (char c : all)
        (c >= 'a' ? gotLower : gotUpper) += c;
    EXPECT_EQ(gotLower, lower);
    EXPECT_EQ(gotUpper, upper);
    ::close(a);
    ::close(b);
}

} // namespace
