// The status bar, counters, line controls and lamps of the real main window, with received bytes
// from a pty or a simulated device, whose modem lines, breaks and line errors the test plays.
#include <cstdlib>
#include <thread>

#include "platform/comm/Comm.h"
#include "terminal/Formcom.h"
#include "tests/platform/net/Peers.h"
#include "tests/terminal/TermuSendFixture.h"

namespace {

// A tool that counts verdicts, as a statistics window does, and one that keeps every byte.
struct VerdictCounter : IReceiveTap {
    // Adds one to ok_ for a good verdict and to errors_ for a bad one; the conditional picks which
    // counter gets the increment. In the test below only the CRC and SUM cases move these counts,
    // while the XOR cases leave both at 0.
    void CheckVerdict(bool ok) override { ++(ok ? ok_ : errors_); }
    // Returning false tells the port that this tap takes no single bytes and only counts verdicts.
    bool WantsBytes() const override { return false; }
    uint32_t ok_ = 0, errors_ = 0;
};
// Appends every byte it is handed, so a test can compare what a stage saw with the stream that was
// fed.
struct ByteKeeper : IReceiveTap {
    void RxByte(uint8_t b) override { bytes += char(b); }
    std::string bytes;
};

// Each test gets its own simulated device named "status", which the window opens through the port
// name "sim:status".
class TermuStatusTest : public TermuWindowTest {
protected:
    // The base setup runs first. The device is created before any StartSim, so the window finds it
    // when it opens the port.
    void SetUp() override
    {
        TermuWindowTest::SetUp();
        device_ = comm::SimDevice::Create("status");
    }
    // The window is torn down first, so its port is closed before the device it uses is removed.
    void TearDown() override
    {
        TermuWindowTest::TearDown();
        comm::SimDevice::Remove("status");
    }
    void StartSim(const std::string& more = {}) { StartOn("sim:status", more); }
    QString Panel(int i) const { return FormComPort->StatusBar->PanelText(i); }
    // Loads the count atomically because the receive side updates it. Returns false on timeout,
    // which the tests turn into a failed ASSERT.
    bool WaitReceived(uint32_t n, int ms = 5000)
    {
        return WaitUntil([n] { return FormComPort->ReceivedCount.load() >= n; }, ms);
    }

