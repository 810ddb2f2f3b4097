// Sending through the real main window: the edit line and its send button, keys typed into the
// edit line and into the receive window, modem commands against a stand-in modem, and automatic
// sending; the bytes are read where a device would read them, on the pty's far end.
#include <QClipboard>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "terminal/Formauto.h"
#include "terminal/Formcom.h"
#include "tests/platform/net/Peers.h"
#include "tests/terminal/TermuSendFixture.h"
#include "tests/engine/CrcReference.h"

namespace {

class TermuSendTest : public TermuWindowTest {
protected:
    // What the far end reads within ms while the window's event loop runs.
    std::string ReceiveServing(size_t n, int ms = 3000)
    {
        std::string got;
        WaitUntil(
            [&] {
                pollfd p{pty_.Master(), POLLIN, 0};
                char buf[4096];
                while (got.size() < n && ::poll(&p, 1, 0) > 0) {
                    const ssize_t r = ::read(pty_.Master(), buf, std::min(sizeof buf, n - got.size()));
                    if (r <= 0)
                        break;
                    got.append(buf, size_t(r));
                }
                return got.size() >= n;
            },
            ms);
        return got;
    }
    std::string Quiet(int ms) { return ReceiveServing(SIZE_MAX, ms); }
    void SetEditLine(const std::string& bytes)
    {
        FormComPort->Edit->SetText(int(bytes.size()), bytes.data());
    }
    std::string Sent() const { return FormComPort->StatusBar->PanelText(1).toStdString(); }

