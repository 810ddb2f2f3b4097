// The time client window against real counterparts on loopback: chronyd (through a relay that
// records what it sent), scripted UDP answers, and TIME servers that split or withhold their
// answer. The clock setter and the document opener are stand-ins; no test sets the clock.
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "net/Udpclientu.h"
#include "platform/gui/IniFile.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Opener.h"
#include "tests/net/TimePeers.h"
#include "tests/support/AsUser.h"
#include "tests/support/FakeToolPort.h"

namespace {

using peers::Bytes;

std::string S(const QLabel* l) { return l->text().toStdString(); }

// The test's own hex of bytes: upper-case pairs, single blanks.
std::string Hex(const Bytes& b, size_t from, size_t n)
{
    std::string s;
    char buf[4];
    for (size_t i = from; i < from + n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", b[i]);
        if (!s.empty())
            s += ' ';
        s += buf;
    }
    return s;
}

// Seconds since 1970 of a shown "dd.mm.yyyy hh:mm:ss" and its fraction text.
double ShownTime(const QLabel* date, const QLabel* fraction)
{
    std::tm t{};
    std::istringstream in(S(date));
    char dot;
    in >> t.tm_mday >> dot >> t.tm_mon >> dot >> t.tm_year >> t.tm_hour >> dot >> t.tm_min >> dot >> t.tm_sec;
    t.tm_mon -= 1;
    t.tm_year -= 1900;
    return double(timegm(&t)) + std::stod(S(fraction)) / 4294967296.0;
}

void PutWord(Bytes& b, size_t at, uint32_t w)
{
    b[at] = uint8_t(w >> 24);
    b[at + 1] = uint8_t(w >> 16);
    b[at + 2] = uint8_t(w >> 8);
    b[at + 3] = uint8_t(w);
}

// A server's answer to a request: leap 0, version 4, mode 4, stratum 2, the request's transmit
// time as originate, and 2019-02-02 11:39:44/45 as receive and transmit times.
Bytes GoodAnswer(const Bytes& request)
{
    Bytes a(48, 0);
    a[0] = 0x24;
    a[1] = 2;
    a[3] = 0xEC;
    PutWord(a, 12, 0x47505300);
    for (size_t i = 0; i < 8 && 40 + i < request.size(); ++i)
        a[24 + i] = request[40 + i];
    PutWord(a, 32, 0xE0000001);
    PutWord(a, 40, 0xE0000002);
    PutWord(a, 44, 0x40000000);
    return a;
}

class SntpWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        port.Path = dir.path().toStdString() + "/veltrum.INI";
        Clock::SetSetter([this](const SYSTEMTIME& t) {
            clockCalls.push_back(t);
            if (!clockOk)
                errno = clockErrno;
            return clockOk;
        });
        Opener::SetHandler([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
        form = std::make_unique<TSNTPForm>();
    }
    void TearDown() override
    {
        if (form && form->isVisible())
            form->close();
        form.reset();
        Clock::SetSetter({});
        Opener::SetHandler({});
    }

    void ShowAndConnect(int serverPort, const char* localPort = "0")
    {
        form->show();
        form->SntpPort = serverPort;
        form->cbServer->setEditText(QStringLiteral("127.0.0.1"));
        form->edLocalPort->setText(QString::fromLatin1(localPort));
        form->btConnect->click();
        ASSERT_EQ(S(form->lbStatus), "Connected") << S(form->lbUDPerror);
    }

    bool WaitReceived() { return peers::WaitUntil([&] { return S(form->lbStatus).find("received") != std::string::npos; }); }

    void RightClick(QWidget* w) { QTest::mouseClick(w, Qt::RightButton); }

    QTemporaryDir dir;
    FakeToolPort port;
    FakeToolPort::Installed installed{port};
    std::unique_ptr<TSNTPForm> form;
    std::vector<SYSTEMTIME> clockCalls;
    bool clockOk = true;
    int clockErrno = 0;
    std::vector<QUrl> opened;
};

// ---- against chronyd ----

TEST_F(SntpWindow, ChronyReplyShownAndOffsetNearZero)
{
    peers::Chrony chrony;
    ASSERT_TRUE(chrony.Ready()) << "chronyd did not answer: " << chrony.Log();
    peers::UdpRelay relay(chrony.Port());
    ShowAndConnect(relay.Port());
    EXPECT_EQ(S(form->lbRemote), "Remote: 127.0.0.1:" + std::to_string(relay.Port()));
    EXPECT_EQ(form->btConnect->text().toStdString(), "Disconnect");

    struct Case {
        bool v3, withTime;
        const char* version;
    };
    for (const Case c : {Case{false, true, "04: 4"}, Case{true, false, "03: 3"}}) {
        SCOPED_TRACE(c.version);
        clockCalls.clear();
        form->lbStatus->clear();
        form->cbV3->setChecked(c.v3);
        form->cbWithTime->setChecked(c.withTime);
        form->cbSetTime->setChecked(true);
        const size_t before = relay.Exchanges().size();
        form->btSend->click();
        ASSERT_TRUE(WaitReceived());
        const auto exchanges = relay.Exchanges();
        ASSERT_EQ(exchanges.size(), before + 1);
        const auto& x = exchanges.back();
        ASSERT_EQ(x.answer.size(), 48u);
        EXPECT_EQ(S(form->lbStatus), "48 Bytes received");

        // The dump and the words are the bytes chronyd sent.
        std::string dump = S(form->lbRec1) + " " + S(form->lbRec2);
        for (char& ch : dump)
            if (ch == '.' || ch == '|')
                ch = ' ';
        EXPECT_EQ(dump, Hex(x.answer, 0, 48));
        EXPECT_EQ(S(form->lb12), Hex(x.answer, 12, 4));
        EXPECT_EQ(S(form->lb24), Hex(x.request, 40, 4));
        EXPECT_EQ(S(form->lb40), Hex(x.answer, 40, 4));
        EXPECT_EQ(S(form->lb12), "7F 7F 01 01"); // chronyd's own clock as reference
        EXPECT_EQ(S(form->lb00LI), "00: 0");
        EXPECT_EQ(S(form->lb00VN), c.version);
        EXPECT_EQ(S(form->lb00MO), "04: 4");
        EXPECT_EQ(S(form->lb00ST), "0A: 10");
        if (c.withTime)
            EXPECT_NE(S(form->lbOT), "before 1970!");
        else
            EXPECT_EQ(S(form->lbOT), "before 1970!");
        EXPECT_EQ(form->UdpState, 1);

        // The clock is set once, to the transmit time shifted by the zone (+1 hour).
        const double t3 = ShownTime(form->lbTT, form->lbTTF);
        ASSERT_EQ(clockCalls.size(), 1u);
        const time_t expected = time_t(std::floor(t3)) + 3600;
        std::tm e{};
        gmtime_r(&expected, &e);
        const SYSTEMTIME& st = clockCalls[0];
        EXPECT_EQ(std::vector<int>({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds}),
                  std::vector<int>({e.tm_year + 1900, e.tm_mon + 1, e.tm_mday, e.tm_hour, e.tm_min, e.tm_sec, 100}));
        EXPECT_FALSE(form->cbSetTime->isChecked());

        // One machine, one clock: the offset from the shown receive and transmit times and the
        // moments the request left the relay and the answer reached it is zero within a
        // millisecond. As NTP does, the exchange with the least round-trip delay counts; a
        // delayed one bounds the offset only by half its delay, so on a busy machine, where
        // even the quickest of them took a while, that half is allowed on top.
        double bestDelay = 1e9, bestOffset = 0;
        for (int sample = 0; sample < 6; ++sample) {
            if (sample > 0) {
                form->lbStatus->clear();
                form->btSend->click();
                ASSERT_TRUE(WaitReceived());
            }
            const peers::UdpRelay::Exchange y = relay.Exchanges().back();
            const double t2 = ShownTime(form->lbRT, form->lbRTF);
            const double t3s = ShownTime(form->lbTT, form->lbTTF);
            EXPECT_LE(t2, t3s);
            const double offset = ((t2 - y.sent) + (t3s - y.received)) / 2;
            const double delay = (y.received - y.sent) - (t3s - t2);
            if (delay < bestDelay) {
                bestDelay = delay;
                bestOffset = offset;
            }
        }
        EXPECT_LT(std::fabs(bestOffset), 0.001 + bestDelay / 2)
            << "offset " << bestOffset << " s, delay " << bestDelay << " s";
        RecordProperty(std::string("offset_ns_") + (c.v3 ? "v3" : "v4"), int(std::lround(bestOffset * 1e9)));
        RecordProperty(std::string("delay_ns_") + (c.v3 ? "v3" : "v4"), int(std::lround(bestDelay * 1e9)));
        EXPECT_FALSE(form->cbSetTime->isChecked());
    }
}

// ---- scripted answers ----

TEST_F(SntpWindow, RepliesWrongInACheckedFieldNeverSetTheClock)
{
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        const char* status;
    };
    const Case cases[] = {
        {"leap 3", [](Bytes& a) { a[0] = 0xE4; }, "48 Bytes received - time not set: server not synchronised (leap indicator 3)"},
        {"mode 3", [](Bytes& a) { a[0] = 0x23; }, "48 Bytes received - time not set: not a server reply (mode)"},
        {"stratum 0", [](Bytes& a) { a[1] = 0; }, "48 Bytes received - time not set: server refused (stratum)"},
        {"version 7", [](Bytes& a) { a[0] = 0x3C; }, "48 Bytes received - time not set: wrong version"},
        {"transmit 0", [](Bytes& a) { std::fill(a.begin() + 40, a.end(), 0); },
         "48 Bytes received - time not set: no transmit time"},
        {"originate", [](Bytes& a) { a[27] ^= 1; }, "48 Bytes received - time not set: answers another request"},
        {"short datagram", [](Bytes& a) { a.pop_back(); }, "47 Bytes received"},
    };
    peers::UdpScriptServer server([](const Bytes& request) { return GoodAnswer(request); });
    ShowAndConnect(server.Port());
    form->cbWithTime->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetAnswer([spoil = c.spoil](const Bytes& request) {
            Bytes a = GoodAnswer(request);
            spoil(a);
            return a;
        });
        form->lbStatus->clear();
        form->cbSetTime->setChecked(true);
        form->btSend->click();
        ASSERT_TRUE(WaitReceived());
        EXPECT_EQ(S(form->lbStatus), c.status);
        EXPECT_TRUE(clockCalls.empty());
        EXPECT_TRUE(form->cbSetTime->isChecked());
        EXPECT_EQ(form->UdpState, 1);
        EXPECT_TRUE(form->btSend->isEnabled());
    }

    // A sound answer sets the clock once; the next one finds the box unticked.
    server.SetAnswer([](const Bytes& request) { return GoodAnswer(request); });
    for (int i = 0; i < 2; ++i) {
        form->lbStatus->clear();
        form->btSend->click();
        ASSERT_TRUE(WaitReceived());
    }
    ASSERT_EQ(clockCalls.size(), 1u);
    EXPECT_EQ(clockCalls[0].wHour, 12); // 11:39:46 UTC, zone +1
    EXPECT_EQ(clockCalls[0].wSecond, 46);
    EXPECT_FALSE(form->cbSetTime->isChecked());
}