    std::shared_ptr<comm::SimDevice> device_;
};

// Worked XOR example: STX "12" ETX gives 0x31^0x32 = 0x03, and 0x03^0x03 = 0x00, so the trailer
// 0x00 is right. "10" ends in 0x02 and "11" in 0x03, so a trailer equal to STX or ETX must still
// be taken as the check byte.
TEST_F(TermuStatusTest, ReceivedFramesShowTheirStateAndCountTheirVerdicts)
{
    const std::string etx = Bytes({3});
    const std::string stx = Bytes({2});
    struct Case {
        const char* name;
        int checkMode;
        bool rxCheck;
        std::string stream;
        QString panel6;
        uint32_t ok, errors;
    } cases[] = {
        {"xor ok", 1, true, stx + "12" + etx + Bytes({0x00}), "XOR ok", 0, 0},
        {"xor wrong", 1, true, stx + "12" + etx + Bytes({0x01}), "XOR!!!", 0, 0},
        {"xor byte equal to STX", 1, true, stx + "10" + etx + Bytes({0x02}), "XOR ok", 0, 0},
        {"xor byte equal to ETX", 1, true, stx + "11" + etx + Bytes({0x03}), "XOR ok", 0, 0},
        {"frame open", 1, true, stx + "12" + etx, "ETX", 0, 0},
        {"crc ok", 3, true, stx + "12" + etx + "6BFB", "CRC ok", 1, 0},
        {"crc lower case", 3, true, stx + "12" + etx + "6bfb", "CRC!!!", 0, 1},
        {"crc not hex", 3, true, stx + "12" + etx + "6BER", "CRC!!!", 0, 1},
        {"sum ok", 5, true, "001Y00247\r", "SUM ok", 1, 0},
        {"sum wrong", 5, true, "001Y00248\r", "SUM!!!", 0, 1},
        {"sum of the pre-telegram", 5, true, "001NL00312\r", "SUM!!!", 0, 1},
        {"sum line too short", 5, true, "12\r", "SUM!!!", 0, 1},
        {"xor characters show nothing", 2, true, stx + Bytes({0xA4}) + etx + Bytes({0x2A, 0x27}), "", 0, 0},
        {"checks not shown", 3, false, stx + "12" + etx + "6BFB", "", 0, 0},
        {"sum not shown", 5, false, "001Y00247\r", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // A fresh window per case, so no frame state or counter carries over from the case before.
        StartSim("[Kontroll]\nCRC=" + std::to_string(c.checkMode) + "\n");
        // Set after start-up so that it overrides whatever the settings gave. With false the panel
        // stays empty even for a right checksum.
        FormComPort->Engine.RxCheckOn = c.rxCheck;
        VerdictCounter counter;
        // The tap is added before the feed so no verdict is missed. It is removed before the local
        // counter goes out of scope.
        TerminalPort->AddReceiveTap(&counter, TapStage::Capture);
        device_->Feed(c.stream);
        // Waits for the whole stream to be counted. The verdict comes with the frame's last bytes,
        // so the panel and the counts are final after this.
        ASSERT_TRUE(WaitReceived(uint32_t(c.stream.size())));
        TerminalPort->RemoveReceiveTap(&counter);
        EXPECT_EQ(Panel(6), c.panel6);
        EXPECT_EQ(counter.ok_, c.ok);
        EXPECT_EQ(counter.errors_, c.errors);
        // Panel 0 counts every received byte, trailer included, e.g. "Rec: 5" for STX "12" ETX
        // plus one XOR byte.
        EXPECT_EQ(Panel(0), QStringLiteral("Rec: ") + QString::number(c.stream.size()));
    }
}

TEST_F(TermuStatusTest, EveryStageSeesTheSameStream)
{
    StartSim("[Kontroll]\nMonitor=4\nCRC=3\nSpace=1\n");
    ReceiveEngine& e = FormComPort->Engine;
    // The AT capture runs alongside the taps, so its buffer is a third view of the same stream,
    // checked below.
    e.StartAtCapture();
    ByteKeeper capture, packet;
    TerminalPort->AddReceiveTap(&capture, TapStage::Capture);
    TerminalPort->AddReceiveTap(&packet, TapStage::Packet);
    std::string stream = Bytes({2}) + "p12" + Bytes({3}) + "1234";
    // Bytes 0x80 to 0x83 show that high bytes pass every stage unchanged.
    for (int b = 0x80; b < 0x84; ++b)
        stream += char(b);
    device_->Feed(stream);
    ASSERT_TRUE(WaitReceived(uint32_t(stream.size())));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.AtCaptureBuffer.data()), size_t(e.AtCaptureLength)), stream);
    TerminalPort->RemoveReceiveTap(&capture);
    TerminalPort->RemoveReceiveTap(&packet);
    EXPECT_EQ(capture.bytes, stream);
    EXPECT_EQ(packet.bytes, stream);
    // "1234" is not the CRC of this frame, so the verdict shows as failed.
    EXPECT_EQ(Panel(6), QStringLiteral("CRC!!!"));
    // Builds the expected monitor-4 display, one "<XX>" per byte. Line breaks in the memo are
    // dropped before comparing, so wrapping does not matter.
    std::string hex;
    for (unsigned char ch : stream) {
        char s[8];
        std::snprintf(s, sizeof s, "<%02X>", ch);
        hex += s;
    }
    EXPECT_TRUE(WaitUntil([&] {
        std::string shown;
        for (char ch : FormComPort->Memo->Text())
            if (ch != '\n')
                shown += ch;
        return shown == hex;
    })) << FormComPort->Memo->Text();
}

