/*
 * Tests for HartLink, the HART frame layer. Send returns the frame on the wire with its check
 * byte, raises RTS, drops DTR and starts a hold that Tick counts down. ReceiveByte parses a byte
 * stream into frame records in the ring HartFrameTable: HartFrameWriteIndex moves forward for each
 * stored frame, and HartFrameReadIndex moves forward only for frames listed while
 * HartWindowVisible is true. Results come back through the IHartEvents and ILineControl calls of a
 * Recorder. Tick also abandons a partly received frame after enough silence and counts idle ticks
 * in HartTickCount.
 */
#include "engine/HartLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// Each event and line call becomes one log string. Add takes the mutex because the timer-thread
// test writes the log from a second thread.
struct Recorder : IHartEvents, ILineControl {
    std::mutex m;
    std::vector<std::string> log;
    std::vector<Bytes> sent;
    void Add(const std::string& s)
    {
        std::lock_guard<std::mutex> lk(m);
        log.push_back(s);
    }
    void AddListLine(const std::string& line) override { Add("list " + line); }
    // The recorder logs "Stop Burst" when told the burst is active and "Start Burst" when it is
    // not.
    void ShowBurst(bool active) override { Add(active ? "Stop Burst" : "Start Burst"); }
    void SendPendingTelegram(const Bytes& frame) override
    {
        sent.push_back(frame);
        Add("pending sent");
    }
    void SetRTS() override { Add("rts on"); }
    void ClearRTS() override { Add("rts off"); }
    void SetDTR() override { Add("dtr on"); }
    void ClearDTR() override { Add("dtr off"); }
};

// A slave frame with its preamble and a correct check byte.
Bytes SlaveFrame(uint8_t delimiter, Bytes address, uint8_t command, Bytes statusAndData)
{
    // Layout: two 0xFF preamble bytes, the delimiter, the address, the command, a count byte for
    // status plus data, those bytes, then a check over everything before it. With kAddress,
    // command 0 and two data bytes, the frame is 2+1+5+1+1+2+1 = 13 bytes.
    Bytes f{0xFF, 0xFF, delimiter};
    f.insert(f.end(), address.begin(), address.end());
    f.push_back(command);
    f.push_back(static_cast<uint8_t>(statusAndData.size()));
    f.insert(f.end(), statusAndData.begin(), statusAndData.end());
    f.push_back(HartLink::CheckByte(f.data(), f.size()));
    return f;
}

const Bytes kAddress{0x9A, 0x2B, 0x3C, 0x4D, 0x5E};

// The fixture's link reports to `rec`. Tests that need clean state per case build their own
// Recorder and HartLink.
class Hart : public ::testing::Test {
protected:
    Recorder rec;
    HartLink hart{rec};
    void Feed(const Bytes& bytes)
    {
        for (uint8_t b : bytes)
            hart.ReceiveByte(b);
    }
};

TEST(HartSend, CheckByteAndHold)
{
    struct Case {
        Bytes frame;
        uint8_t check;
        int32_t hold;
    };
    Bytes shortFrame(20, 0xFF);
    shortFrame.insert(shortFrame.end(), {0x02, 0x83, 0x00, 0x00});
    Bytes burst(7, 0xFF);
    burst.insert(burst.end(), {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x01});
    const Case cases[] = {
        {shortFrame, 0x81, 26},                   // 24 bytes: 24 + 2
        {burst, 0x71, 18},                         // 16 bytes: 16 + 1 + 1
        {Bytes(15, 0xFF), 0x00, 17},               // only preamble
        {Bytes{0xFF, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x00, 15},
    };
    for (const auto& c : cases) {
        // The frame size is streamed with each failure so the failing case can be told apart.
        EXPECT_EQ(HartLink::CheckByte(c.frame.data(), c.frame.size()), c.check) << c.frame.size();
        EXPECT_EQ(HartLink::HoldTicks(c.frame.size()), c.hold) << c.frame.size();
    }
}

TEST_F(Hart, SendKeysTheTransmitterUntilTheHoldEnds)
{
    Bytes frame(20, 0xFF);
    frame.insert(frame.end(), {0x02, 0x80, 0x00, 0x00});
    // Send returns the frame plus one check byte, so 24 bytes in give 25 on the wire, the last
    // being 0x82. It keys the transmitter at once: RTS on, DTR off.
    const Bytes wire = hart.Send(frame.data(), frame.size(), rec);
    ASSERT_EQ(wire.size(), 25u);
    EXPECT_EQ(wire.back(), 0x82);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"rts on", "dtr off"}));
    rec.log.clear();
    // HoldTicks(24) is 26, so ticks 1 to 25 report Holding with no line changes, and tick 26 ends
    // the hold and restores RTS off, DTR on.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(hart.Tick(rec), HartLink::TickResult::Holding) << i;
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(hart.Tick(rec), HartLink::TickResult::HoldEnded);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"rts off", "dtr on"}));
    // HartTickCount does not advance while a hold runs. It counts only the first idle tick after
    // it.
    EXPECT_EQ(hart.HartTickCount.load(), 0u); // no waiting ticks during the hold
    EXPECT_EQ(hart.Tick(rec), HartLink::TickResult::Idle);
    EXPECT_EQ(hart.HartTickCount.load(), 1u);
}

