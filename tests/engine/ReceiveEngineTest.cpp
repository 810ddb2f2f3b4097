/*
 * Tests for ReceiveEngine, which routes each received byte through fixed stages. Capture taps go
 * first, then the HART byte, the auto-send trigger and packet taps, and the monitor display last.
 * Along the way it runs the receive check chosen by CheckMode and reports verdicts to the panel
 * and to taps. PumpBatch drains an RxRing in batches of at most 1024 bytes per call, and
 * DisplayOnly reports when no tap wants bytes so whole batches can go straight to the display.
 * Taps may be added or removed while bytes are delivered, even by a tap that is running or
 * throwing.
 */
#include "engine/ReceiveEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/CheckModes.h"
#include "engine/FtlBuffer.h"

namespace {

// Records everything the engine asks of the window and the line, in order.
struct Recorder : IReceiveEvents, ILineControl {
    std::vector<std::string> log;
    void ShowFrameState(const std::string& t) override { log.push_back("panel " + t); }
    void StartAutoSendTimer(int32_t ms) override { log.push_back("timer " + std::to_string(ms)); }
    void SendEditLine() override { log.push_back("send"); }
    void HartByte(uint8_t b) override { log.push_back("hart " + std::to_string(b)); }
    void SetRTS() override { log.push_back("rts on"); }
    void ClearRTS() override { log.push_back("rts off"); }
    void SetDTR() override { log.push_back("dtr on"); }
    void ClearDTR() override { log.push_back("dtr off"); }
};

// A tool's tap: writes what it sees into the shared log under its name, so the log shows the
// order of stages and taps.
struct LogTap : IReceiveTap {
    LogTap(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    // The byte is logged before onByte runs, so a tap that throws or edits the tap list has still
    // recorded the byte it was handed.
    void RxByte(uint8_t b) override
    {
        log.push_back(name + " " + std::to_string(b));
        if (onByte)
            onByte(b);
    }
    void CheckVerdict(bool ok) override { log.push_back(name + (ok ? " ok" : " wrong")); }
    bool WantsBytes() const override { return wants; }
    std::vector<std::string>& log;
    std::string name;
    bool wants = true;
    std::function<void(uint8_t)> onByte;
};

// A tool that only counts verdicts, like a statistics window.
struct VerdictTap : IReceiveTap {
    VerdictTap(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    void CheckVerdict(bool ok) override { log.push_back(name + (ok ? " ok" : " wrong")); }
    // This tap never wants bytes, so it gets verdicts without costing the display-only path.
    bool WantsBytes() const override { return false; }
    std::vector<std::string>& log;
    std::string name;
};

class Engine : public ::testing::Test {
protected:
    Recorder rec;
    // One Recorder serves as both the event sink and the line control, so window calls and line
    // calls land in one ordered log.
    ReceiveEngine engine{rec, rec};
    void Feed(const std::string& bytes)
    {
        for (char c : bytes)
            engine.ProcessRxByte(static_cast<uint8_t>(c));
    }
};

struct CheckCase {
    const char* name;
    int mode;
    bool rxCheckOn;
    bool verdictTap; // a tool that counts verdicts has its tap in
    std::string stream;
    std::vector<std::string> log;
};

TEST_F(Engine, ReceiveChecksByMode)
{
    // In mode 1 the check byte is the XOR of the bytes after STX through ETX: '1' ^ '2' ^ ETX =
    // 0x31 ^ 0x32 ^ 0x03 = 0x00. A check byte equal to STX or ETX is still read as the check. Mode
    // 3 wants four upper-case hex digits after ETX, and a new STX among them restarts the frame.
    // In mode 5 the bytes before the five digits plus the CR must add up to them: 48+48+49+89+13 =
    // 247. Yet "001NL00312" adds to 312 and still fails.
    const std::vector<CheckCase> cases = {
        {"xor ok", 1, true, true, "\x02" "12\x03" + std::string(1, '\0'), {"panel STX", "panel ETX", "panel XOR ok"}},
        {"xor wrong", 1, true, true, "\x02" "12\x03\x01", {"panel STX", "panel ETX", "panel XOR!!!"}},
        {"xor check byte equal to STX", 1, true, false, "\x02" "10\x03\x02", {"panel STX", "panel ETX", "panel XOR ok"}},
        {"xor check byte equal to ETX", 1, true, false, "\x02" "11\x03\x03", {"panel STX", "panel ETX", "panel XOR ok"}},
        {"xor silent without checks", 1, false, true, "\x02" "12\x03\x01", {}},
        {"two characters", 2, true, true, "\x02\xA4\x03\x2A\x27", {}},
        {"crc ok, counted", 3, true, true, "\x02" "12\x03" "6BFB", {"panel STX", "panel ETX", "panel CRC ok", "stat ok"}},
        {"crc lower case fails", 3, true, true, "\x02" "12\x03" "6bfb",
         {"panel STX", "panel ETX", "panel CRC!!!", "stat wrong"}},
        {"crc non-hex digits fail", 3, true, true, "\x02" "12\x03" "6BER",
         {"panel STX", "panel ETX", "panel CRC!!!", "stat wrong"}},
        {"crc not counted without a verdict tap", 3, true, false, "\x02" "12\x03" "6BFB",
         {"panel STX", "panel ETX", "panel CRC ok"}},
        {"crc silent without checks", 3, false, true, "\x02" "12\x03" "6BFB", {}},
        {"crc stx restarts inside the digits", 3, true, false, "\x02" "1\x03" "6\x02" "12\x03" "6BFB",
         {"panel STX", "panel ETX", "panel STX", "panel ETX", "panel CRC ok"}},
        {"sum ok", 5, true, true, "001Y00247\r", {"panel SUM ok", "stat ok"}},
        {"sum wrong", 5, true, true, "001Y00248\r", {"panel SUM!!!", "stat wrong"}},
        {"sum with another letter", 5, true, true, "001NL00312\r", {"panel SUM!!!", "stat wrong"}},
        {"sum of signed bytes", 5, true, false, "\xC8" "N00035\r", {"panel SUM ok"}}, // -56 + 78 + 13
        {"sum line too short", 5, true, false, "12\r", {"panel SUM!!!"}},
        {"sum of no digits", 5, true, false, "abcdefgh\r", {"panel SUM!!!"}},
        {"sum silent without checks", 5, false, true, "001Y00247\r", {}},
        {"no check in mode 0", 0, true, true, "\x02" "12\x03\x01", {}},
        {"no check in mode 4", 4, true, true, "\x02" "12\x03\x01", {}},
        {"no check in mode 6", 6, true, true, "\x02" "12\x03\x01", {}},
    };
    for (const auto& c : cases) {
        Recorder r;
        ReceiveEngine e(r, r);
        e.CheckMode = c.mode;
        e.RxCheckOn = c.rxCheckOn;
        // The verdict tap logs into the same log as the panel, so the order of panel text and
        // counted verdict is checked too.
        VerdictTap stat(r.log, "stat");
        if (c.verdictTap)
            e.AddTap(&stat, TapStage::Capture);
        for (char ch : c.stream)
            e.ProcessRxByte(static_cast<uint8_t>(ch));
        EXPECT_EQ(r.log, c.log) << c.name;
    }
}

TEST_F(Engine, TwoCharacterXorVerdictState)
{
    engine.CheckMode = 2;
    // Mode 2 reports only through RxCheckState: 1 for a match, 6 when either of the two trailing
    // bytes differs, and 0 while the frame is unfinished.
    const std::pair<std::string, int> cases[] = {
        {"\x02\xA4\x03\x2A\x27", 1}, {"\x02\xA4\x03\x2A\x28", 6}, {"\x02\xA4\x03\x3A\x27", 6}, {"\x02\xA4", 0},
    };
    for (const auto& [stream, state] : cases) {
        Feed(stream);
        EXPECT_EQ(engine.RxCheckState(), state) << stream.size();
    }
}

TEST_F(Engine, SumVerdictSendsTheAwaitedEditLine)
{
    engine.CheckMode = 5;
    engine.RxCheckOn = true;
    // While a pre-telegram is out, each sum verdict, right or wrong, is followed by sending the
    // edit line.
    engine.Send1State = Send1PreTelegramSent;
    Feed("001Y00248\r001Y00247\r");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"panel SUM!!!", "send", "panel SUM ok", "send"}));