TEST_F(TermuStatusTest, CountersFollowAFloodAndLineErrors)
{
    PtyPair pty;
    StartOn(pty.SlavePath());
    std::string flood;
    // 200000 bytes cycling through a to z.
    for (int i = 0; i < 200000; ++i)
        flood += char('a' + i % 26);
    pty.Send(flood);
    // A longer timeout for the flood. On failure the message shows how far the count got.
    ASSERT_TRUE(WaitReceived(uint32_t(flood.size()), 20000)) << FormComPort->ReceivedCount.load();
    // The panel is redrawn at its own pace, so the test waits for it instead of reading it at
    // once.
    EXPECT_TRUE(WaitUntil([&] { return Panel(0) == QStringLiteral("Rec: 200000"); }));
    FormComPort->Edit->SetText(3, "abc");
    FormComPort->sbSend->click();
    // The edit line's 3 bytes and the typed byte give "Sent: 4".
    FormComPort->TypeChar('d');
    EXPECT_EQ(pty.Receive(4, 1000), "abcd");
    EXPECT_EQ(Panel(1), QStringLiteral("Sent: 4"));
    // Clearing the receive window also resets both the received and the sent counter.
    FormComPort->ClearReceiveWindow();
    EXPECT_EQ(Panel(0), QStringLiteral("Rec: 0"));
    EXPECT_EQ(Panel(1), QStringLiteral("Sent: 0"));

    // Parity, framing and overrun errors count behind the received count, without a box.
    Restart();
    StartSim("Error=1\n");
    // Even with boxes wished, parity and framing errors only count and raise no box, as checked
    // below.
    FormComPort->ShowLineErrors = true;
    device_->Feed(std::string(100, 'x'));
    ASSERT_TRUE(WaitReceived(100));
    device_->SignalLineErrors(comm::CE_RXPARITY);
    ASSERT_TRUE(WaitUntil([] { return FormComPort->LineErrorCount.load() == 1; }));
    // Each error bit counts once: 1 after the parity signal, then 2 more for parity plus framing,
    // giving 3.
    device_->SignalLineErrors(comm::CE_RXPARITY | comm::CE_FRAME);
    ASSERT_TRUE(WaitUntil([] { return FormComPort->LineErrorCount.load() == 3; }));
    device_->Feed("y");
    ASSERT_TRUE(WaitReceived(101));
    // The line-error count follows the received count after a comma.
    EXPECT_TRUE(WaitUntil([&] { return Panel(0) == QStringLiteral("Rec: 101, 3"); })) << Panel(0).toStdString();
    EXPECT_TRUE(boxes_.Texts().isEmpty());
    FormComPort->ClearReceiveWindow();
    EXPECT_EQ(Panel(0), QStringLiteral("Rec: 0"));
}

TEST_F(TermuStatusTest, OtherLineErrorsAskInTheirOrderWhenWished)
{
    StartSim();
    struct Case {
        bool show;
        comm::DWORD errors;
        QStringList boxes;
    } cases[] = {
        {true, comm::CE_BREAK, {"Break detected"}},
        {true, comm::CE_TXFULL | comm::CE_RXOVER | comm::CE_IOE | comm::CE_BREAK,
         {"Break detected", "IO error", "Receiver overflow", "Transmitter full"}},
        {true, comm::CE_DNS | comm::CE_MODE | comm::CE_OOP | comm::CE_PTO,
         {"Device not selected", "Mode error", "Out of paper", "Device timeout"}},
        {true, comm::CE_FRAME, {}},
        {false, comm::CE_BREAK | comm::CE_IOE, {}},
    };
    // The expected boxes come in a fixed order (break, IO, receiver overflow, transmitter full),
    // not in the order of the bits in the mask.
    for (const Case& c : cases) {
        boxes_.Clear();
        FormComPort->ShowLineErrors = c.show;
        device_->SignalLineErrors(c.errors);
        // The errors are signalled before the marker byte, so by the time the marker is counted
        // they have been reported.
        device_->Feed("."); // a marker behind the errors
        const uint32_t before = FormComPort->ReceivedCount.load();
        ASSERT_TRUE(WaitReceived(before + 1));
        WaitUntil([&] { return boxes_.Texts().size() >= c.boxes.size(); }, 1000);
        // A predicate that never holds just serves the event loop for 50 ms, so any extra box
        // would show up before the comparison.
        WaitUntil([] { return false; }, 50);
        EXPECT_EQ(boxes_.Texts(), c.boxes);
        for (const auto& r : boxes_.Requests())
            EXPECT_EQ(r.kind, Dialogs::Kind::MessageDlg);
    }
}