// Sets the process's time zone for one test and puts the old one back.
class ScopedZone {
public:
    explicit ScopedZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old, had_ = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedZone()
    {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

// The request's transmit time is the PC's local wall-clock time counted as if it were UTC, from
// 1900, with a fraction of one half: in a zone five hours east of UTC it reads five hours ahead.
TEST_F(SntpWindow, RequestCarriesLocalTimeCountedAsUtc)
{
    ScopedZone zone("UTC-5");
    peers::UdpScriptServer server([](const Bytes& request) { return GoodAnswer(request); });
    ShowAndConnect(server.Port());
    form->cbV3->setChecked(true);
    form->cbWithTime->setChecked(true);
    const uint32_t before = uint32_t(::time(nullptr));
    form->btSend->click();
    ASSERT_TRUE(WaitReceived());
    const uint32_t after = uint32_t(::time(nullptr));

    const Bytes r = server.LastRequest();
    ASSERT_EQ(r.size(), 48u);
    EXPECT_EQ(r[0], 0x1B);
    const uint32_t seconds = uint32_t(r[40]) << 24 | uint32_t(r[41]) << 16 | uint32_t(r[42]) << 8 | r[43];
    const uint32_t earliest = before + 5 * 3600 + 2208988800u; // modulo 2^32, as the request counts
    EXPECT_LE(seconds - earliest, after - before) << "request " << seconds << ", local time from " << earliest;
    EXPECT_EQ(Hex(r, 44, 4), "80 00 00 00");
    EXPECT_EQ(S(form->lb24), Hex(r, 40, 4)); // the server's originate echoes it
}

TEST_F(SntpWindow, DatagramLengthsAndEmptyPolls)
{
    peers::UdpScriptServer server([](const Bytes& request) { return GoodAnswer(request); });
    const auto answerOf = [&server](size_t length) {
        server.SetAnswer([length](const Bytes& request) {
            Bytes a = GoodAnswer(request);
            a.resize(length, 0x5A);
            return a;
        });
    };
    server.answerEmpty_ = true;
    ShowAndConnect(server.Port());

    form->btSend->click();
    ASSERT_TRUE(WaitReceived());
    const std::string rec1 = S(form->lbRec1), tt = S(form->lbTT);
    EXPECT_EQ(tt, "02.02.2019 11:39:46");

    // Other lengths are only counted; the shown reply stays.
    for (size_t n : {47, 49}) {
        answerOf(n);
        form->lbStatus->clear();
        form->btSend->click();
        ASSERT_TRUE(WaitReceived());
        EXPECT_EQ(S(form->lbStatus), std::to_string(n) + " Bytes received");
        EXPECT_EQ(S(form->lbRec1), rec1);
        EXPECT_EQ(S(form->lbTT), tt);
        EXPECT_EQ(form->UdpState, 1);
        EXPECT_TRUE(form->btSend->isEnabled());
    }

    // A long datagram is counted whole and kept to 512 bytes.
    answerOf(600);
    form->btSend->click();
    ASSERT_TRUE(WaitReceived());
    EXPECT_EQ(S(form->lbStatus), "600 Bytes received");
    EXPECT_EQ(form->ReplyBuffer[511], 0x5A);

    // An empty datagram changes nothing; the reads after it find nothing and are counted.
    answerOf(0);
    form->btSend->click();
    EXPECT_EQ(S(form->lbStatus), "Sent");
    peers::RunFor(100);
    EXPECT_EQ(form->UdpState, 2);
    EXPECT_EQ(S(form->lbStatus), "Sent");
    const QRegularExpressionMatch m = QRegularExpression("^Error: 10035 (\\d+)$").match(form->lbUDPerror->text());
    ASSERT_TRUE(m.hasMatch()) << S(form->lbUDPerror);
    EXPECT_GE(m.captured(1).toInt(), 2);
    EXPECT_EQ(server.Requests(), 5);
}

TEST_F(SntpWindow, AutomaticRepetitionAtMostOnceASecond)
{
    peers::UdpScriptServer server([](const Bytes& request) { return GoodAnswer(request); });
    ShowAndConnect(server.Port());
    RightClick(form->btSend);
    EXPECT_EQ(form->btSend->text().toStdString(), "Auto");
    EXPECT_EQ(form->btSendTag, 0xA55A);
    peers::RunFor(2600);
    RightClick(form->btSend);
    EXPECT_EQ(form->btSend->text().toStdString(), "Send");
    const std::vector<double> times = server.Times();
    ASSERT_GE(times.size(), 2u);
    EXPECT_LE(times.size(), 3u);
    // The window keeps a second between its sends; the kernel's arrival times at the server
    // follow the sends without the server thread's scheduling (a send delayed between the
    // window's clock and the socket on a loaded machine or under a sanitizer shifts one of
    // them), while a second request in the same tick window would arrive 2 ms apart.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 0.95);
    peers::RunFor(1200);
    EXPECT_EQ(server.Times().size(), times.size());

    // Closing the link ends automatic repetition too.
    RightClick(form->btSend);
    form->btConnect->click();
    EXPECT_EQ(S(form->lbStatus), "DisConnected");
    EXPECT_EQ(form->btSend->text().toStdString(), "SEND");
    EXPECT_FALSE(form->btSend->isEnabled());
    EXPECT_EQ(form->Timer1->Tag, 0);
    const size_t stopped = server.Times().size();
    peers::RunFor(1200);
    EXPECT_EQ(server.Times().size(), stopped);
}

// Ticking "Time" while the UDP link is open closes it as Disconnect does, stops automatic
// repetition and clears the display.
TEST_F(SntpWindow, SwitchingToTimeClosesTheUdpLink)
{
    peers::UdpScriptServer server([](const Bytes& request) { return GoodAnswer(request); });
    ShowAndConnect(server.Port());
    form->btSend->click();
    ASSERT_TRUE(WaitReceived());
    ASSERT_FALSE(S(form->lbTT).empty());
    RightClick(form->btSend);
    ASSERT_NE(form->Timer1->Tag, 0);

    form->cbTime->click();
    EXPECT_EQ(form->UdpState, 0);
    EXPECT_EQ(form->Timer1->Tag, 0);
    EXPECT_EQ(form->btSendTag, 0);
    EXPECT_EQ(form->btConnect->text().toStdString(), "Connect");
    EXPECT_FALSE(form->btSend->isEnabled());
    EXPECT_EQ(form->btSend->text().toStdString(), "SEND");
    for (const QLabel* l : {form->lbStatus, form->lbRemote, form->lbTT, form->lbRec1, form->lb00LI})
        EXPECT_EQ(S(l), "") << l->objectName().toStdString();
    const int sent = server.Requests();
    peers::RunFor(1200);
    EXPECT_EQ(server.Requests(), sent);
}

// The socket takes every local address: bound to the host name's address (127.0.1.1 on
// Debian) it could not reach a server elsewhere. Until the server's name is looked up the
// socket stands bound and not yet connected, which shows its local address.
TEST_F(SntpWindow, BoundToAllAddressesAndBindFailures)
{
    peers::UdpScriptServer server([](const Bytes& request) { return GoodAnswer(request); });
    const int local = peers::FreeUdpPort();
    form->show();
    form->SntpPort = server.Port();
    form->cbServer->setEditText(QStringLiteral("localhost"));
    form->edLocalPort->setText(QString::number(local));
    form->btConnect->click();
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, " 00000000:%04X ", local);
    std::ifstream udp("/proc/net/udp");
    const std::string table((std::istreambuf_iterator<char>(udp)), std::istreambuf_iterator<char>());
    EXPECT_NE(table.find(wanted), std::string::npos) << table;
    ASSERT_TRUE(peers::WaitUntil([&] { return form->UdpState == 1; })) << S(form->lbUDPerror);
    EXPECT_EQ(S(form->lbRemote), "Remote: localhost:" + std::to_string(server.Port()));
    form->btSend->click();
    ASSERT_TRUE(WaitReceived());
    EXPECT_EQ(S(form->lbStatus), "48 Bytes received");
    form->btConnect->click();
    EXPECT_EQ(form->UdpState, 0);

    // A port that another socket holds.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(uint16_t(local));
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    form->edLocalPort->setText(QString::number(local));
    form->btConnect->click();
    EXPECT_EQ(S(form->lbStatus), "Try to Connect");
    EXPECT_EQ(S(form->lbUDPerror), "Error: 10048");
    EXPECT_EQ(form->UdpState, 0);
    EXPECT_EQ(form->btConnect->text().toStdString(), "Connect");
    ::close(holder);

    form->edLocalPort->setText(QStringLiteral("70000"));
    form->btConnect->click();
    EXPECT_EQ(S(form->lbUDPerror), "Error: local port must be 0 to 65535");
    EXPECT_EQ(form->UdpState, 0);
}

// ---- TIME ----

TEST_F(SntpWindow, TimeQueries)
{
    struct Case {
        const char* name;
        std::vector<peers::TimeServer::Piece> pieces;
        int holdMs;
        std::string status, hex, word, date;
        int clockSets;
    };
    const Case cases[] = {
        {"split answer", {{{0xE0, 0x00}, 0}, {{0x00, 0x00}, 60}}, 0, "Disconnect", "E0 00 00 00", "E0 00 00 00",
         "02.02.2019 11:39:44", 1},
        {"zero time", {{{0, 0, 0, 0}, 0}}, 0, "Disconnect", "00 00 00 00", "00 00 00 00", "before 1970!", 0},
        {"five bytes", {{{0xE0, 0, 0, 0, 7}, 0}}, 0, "Disconnect", "E0 00 00 00 07", "", "Read 5 chars", 0},
        {"short answer, then closed", {{{0xE0, 0}, 0}}, 0, "Disconnect", "E0 00", "", "Read 2 chars", 0},
        {"closed without data", {}, 0, "Disconnect-NoData", "", "", "", 0},
        {"silent", {}, 10000, "Timeout!", "", "", "", 0},
    };
    form->show();
    form->cbTime->click();
    form->cbServer->setEditText(QStringLiteral("127.0.0.1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clockCalls.clear();
        form->cbSetTime->setChecked(true);
        peers::TimeServer server(c.pieces, c.holdMs);
        form->TimePort = server.Port();
        form->btConnect->click(); // the query runs inside the click
        EXPECT_EQ(S(form->lbStatus), c.status);
        EXPECT_EQ(S(form->lbRec1), c.hex);
        EXPECT_EQ(S(form->lb32), c.word);
        EXPECT_EQ(S(form->lbRT), c.date);
        EXPECT_EQ(int(clockCalls.size()), c.clockSets);
        EXPECT_EQ(form->cbSetTime->isChecked(), c.clockSets == 0);
        EXPECT_TRUE(form->btConnect->isEnabled());
        EXPECT_EQ(server.Accepted(), 1);
        EXPECT_TRUE(form->lbRemote->text().endsWith(QStringLiteral("msec")));
    }

    // Nothing listens.
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = peers::Loopback(0);
    ::bind(closed, reinterpret_cast<sockaddr*>(&a), sizeof a);
    form->TimePort = peers::LocalPortOf(closed);
    form->btConnect->click();
    EXPECT_EQ(S(form->lbStatus), "Can't connect!");
    ::close(closed);
}

TEST_F(SntpWindow, RefusedClockSettingIsReportedWithItsReason)
{
    clockOk = false;
    clockErrno = EPERM;
    peers::TimeServer server({{{0xE0, 0, 0, 0}, 0}});
    form->show();
    form->cbTime->click();
    form->cbServer->setEditText(QStringLiteral("127.0.0.1"));
    form->TimePort = server.Port();
    form->cbSetTime->setChecked(true);
    // Zone -9 across midnight: 2019-02-02 11:39:44 UTC becomes 02:39:44 the same day.
    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(form->lbAdd, Qt::LeftButton);
    QTest::mouseClick(form->lbSign, Qt::LeftButton);
    form->btConnect->click();
    ASSERT_EQ(clockCalls.size(), 1u);
    EXPECT_EQ(clockCalls[0].wHour, 2);
    EXPECT_EQ(S(form->lbStatus), "Set SysTime failed: no privilege to set the clock");
    EXPECT_FALSE(form->cbSetTime->isChecked());
}

// The real setter, run as an ordinary user, is refused and says why. It is given the present
// time, and never runs as root: no test sets the machine's clock.
TEST(SetLocalTime, RefusedWithoutPrivilege)
{
    RUN_AS_ORDINARY_USER();
    ASSERT_NE(::geteuid(), 0u);
    const time_t now = time(nullptr);
    std::tm l{};
    localtime_r(&now, &l);
    SYSTEMTIME st;
    st.wYear = uint16_t(l.tm_year + 1900);
    st.wMonth = uint16_t(l.tm_mon + 1);
    st.wDay = uint16_t(l.tm_mday);
    st.wHour = uint16_t(l.tm_hour);
    st.wMinute = uint16_t(l.tm_min);
    st.wSecond = uint16_t(l.tm_sec);
    errno = 0;
    EXPECT_FALSE(SetLocalTime(st));
    EXPECT_EQ(errno, EPERM);

    // A time the calendar does not have is refused before the system is asked.
    st.wHour = 24;
    errno = 0;
    EXPECT_FALSE(SetLocalTime(st));
    EXPECT_EQ(errno, EINVAL);
}

// ---- the server list and the settings ----

TEST_F(SntpWindow, ServerListKeys)
{
    form->show();
    QLineEdit* edit = form->cbServer->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, "pool.example");
    EXPECT_GT(form->ServerEdited, 0);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(form->ServerEdited, 0);
    ASSERT_EQ(form->cbServer->count(), 2);

    // The same name in other letters is not added again; an empty text never is.
    edit->clear();
    QTest::keyClicks(edit, "POOL.EXAMPLE");
    QTest::keyClick(edit, Qt::Key_Return);
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(form->cbServer->count(), 2);
    // Of the characters typed into the box, Enter's alone is swallowed.
    for (const auto& [typed, swallowed] : {std::pair{QChar('\r'), true}, {QChar('a'), false}, {QChar('.'), false}}) {
        QChar key = typed;
        form->cbServerKeyPress(key);
        EXPECT_EQ(key.isNull(), swallowed) << int(typed.unicode());
    }

    // Delete on a listed text removes that entry; on another text it only edits.
    edit->setText(QStringLiteral("Pool.Example"));
    QTest::keyClick(edit, Qt::Key_Delete);
    ASSERT_EQ(form->cbServer->count(), 1);
    EXPECT_EQ(form->cbServer->currentText().toStdString(), TSNTPForm::DefaultServer);
    edit->setText(QStringLiteral("abc"));
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text().toStdString(), "bc");
    EXPECT_EQ(form->cbServer->count(), 1);