    rec.log.clear();
    engine.RxCheckOn = false; // no check: no verdict and no follow-up
    Feed("001Y00247\r");
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(Engine, LongSumLineStaysInItsBuffer)
{
    engine.CheckMode = 5;
    engine.RxCheckOn = true;
    // A 2000-byte line is reported wrong, and the right line after it still checks out, so the
    // long line does not spill into the next.
    Feed(std::string(2000, 'x') + "\r");
    Feed("001Y00247\r");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"panel SUM!!!", "panel SUM ok"}));
}

TEST_F(Engine, CaptureBuffersAreBounded)
{
    // Capture stops growing at AtCaptureSize, and after StopAtCapture further bytes add nothing.
    engine.StartAtCapture();
    Feed(std::string(ReceiveEngine::AtCaptureSize + 10, 'a'));
    EXPECT_EQ(engine.AtCaptureLength, static_cast<int32_t>(ReceiveEngine::AtCaptureSize));
    engine.StopAtCapture();
    Feed("b");
    EXPECT_EQ(engine.AtCaptureLength, static_cast<int32_t>(ReceiveEngine::AtCaptureSize));
}

TEST(FtlBuffer, WrapsAfterItsLastPosition)
{
    FtlBuffer buf;
    // Writing the last of 1024 positions wraps WriteIndex back to 0, so the next byte overwrites
    // position 0.
    for (uint32_t i = 0; i < FtlBuffer::Size - 1; ++i)
        buf.Put('r');
    buf.Put('L');
    EXPECT_EQ(buf.WriteIndex, 0u);
    buf.Put('F');
    EXPECT_EQ(buf.Data[1023], 'L');
    EXPECT_EQ(buf.Data[0], 'F');
    EXPECT_EQ(buf.WriteIndex, 1u);
    buf.WriteIndex = 5000; // an index out of range starts over at 0
    buf.Put('x');
    EXPECT_EQ(buf.Data[0], 'x');
    EXPECT_EQ(buf.WriteIndex, 1u);
}