TEST_F(TermuStatusTest, LineErrorsFromAnyThreadMergeWhileTheirBoxIsPending)
{
    StartSim();
    FormComPort->ShowLineErrors = true;
    // Another thread reports the same errors again and again before the main thread looks.
    std::thread port([] {
        for (int i = 0; i < 50; ++i)
            FormComPort->ComPortLineError(nullptr, TLineErrors{leBreak, leParity});
        FormComPort->ComPortLineError(nullptr, TLineErrors{leIO});
    });
    port.join();
    // Only the parity bits are counted, one per report, so the count is 50; the breaks add
    // nothing.
    EXPECT_EQ(FormComPort->LineErrorCount.load(), 50u);
    WaitUntil([&] { return boxes_.Texts().size() >= 2; }, 1000);
    WaitUntil([] { return false; }, 50);
    // While its box is pending, the repeated break merges into a single box. The IO error adds its
    // own box after it.
    EXPECT_EQ(boxes_.Texts(), QStringList({"Break detected", "IO error"}));
    // On the main thread too.
    boxes_.Clear();
    FormComPort->ComPortLineError(nullptr, TLineErrors{leTxFull});
    WaitUntil([&] { return !boxes_.Texts().isEmpty(); }, 1000);
    EXPECT_EQ(boxes_.Texts(), QStringList({"Transmitter full"}));
}

// Each modem status bit must light only its own lamp red, while every other lamp stays maroon.
TEST_F(TermuStatusTest, LampsFollowTheLinesOfTheDevice)
{
    StartSim();
    struct Case {
        comm::DWORD status;
        TLampPanel* lamp;
    } cases[] = {
        {comm::MS_CTS_ON, FormComPort->pCTSled},
        {comm::MS_DSR_ON, FormComPort->pDSRled},
        {comm::MS_RLSD_ON, FormComPort->pDCDled},
        {comm::MS_RING_ON, FormComPort->PanelRingLed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lamp->objectName().toStdString());
        // Setting a single status bit clears the others, so exactly one line is on in each case.
        device_->SetModemStatus(c.status);
        EXPECT_TRUE(WaitUntil([&] { return c.lamp->Colour() == LinkColours::Red; }));
        for (const Case& other : cases)
            if (other.lamp != c.lamp) {
                EXPECT_EQ(other.lamp->Colour(), LinkColours::Maroon) << other.lamp->objectName().toStdString();
            }
        device_->SetModemStatus(0);
        EXPECT_TRUE(WaitUntil([&] { return c.lamp->Colour() == LinkColours::Maroon; }));
    }

    // Received bytes, sent bytes and a received break light their lamp for a moment.
    device_->Feed("r");
    EXPECT_TRUE(WaitUntil([] { return FormComPort->pRxDled->Colour() == LinkColours::Red; }));
    EXPECT_TRUE(WaitUntil([] { return FormComPort->pRxDled->Colour() == LinkColours::Maroon; }));
    FormComPort->TypeChar('t');
    EXPECT_TRUE(WaitUntil([] { return FormComPort->pTxDled->Colour() == LinkColours::Lime; }));
    EXPECT_TRUE(WaitUntil([] { return FormComPort->pTxDled->Colour() == LinkColours::Green; }));
    device_->SignalBreak();
    EXPECT_TRUE(WaitUntil([] { return FormComPort->PanelBreakLed->Colour() == LinkColours::Blue; }));
    EXPECT_TRUE(WaitUntil([] { return FormComPort->PanelBreakLed->Colour() == LinkColours::Navy; }));
    // A received break is not a BREAK held by this side.
    EXPECT_FALSE(FormComPort->BreakOn);
    EXPECT_EQ(device_->TakeSent(), "t");
}

