// The main window on a TCP link, end to end: offscreen, settings in a temporary configuration
// folder, message boxes answered by a script, and peers on the loopback written with plain
// POSIX sockets (an echo server that drops its connections and comes back, clients of the
// window's server, a flooding writer).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <string>
#include <thread>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "terminal/Comdialog.h"
#include "tools/Formftl.h"
#include "terminal/Forms.h"
#include "terminal/Termu.h"
#include "tests/platform/net/Peers.h"
#include "tests/terminal/TermuFixture.h"

namespace {

using namespace peers;

const QString kErrorQuestionTail = QStringLiteral(
    "\nVerbindung wird nicht aufgebaut!\n\nEthernetkabel gesteckt?\nServer aktiv?\nIP korrekt?\n\nWeiter versuchen "
    "eine Verbindung aufzubauen?");

class TermuTcpTest : public TermuFixture {
protected:
    // Starts the window with this link section ("Ethernet=1\nPort=...").
    void Start(const std::string& link)
    {
        WriteSettings("[Verbindung]\n" + link + "[Kontroll]\nMonitor=0\n");
        ShowWindow();
    }
    std::string MemoText() const
    {
        // Monitor mode 0 wraps long lines; the breaks are the display's, not the data's.
        std::string text;
        for (char c : FormComPort->Memo->Text())
            if (c != '\n')
                text += c;
        return text;
    }
    bool WaitMemo(const std::string& expected, int ms = 5000)
    {
        return WaitUntil([&] { return MemoText() == expected; }, ms);
    }
    // Types the bytes one after another as the send engine hands typed bytes to the link.
    void Type(const std::string& bytes)
    {
        for (char c : bytes)
            FormComPort->SendTypedByteToLink(uint8_t(c));
    }
    QColor StatusColour() const { return FormComPort->StatusBar->Colour(); }
    QColor Lamp() const { return FormComPort->pRTSled->Colour(); }

    // The program's default port is held while the links run on ports the system gives.
    PortsHeld defaultPort_{8000};
};

TEST(TcpAddress, NumericAddressesAndHostNames)
{
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {
        {"192.168.1.10", true},  {"127.0.0.1", true},     {"1.2.3.4", true},
        {"1.2.3.4.5", false},    {"1234.1.1.1", false},   {"a.b.c.d", false},
        {"host1", false},        {"10.0.x.1", false},     {"localhost", false},
        {"1..2.3", false},       {"", false},             {"255.255.255.255", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TFormComPort::IsNumericAddress(c.text), c.numeric);
    }
}

TEST_F(TermuTcpTest, TheClientConnectsEchoesLosesThePeerAndReconnectsWhenItComesBack)
{
    const int port = FreePort();
    EchoPeer peer(port);
    ASSERT_TRUE(WaitUntil([&] { return peer.Listening(); }));
    Start("Ethernet=1\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n");
    EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::KeepTrying);
    EXPECT_EQ(FormComPort->Client->Address(), "127.0.0.1");

    // The first timer tick connects.
    ASSERT_TRUE(WaitUntil([] { return FormComPort->Connect.ClientConnectState() == TcpConnect::State::Connected; }, 3000));
    EXPECT_EQ(FormComPort->LinkConnections, 1u);
    EXPECT_EQ(StatusColour(), LinkColours::Green);
    EXPECT_EQ(Lamp(), LinkColours::Lime);
    Type("hello");
    ASSERT_TRUE(FormComPort->SendToLink(reinterpret_cast<const uint8_t*>(" world"), 6));
    ASSERT_TRUE(WaitMemo("hello world")) << MemoText();

