#include "engine/ReceiveEngine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/CheckModes.h"

namespace {

// Records everything the engine asks of the window and the line, in order.
struct Recorder : IReceiveEvents, ILineControl {
    std::vector<std::string> log;
    void ShowFrameState(const std::string& t) override { log.push_back("panel " + t); }
    void ShowCheckCount(bool ok, uint32_t n) override { log.push_back((ok ? "ok " : "wrong ") + std::to_string(n)); }
    void StartAutoSendTimer(int32_t ms) override { log.push_back("timer " + std::to_string(ms)); }
    void SendEditLine() override { log.push_back("send"); }
    void ShowPacket(const std::string& p) override
    {
        log.push_back("packet " + p);
        if (throwOnPacket)
            throw std::runtime_error("packet window failed");
    }
    bool throwOnPacket = false;
    void HartByte(uint8_t b) override { log.push_back("hart " + std::to_string(b)); }
    void SetRTS() override { log.push_back("rts on"); }
    void ClearRTS() override { log.push_back("rts off"); }
    void SetDTR() override { log.push_back("dtr on"); }
    void ClearDTR() override { log.push_back("dtr off"); }
};

class Engine : public ::testing::Test {
protected:
    Recorder rec;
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
    bool statisticsOpen;
    std::string stream;
    std::vector<std::string> log;
};

TEST_F(Engine, ReceiveChecksByMode)
{
    const std::vector<CheckCase> cases = {
        {"xor ok", 1, true, true, "\x02" "12\x03" + std::string(1, '\0'), {"panel STX", "panel ETX", "panel XOR ok"}},
        {"xor wrong", 1, true, true, "\x02" "12\x03\x01", {"panel STX", "panel ETX", "panel XOR!!!"}},
        {"xor check byte equal to STX", 1, true, false, "\x02" "10\x03\x02", {"panel STX", "panel ETX", "panel XOR ok"}},
        {"xor check byte equal to ETX", 1, true, false, "\x02" "11\x03\x03", {"panel STX", "panel ETX", "panel XOR ok"}},
        {"xor silent without checks", 1, false, true, "\x02" "12\x03\x01", {}},
        {"two characters", 2, true, true, "\x02\xA4\x03\x2A\x27", {}},
        {"crc ok, counted", 3, true, true, "\x02" "12\x03" "6BFB", {"panel STX", "panel ETX", "panel CRC ok", "ok 1"}},
        {"crc lower case fails", 3, true, true, "\x02" "12\x03" "6bfb",
         {"panel STX", "panel ETX", "panel CRC!!!", "wrong 1"}},
        {"crc non-hex digits fail", 3, true, true, "\x02" "12\x03" "6BER",
         {"panel STX", "panel ETX", "panel CRC!!!", "wrong 1"}},
        {"crc not counted while statistics closed", 3, true, false, "\x02" "12\x03" "6BFB",
         {"panel STX", "panel ETX", "panel CRC ok"}},
        {"crc silent without checks", 3, false, true, "\x02" "12\x03" "6BFB", {}},
        {"crc stx restarts inside the digits", 3, true, false, "\x02" "1\x03" "6\x02" "12\x03" "6BFB",
         {"panel STX", "panel ETX", "panel STX", "panel ETX", "panel CRC ok"}},
        {"sum ok", 5, true, true, "001Y00247\r", {"panel SUM ok", "ok 1"}},
        {"sum wrong", 5, true, true, "001Y00248\r", {"panel SUM!!!", "wrong 1"}},
        {"sum with another letter", 5, true, true, "001NL00312\r", {"panel SUM!!!", "wrong 1"}},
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
        e.StatisticsOpen = c.statisticsOpen;
        for (char ch : c.stream)
            e.ProcessRxByte(static_cast<uint8_t>(ch));
        EXPECT_EQ(r.log, c.log) << c.name;
    }
}

TEST_F(Engine, TwoCharacterXorVerdictState)
{
    engine.CheckMode = 2;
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
    Feed(std::string(2000, 'x') + "\r");
    Feed("001Y00247\r");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"panel SUM!!!", "panel SUM ok"}));
}

TEST_F(Engine, CaptureBuffersAreBounded)
{
    engine.StartAtCapture();
    Feed(std::string(ReceiveEngine::AtCaptureSize + 10, 'a'));
    EXPECT_EQ(engine.AtCaptureLength, static_cast<int32_t>(ReceiveEngine::AtCaptureSize));
    engine.StopAtCapture();
    Feed("b");
    EXPECT_EQ(engine.AtCaptureLength, static_cast<int32_t>(ReceiveEngine::AtCaptureSize));
}