    // A server typed and then connected to joins the list.
    peers::UdpScriptServer server([](const Bytes&) { return Bytes(); });
    form->SntpPort = server.Port();
    edit->clear();
    QTest::keyClicks(edit, "127.0.0.1");
    form->btConnect->click();
    EXPECT_EQ(form->cbServer->count(), 2);
    EXPECT_EQ(form->ServerEdited, 0);
}

TEST_F(SntpWindow, SettingsRoundTripBesideTheMainWindowsSections)
{
    const std::string mainSections = "[Form]\r\nTop=12\r\nLeft=34\r\n[Verbindung]\r\nCOM=COM3\r\nBaud=6\r\nIP=10.1.2.3\r\n"
                                      "[Kontroll]\r\nCRC=3\r\n";
    {
        std::ofstream f(port.Path, std::ios::binary);
        f << mainSections << "[Server]\r\nIP1=ntp.one\r\nIP2=ntp.two\r\nIP3=ntp.three\r\nIndex=2\r\n"
          << "[SNTPForm]\r\nTop=140\r\nLeft=150\r\n[Local]\r\nPort=8123\r\n";
    }
    form->show();
    EXPECT_EQ(form->pos(), QPoint(150, 140));
    ASSERT_EQ(form->cbServer->count(), 3);
    EXPECT_EQ(form->cbServer->currentText().toStdString(), "ntp.three");
    EXPECT_EQ(form->edLocalPort->text().toStdString(), "8123");

    // Take one entry out, move the window, change the port for this showing.
    QLineEdit* edit = form->cbServer->lineEdit();
    edit->setText(QStringLiteral("ntp.two"));
    QTest::keyClick(edit, Qt::Key_Delete);
    form->cbServer->setCurrentIndex(1);
    form->move(160, 170);
    form->edLocalPort->setText(QStringLiteral("8124"));
    form->close();
    EXPECT_FALSE(form->isVisible());

    TIniFile ini(port.Path);
    EXPECT_EQ(ini.ReadString("Server", "IP1", ""), "ntp.one");
    EXPECT_EQ(ini.ReadString("Server", "IP2", ""), "ntp.three");
    EXPECT_FALSE(ini.ValueExists("Server", "IP3")); // the deleted entry does not come back
    EXPECT_EQ(ini.ReadInteger("Server", "Index", -5), 1);
    EXPECT_EQ(ini.ReadInteger("SNTPForm", "Top", 0), 170);
    EXPECT_EQ(ini.ReadInteger("SNTPForm", "Left", 0), 160);
    EXPECT_EQ(ini.ReadString("Local", "Port", ""), "8123"); // read, never written
    // The main window's sections are as they were, byte for byte.
    std::ifstream in(port.Path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file.substr(0, mainSections.size()), mainSections);

    // A new window reads back what was written.
    form.reset();
    form = std::make_unique<TSNTPForm>();
    form->show();
    ASSERT_EQ(form->cbServer->count(), 2);
    EXPECT_EQ(form->cbServer->itemText(0).toStdString(), "ntp.one");
    EXPECT_EQ(form->cbServer->currentText().toStdString(), "ntp.three");
    EXPECT_EQ(form->pos(), QPoint(160, 170));
    EXPECT_EQ(form->edLocalPort->text().toStdString(), "8123");
    form->close();

    // An empty first entry, and an index out of range, give the default server; without a
    // [Local] section the port is 8000, and closing does not add the section.
    ini.WriteString("Server", "IP1", "");
    ini.WriteInteger("Server", "Index", 7);
    ini.EraseSection("Local");
    form->show();
    ASSERT_EQ(form->cbServer->count(), 1);
    EXPECT_EQ(form->cbServer->currentText().toStdString(), TSNTPForm::DefaultServer);
    EXPECT_EQ(form->edLocalPort->text().toStdString(), "8000");
    form->edLocalPort->setText(QStringLiteral("8125"));
    form->close();
    EXPECT_FALSE(TIniFile(port.Path).SectionExists("Local"));
}

TEST_F(SntpWindow, ZoneLabelsAndDocument)
{
    form->show();
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(form->lbAdd, Qt::LeftButton);
    EXPECT_EQ(form->lbAdd->text().toStdString(), "1");
    EXPECT_EQ(form->lbAddTag, 1);
    QTest::mouseClick(form->lbSign, Qt::LeftButton);
    EXPECT_EQ(form->lbSign->text().toStdString(), "-");
    QTest::mouseClick(form->lbSign, Qt::LeftButton);
    EXPECT_EQ(form->lbSign->text().toStdString(), "+");

    // The protocol document beside the program file opens with the desktop's handler.
    const QString doc = QCoreApplication::applicationDirPath() + QStringLiteral("/rfc4330_SNTP_V4.pdf");
    const bool made = !QFile::exists(doc);
    if (made) {
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTest::mouseClick(form->Label14, Qt::LeftButton);
    if (made)
        QFile::remove(doc);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile(), doc);
}

} // namespace