    // The peer drops the line: the client is idle, nothing connects by itself.
    peer.Drop();
    ASSERT_TRUE(WaitUntil([] { return FormComPort->LinkConnections == 0; }));
    EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::Idle);
    EXPECT_EQ(StatusColour(), LinkColours::Red);
    EXPECT_EQ(Lamp(), LinkColours::Fuchsia);
    EXPECT_FALSE(FormComPort->SendToLink(reinterpret_cast<const uint8_t*>("lost"), 4));
    RunFor(1200);
    EXPECT_EQ(peer.Accepted(), 1);

    // The peer is away; with the lamp's border on, refused connects are retried without asking
    // until it is back. The byte that started the connect goes out once connected.
    peer.SetListening(false);
    ASSERT_TRUE(WaitUntil([&] { return !peer.Listening(); }));
    Press(FormComPort->pRTSled, Qt::RightButton);
    EXPECT_TRUE(FormComPort->pRTSled->Border());
    QTimer::singleShot(2500, [&] { peer.SetListening(true); });
    QElapsedTimer took;
    took.start();
    Type("!");
    EXPECT_GE(took.elapsed(), 2000);
    EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::Connected);
    EXPECT_EQ(Lamp(), LinkColours::Lime);
    ASSERT_TRUE(WaitMemo("hello world!")) << MemoText();
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    EXPECT_EQ(peer.Accepted(), 2);

    // A second right click ends the silent retries.
    Press(FormComPort->pRTSled, Qt::RightButton);
    EXPECT_FALSE(FormComPort->pRTSled->Border());
}

TEST_F(TermuTcpTest, AConnectErrorAsksYesRetriesAfterAPauseNoStopsUntilTheNextByte)
{
    const int port = FreePort();
    Start("Ethernet=1\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n");
    FormComPort->Timer3->SetEnabled(false);
    FormComPort->Connect.SetClientConnectState(TcpConnect::State::Idle);
    boxes_.Then(mrYes).Then(mrNo);
    QElapsedTimer took;
    took.start();
    Type("a");
    // Refused twice: a retry after Yes, then No. The retry waited for its pause.
    const QString question = QStringLiteral("Client-Fehler: 10061") + kErrorQuestionTail;
    EXPECT_EQ(boxes_.Texts(), QStringList({question, question}));
    EXPECT_EQ(boxes_.Requests()[0].kind, Dialogs::Kind::MessageDlg);
    EXPECT_EQ(boxes_.Requests()[0].type, int(mtWarning));
    EXPECT_EQ(boxes_.Requests()[0].buttons, unsigned(mbYesNo));
    EXPECT_GE(took.elapsed(), 900);
    EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::Idle);
    EXPECT_EQ(FormComPort->Connect.ConnectCountdown(), 0);
    EXPECT_FALSE(FormComPort->Connect.Running());
    EXPECT_EQ(Lamp(), LinkColours::Fuchsia);
    EXPECT_EQ(StatusColour(), LinkColours::Red);
    RunFor(1200);
    EXPECT_EQ(boxes_.Texts().size(), 2);
    FormComPort->Connect.PauseFrom(std::chrono::steady_clock::now());

    // Bytes typed while the next connect runs keep their order behind the one that started it
    // and go out in one piece once connected.
    EchoPeer peer(port);
    ASSERT_TRUE(WaitUntil([&] { return peer.Listening(); }));
    boxes_.Clear();
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::ConnectRunning);
        Type("bc");
    });
    Type("a");
    EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::Connected);
    EXPECT_EQ(FormComPort->Connect.ClientConnectQueue().Count, 0u);
    ASSERT_TRUE(WaitMemo("abc")) << MemoText();
    EXPECT_TRUE(boxes_.Texts().isEmpty());
}

TEST_F(TermuTcpTest, BytesTypedWhileATimerConnectRunsWaitForTheNextByte)
{
    const int port = FreePort();
    EchoPeer peer(port);
    ASSERT_TRUE(WaitUntil([&] { return peer.Listening(); }));
    Start("Ethernet=1\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n");
    FormComPort->Timer3->SetEnabled(false);
    // A connect started by the timer: bytes typed meanwhile are queued, not sent.
    FormComPort->Connect.PauseFrom(std::chrono::steady_clock::now());
    QTimer::singleShot(100, [&] { Type("xyz"); });
    FormComPort->Timer3Timer(nullptr);
    ASSERT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::Connected);
    EXPECT_EQ(FormComPort->Connect.ClientConnectQueue().Count, 3u);
    RunFor(200);
    EXPECT_EQ(MemoText(), "");
    Type("!");
    EXPECT_TRUE(WaitMemo("xyz!")) << MemoText();
    // The queue holds 1024 bytes; more typed during one connect are dropped, the queue stays whole.
    FormComPort->Client->Close();
    FormComPort->Connect.SetClientConnectState(TcpConnect::State::ConnectRunning);
    FormComPort->Connect.ClearClientConnectQueue();
    Type(std::string(1100, 'q'));
    EXPECT_EQ(FormComPort->Connect.ClientConnectQueue().Count, 1024u);
}