TEST_F(TermuStatusTest, LampClicksDriveTheLines)
{
    StartSim();
    ASSERT_TRUE(device_->RTS());
    ASSERT_TRUE(device_->DTR());
    struct Case {
        TLampPanel* lamp;
        // Reads the device's current line state, so each case can compare it before and after a
        // click.
        std::function<bool()> line;
        QColor on, off;
    } cases[] = {
        {FormComPort->pRTSled, [&] { return device_->RTS(); }, LinkColours::Lime, LinkColours::Green},
        {FormComPort->pDTRled, [&] { return device_->DTR(); }, LinkColours::Lime, LinkColours::Green},
        {FormComPort->PanelBreakLed, [&] { return device_->BreakOn(); }, LinkColours::Blue, LinkColours::Navy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lamp->objectName().toStdString());
        const bool was = c.line();
        // A click toggles the line, and a second click sets it back to where it was.
        Press(c.lamp, Qt::LeftButton);
        EXPECT_NE(c.line(), was);
        EXPECT_EQ(c.lamp->Colour(), c.line() ? c.on : c.off);
        // The operating-mode and link updates leave the lamp as the line stands.
        FormComPort->UpdateStatusBar();
        EXPECT_EQ(c.lamp->Colour(), c.line() ? c.on : c.off);
        Press(c.lamp, Qt::LeftButton);
        EXPECT_EQ(c.line(), was);
        EXPECT_EQ(c.lamp->Colour(), c.line() ? c.on : c.off);
    }

    // While BREAK is held nothing typed goes out; a port that closes ends it.
    Press(FormComPort->PanelBreakLed, Qt::LeftButton);
    ASSERT_TRUE(FormComPort->BreakOn);
    FormComPort->TypeChar('a');
    EXPECT_EQ(device_->TakeSent(), "");
    // Closing the port clears a held BREAK. After reopening, typed bytes go out again.
    FormComPort->CloseComPort();
    EXPECT_FALSE(FormComPort->BreakOn);
    EXPECT_EQ(FormComPort->PanelBreakLed->Colour(), LinkColours::Navy);
    FormComPort->OpenComPort();
    FormComPort->TypeChar('b');
    EXPECT_EQ(device_->WaitSent(1, 1000), "b");

    // Under RTS/CTS flow control the handshake owns RTS: a click changes nothing.
    Restart();
    // With Flow=1 the RTS lamp ignores clicks; both the line and the colour stay as they were.
    StartSim("Flow=1\n");
    const bool rts = device_->RTS();
    const QColor colour = FormComPort->pRTSled->Colour();
    Press(FormComPort->pRTSled, Qt::LeftButton);
    EXPECT_EQ(device_->RTS(), rts);
    EXPECT_EQ(FormComPort->pRTSled->Colour(), colour);
}