    PtyPair pty_;
};

std::string Hex4(uint16_t v)
{
    char s[8];
    std::snprintf(s, sizeof s, "%04X", v);
    return s;
}

std::vector<uint8_t> V(const std::string& s) { return {s.begin(), s.end()}; }

TEST_F(TermuSendTest, TheEditLineGoesOutFramedByTheCheckMode)
{
    // CRC-16/KERMIT references from an independent implementation.
    const std::string crcText1 = Bytes({0x31, 0x32, 0x03});
    const std::string crcText2 = "Hallo" + Bytes({0x03});
    const auto ref = ReferenceCrcsOf({V(crcText1), V(crcText2)});
    ASSERT_EQ(ref.size(), 2u) << "python3-crcmod reference not available";

    std::string cardPayload;
    for (int i = 0; i < 300; ++i)
        cardPayload += char(0x20 + i % 90);
    uint8_t cardXor = 0x60 ^ 0x01 ^ 0x2B;
    for (char c : cardPayload)
        cardXor ^= uint8_t(c);

    struct Case {
        const char* name;
        std::string settings;
        std::string line;
        std::string wire;
        QString panel6;
    } cases[] = {
        {"none", "CRC=0", Bytes({'A', 2, 'B', 3, 'C'}), Bytes({'A', 2, 'B', 3, 'C'}), ""},
        {"xor byte", "CRC=1", "AB" + Bytes({2}) + "123" + Bytes({3}) + "XY", "AB" + Bytes({2}) + "123" + Bytes({3, 0x33}),
         ""},
        {"xor byte without ETX", "CRC=1", "12", "12", ""},
        {"xor characters", "CRC=2", Bytes({2, 0xA4, 3}), Bytes({2, 0xA4, 3, 0x2A, 0x27}), ""},
        {"crc", "CRC=3\nSpace=1", Bytes({2}) + crcText1, Bytes({2}) + crcText1 + Hex4(ref[0].kermit), "AC-ETX"},
        {"crc restarts at STX, tail dropped", "CRC=3\nSpace=1", "zz" + Bytes({2}) + "x" + Bytes({2}) + crcText2 + "tail",
         "zz" + Bytes({2}) + "x" + Bytes({2}) + crcText2 + Hex4(ref[1].kermit), "AC-ETX"},
        {"lrc", "CRC=4", "ABC", "ABC" + Bytes({0x41 ^ 0x42 ^ 0x43}), ""},
        {"card reader", "CRC=4\n[Device]\nDevice=13", cardPayload,
         Bytes({0x60, 0x01, 0x2B}) + cardPayload + Bytes({cardXor}), ""},
        {"ftl short", "CRC=5", "123", "123NL00317\r", ""},
        {"ftl pre-telegram text", "CRC=5", "001NL", "001NL00312\r", ""},
        {"ftl ends in CR", "CRC=5", "001X\r", "001X\r", ""},
        {"raze", "CRC=6", Bytes({0xCC, 3, 0xEE}), Bytes({0xCC, 3, 0xEE}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        StartOn(pty_.SlavePath(), "[Kontroll]\n" + c.settings + "\n");
        ASSERT_TRUE(FormComPort->ComPort->Active());
        SetEditLine(c.line);
        FormComPort->sbSend->click();
        EXPECT_EQ(pty_.Receive(c.wire.size() + 1, 300), c.wire);
        EXPECT_EQ(Sent(), "Sent: " + std::to_string(c.wire.size()));
        EXPECT_EQ(FormComPort->StatusBar->PanelText(6), c.panel6);
    }
}

TEST_F(TermuSendTest, AnFtlLineWaitsForThePreTelegramsReply)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=5\nSpace=1\n");
    SetEditLine("005ABCNS");
    FormComPort->sbSend->click();
    EXPECT_EQ(pty_.Receive(11, 1000), "001NL00312\r");
    // The device's reply is judged, then the line itself follows.
    pty_.Send("001Y00247\r");
    EXPECT_EQ(ReceiveServing(14), "005ABCNS00521\r");
    // The verdict "SUM ok" gave way to the send, which starts with an empty frame state.
    EXPECT_EQ(FormComPort->StatusBar->PanelText(6), QString());
    // The exchange is over: a further reply line sends nothing.
    pty_.Send("001Y00247\r");
    EXPECT_EQ(Quiet(200), "");

    // Single-send mode, switched by a click on the edit line's frame, skips the pre-telegram.
    Press(FormComPort->gbEditline, Qt::LeftButton);
    EXPECT_EQ(FormComPort->sbSend->text(), QStringLiteral("Send1"));
    SetEditLine("001#U24.12.07 13:45:30NS");
    FormComPort->sbSend->click();
    EXPECT_EQ(pty_.Receive(21, 1000), "0010932736431NS00837\r");
    Press(FormComPort->gbEditline, Qt::LeftButton);
    EXPECT_EQ(FormComPort->sbSend->text(), QStringLiteral("Send"));
}

TEST_F(TermuSendTest, TheReplyToThePreTelegramEndsAutomaticSending)
{
    // A period far longer than the exchange: the next automatic send cannot come between the
    // pre-telegram and its reply (it would send the line itself, and the reply would then find
    // no pre-telegram to answer), however slowly the reply comes.
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=5\nSpace=1\nAutoTime=60000\nAutoStart=0\n");
    SetEditLine("005ABCNS");
    Press(FormComPort->sbSend, Qt::RightButton);
    ASSERT_EQ(ReceiveServing(11), "001NL00312\r");
    // The judged reply presses the send button: the line goes out and auto-send ends.
    pty_.Send("001Y00247\r");
    EXPECT_EQ(ReceiveServing(14), "005ABCNS00521\r");
    EXPECT_FALSE(FormComPort->Engine.AutoSendOn);
    EXPECT_EQ(FormComPort->sbSend->text(), QStringLiteral("Send"));
    // The auto-send timer's further ticks, brought forward, send nothing.
    FormComPort->Timer1->SetInterval(5);
    EXPECT_EQ(Quiet(300), "");
}

TEST_F(TermuSendTest, KeysTypedIntoTheEditLineBecomeItsBytes)
{
    struct K {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        quint32 scan;
    };
    const K a{Qt::Key_A, {}, "A", 38}, b{Qt::Key_B, {}, "b", 56}, ctrlB{Qt::Key_B, Qt::ControlModifier, "\x02", 56},
        ctrlC{Qt::Key_C, Qt::ControlModifier, "\x03", 54}, ctrl1{Qt::Key_1, Qt::ControlModifier, "1", 10},
        ctrlMinus{Qt::Key_Minus, Qt::ControlModifier, "-", 61}, back{Qt::Key_Backspace, {}, "\b", 22},
        enter{Qt::Key_Return, {}, "\r", 36}, four{Qt::Key_4, {}, "4", 13}, one{Qt::Key_1, {}, "1", 10},
        lowA{Qt::Key_A, {}, "a", 38}, x{Qt::Key_X, {}, "x", 53}, ctrlV{Qt::Key_V, Qt::ControlModifier, "\x16", 55},
        euro{0, {}, QString(QChar(0x20AC)), 0};
    struct Case {
        const char* name;
        bool hex;
        bool paste;
        std::vector<K> keys;
        std::string bytes;
    } cases[] = {
        {"letters and control mnemonics", false, false, {a, ctrlB, b, ctrlC}, Bytes({'A', 2, 'b', 3})},
        {"ctrl table", false, false, {ctrl1, ctrlMinus}, Bytes({0, 0x1F})},
        {"enter gives CR", false, false, {a, enter}, Bytes({'A', 13})},
        {"backspace takes a whole mnemonic", false, false, {a, ctrlC, back}, "A"},
        {"hex pairs", true, false, {four, one, lowA, x, four}, Bytes({0x41, 0xA4})},
        {"paste", false, true, {a, ctrlV}, "Apq"},
        {"code page character", false, false, {euro}, Bytes({0x80})},
    };
    StartOn(pty_.SlavePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJovedit* e = FormComPort->Edit;
        e->Clear();
        e->SetHexMode(c.hex);
        e->SetCntV(c.paste);
        QApplication::clipboard()->setText(QStringLiteral("pq"));
        e->setFocus();
        for (const K& k : c.keys)
            Key(e, k.key, k.mods, k.text, k.scan);
        FormComPort->sbSend->click();
        EXPECT_EQ(pty_.Receive(c.bytes.size() + 1, 300), c.bytes);
    }
}

TEST_F(TermuSendTest, EnterSendsTheLineInFtlMode)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=5\n");
    FormComPort->Edit->CrTrans = false; // as the FTL preset sets it
    for (const char* k : {"1", "2", "3"})
        Key(FormComPort->Edit, Qt::Key_1 + (k[0] - '1'), {}, k);
    Key(FormComPort->Edit, Qt::Key_Return, {}, "\r", 36);
    EXPECT_EQ(pty_.Receive(11, 1000), "123NL00317\r");
}

TEST_F(TermuSendTest, KeysTypedIntoTheReceiveWindowGoOutWithTheirTrailer)
{
    const auto ref = ReferenceCrcsOf({V(Bytes({'1', '2', 3}))});
    ASSERT_EQ(ref.size(), 1u) << "python3-crcmod reference not available";
    struct Case {
        const char* settings;
        std::string wire;
        QString panel6;
    } cases[] = {
        {"CRC=0", Bytes({2, '1', '2', 3}), ""},
        {"CRC=1", Bytes({2, '1', '2', 3, 0x00}), ""},
        {"CRC=2", Bytes({2, '1', '2', 3, 0x20, 0x20}), ""},
        {"CRC=3\nSpace=1", Bytes({2, '1', '2', 3}) + Hex4(ref[0].kermit), "MCI-ETX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Restart();
        StartOn(pty_.SlavePath(), std::string("[Kontroll]\nLocal=1\nMonitor=3\n") + c.settings + "\n");
        QWidget* memo = FormComPort->Memo;
        Key(memo, Qt::Key_B, Qt::ControlModifier, "\x02");
        Key(memo, Qt::Key_1, {}, "1");
        Key(memo, Qt::Key_2, {}, "2");
        Key(memo, Qt::Key_C, Qt::ControlModifier, "\x03");
        EXPECT_EQ(pty_.Receive(c.wire.size() + 1, 300), c.wire);
        EXPECT_EQ(Sent(), "Sent: " + std::to_string(c.wire.size()));
        EXPECT_EQ(FormComPort->StatusBar->PanelText(6), c.panel6);
        // The local echo shows what was typed, not the trailer.
        EXPECT_TRUE(WaitUntil([] { return FormComPort->Memo->Text() == "<STX>12<ETX>"; }))
            << FormComPort->Memo->Text();
    }

    // While BREAK is held nothing typed goes out.
    Press(FormComPort->PanelBreakLed, Qt::LeftButton);
    ASSERT_TRUE(FormComPort->BreakOn);
    Key(FormComPort->Memo, Qt::Key_Z, {}, "z");
    Press(FormComPort->PanelBreakLed, Qt::LeftButton);
    Key(FormComPort->Memo, Qt::Key_Y, {}, "y");
    EXPECT_EQ(pty_.Receive(2, 300), "y");
}

TEST_F(TermuSendTest, FileSendSuspendsTheCheckMode)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=1\n");
    const std::string telegram = Bytes({2, 'a', 3});
    FormComPort->SuspendCheckMode();
    for (char c : telegram)
        FormComPort->SendTypedByte(uint8_t(c));
    EXPECT_EQ(pty_.Receive(4, 300), telegram);
    FormComPort->RestoreCheckMode();
    EXPECT_EQ(FormComPort->Engine.CheckMode, 1);
    for (char c : telegram)
        FormComPort->SendTypedByte(uint8_t(c));
    EXPECT_EQ(pty_.Receive(5, 1000), telegram + Bytes({'a' ^ 3}));
}

// A modem on the far end: reads the command, echoes it and gives its answer.
class ModemStandIn {
public:
    ModemStandIn(PtyPair& pty, std::string command, std::string answer)
        : thread_([&pty, command, answer, this] {
              received_ = pty.Receive(command.size(), 10000);
              if (received_ == command && !answer.empty())
                  pty.Send(command + answer);
          })
    {
    }
    ~ModemStandIn()
    {
        if (thread_.joinable())
            thread_.join();
    }
    std::string Received()
    {
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

private:
    std::string received_;
    std::thread thread_;
};

TEST_F(TermuSendTest, ModemCommandsWaitForTheirAnswer)
{
    struct Case {
        const char* name;
        std::string answer;
        int32_t timeoutTicks;
        int result;
        std::string text;
    } cases[] = {
        {"ok", "\r\r\nOK\r\n", 100, 1, "OK"},
        {"error", "\r\r\nERROR\r\n", 100, 3, "ERROR"},
        {"connect", "\r\r\nCONNECT 9600\r\n", 100, 2, "CONNECT 9600"},
        {"lines", "\r\r\n+CMGF: 1\r\n\r\nOK\r\n", 100, 13, "+CMGF: 1\r\rOK"},
        {"nothing", "", 5, 0, ""},
    };
    StartOn(pty_.SlavePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModemStandIn modem(pty_, "at+cmgf=1\r", c.answer);
        const auto start = std::chrono::steady_clock::now();
        FormComPort->SendAtCommand("+cmgf=1");
        char answer[64];
        std::memset(answer, 'x', sizeof answer);
        EXPECT_EQ(FormComPort->WaitAtAnswer(c.timeoutTicks, answer, sizeof answer), c.result);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(modem.Received(), "at+cmgf=1\r");
        if (c.result != 0) {
            EXPECT_EQ(std::string(answer), c.text);
            // The answer ends 300 ms after its last line feed, not at the 10 s timeout.
            EXPECT_LT(ms, 5000);
        } else {
            EXPECT_GE(ms, 450);
        }
        EXPECT_FALSE(FormComPort->Engine.AtCaptureOn);
        EXPECT_FALSE(FormComPort->STimer1->Enabled());
    }

    // An answer longer than the caller's buffer is cut, never written past it.
    ModemStandIn modem(pty_, "at\r", "\r\r\n" + std::string(100, 'L') + "\r\n");
    FormComPort->SendAtCommand("");
    char small[9];
    small[8] = '#';
    EXPECT_EQ(FormComPort->WaitAtAnswer(20, small, 8), 7);
    EXPECT_EQ(std::string(small), std::string(6, 'L'));
    EXPECT_EQ(small[8], '#');
}

TEST_F(TermuSendTest, TheWaitForAModemEndsWhenTheProgramEnds)
{
    StartOn(pty_.SlavePath());
    QTimer::singleShot(100, [] { Application::Terminate(); });
    const auto start = std::chrono::steady_clock::now();
    char answer[16];
    EXPECT_EQ(FormComPort->WaitAtAnswer(600, answer, sizeof answer), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(TermuSendTest, AutoSendRepeatsTheLineUntilTheButtonIsPressed)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nAutoTime=40\n");
    SetEditLine("P");
    Press(FormComPort->sbSend, Qt::RightButton);
    EXPECT_EQ(FormComPort->sbSend->text(), QStringLiteral("Auto"));
    EXPECT_EQ(ReceiveServing(4), "PPPP");
    // A left click stops it and sends once more.
    FormComPort->sbSend->click();
    EXPECT_EQ(FormComPort->sbSend->text(), QStringLiteral("Send"));
    const std::string last = Quiet(200);
    EXPECT_FALSE(last.empty());
    EXPECT_EQ(last.find_first_not_of('P'), std::string::npos) << last;
    EXPECT_EQ(Quiet(200), "");

    // A right click stops it as well.
    Press(FormComPort->sbSend, Qt::RightButton);
    EXPECT_EQ(ReceiveServing(1), "P");
    Press(FormComPort->sbSend, Qt::RightButton);
    EXPECT_EQ(FormComPort->sbSend->text(), QStringLiteral("Send"));
    Quiet(100);
    EXPECT_EQ(Quiet(200), "");

    // While the port is closed after an error the ticks send nothing.
    ComForm->lbComStatus->Tag = 1;
    Press(FormComPort->sbSend, Qt::RightButton);
    EXPECT_EQ(Quiet(200), "");
    ComForm->lbComStatus->Tag = 0;
    EXPECT_EQ(ReceiveServing(1), "P");
    FormComPort->StopAutoSend();
}

TEST_F(TermuSendTest, AutoSendByTriggerSendsOnceAfterEachTriggerByte)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nAutoTime=60\nAutoStart=84\n");
    SetEditLine("Q");
    Press(FormComPort->sbSend, Qt::RightButton);
    // The first tick of the armed timer sends at once, then the line waits for its trigger.
    EXPECT_EQ(ReceiveServing(1), "Q");
    EXPECT_EQ(Quiet(200), "");
    pty_.Send("xTy");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReceiveServing(1), "Q");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_EQ(Quiet(250), "");
    // Received bytes other than the trigger, and triggers while auto-send is off, send nothing.
    FormComPort->StopAutoSend();
    pty_.Send("T");
    EXPECT_EQ(Quiet(250), "");
}

TEST_F(TermuSendTest, ASecondTriggerByteStartsTheDelayAgain)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nAutoTime=400\nAutoStart=84\n");
    SetEditLine("Q");
    Press(FormComPort->sbSend, Qt::RightButton);
    EXPECT_EQ(ReceiveServing(1), "Q");
    pty_.Send("T");
    EXPECT_EQ(Quiet(250), "");
    pty_.Send("T");
    const auto second = std::chrono::steady_clock::now();
    EXPECT_EQ(ReceiveServing(1), "Q");
    // A timer is never early: sent before the second trigger's delay had passed, the first
    // trigger's delay went on.
    EXPECT_GE(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(380));
    EXPECT_EQ(Quiet(500), "");
    FormComPort->StopAutoSend();
}