TEST_F(TermuTcpTest, TheClientClearsBitSevenWhileTheFtlReadoutRunsTheServerNever)
{
    struct Case {
        int link;
        bool ftl;
        uint8_t expected;
    } cases[] = {{1, true, 0x41}, {1, false, 0xC1}, {2, true, 0xC1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.link) + (c.ftl ? " ftl" : ""));
        DestroyForms();
        CreateForms();
        const int port = FreePort();
        int peerFd = -1;
        std::unique_ptr<EchoPeer> echo;
        if (c.link == 1) {
            echo = std::make_unique<EchoPeer>(port);
            ASSERT_TRUE(WaitUntil([&] { return echo->Listening(); }));
        }
        Start("Ethernet=" + std::to_string(c.link) + "\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n");
        FormComPort->Timer2->SetEnabled(false);
        const uint8_t bytes[] = {0xC1, 0xB5};
        auto receive = [&] {
            if (c.link == 1) {
                ASSERT_TRUE(WaitUntil([] { return FormComPort->Connect.ClientConnectState() == TcpConnect::State::Connected; }, 3000));
                ASSERT_TRUE(FormComPort->SendToLink(bytes, 2));
            } else {
                peerFd = ConnectTo(port);
                ASSERT_GE(peerFd, 0);
                ::send(peerFd, bytes, 2, 0);
            }
            ASSERT_TRUE(WaitUntil([] { return FormComPort->Ring.Unread() == 2; }));
        };
        if (c.ftl) {
            // The bytes come while the FTL window is up.
            auto* poll = new QTimer();
            poll->setInterval(5);
            QObject::connect(poll, &QTimer::timeout, [poll, &receive] {
                if (!FTL_Form->isVisible())
                    return;
                poll->stop();
                poll->deleteLater();
                receive();
                FTL_Form->done(0);
            });
            poll->start();
            FormComPort->FTLFunktion1Click();
        } else {
            receive();
        }
        ASSERT_EQ(FormComPort->Ring.Unread(), 2u);
        uint8_t got[2];
        FormComPort->Ring.Take(got, 2);
        EXPECT_EQ(got[0], c.expected);
        EXPECT_EQ(got[1], c.expected == 0x41 ? 0x35 : 0xB5);
        if (peerFd >= 0)
            ::close(peerFd);
    }
}

TEST_F(TermuTcpTest, TheServerSendsToItsMostRecentClientAndFollowsDepartures)
{
    struct Case {
        bool firstLeavesFirst;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLeavesFirst ? "first leaves first" : "last leaves first");
        DestroyForms();
        CreateForms();
        const int port = FreePort();
        Start("Ethernet=2\nPort=" + std::to_string(port) + "\n");
        ASSERT_TRUE(FormComPort->Server->Active());
        EXPECT_EQ(StatusColour(), LinkColours::Yellow);
        EXPECT_FALSE(FormComPort->SendToLink(reinterpret_cast<const uint8_t*>("x"), 1));

        const int first = ConnectTo(port);
        ASSERT_TRUE(WaitUntil([] { return FormComPort->LinkConnections == 1; }));
        const int second = ConnectTo(port);
        ASSERT_TRUE(WaitUntil([] { return FormComPort->LinkConnections == 2; }));
        EXPECT_EQ(StatusColour(), LinkColours::Lime);
        EXPECT_EQ(FormComPort->StatusBar->PanelText(3),
                  QStringLiteral("127.0.0.1:%1  2").arg(LocalPortOf(second)));

        // Bytes from both reach the receive window.
        ::send(first, "1", 1, 0);
        ASSERT_TRUE(WaitMemo("1"));
        ::send(second, "2", 1, 0);
        ASSERT_TRUE(WaitMemo("12"));

        ASSERT_TRUE(FormComPort->SendToLink(reinterpret_cast<const uint8_t*>("to last"), 7));
        EXPECT_TRUE(FormComPort->SendTypedByteToLink('!'));
        EXPECT_EQ(ReadFor(second, 300), "to last!");
        EXPECT_EQ(ReadFor(first, 50), "");

        const int leaving = c.firstLeavesFirst ? first : second;
        const int staying = c.firstLeavesFirst ? second : first;
        ::close(leaving);
        ASSERT_TRUE(WaitUntil([] { return FormComPort->Server->Socket()->ActiveConnections() == 1; }));
        EXPECT_EQ(FormComPort->LinkConnections, 1u);
        ASSERT_TRUE(FormComPort->SendToLink(reinterpret_cast<const uint8_t*>("rest"), 4));
        EXPECT_EQ(ReadFor(staying, 300), "rest");
        // The status timer shows the remaining connection.
        ASSERT_TRUE(WaitUntil([&] {
            return FormComPort->StatusBar->PanelText(3) ==
                   QStringLiteral("127.0.0.1:%1  1").arg(LocalPortOf(staying));
        }, 3000));

        ::close(staying);
        ASSERT_TRUE(WaitUntil([] { return FormComPort->StatusBar->PanelText(3) == QStringLiteral("Disconnected"); }));
        EXPECT_EQ(FormComPort->LinkConnections, 0u);
        EXPECT_EQ(FormComPort->LastConnectionCount, 0u);
        EXPECT_EQ(StatusColour(), LinkColours::Yellow);
        EXPECT_FALSE(FormComPort->SendTypedByteToLink('?'));
        EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    }
}