TEST_F(Engine, TapsRunAtTheirStageInTheOrderAdded)
{
    LogTap packet(rec.log, "packet"), first(rec.log, "first"), second(rec.log, "second");
    engine.AddTap(&packet, TapStage::Packet);
    engine.AddTap(&first, TapStage::Capture);
    engine.AddTap(&second, TapStage::Capture);
    // Adding a tap that is already in changes nothing: it keeps its capture place and the count
    // stays 3. AutoTime was not set, and the trigger starts the timer with 1000.
    engine.AddTap(&first, TapStage::Packet); // already in: keeps its place
    engine.HartMode = true;                   // the stage between the two
    engine.AutoSendOn = true;
    engine.AutoStartChar = 'a';
    Feed("a");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"first 97", "second 97", "hart 97", "timer 1000", "packet 97"}));
    EXPECT_EQ(engine.TapCount(), 3u);

    rec.log.clear();
    engine.RemoveTap(&first);
    engine.RemoveTap(&first); // not in any more: nothing happens
    Feed("b");
    // Removing a tap twice is ignored, and the other stages keep their order.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"second 98", "hart 98", "packet 98"}));
}

TEST_F(Engine, TapsMayAddAndRemoveTapsWhileTheyRun)
{
    LogTap a(rec.log, "a"), b(rec.log, "b"), c(rec.log, "c");
    engine.AddTap(&a, TapStage::Capture);
    engine.AddTap(&b, TapStage::Capture);
    // a removes itself and b on its first byte and brings in c.
    a.onByte = [&](uint8_t) {
        engine.RemoveTap(&a);
        engine.RemoveTap(&b);
        engine.AddTap(&c, TapStage::Capture);
    };
    Feed("xy");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"a 120", "c 120", "c 121"}));
    EXPECT_EQ(engine.TapCount(), 1u);
}