TEST_F(Hart, ReceivedFramesAreListed)
{
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<std::string> log;
        uint32_t records;
        bool burst;
    };
    // Each stream goes to a fresh link with its window visible, so every stored frame is listed at
    // once and both indices end equal. In the list line an empty data field leaves two spaces
    // before the check. A single 0xFF before the delimiter is too little preamble, and delimiter
    // 0x82 is not taken as a slave frame.
    const Case cases[] = {
        {"reply", SlaveFrame(0x86, kAddress, 0x00, {0x00, 0x00}),
         {"list 86 9A2B3C4D5E 00 02 0000  1A", "Start Burst"}, 1, false},
        {"burst frame", SlaveFrame(0x81, kAddress, 0x00, {0x00, 0x00}),
         {"list 81 9A2B3C4D5E 00 02 0000  1D", "Stop Burst"}, 1, true},
        {"short frame with data", SlaveFrame(0x06, {0x80}, 0x01, {0x00, 0x40, 0x07, 0x41, 0x20}),
         {"list 06 80 01 05 0040 074120 A4", "Start Burst"}, 1, false},
        {"one preamble byte is not enough", Bytes{0x00, 0xFF, 0x86, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x00, 0x02, 0x00, 0x00, 0x1A},
         {}, 0, false},
        {"not a slave delimiter", SlaveFrame(0x82, kAddress, 0x00, {0x00, 0x00}), {}, 0, false},
    };
    for (const auto& c : cases) {
        Recorder r;
        HartLink h(r);
        h.HartWindowVisible = true;
        for (uint8_t b : c.stream)
            h.ReceiveByte(b);
        EXPECT_EQ(r.log, c.log) << c.name;
        EXPECT_EQ(h.HartFrameWriteIndex, c.records) << c.name;
        EXPECT_EQ(h.HartFrameReadIndex, c.records) << c.name;
        EXPECT_EQ(h.HartBurstActive, c.burst) << c.name;
    }
}

TEST_F(Hart, WrongCheckIsReportedNotStoredAndThePendingFrameStillGoes)
{
    hart.HartWindowVisible = true;
    // A pending telegram is queued before the bad frame, so the test can see it is still sent once
    // the frame ends.
    hart.HartPendingTelegram = {0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00};
    Bytes f = SlaveFrame(0x86, kAddress, 0x00, {0x00, 0x00});
    // Flipping the low bit of the last byte makes the check wrong.
    f.back() ^= 0x01;
    Feed(f);
    // The check failure is listed as text, nothing is stored, and the pending 6-byte telegram is
    // sent and the queue emptied.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"list CHK falsch!", "pending sent"}));
    EXPECT_EQ(hart.HartFrameWriteIndex, 0u);
    EXPECT_TRUE(hart.HartPendingTelegram.empty());
    ASSERT_EQ(rec.sent.size(), 1u);
    EXPECT_EQ(rec.sent[0].size(), 6u);
}

TEST_F(Hart, LengthsUpToARecord)
{
    struct Case {
        size_t dataBytes;
        bool stored;
    };
    // Frames with 120 and 247 data bytes are stored and 248 is not. In every case the short frame
    // after it is still taken, so the write index moves forward exactly once more.
    const Case cases[] = {{120, true}, {247, true}, {248, false}};
    for (const auto& c : cases) {
        Recorder r;
        HartLink h(r);
        const Bytes f = SlaveFrame(0x86, kAddress, 0x03, Bytes(c.dataBytes, 0x11));
        for (uint8_t b : f)
            h.ReceiveByte(b);
        EXPECT_EQ(h.HartFrameWriteIndex, c.stored ? 1u : 0u) << c.dataBytes;
        if (c.stored) {
            // A record holds the frame from its delimiter on, without the two preamble bytes, so
            // f.size() - 2 bytes are compared.
            EXPECT_EQ(std::memcmp(h.HartFrameTable[0], f.data() + 2, f.size() - 2), 0) << c.dataBytes;
        }
        // The receiver takes the next frame normally.
        for (uint8_t b : SlaveFrame(0x06, {0x80}, 0x00, {0x00, 0x00}))
            h.ReceiveByte(b);
        EXPECT_EQ(h.HartFrameWriteIndex, c.stored ? 2u : 1u) << c.dataBytes;
    }
}