TEST_F(TermuTcpTest, ABadPortTextOrABusyServerPortIsReportedAndTheProgramGoesOn)
{
    int held = 0;
    const int holder = ListenOnFreePort(held);
    ASSERT_GE(holder, 0);
    struct Case {
        int link;
        std::string port;
        QString message; // empty: the socket layer's text for a port in use
    } cases[] = {
        {2, "80x", QStringLiteral("'80x' ist keine gültige Portnummer")},
        {2, "0", QStringLiteral("'0' ist keine gültige Portnummer")},
        {2, "70000", QStringLiteral("'70000' ist keine gültige Portnummer")},
        {2, std::to_string(held), QString()},
        {1, "", QStringLiteral("'' ist keine gültige Portnummer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.link) + " " + c.port);
        DestroyForms();
        CreateForms();
        boxes_.Clear();
        Start("Ethernet=" + std::to_string(c.link) + "\nIP=127.0.0.1\nPort=" + c.port + "\n");
        ASSERT_EQ(boxes_.Texts().size(), 1);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes_.Texts()[0].startsWith(QStringLiteral("Server Port %1: Socket-Fehler 10048").arg(held)))
                << boxes_.Texts()[0].toStdString();
        } else {
            EXPECT_EQ(boxes_.Texts()[0], c.message);
        }
        EXPECT_EQ(boxes_.Requests()[0].kind, Dialogs::Kind::Message);
        EXPECT_FALSE(FormComPort->Server->Active());
        EXPECT_FALSE(Application::Terminated());
        EXPECT_TRUE(FormComPort->Timer2->Enabled());
        EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::Idle);
        EXPECT_EQ(Lamp(), LinkColours::Fuchsia);
    }
    ::close(holder);
}

TEST_F(TermuTcpTest, TheInterfaceDialogSwitchesBetweenClientAndServer)
{
    const int port = FreePort();
    EchoPeer peer(port);
    ASSERT_TRUE(WaitUntil([&] { return peer.Listening(); }));
    Start("Ethernet=1\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n");
    ASSERT_TRUE(WaitUntil([] { return FormComPort->Connect.ClientConnectState() == TcpConnect::State::Connected; }, 3000));

    const int serverPort = FreePort();
    TCommDialog::ExecuteHook = [&](TCommDialog& d) {
        EXPECT_EQ(d.LinkChoice, 1);
        d.cbName->setCurrentText(TCommDialog::ServerText);
        d.EditPort->setText(QString::number(serverPort));
        return int(mrOk);
    };
    FormComPort->btComClick();
    TCommDialog::ExecuteHook = nullptr;
    EXPECT_EQ(FormComPort->Link(), LinkKind::TcpServer);
    EXPECT_FALSE(FormComPort->Client->Active());
    ASSERT_TRUE(FormComPort->Server->Active());
    EXPECT_EQ(FormComPort->Server->Port(), serverPort);
    EXPECT_EQ(StatusColour(), LinkColours::Yellow);
    const int fd = ConnectTo(serverPort);
    ASSERT_TRUE(WaitUntil([] { return FormComPort->LinkConnections == 1; }));
    // The status timer keeps the count.
    RunFor(1200);
    EXPECT_EQ(FormComPort->LinkConnections, 1u);

    // Cancel keeps the line as it was and opens it again.
    TCommDialog::ExecuteHook = [](TCommDialog& d) {
        d.cbName->setCurrentText(TCommDialog::ClientText);
        return int(mrCancel);
    };
    FormComPort->btComClick();
    TCommDialog::ExecuteHook = nullptr;
    EXPECT_EQ(FormComPort->Link(), LinkKind::TcpServer);
    EXPECT_TRUE(FormComPort->Server->Active());

    // A port that is no port: the error is raised to the menu's guard, the server listens again.
    TCommDialog::ExecuteHook = [](TCommDialog& d) {
        d.cbName->setCurrentText(TCommDialog::ClientText);
        d.EditPort->setText(QStringLiteral("65536"));
        return int(mrOk);
    };
    EXPECT_THROW(FormComPort->btComClick(), EConvertError);
    TCommDialog::ExecuteHook = nullptr;
    EXPECT_EQ(FormComPort->Link(), LinkKind::TcpServer);
    EXPECT_TRUE(FormComPort->Server->Active());
    EXPECT_TRUE(FormComPort->Timer2->Enabled());
    ::close(fd);
}