TEST_F(TermuSendTest, TheAutoSendDialogSetsTimeAndTrigger)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nAutoTime=1000\nAutoStart=0\n");
    struct Case {
        const char* time;
        const char* trigger;
        bool ok;
        int32_t autoTime;
        uint8_t startChar;
    } cases[] = {
        {"250", "65", true, 250, 65},
        {"999", "66", false, 250, 65},
        {"80", "0", true, 80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        QTimer::singleShot(0, AutoForm, [&] {
            EXPECT_EQ(AutoForm->Edit1->text(), QString::number(FormComPort->Engine.AutoTime));
            AutoForm->Edit1->setText(QString::fromLatin1(c.time));
            AutoForm->Edit2->setText(QString::fromLatin1(c.trigger));
            (c.ok ? AutoForm->BitBtn1 : AutoForm->Button2)->click();
        });
        FormComPort->smAutoClick();
        // The receive side triggers on the new byte.
        EXPECT_EQ(FormComPort->Engine.AutoTime, c.autoTime);
        EXPECT_EQ(FormComPort->Engine.AutoStartChar, c.startChar);
    }
}

TEST_F(TermuSendTest, PeriodicAutoSendIgnoresReceivedNulBytes)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nAutoTime=150\nAutoStart=0\n");
    SetEditLine("N");
    Press(FormComPort->sbSend, Qt::RightButton);
    EXPECT_EQ(ReceiveServing(1), "N");
    // NUL bytes arriving faster than the period do not hold the periodic sending back: three
    // more sends come while a NUL arrives every 30 ms (were each NUL a trigger, none would).
    std::string got;
    const auto start = std::chrono::steady_clock::now();
    while (got.size() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        pty_.Send(std::string(1, '\0'));
        got += ReceiveServing(SIZE_MAX, 30);
    }
    EXPECT_GE(got.size(), 3u) << "sends within 10 s of NULs";
    FormComPort->StopAutoSend();
}

