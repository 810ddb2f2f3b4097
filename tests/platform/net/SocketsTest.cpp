// The stream-socket components against peers written here with plain POSIX sockets: an echo
// server that drops its connections and comes back, clients of the server, and a flooding
// writer that shows whether back-pressure holds.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "platform/net/Sockets.h"
#include "tests/platform/net/Peers.h"

namespace {

using namespace peers;

// What a socket component reported, in order.
struct Log {
    std::vector<std::string> events;
    std::string received;
    int readLimit = 1 << 20; // bytes a read handler takes at most
    std::vector<std::pair<TErrorEvent, int>> errors;
    int answer = 0; // what the error handler leaves in ErrorCode
    std::function<void(TCustomWinSocket*)> onRead;

    void Connecting(TObject*, TCustomWinSocket*) { events.push_back("connecting"); }
    void Connect(TObject*, TCustomWinSocket*) { events.push_back("connect"); }
    void Disconnect(TObject*, TCustomWinSocket*) { events.push_back("disconnect:" + std::to_string(received.size())); }
    void Read(TObject*, TCustomWinSocket* s)
    {
        if (onRead) {
            onRead(s);
            return;
        }
        std::vector<char> buf(size_t(std::max(readLimit, 1)));
        const int n = s->ReceiveBuf(buf.data(), readLimit);
        received.append(buf.data(), size_t(n));
    }
    void Error(TObject*, TCustomWinSocket*, TErrorEvent kind, int& code)
    {
        errors.emplace_back(kind, code);
        events.push_back("error:" + std::to_string(code));
        code = answer;
    }
    void Bind(TClientSocket& c)
    {
        c.OnConnecting = TSocketNotifyEvent(this, &Log::Connecting);
        c.OnConnect = TSocketNotifyEvent(this, &Log::Connect);
        c.OnDisconnect = TSocketNotifyEvent(this, &Log::Disconnect);
        c.OnRead = TSocketNotifyEvent(this, &Log::Read);
        c.OnError = TSocketErrorEvent(this, &Log::Error);
    }
    // Binds the log and aims the client at this port on the loopback.
    void Bind(TClientSocket& c, int port)
    {
        Bind(c);
        c.SetAddress("127.0.0.1");
        c.SetPort(port);
    }
    bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

TEST(ClientSocket, ConnectsEchoesLosesThePeerAndReconnectsWhenItComesBack)
{
    const int port = FreePort();
    EchoPeer peer(port);
    ASSERT_TRUE(WaitUntil([&] { return peer.Listening(); }));
    TClientSocket client;
    Log log;
    log.Bind(client, port);

    client.SetActive(true);
    EXPECT_TRUE(client.Active());
    ASSERT_TRUE(WaitUntil([&] { return log.Has("connect"); }));
    EXPECT_TRUE(client.Socket()->Connected());
    EXPECT_EQ(client.Socket()->RemoteAddress(), "127.0.0.1");
    EXPECT_EQ(client.Socket()->RemotePort(), port);
    EXPECT_EQ(client.Socket()->SendText("hello\x01\xff"), 7);
    ASSERT_TRUE(WaitUntil([&] { return log.received.size() == 7; }));
    EXPECT_EQ(log.received, "hello\x01\xff");

    // The peer drops the connection: a disconnect, no error, and the client is inactive.
    peer.Drop();
    ASSERT_TRUE(WaitUntil([&] { return !client.Active(); }));
    EXPECT_EQ(log.events.back(), "disconnect:7");
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(client.Socket()->SendText("x"), -1);

    // While the peer is away a connect is refused; the handler silences the error.
    peer.SetListening(false);
    ASSERT_TRUE(WaitUntil([&] { return !peer.Listening(); }));
    Dialogs::ScriptedResponder boxes;
    client.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return !log.errors.empty(); }));
    EXPECT_EQ(log.errors.back().first, eeConnect);
    EXPECT_EQ(log.errors.back().second, WinsockError::ConnectionRefused);
    EXPECT_FALSE(client.Active());
    EXPECT_TRUE(boxes.Requests().empty());

    // The peer comes back and the next activation connects again.
    peer.SetListening(true);
    ASSERT_TRUE(WaitUntil([&] { return peer.Listening(); }));
    log.events.clear();
    log.received.clear();
    client.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return log.Has("connect"); }));
    client.Socket()->SendText("again");
    ASSERT_TRUE(WaitUntil([&] { return log.received == "again"; }));
    EXPECT_EQ(peer.Accepted(), 2);

    // Closing from this side reports the disconnect once.
    client.SetActive(false);
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "disconnect:5"), 1);
    RunFor(50);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "disconnect:5"), 1);
}