TEST_F(TermuTcpTest, ClosingTheWindowEndsARunningConnect)
{
    const int port = FreePort();
    Start("Ethernet=1\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n");
    FormComPort->Timer3->SetEnabled(false);
    FormComPort->Connect.SetClientConnectState(TcpConnect::State::Idle);
    // Nothing listens and errors are retried without asking: the connect goes on until the
    // window closes.
    Press(FormComPort->pRTSled, Qt::RightButton);
    QTimer::singleShot(1500, [] { FormComPort->close(); });
    QElapsedTimer took;
    took.start();
    Type("a");
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_TRUE(Application::Terminated());
    EXPECT_FALSE(FormComPort->Client->Active());
    EXPECT_FALSE(FormComPort->Connect.Running());
    EXPECT_TRUE(boxes_.Texts().isEmpty());
}

// A writer thread that floods one connection with numbered text lines and then closes it.
class LineFlooder {
public:
    LineFlooder(int fd, size_t total) : fd_(fd)
    {
        for (int i = 0; text_.size() < total; ++i) {
            char line[81];
            snprintf(line, sizeof line, "%079d\n", i);
            text_ += line;
        }
        thread_ = std::thread([this] {
            size_t at = 0;
            while (at < text_.size()) {
                const ssize_t w = ::send(fd_, text_.data() + at, std::min<size_t>(16384, text_.size() - at), MSG_NOSIGNAL);
                if (w <= 0)
                    break;
                at += size_t(w);
                written_ = at;
            }
            ::close(fd_);
        });
    }
    ~LineFlooder() { thread_.join(); }
    size_t Written() const { return written_; }
    const std::string& Text() const { return text_; }

private:
    int fd_;
    std::string text_;
    std::atomic<size_t> written_{0};
    std::thread thread_;
};

TEST_F(TermuTcpTest, AFloodIntoTheServerIsHeldByTheRingAndArrivesWholeAndInOrder)
{
    const int port = FreePort();
    Start("Ethernet=2\nPort=" + std::to_string(port) + "\n");
    FormComPort->Timer2->SetEnabled(false);
    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    const int small = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    LineFlooder flood(fd, 6u << 20);
    const size_t total = flood.Text().size();

    // The pump stands still: the ring fills to the last byte it holds, and the writer stalls.
    ASSERT_TRUE(WaitUntil([] { return FormComPort->Ring.Unread() == RxRing::Capacity; }, 20000));
    const Stall stall = WaitForStall(flood);
    EXPECT_TRUE(stall.stalled);
    EXPECT_LT(stall.at, total);
    EXPECT_EQ(FormComPort->Ring.Unread(), RxRing::Capacity);

    // The pump runs (ticked as fast as it goes): every byte arrives, in order.
    QElapsedTimer t;
    t.start();
    while (FormComPort->ReceivedCount.load() < total && t.elapsed() < 30000) {
        FormComPort->Timer2Timer(nullptr);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(FormComPort->ReceivedCount.load(), total);
    std::string expected;
    expected.reserve(total);
    for (char c : flood.Text())
        if (c != '\n')
            expected += c;
    // The display writes its last run when the line has been quiet for a moment.
    FormComPort->Timer2->SetEnabled(true);
    std::string shown;
    WaitUntil([&] {
        shown = MemoText();
        return shown.size() == expected.size();
    });
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == expected);
}

} // namespace