// Accepts the one connection the terminal's client makes, serving the event loop meanwhile.
int AcceptServing(int listener, int ms = 5000)
{
    int fd = -1;
    WaitUntil(
        [&] {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0)
                fd = ::accept(listener, nullptr, nullptr);
            return fd >= 0;
        },
        ms);
    return fd;
}

TEST_F(TermuSendTest, TelegramsAndTypedBytesGoOutOverATcpClient)
{
    int port = 0;
    const int listener = peers::ListenOnFreePort(port);
    ASSERT_GE(listener, 0);
    StartOn(pty_.SlavePath(),
            "Ethernet=1\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n[Kontroll]\nCRC=1\n");
    ASSERT_EQ(FormComPort->Link(), LinkKind::TcpClient);
    // No connect yet: the first typed byte starts one, and bytes typed while it runs follow it.
    FormComPort->Connect.SetClientConnectState(TcpConnect::State::Idle);
    QTimer::singleShot(0, [] {
        FormComPort->TypeChar('b');
        FormComPort->TypeChar('c');
    });
    FormComPort->TypeChar('a');
    const int peer = AcceptServing(listener);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitUntil([] { return FormComPort->LinkConnections != 0; }));
    EXPECT_EQ(peers::ReadFor(peer, 300), "abc");

    // A framed telegram and a typed frame with its trailer.
    SetEditLine(Bytes({2}) + "12" + Bytes({3}) + "zz");
    FormComPort->sbSend->click();
    EXPECT_EQ(peers::ReadFor(peer, 300), Bytes({2, '1', '2', 3, 0x00}));
    for (char c : Bytes({2, 'x', 3}))
        FormComPort->TypeChar(uint8_t(c));
    EXPECT_EQ(peers::ReadFor(peer, 300), Bytes({2, 'x', 3, 'x' ^ 3}));
    ::close(peer);
    ::close(listener);
}