TEST(ClientSocket, ReachesAPeerByHostName)
{
    const int port = FreePort();
    EchoPeer peer(port);
    ASSERT_TRUE(WaitUntil([&] { return peer.Listening(); }));
    TClientSocket client;
    Log log;
    log.Bind(client);
    client.SetHost("localhost");
    client.SetPort(port);
    client.Open();
    ASSERT_TRUE(WaitUntil([&] { return log.Has("connect") || !log.errors.empty(); }));
    // localhost may resolve to ::1 first, where nothing listens; Qt then tries the next address.
    ASSERT_TRUE(log.errors.empty()) << log.errors.front().second;
    EXPECT_EQ(log.events.front(), "connecting");
}

struct ConnectFailure {
    const char* what;
    std::string address, host;
    int port; // -1: a free port
    TErrorEvent kind;
    int code;
};

TEST(ClientSocket, ConnectFailuresCarryWinsockNumbers)
{
    const ConnectFailure cases[] = {
        {"refused", "127.0.0.1", "", -1, eeConnect, WinsockError::ConnectionRefused},
        {"unknown host", "", "no-such-host.invalid", 80, eeLookup, WinsockError::HostNotFound},
        {"no address at all", "", "", 80, eeLookup, WinsockError::HostNotFound},
        {"port 0", "127.0.0.1", "", 0, eeConnect, WinsockError::AddressNotAvailable},
        {"beyond the port range", "127.0.0.1", "", 65536, eeConnect, WinsockError::AddressNotAvailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TClientSocket client;
        Log log;
        log.Bind(client);
        client.SetAddress(c.address);
        client.SetHost(c.host);
        client.SetPort(c.port < 0 ? FreePort() : c.port);
        client.SetActive(true);
        ASSERT_TRUE(WaitUntil([&] { return !log.errors.empty(); }, 15000));
        EXPECT_EQ(log.errors.front().first, c.kind);
        EXPECT_EQ(log.errors.front().second, c.code);
        EXPECT_FALSE(log.Has("connect"));
        EXPECT_FALSE(client.Active());
    }
}

TEST(ClientSocket, AnErrorLeftStandingIsShownAndTheProgramGoesOn)
{
    Dialogs::ScriptedResponder boxes;
    TClientSocket client;
    Log log;
    log.Bind(client, FreePort());
    log.answer = -1; // the handler leaves an error code
    client.Open();
    ASSERT_TRUE(WaitUntil([&] { return !boxes.Requests().empty(); }));
    EXPECT_TRUE(boxes.Texts().front().contains(QStringLiteral("-1"))) << boxes.Texts().front().toStdString();
    EXPECT_FALSE(client.Active());

    // Without a handler the layer's own number is shown.
    boxes.Clear();
    client.OnError = nullptr;
    client.Open();
    ASSERT_TRUE(WaitUntil([&] { return !boxes.Requests().empty(); }));
    EXPECT_EQ(boxes.Texts().front(), QStringLiteral("Socket-Fehler 10061: Verbindung abgelehnt"));
}

TEST(ClientSocket, AHandlerThatStartsAnotherConnectKeepsIt)
{
    const int port = FreePort();
    TClientSocket client;
    Log log;
    log.Bind(client, port);
    std::unique_ptr<EchoPeer> peer;
    // The handler closes, asks (a loop of its own) and retries at once, as an answered "try
    // again" does; the peer is up by then.
    client.OnError = TSocketErrorEvent::Function(&log, [&](TObject*, TCustomWinSocket*, TErrorEvent, int& code) {
        log.errors.emplace_back(eeConnect, code);
        code = 0;
        client.SetActive(false);
        RunFor(30); // a modal question runs its own loop here
        peer = std::make_unique<EchoPeer>(port);
        WaitUntil([&] { return peer->Listening(); });
        client.SetActive(true);
    });
    client.Open();
    ASSERT_TRUE(WaitUntil([&] { return log.Has("connect"); }));
    EXPECT_EQ(log.errors.size(), 1u);
    EXPECT_TRUE(client.Active());
    client.Close();
}

// ---- server ----

struct ServerLog {
    std::vector<std::string> events;
    std::vector<TCustomWinSocket*> sockets; // by connect order
    std::map<TCustomWinSocket*, std::string> received;
    int countAtDisconnect = -1;
    std::string remoteAtDisconnect;
    TServerSocket* server = nullptr;

    void Connect(TObject*, TCustomWinSocket* s)
    {
        sockets.push_back(s);
        events.push_back("connect" + std::to_string(sockets.size()));
    }
    void Disconnect(TObject*, TCustomWinSocket* s)
    {
        countAtDisconnect = server->Socket()->ActiveConnections();
        remoteAtDisconnect = s->RemoteAddress() + ":" + std::to_string(s->RemotePort());
        const auto it = std::find(sockets.begin(), sockets.end(), s);
        events.push_back("disconnect" + std::to_string(it - sockets.begin() + 1) + ":" +
                         std::to_string(received[s].size()));
    }
    void Read(TObject*, TCustomWinSocket* s)
    {
        char buf[12288];
        const int n = s->ReceiveBuf(buf, sizeof buf);
        received[s].append(buf, size_t(n));
    }
    void Bind(TServerSocket& srv)
    {
        server = &srv;
        srv.OnClientConnect = TSocketNotifyEvent(this, &ServerLog::Connect);
        srv.OnClientDisconnect = TSocketNotifyEvent(this, &ServerLog::Disconnect);
        srv.OnClientRead = TSocketNotifyEvent(this, &ServerLog::Read);
    }
};

TEST(ServerSocket, TwoClientsTheLastIsTheLatestAndTheFirstMayLeave)
{
    TServerSocket server;
    ServerLog log;
    log.Bind(server);
    const int port = FreePort();
    server.SetPort(port);
    server.SetActive(true);
    ASSERT_TRUE(server.Active());

    const int a = ConnectTo(port);
    ASSERT_GE(a, 0);
    ASSERT_TRUE(WaitUntil([&] { return log.sockets.size() == 1; }));
    const int b = ConnectTo(port);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(WaitUntil([&] { return log.sockets.size() == 2; }));

    TServerWinSocket* list = server.Socket();
    ASSERT_EQ(list->ActiveConnections(), 2);
    EXPECT_EQ(list->Connections(0)->RemotePort(), LocalPortOf(a));
    EXPECT_EQ(list->Connections(1)->RemotePort(), LocalPortOf(b));
    EXPECT_EQ(list->Connections(1)->RemoteAddress(), "127.0.0.1");
    EXPECT_EQ(list->Connections(2), nullptr);
    EXPECT_EQ(list->Connections(-1), nullptr);

    // Sent to the latest, only the latest gets it; both reach the server, each on its own socket.
    EXPECT_EQ(list->Connections(1)->SendText("to b"), 4);
    EXPECT_EQ(ReadFor(b, 200), "to b");
    EXPECT_EQ(ReadFor(a, 50), "");
    ::send(a, "from a", 6, 0);
    ::send(b, "from b", 6, 0);
    ASSERT_TRUE(WaitUntil([&] { return log.received[log.sockets[0]].size() == 6 && log.received[log.sockets[1]].size() == 6; }));
    EXPECT_EQ(log.received[log.sockets[0]], "from a");
    EXPECT_EQ(log.received[log.sockets[1]], "from b");

    // The first one leaves: it still counts and is still known during its event, then the second
    // is the only one.
    const int portA = LocalPortOf(a);
    ::close(a);
    ASSERT_TRUE(WaitUntil([&] { return list->ActiveConnections() == 1; }));
    EXPECT_EQ(log.events.back(), "disconnect1:6");
    EXPECT_EQ(log.countAtDisconnect, 2);
    EXPECT_EQ(log.remoteAtDisconnect, "127.0.0.1:" + std::to_string(portA));
    EXPECT_EQ(list->Connections(0)->RemotePort(), LocalPortOf(b));
    list->Connections(0)->SendText("still b");
    EXPECT_EQ(ReadFor(b, 200), "still b");

    // A third comes and goes while the second stays.
    const int c = ConnectTo(port);
    ASSERT_TRUE(WaitUntil([&] { return list->ActiveConnections() == 2; }));
    ::close(c);
    ASSERT_TRUE(WaitUntil([&] { return list->ActiveConnections() == 1; }));

    ::close(b);
    ASSERT_TRUE(WaitUntil([&] { return list->ActiveConnections() == 0; }));
    EXPECT_EQ(log.events.back(), "disconnect2:6");
    RunFor(20); // the freed connections are gone; nothing fires twice
    EXPECT_EQ(log.events.size(), 6u);
}

TEST(ServerSocket, StoppingClosesEveryConnectionAndFreesThePort)
{
    TServerSocket server;
    ServerLog log;
    log.Bind(server);
    const int port = FreePort();
    server.SetPort(port);
    server.Open();
    const int a = ConnectTo(port);
    const int b = ConnectTo(port);
    ASSERT_TRUE(WaitUntil([&] { return server.Socket()->ActiveConnections() == 2; }));

    server.Close();
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.Socket()->ActiveConnections(), 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"connect1", "connect2", "disconnect1:0", "disconnect2:0"}));
    EXPECT_EQ(ReadFor(a, 200), ""); // end of stream
    ::close(a);
    ::close(b);

    server.Open();
    EXPECT_TRUE(server.Active());
    const int again = ConnectTo(port);
    EXPECT_GE(again, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Socket()->ActiveConnections() == 1; }));
    ::close(again);
}