TEST_F(Engine, VerdictsReachEveryTapOnlyWhileTheReceiveCheckIsOn)
{
    VerdictTap packet(rec.log, "pkt"), capture(rec.log, "cap");
    engine.AddTap(&packet, TapStage::Packet);
    engine.AddTap(&capture, TapStage::Capture);
    engine.CheckMode = 3;
    engine.RxCheckOn = true;
    // CRC and sum verdicts go to the panel and then to every tap. Here the packet tap, added
    // first, hears first.
    Feed("\x02" "12\x03" "6BFB" "\x02" "12\x03" "6BFC");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"panel STX", "panel ETX", "panel CRC ok", "pkt ok", "cap ok",
                                                 "panel STX", "panel ETX", "panel CRC!!!", "pkt wrong",
                                                 "cap wrong"}));
    rec.log.clear();
    engine.CheckMode = 5;
    Feed("001Y00247\r");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"panel SUM ok", "pkt ok", "cap ok"}));

    // The XOR check of mode 1 shows its verdict but is not counted; without the receive check
    // nothing is.
    rec.log.clear();
    engine.CheckMode = 1;
    Feed(std::string("\x02" "12\x03") + '\0');
    EXPECT_EQ(rec.log, (std::vector<std::string>{"panel STX", "panel ETX", "panel XOR ok"}));
    rec.log.clear();
    engine.RxCheckOn = false;
    for (int mode : {1, 2, 3, 5}) {
        engine.CheckMode = mode;
        Feed("\x02" "12\x03" "6BFB" "001Y00247\r");
    }
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(Engine, RtsPulseOnlyOnTheSerialLink)
{
    // FupMode pulses RTS off and on for each byte on the serial link only. The TCP links get no
    // line changes.
    engine.FupMode = true;
    Feed("ab");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"rts off", "rts on", "rts off", "rts on"}));
    rec.log.clear();
    for (LinkKind link : {LinkKind::TcpClient, LinkKind::TcpServer}) {
        engine.LinkMode = link;
        Feed("ab");
    }
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(Engine, AutoSendTrigger)
{
    engine.AutoTime = 250;
    engine.AutoStartChar = '#';
    // With auto-send off the trigger does nothing. With it on, each trigger character starts the
    // timer with AutoTime.
    Feed("#"); // auto-send off
    EXPECT_TRUE(rec.log.empty());
    engine.AutoSendOn = true;
    Feed("a#b#");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"timer 250", "timer 250"}));
    rec.log.clear();
    // A zero AutoStartChar is not matched by NUL bytes, so received zeros start no timer.
    engine.AutoStartChar = 0; // periodic: a NUL is no trigger
    Feed(std::string(3, '\0'));
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(Engine, EveryStageSeesEveryByte)
{
    engine.HartMode = true;
    engine.StartAtCapture();
    std::vector<std::string> tapped;
    LogTap capture(tapped, "c"), packet(tapped, "p");
    engine.AddTap(&capture, TapStage::Capture);
    engine.AddTap(&packet, TapStage::Packet);
    engine.Display.SetMonitorMode(3);
    // Every byte reaches HART, both tap stages (capture before packet, byte by byte), the AT
    // capture and the mode-3 display.
    Feed("\x02p1\x03");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"hart 2", "hart 112", "hart 49", "hart 3"}));
    EXPECT_EQ(tapped, (std::vector<std::string>{"c 2", "p 2", "c 112", "p 112", "c 49", "p 49", "c 3", "p 3"}));
    EXPECT_EQ(engine.AtCaptureLength, 4);
    EXPECT_EQ(std::string(engine.AtCaptureBuffer.begin(), engine.AtCaptureBuffer.begin() + 4), "\x02p1\x03");
    engine.Display.Flush();
    std::string shown;
    for (const auto& run : engine.Display.TakeRuns())
        shown += run.text;
    EXPECT_EQ(shown, "<STX>p1<ETX>");
}