TEST_F(TermuStatusTest, TcpLinksTurnTheRtsLampIntoTheirSwitch)
{
    // The default port and the ones this test once used are held meanwhile: the links take
    // ports that the system gives, on this machine only.
    peers::PortsHeld held{8000, 8123, 8124};
    // Two distinct free ports: the client points at one where nothing listens, and the server
    // listens on the other.
    const std::string client = std::to_string(peers::FreePort());
    const std::string server = std::to_string(peers::FreePort());
    struct Case {
        std::string settings;
        QString panel2, panel3, caption;
        QColor bar;
    } cases[] = {
        {"Ethernet=1\nIP=127.0.0.1\nPort=" + client + "\n", "Client", QString::fromStdString("127.0.0.1:" + client),
         "Client", LinkColours::Red},
        {"Ethernet=2\nPort=" + server + "\n", "Server", QString::fromStdString("Disconnected: " + server), "Server",
         LinkColours::Yellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Restart();
        StartSim(c.settings);
        EXPECT_EQ(Panel(2), c.panel2);
        EXPECT_EQ(Panel(3), c.panel3);
        EXPECT_EQ(FormComPort->pRTSled->text(), c.caption);
        EXPECT_EQ(FormComPort->StatusBar->Colour(), c.bar);
        EXPECT_FALSE(FormComPort->pDTRled->isEnabled());
        // DTR and BREAK do nothing on a TCP link.
        Press(FormComPort->pDTRled, Qt::LeftButton);
        Press(FormComPort->PanelBreakLed, Qt::LeftButton);
        EXPECT_FALSE(FormComPort->BreakOn);
        // On a TCP link the simulated serial device is never opened.
        EXPECT_FALSE(device_->IsOpen());
    }

    // Client: idle, a click asks the link timer to connect; a second click stops it.
    Restart();
    StartSim("Ethernet=1\nIP=127.0.0.1\nPort=" + client + "\n");
    // Forces the idle state so that the first click starts connecting from a known point.
    FormComPort->Connect.SetClientConnectState(TcpConnect::State::Idle);
    Press(FormComPort->pRTSled, Qt::LeftButton);
    EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::KeepTrying);
    Press(FormComPort->pRTSled, Qt::LeftButton);
    EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::Idle);
    EXPECT_EQ(FormComPort->pRTSled->Colour(), LinkColours::Fuchsia);
    EXPECT_EQ(FormComPort->StatusBar->Colour(), LinkColours::Red);

    // Server listening without a client: the click keeps it listening, green lamp, yellow bar.
    Restart();
    StartSim("Ethernet=2\nPort=" + server + "\n");
    Press(FormComPort->pRTSled, Qt::LeftButton);
    EXPECT_EQ(FormComPort->pRTSled->Colour(), LinkColours::Green);
    EXPECT_EQ(FormComPort->StatusBar->Colour(), LinkColours::Yellow);
    // With a connection the click stops the server.
    FormComPort->LinkConnections = FormComPort->LastConnectionCount = 1;
    Press(FormComPort->pRTSled, Qt::LeftButton);
    EXPECT_EQ(FormComPort->LinkConnections, 0u);
    EXPECT_EQ(FormComPort->pRTSled->Colour(), LinkColours::Fuchsia);
    EXPECT_EQ(Panel(3), QString::fromStdString("Disconnected: " + server));
}

// Panel 4 reads "M<monitor> L<local> B<rxCheck> R<fup>". For example, monitor 0, local off,
// rxCheck on, fup on gives "M0 L0 B1 R1". Panel 5 names the check mode, and mode 6 has no name.
TEST_F(TermuStatusTest, TheFlagsAndTheCheckModeShowInTheirPanels)
{
    struct Case {
        int checkMode, monitor;
        bool local, rxCheck, fup;
        QString panel4, panel5;
    } cases[] = {
        {0, 3, true, false, false, "M3 L1 B0 R0", "Ohne CRC/BCC"},
        {2, 0, false, true, true, "M0 L0 B1 R1", "BCC-XOR (DFÜ)"},
        {5, 4, false, false, false, "M4 L0 B0 R0", "SUM (FTL)"},
        {6, 0, false, false, false, "M0 L0 B0 R0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkMode);
        Restart();
        StartSim("[Kontroll]\nCRC=" + std::to_string(c.checkMode) + "\n");
        // The flags are set directly and then shown by an explicit UpdateStatusBar call.
        FormComPort->Display().SetMonitorMode(c.monitor);
        FormComPort->Display().LocalEcho = c.local;
        FormComPort->Engine.RxCheckOn = c.rxCheck;
        FormComPort->Engine.FupMode = c.fup;
        FormComPort->UpdateStatusBar();
        EXPECT_EQ(Panel(2), QStringLiteral("sim:status"));
        // With no line settings given, the port shows 9600 baud, 8 data bits, 1 stop bit, no
        // parity.
        EXPECT_EQ(Panel(3), QStringLiteral("9600 8 1 none"));
        EXPECT_EQ(Panel(4), c.panel4);
        EXPECT_EQ(Panel(5), c.panel5);
    }
}

TEST_F(TermuStatusTest, FupModePulsesRtsForEveryReceivedByte)
{
    // Device preset 11 turns on FUP mode.
    StartSim("[Device]\nDevice=11\n"); // the device preset that works in FUP mode
    ASSERT_TRUE(device_->RTS());
    device_->ResetCalls();
    device_->Feed("abc");
    ASSERT_TRUE(WaitReceived(3));
    // Drop, then raise at once: RTS stands again after each pulse, two line calls per byte.
    EXPECT_TRUE(device_->RTS());
    // Three bytes with a drop and a raise of RTS each give 6 escape calls.
    EXPECT_EQ(device_->Calls(comm::CommOp::Escape), 6);

    Restart();
    StartSim();
    device_->ResetCalls();
    device_->Feed("abc");
    ASSERT_TRUE(WaitReceived(3));
    // Without the preset, received bytes cause no line calls.
    EXPECT_EQ(device_->Calls(comm::CommOp::Escape), 0);
}

} // namespace