TEST_F(Engine, FtlBuffersWrapAfterTheirLastPosition)
{
    engine.FtlCaptureOn = true;
    engine.FtlLineBusy = 1; // the readout window goes first
    std::string bytes(1024, 'r');
    bytes[1023] = 'L';
    bytes += 'F';
    Feed(bytes);
    EXPECT_EQ(engine.FtlReplyBuffer.Data[1023], 'L');
    EXPECT_EQ(engine.FtlReplyBuffer.Data[0], 'F');
    EXPECT_EQ(engine.FtlReplyBuffer.WriteIndex, 1u);
    EXPECT_EQ(engine.FtlLineRing.WriteIndex, 0u);

    engine.FtlCaptureOn = false;
    Feed("pw");
    EXPECT_EQ(engine.FtlLineRing.WriteIndex, 2u);
    EXPECT_EQ(engine.FtlLineRing.Data[1], 'w');
    EXPECT_EQ(engine.FtlReplyBuffer.WriteIndex, 1u);
}

TEST_F(Engine, PacketCapture)
{
    struct Case {
        const char* name;
        uint8_t state;
        std::string stream;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"packet", 1, "\x02p12\x03", {"packet p12"}},
        {"no packet letter", 1, "\x02" "Ap\x03", {}},
        {"capture off", 0, "\x02p12\x03", {}},
        {"two in a row", 1, "\x02z\x03xx\x02q1\x03", {"packet z", "packet q1"}},
        {"too long, then a good one", 1, "\x02p" + std::string(1100, '1') + "\x03\x02p2\x03", {"packet p2"}},
        {"longest that fits", 1, "\x02p" + std::string(1022, '1') + "\x03", {"packet p" + std::string(1022, '1')}},
        {"one byte too long", 1, "\x02p" + std::string(1023, '1') + "\x03", {}},
    };
    for (const auto& c : cases) {
        Recorder r;
        ReceiveEngine e(r, r);
        e.ResetPacketCapture(c.state == 1);
        for (char ch : c.stream)
            e.ProcessRxByte(static_cast<uint8_t>(ch));
        EXPECT_EQ(r.log, c.log) << c.name;
    }
}

TEST_F(Engine, RtsPulseOnlyOnTheSerialLink)
{
    engine.FupMode = true;
    Feed("ab");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"rts off", "rts on", "rts off", "rts on"}));
    rec.log.clear();
    for (int link : {1, 2}) {
        engine.LinkMode = link;
        Feed("ab");
    }
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(Engine, AutoSendTrigger)
{
    engine.AutoTime = 250;
    engine.AutoStartChar = '#';
    Feed("#"); // auto-send off
    EXPECT_TRUE(rec.log.empty());
    engine.AutoSendOn = true;
    Feed("a#b#");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"timer 250", "timer 250"}));
    rec.log.clear();
    engine.AutoStartChar = 0; // periodic: a NUL is no trigger
    Feed(std::string(3, '\0'));
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(Engine, EveryStageSeesEveryByte)
{
    engine.HartMode = true;
    engine.StartAtCapture();
    engine.FtlCaptureOn = true;
    engine.ResetPacketCapture(true);
    engine.Display.SetMonitorMode(3);
    Feed("\x02p1\x03");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"hart 2", "hart 112", "hart 49", "hart 3", "packet p1"}));
    EXPECT_EQ(engine.AtCaptureLength, 4);
    EXPECT_EQ(std::string(engine.AtCaptureBuffer.begin(), engine.AtCaptureBuffer.begin() + 4), "\x02p1\x03");
    EXPECT_EQ(engine.FtlReplyBuffer.WriteIndex, 4u);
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
    EXPECT_EQ(batches, (std::vector<uint32_t>{1024, 1024, 952, 0}));
    EXPECT_EQ(std::string(engine.AtCaptureBuffer.begin(), engine.AtCaptureBuffer.begin() + 3000), bytes);
}

TEST_F(Engine, PumpCountsWhatWentThroughWhenAStageFails)
{
    RxRing ring;
    const std::string bytes = "\x02p1\x03" "after";
    ring.TryAppend(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    engine.ResetPacketCapture(true);
    rec.throwOnPacket = true;
    uint32_t n = 0;
    EXPECT_THROW(engine.PumpBatch(ring, n), std::runtime_error);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(ring.Unread(), 5u); // the rest waits for the next tick
    rec.throwOnPacket = false;
    n = 0;
    engine.PumpBatch(ring, n);
    EXPECT_EQ(n, 5u);
}

} // namespace