TEST(ServerSocket, APortThatCannotBeTakenRaisesAndLeavesTheServerStopped)
{
    int port = 0;
    const int holder = ListenOnFreePort(port);
    ASSERT_GE(holder, 0);
    struct Case {
        const char* what;
        int port;
        int code;
    };
    const Case cases[] = {
        {"address in use", port, WinsockError::AddressInUse},
        {"beyond the port range", 70000, WinsockError::AddressNotAvailable},
        {"negative", -1, WinsockError::AddressNotAvailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TServerSocket server;
        server.SetPort(c.port);
        try {
            server.SetActive(true);
            ADD_FAILURE() << "no exception";
        } catch (const ESocketError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        EXPECT_FALSE(server.Active());
    }
    ::close(holder);
    TServerSocket server;
    server.SetPort(port);
    EXPECT_NO_THROW(server.SetActive(true));
}

TEST(ServerSocket, BytesSentBeforeThePeerLeavesArriveBeforeItsDisconnect)
{
    TServerSocket server;
    ServerLog log;
    log.Bind(server);
    const int port = FreePort();
    server.SetPort(port);
    server.Open();
    const int a = ConnectTo(port);
    ASSERT_TRUE(WaitUntil([&] { return log.sockets.size() == 1; }));
    // Reading is paused while the peer sends and leaves.
    server.Socket()->Connections(0)->PauseReading();
    std::string sent(50000, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7);
    ::send(a, sent.data(), sent.size(), 0);
    ::close(a);
    RunFor(100);
    EXPECT_EQ(log.events.size(), 1u);
    server.Socket()->ResumeReading();
    ASSERT_TRUE(WaitUntil([&] { return log.events.size() == 2; }));
    EXPECT_EQ(log.events.back(), "disconnect1:50000");
    EXPECT_EQ(log.received[log.sockets[0]], sent);
}

// ---- back-pressure ----

TEST(SocketBackPressure, AFloodThatTheConsumerCannotTakeStaysInTheSocketAndNothingIsLost)
{
    int port = 0;
    const int lfd = ListenOnFreePort(port);
    ASSERT_GE(lfd, 0);
    TClientSocket client;
    Log log;
    log.Bind(client, port);
    client.Open();
    const int peer = ::accept(lfd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitUntil([&] { return log.Has("connect"); }));

    // The consumer: a bounded store (like the receive ring) that a pump empties. Each read
    // takes at most 12288 bytes and only what fits.
    const size_t room = 256 * 1024;
    std::vector<uint8_t> store;
    size_t delivered = 0;
    size_t mismatches = 0;
    bool pumping = false;
    log.onRead = [&](TCustomWinSocket* s) {
        uint8_t buf[12288];
        const int want = int(std::min<size_t>(sizeof buf, room - store.size()));
        const int n = s->ReceiveBuf(buf, want);
        store.insert(store.end(), buf, buf + n);
    };
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        if (!pumping)
            return;
        const size_t take = std::min<size_t>(store.size(), 96 * 1024);
        for (size_t i = 0; i < take; ++i)
            mismatches += store[i] != Flooder::Pattern(delivered + i);
        delivered += take;
        store.erase(store.begin(), store.begin() + long(take));
        client.Socket()->ResumeReading();
    });
    pump.start(10);

    const size_t total = 24u << 20;
    Flooder flood(peer, total);
    // With the pump stopped the store fills, reading pauses and the writer stalls.
    ASSERT_TRUE(WaitUntil([&] { return store.size() == room; }));
    // The kernel's buffers may still grow a little; then the writer stands still.
    const Stall stall = WaitForStall(flood);
    EXPECT_TRUE(stall.stalled);
    EXPECT_LT(stall.at, total / 2);
    EXPECT_TRUE(client.Socket()->ReadingPaused());
    EXPECT_LE(client.Socket()->ReceiveLength(), 64 * 1024);
    EXPECT_EQ(store.size(), room);

    // Pumping again: everything arrives in order, then the disconnect.
    pumping = true;
    ASSERT_TRUE(WaitUntil([&] { return delivered == total && !client.Active(); }, 60000))
        << delivered << " of " << total;
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(log.events.back(), "disconnect:0");
    ::close(lfd);
}

TEST(SocketBackPressure, AHandlerTakingASliceAtATimeStillGetsEverything)
{
    // No new bytes arrive after the first burst, so only the layer's repeat delivers the rest.
    int port = 0;
    const int lfd = ListenOnFreePort(port);
    TClientSocket client;
    Log log;
    log.Bind(client, port);
    log.readLimit = 1000;
    client.Open();
    const int peer = ::accept(lfd, nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return log.Has("connect"); }));
    const std::string burst(60000, 'q');
    ::send(peer, burst.data(), burst.size(), 0);
    ASSERT_TRUE(WaitUntil([&] { return log.received.size() == burst.size(); }));
    EXPECT_TRUE(client.Active());
    ::close(peer);
    ::close(lfd);
}

} // namespace