// Panels show a new text at once after a pause; texts that change faster than the redraw pace
// are shown at most once per slot, and the last of a burst always appears.
// What a lamp shows on the screen: its colour inside, a black border while it has one, and its
// caption in the caption colour; every change shows at the next paint.
TEST(LampPanelTest, ShowsItsColourBorderAndCaption)
{
    TLampPanel lamp(QStringLiteral("RxD"));
    // Renders the widget into an image, so the pixels are what a paint produces.
    const auto shown = [&] { return lamp.grab().toImage(); };
    lamp.SetColour(LinkColours::Red);
    QImage img = shown();
    // (2,2) lies inside the lamp; (0,0) is on the border.
    EXPECT_EQ(img.pixelColor(2, 2), LinkColours::Red);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black)) << "border";
    lamp.SetColour(LinkColours::Maroon);
    lamp.SetCaptionColour(LinkColours::Blue);
    lamp.SetBorder(false);
    img = shown();
    EXPECT_EQ(img.pixelColor(2, 2), LinkColours::Maroon);
    EXPECT_EQ(img.pixelColor(0, 0), LinkColours::Maroon) << "no border";
    // The small caption font is smoothed: its strokes are mostly, not purely, the caption colour.
    const auto hasMostly = [](const QImage& img, const QColor& c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor p = img.pixelColor(x, y);
                if (std::abs(p.red() - c.red()) < 64 && std::abs(p.green() - c.green()) < 64 &&
                    std::abs(p.blue() - c.blue()) < 64)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasMostly(img, LinkColours::Blue)) << "caption";
}

TEST(PanelStatusBarTest, ShowsFirstChangeAtOnceAndTheLastOfABurstSoon)
{
    // Three panel widths give three panels, so panel 7 below does not exist.
    TPanelStatusBar bar({140, 140, 50});
    bar.show();
    // Start early in a slot, so that the burst below cannot straddle a slot's start.
    const int toSlot = RedrawPace::MsToNextSlot(200) + 1;
    WaitUntil([] { return false; }, toSlot);
    bar.SetPanelText(0, QStringLiteral("Rec: 1"));
    // After a pause, the first change is drawn immediately.
    EXPECT_EQ(bar.ShownText(0), QStringLiteral("Rec: 1"));
    for (int i = 2; i <= 50; ++i)
        bar.SetPanelText(0, QStringLiteral("Rec: %1").arg(i));
    EXPECT_EQ(bar.PanelText(0), QStringLiteral("Rec: 50"));
    // Texts 2 to 50 are set within the same slot, so the drawn text lags behind the stored one.
    EXPECT_NE(bar.ShownText(0), QStringLiteral("Rec: 50")) << "a burst within one slot is not drawn text by text";
    // The last text of the burst must appear within a second.
    EXPECT_TRUE(WaitUntil([&] { return bar.ShownText(0) == QStringLiteral("Rec: 50"); }, 1000));
    EXPECT_EQ(bar.ShownText(1), QString());
    EXPECT_EQ(bar.PanelText(7), QString()) << "a panel that does not exist has no text";
}