TEST_F(Engine, PumpTakesAtMostOneBatchPerTick)
{
    RxRing ring;
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>('a' + i % 26);
    ring.TryAppend(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    engine.StartAtCapture();
    std::vector<uint32_t> batches;
    for (int tick = 0; tick < 4; ++tick) {
        uint32_t n = 0;
        engine.PumpBatch(ring, n);
        batches.push_back(n);
    }
    // 3000 waiting bytes are taken as 1024 + 1024 + 952, then nothing, and the capture holds them
    // all in order.
    EXPECT_EQ(batches, (std::vector<uint32_t>{1024, 1024, 952, 0}));
    EXPECT_EQ(std::string(engine.AtCaptureBuffer.begin(), engine.AtCaptureBuffer.begin() + 3000), bytes);
}

TEST_F(Engine, PumpCountsWhatWentThroughWhenAStageFails)
{
    RxRing ring;
    const std::string bytes = "\x02p1\x03" "after";
    ring.TryAppend(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    LogTap packet(rec.log, "p"), dropped(rec.log, "d");
    engine.AddTap(&packet, TapStage::Packet);
    engine.AddTap(&dropped, TapStage::Packet);
    bool fail = true;
    // The packet tap throws on ETX, the fourth byte, after removing the other packet tap within
    // the same call.
    packet.onByte = [&](uint8_t b) {
        if (b == 3 && fail) {
            engine.RemoveTap(&dropped); // removed inside the call that throws
            throw std::runtime_error("packet window failed");
        }
    };
    uint32_t n = 0;
    // The count includes the byte whose stage threw, so 4 of 9 went through and 5 wait in the
    // ring. The removal made inside the throwing call stays in effect.
    EXPECT_THROW(engine.PumpBatch(ring, n), std::runtime_error);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(ring.Unread(), 5u); // the rest waits for the next tick
    EXPECT_EQ(engine.TapCount(), 1u);
    fail = false;
    n = 0;
    engine.PumpBatch(ring, n);
    EXPECT_EQ(n, 5u);
}

TEST_F(Engine, WholeBatchesGoToTheDisplayOnlyWhileNoTapWantsBytes)
{
    VerdictTap counter(rec.log, "count");
    engine.AddTap(&counter, TapStage::Capture);
    // Only taps whose WantsBytes is true end the fast path, so the verdict counter alone keeps
    // DisplayOnly true.
    EXPECT_TRUE(engine.DisplayOnly()); // a tap that only counts verdicts keeps the fast path
    LogTap reader(rec.log, "read");
    engine.AddTap(&reader, TapStage::Packet);
    EXPECT_FALSE(engine.DisplayOnly());

    RxRing ring;
    ring.TryAppend(reinterpret_cast<const uint8_t*>("ab"), 2);
    uint32_t n = 0;
    // With a reader tap in, both PumpBatch and ProcessRxBytes deliver each byte to it.
    engine.PumpBatch(ring, n);
    engine.ProcessRxBytes(reinterpret_cast<const uint8_t*>("c"), 1);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"read 97", "read 98", "read 99"}));

    // WantsBytes is asked anew, so turning the reader off restores DisplayOnly and "d" reaches no
    // tap.
    reader.wants = false; // asked again at the next batch
    rec.log.clear();
    EXPECT_TRUE(engine.DisplayOnly());
    engine.ProcessRxBytes(reinterpret_cast<const uint8_t*>("d"), 1);
    EXPECT_TRUE(rec.log.empty());
    engine.RemoveTap(&counter);
    engine.RemoveTap(&reader);
    EXPECT_TRUE(engine.DisplayOnly());
}

} // namespace