TEST_F(TermuSendTest, TheServerSendsToItsNewestConnection)
{
    const int port = peers::FreePort();
    StartOn(pty_.SlavePath(), "Ethernet=2\nPort=" + std::to_string(port) + "\n[Kontroll]\nCRC=4\n");
    ASSERT_EQ(FormComPort->Link(), LinkKind::TcpServer);
    // Nobody connected: nothing goes out, the telegram still counts.
    SetEditLine("AB");
    FormComPort->sbSend->click();
    EXPECT_EQ(Sent(), "Sent: 3");
    FormComPort->TypeChar('t');
    EXPECT_EQ(Sent(), "Sent: 3");

    const int first = peers::ConnectTo(port);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(WaitUntil([] { return FormComPort->LinkConnections == 1; }));
    const int second = peers::ConnectTo(port);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(WaitUntil([] { return FormComPort->LinkConnections == 2; }));
    FormComPort->sbSend->click();
    FormComPort->TypeChar('t');
    EXPECT_EQ(peers::ReadFor(second, 300), "AB" + Bytes({'A' ^ 'B'}) + "t");
    EXPECT_EQ(peers::ReadFor(first, 50), "");
    EXPECT_EQ(Sent(), "Sent: 7");
    ::close(second);
    ::close(first);
}

TEST_F(TermuSendTest, TheEscButtonsRightClickSendsFiveEscapes)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=5\n");
    Press(FormComPort->sbControl[0x1B], Qt::RightButton);
    EXPECT_EQ(pty_.Receive(11, 1000), std::string(5, '\x1b') + "00148\r");
}

} // namespace