TEST_F(Hart, ShortFrameWithoutDataThenALongFrame)
{
    // A short frame with no status or data bytes, then a long one.
    Feed(SlaveFrame(0x06, {0x80}, 0x00, {}));
    Feed(SlaveFrame(0x86, kAddress, 0x01, {0x00, 0x00, 0x41}));
    EXPECT_EQ(hart.HartFrameWriteIndex, 2u);
    // Record layout: [0] delimiter, [1..5] address, [6] command, [7] count, [8] first status byte.
    EXPECT_EQ(hart.HartFrameTable[1][6], 0x01); // the long frame's command
    EXPECT_EQ(hart.HartFrameTable[1][8], 0x00);
    // With status and data both empty, the list line has three spaces between the count and the
    // check byte.
    EXPECT_EQ(HartLink::ListLine(hart.HartFrameTable[0]), "06 80 00 00   86");
}

TEST_F(Hart, RingOfRecordsAndHiddenWindow)
{
    // 257 frames go into the 256-record ring. The write index wraps back to 1, and record 0 holds
    // the 257th frame, whose command byte wrapped to 0.
    for (int i = 0; i < 257; ++i)
        Feed(SlaveFrame(0x86, kAddress, static_cast<uint8_t>(i), {0x00, 0x00}));
    EXPECT_EQ(hart.HartFrameWriteIndex, 1u);
    EXPECT_EQ(hart.HartFrameTable[0][6], 0x00 + 256 % 256); // record 0 holds frame 257 (command 0 again)
    EXPECT_EQ(hart.HartFrameTable[1][6], 1);
    // With the window hidden, nothing is listed and the read index stays at 0.
    EXPECT_EQ(hart.HartFrameReadIndex, 0u); // hidden: nothing listed
    EXPECT_TRUE(rec.log.empty());

    HartLink fresh(rec);
    for (int i = 0; i < 3; ++i)
        for (uint8_t b : SlaveFrame(0x86, kAddress, static_cast<uint8_t>(i), {0x00, 0x00}))
            fresh.ReceiveByte(b);
    // Three frames arrive hidden, then the window opens. The fourth frame lists all four stored
    // records, which brings the read index to 4.
    fresh.HartWindowVisible = true;
    for (uint8_t b : SlaveFrame(0x86, kAddress, 3, {0x00, 0x00}))
        fresh.ReceiveByte(b);
    int lines = 0;
    for (const auto& l : rec.log)
        lines += l.rfind("list ", 0) == 0;
    EXPECT_EQ(lines, 4); // everything stored meanwhile
    EXPECT_EQ(fresh.HartFrameReadIndex, 4u);
}

TEST_F(Hart, SilenceAbandonsAFrame)
{
    const Bytes f = SlaveFrame(0x86, kAddress, 0x00, {0x00, 0x00});
    // The frame stops after six bytes, then idle ticks pass. After 14 ticks the rest still
    // completes it. After 15 the partial frame is abandoned and its tail is not stored. A whole
    // frame sent afterwards is taken in both cases.
    for (int idle : {14, 15}) {
        Recorder r;
        HartLink h(r);
        for (size_t i = 0; i < 6; ++i)
            h.ReceiveByte(f[i]);
        for (int t = 0; t < idle; ++t)
            h.Tick(r);
        for (size_t i = 6; i < f.size(); ++i)
            h.ReceiveByte(f[i]);
        EXPECT_EQ(h.HartFrameWriteIndex, idle < 15 ? 1u : 0u) << idle;
        for (uint8_t b : f)
            h.ReceiveByte(b);
        EXPECT_EQ(h.HartFrameWriteIndex, idle < 15 ? 2u : 1u) << idle;
    }
}

// The timer thread ticks while the main thread sends and receives.
TEST_F(Hart, TimerThreadAndMainThread)
{
    std::atomic<bool> stop{false};
    // A second thread ticks every 50 microseconds while the main thread sends 200 master frames
    // and feeds a reply after each one, so Tick, Send and ReceiveByte overlap.
    std::thread timer([&] {
        while (!stop.load()) {
            hart.Tick(rec);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    const Bytes master{0xFF, 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00};
    const Bytes reply = SlaveFrame(0x06, {0x80}, 0x00, {0x00, 0x00});
    for (int i = 0; i < 200; ++i) {
        hart.Send(master.data(), master.size(), rec);
        Feed(reply);
        hart.HartTickCount.store(0);
    }
    stop = true;
    timer.join();
    // Every hold ends with RTS dropped after it was raised; the last one too, after enough ticks.
    while (hart.HoldCount() > 0)
        hart.Tick(rec);
    std::lock_guard<std::mutex> lk(rec.m);
    std::string lastRts;
    for (const auto& l : rec.log)
        if (l == "rts on" || l == "rts off")
            lastRts = l;
    EXPECT_EQ(lastRts, "rts off");
}

} // namespace
