// The HART master's scan, burst and send operations over the real link layer, with the device
// stand-in answering on a line that moves one step of bytes per 20 ms tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/HartLink.h"
#include "tests/tools/HartDeviceStandIn.h"
#include "tools/HartMaster.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds n preamble bytes of 0xFF followed by the given bytes. For example, Ff(7, {0x82, ...}) is
// seven 0xFF and then the frame from its delimiter on. It matches `sent`, which holds frames as
// the master hands them over: preamble included, check byte not.
Bytes Ff(int n, std::initializer_list<int> rest)
{
    Bytes b(size_t(n), 0xFF);
    for (int x : rest)
        b.push_back(uint8_t(x));
    return b;
}

// The terminal and the window around the operations: frames go out with their check byte to the
// device, each wait step is one tick in which the device's answers arrive, and a bursting device
// sends a burst frame every burstEvery ticks.
class Bus : public IHartMasterHost, public IHartEvents {
public:
    Bus() { link.HartWindowVisible = true; }

    // The link gets this Bus as its IHartEvents, so its list lines and gap telegrams come back
    // through AddListLine and SendPendingTelegram. Base classes are built before members, so the
    // reference is already valid here.
    HartLink link{*this};
    // Null makes the bus silent: SendFrame delivers nothing and WaitStep never produces a burst
    // frame.
    HartDeviceStandIn* device = nullptr;
    // With 6, a bursting device sends on steps 6, 12, 18 and so on, counted across Run and every
    // operation's waits.
    int burstEvery = 6;
    // Bytes from the device wait here until the next WaitStep. An answer therefore reaches the
    // link one tick after its request.
    std::string toMaster;
    std::vector<Bytes> sent;
    std::vector<std::string> list, messages;
    std::string caption = "Geräteadresse X";
    bool burstEnabled = true, analyseEnabled = true, aborted = false;
    // 0x80 is the primary master bit and 0x00 the secondary one. It is OR'ed into the address byte
    // of every frame the master builds.
    uint8_t master = 0x80;
    int steps = 0;
    // Runs at the end of each tick, after the tick's bytes have reached the link. Tests use it to
    // abort a wait or to call the master again from inside one.
    std::function<void()> onStep;

    // Ticks on the line outside the operations (the user looking on).
    void Run(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            WaitStep();
    }

    HartLink& Link() override { return link; }
    void SendFrame(const std::vector<uint8_t>& frame) override
    {
        sent.push_back(frame);
        std::string bytes(frame.begin(), frame.end());
        bytes += char(HartLink::CheckByte(frame.data(), frame.size()));
        if (device)
            toMaster += device->Receive(bytes);
    }
    // The order within a step is: tick count, then a burst frame appended after any queued answer,
    // then delivery, then the hook.
    void WaitStep() override
    {
        ++steps;
        link.HartTickCount.fetch_add(1);
        if (device && device->bursting && steps % burstEvery == 0)
            toMaster += device->NextBurstFrame();
        std::string bytes;
        // Swapping empties the queue before delivery. Anything the link sends while it takes these
        // bytes, such as a pending telegram and the device's reply to it, waits for the next step
        // instead of joining this loop.
        bytes.swap(toMaster);
        for (char b : bytes)
            link.ReceiveByte(uint8_t(b));
        if (onStep)
            onStep();
    }
    // Once set, every later wait sees the abort. The shutdown test sets it at step 30.
    bool WaitAborted() override { return aborted; }
    uint8_t MasterBit() override { return master; }
    void AddLine(const std::string& line) override { list.push_back(line); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void SetAddressCaption(const std::string& text) override { caption = text; }
    void EnableBurst(bool on) override { burstEnabled = on; }
    void EnableAnalyse(bool on) override { analyseEnabled = on; }

    // IHartEvents: the list and the gap sender of the link layer.
    void AddListLine(const std::string& line) override { list.push_back(line); }
    void ShowBurst(bool) override {}
    // The link calls this when it releases a telegram held for the gap after a burst frame. The
    // telegram then goes out like any other frame.
    void SendPendingTelegram(const std::vector<uint8_t>& frame) override { SendFrame(frame); }
};

class HartMasterTest : public ::testing::Test {
protected:
    // These are the sixteen scan requests, one short frame for each polling address 0 to 15 with
    // the master bit OR'ed in. For example, with m = 0x80 and p = 3 the address byte is 0x83.
    std::vector<Bytes> ScanFrames(uint8_t m)
    {
        std::vector<Bytes> frames;
        for (int p = 0; p < 16; ++p)
            frames.push_back(Ff(20, {0x02, p | m, 0x00, 0x00}));
        return frames;
    }
    std::vector<std::string> Tail(size_t n) const
    {
        // Returns the last n list lines, or the whole list when it holds fewer.
        return std::vector<std::string>(bus_->list.end() - long(std::min(n, bus_->list.size())), bus_->list.end());
    }

    // A new line and window, and a master that has found and selected nothing.
    void Fresh()
    {
        // The master is destroyed before the bus it was built on is replaced.
        master_.reset();
        bus_ = std::make_unique<Bus>();
        master_ = std::make_unique<HartMaster>(*bus_);
    }

    std::unique_ptr<Bus> bus_ = std::make_unique<Bus>();
    // The device lives across Fresh, so a change to pollingAddress, bursting or corruptNextReply
    // stays for the rest of the test.
    HartDeviceStandIn device_;
    // It is declared after bus_, so it is built from an existing bus and destroyed before it.
    std::unique_ptr<HartMaster> master_ = std::make_unique<HartMaster>(*bus_);
};

TEST_F(HartMasterTest, ScanFindsTheDeviceAtItsPollingAddressOnly)
{
    for (uint8_t m : {uint8_t(0x80), uint8_t(0x00)}) {
        SCOPED_TRACE(int(m));
        Fresh();
        bus_->master = m;
        bus_->device = &device_;
        master_->Scan();
        EXPECT_EQ(bus_->sent, ScanFrames(m));
        EXPECT_EQ(bus_->list.front(), "Starte Bus-Analyse. Suche HART-Geräte.");
        // The 0x0E byte count is the 12 identity bytes plus 2 status bytes. The two check bytes,
        // 65 and E5, differ only by 0x80 because the master bit is the only byte that changes.
        EXPECT_EQ(Tail(4), (std::vector<std::string>{
                               "06 " + std::string(m ? "83" : "03") + " 00 0E 0000 FE1A2B05050101020C3C4D5E " +
                                   (m ? "65" : "E5"),
                               "Gefundene Geräte (kurze-, lange-Adresse):", "03 1A2B3C4D5E",
                               "Doppelklick auf Eintrag wählt Gerät aus!"}));
        for (uint8_t p = 0; p < 16; ++p)
            EXPECT_EQ(master_->HartDeviceTable[p][0], p == 3 ? 0x1A : 0) << int(p);
        // Fifteen silent addresses wait their 25 ticks; the device answers within one.
        EXPECT_EQ(bus_->steps, 15 * 25 + 1);
        // With nothing selected after a scan, burst is off and analysis is available again.
        EXPECT_FALSE(bus_->burstEnabled);
        EXPECT_TRUE(bus_->analyseEnabled);
        EXPECT_EQ(bus_->caption, "");
        EXPECT_TRUE(bus_->messages.empty());
    }
}

TEST_F(HartMasterTest, ScanWithoutAnAnswerFindsNothing)
{
    struct Case {
        const char* name;
        bool corrupt;
        std::vector<std::string> tail;
    } cases[] = {
        {"silent bus", false, {"Starte Bus-Analyse. Suche HART-Geräte.", "Kein Gerät gefunden!"}},
        // A reply with a wrong check byte is reported and not taken.
        {"wrong check byte", true, {"Starte Bus-Analyse. Suche HART-Geräte.", "CHK falsch!", "Kein Gerät gefunden!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // In the silent case the device is left off the bus. In the other it answers, but with a
        // corrupt check byte.
        bus_->device = c.corrupt ? &device_ : nullptr;
        device_.corruptNextReply = c.corrupt;
        master_->Scan();
        EXPECT_EQ(bus_->list, c.tail);
        EXPECT_EQ(bus_->sent.size(), 16u);
        // Every one of the 16 addresses waits the full 25 ticks, including the one whose answer
        // was rejected.
        EXPECT_EQ(bus_->steps, 16 * 25);
        EXPECT_FALSE(bus_->burstEnabled);
        EXPECT_TRUE(bus_->analyseEnabled);
    }
}

TEST_F(HartMasterTest, AScanClearsTheSelectionAndItsSlots)
{
    bus_->device = &device_;
    master_->Scan();
    ASSERT_TRUE(master_->Select("03 1A2B3C4D5E"));
    // The device moves, so the second scan must drop both the old selection and slot 3.
    device_.pollingAddress = 5;
    master_->Scan();
    EXPECT_EQ(master_->HartSelectedAddress[0], 0);
    EXPECT_EQ(master_->HartDeviceTable[3][0], 0);
    EXPECT_EQ(master_->HartDeviceTable[5][0], 0x1A);
    EXPECT_EQ(Tail(2)[0], "05 1A2B3C4D5E");
}

TEST_F(HartMasterTest, SelectionTakesScanLinesOnly)
{
    for (const std::string line : {"06 83 00 0E 0000 FE1A2B05050101020C3C4D5E 65", "Gefundene Geräte (kurze-, lange-Adresse):",
                                   "Kein Gerät gefunden!"}) {
        EXPECT_FALSE(master_->Select(line)) << line;
        EXPECT_EQ(bus_->caption, "Geräteadresse X");
    }
    // Cleared first, so that the check after Select shows that Select itself turned burst on.
    bus_->burstEnabled = false;
    EXPECT_TRUE(master_->Select("03 1A2B3C4D5E"));
    EXPECT_EQ(bus_->caption, "Gerät 03 1A2B3C4D5E");
    EXPECT_TRUE(bus_->burstEnabled);
    EXPECT_EQ(master_->HartSelectedAddress, (hart::LongAddress{0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
}

TEST_F(HartMasterTest, BurstStartsAndStopsInTheDevicesGap)
{
    bus_->device = &device_;
    ASSERT_TRUE(master_->Select("03 1A2B3C4D5E"));
    master_->Burst();
    // The frame holds delimiter 0x82, then address 0x9A (0x1A with master bit 0x80), then command
    // 0x6D (109), then one data byte, where 0x01 switches burst on.
    EXPECT_EQ(bus_->sent, (std::vector<Bytes>{Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x01})}));
    EXPECT_TRUE(bus_->burstEnabled);
    EXPECT_TRUE(bus_->analyseEnabled);
    bus_->Run(13);
    EXPECT_TRUE(device_.bursting);
    ASSERT_TRUE(bus_->link.HartBurstActive);
    EXPECT_EQ(bus_->list[0], "86 DA2B3C4D5E 6D 03 0000 01 37"); // the device's answer, burst bit set
    EXPECT_EQ(bus_->list[1], "81 DA2B3C4D5E 01 07 0000 2741A00000 9F");

    // The stop waits for a burst frame meant for the secondary master and then rides in the gap
    // after the next frame; the device leaves burst mode.
    bus_->sent.clear();
    master_->Burst();
    EXPECT_TRUE(bus_->sent.empty());
    // The stop telegram has the same form as the start, with data byte 0x00, and it is held on the
    // link rather than sent.
    EXPECT_EQ(bus_->link.HartPendingTelegram, Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x00}));
    EXPECT_TRUE(bus_->burstEnabled);
    EXPECT_TRUE(bus_->analyseEnabled);
    // The steps go from 14 to 33, so burst frames arrive at 18 (primary), 24 (secondary) and 30.
    // That leaves a gap after the secondary master's frame for the held stop.
    bus_->Run(20);
    EXPECT_EQ(bus_->sent, (std::vector<Bytes>{Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x00})}));
    EXPECT_FALSE(device_.bursting);
    EXPECT_FALSE(bus_->link.HartBurstActive);
    EXPECT_TRUE(bus_->messages.empty());
}

TEST_F(HartMasterTest, BurstStartAddressesAndRefusals)
{
    // The newest frame gives the address only when it is a long frame; a short reply (as after a
    // scan) carries no long address.
    struct Case {
        const char* name;
        Bytes newest; // the record before the read index
        bool selected;
        uint8_t master;
        Bytes frame; // empty: refused with the message
    } cases[] = {
        {"selected, secondary", {}, true, 0x00, Ff(7, {0x82, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x01})},
        {"newest long frame", {0x86, 0xDA, 0x2B, 0x3C, 0x4D, 0x5E, 0x01, 0x02, 0x00, 0x00}, false, 0x80,
         Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x01})},
        {"newest short reply", {0x06, 0x83, 0x00, 0x0E, 0x00, 0x00, 0xFE, 0x1A}, false, 0x80, {}},
        {"nothing received", {}, false, 0x80, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        HartMaster master(*bus_);
        bus_->master = c.master;
        if (c.selected)
            master.Select("03 1A2B3C4D5E");
        if (!c.newest.empty()) {
            // Writing record 7 and setting the read index to 8 makes this record the newest one
            // the master looks at.
            std::copy(c.newest.begin(), c.newest.end(), bus_->link.HartFrameTable[7]);
            bus_->link.HartFrameReadIndex = 8;
        }
        master.Burst();
        if (c.frame.empty()) {
            EXPECT_TRUE(bus_->sent.empty());
            EXPECT_EQ(bus_->messages, std::vector<std::string>{"Kein Gerät ausgewählt oder da!\nBus-Analyse aufrufen!"});
            EXPECT_FALSE(bus_->burstEnabled);
        } else {
            // From the newest long frame, address 0xDA becomes 0x9A: the burst bit is dropped and
            // the master bit is applied to the six manufacturer bits.
            EXPECT_EQ(bus_->sent, std::vector<Bytes>{c.frame});
            EXPECT_TRUE(bus_->messages.empty());
            EXPECT_TRUE(bus_->burstEnabled);
        }
        EXPECT_TRUE(bus_->analyseEnabled);
    }
}

TEST_F(HartMasterTest, BurstStopWithoutAFrameForTheOtherMasterGivesUp)
{
    // Burst frames that all carry our own master bit, or none at all.
    for (bool frames : {false, true}) {
        SCOPED_TRACE(frames);
        Fresh();
        bus_->link.HartBurstActive = true;
        if (frames) {
            // The address 0xDA carries master bit 0x80, which is the bus's own master bit, so this
            // frame is never one for the other master.
            const Bytes own = {0x81, 0xDA, 0x2B, 0x3C, 0x4D, 0x5E, 0x01, 0x02, 0x00, 0x00};
            std::copy(own.begin(), own.end(), bus_->link.HartFrameTable[0]);
            bus_->link.HartFrameReadIndex = 1;
        }
        master_->Burst();
        EXPECT_EQ(bus_->messages, std::vector<std::string>{"Es kommt kein Bursttelegramm mit korrektem Adressbit!"});
        // The search for a usable burst frame is bounded at 50 ticks whether frames are present or
        // not.
        EXPECT_EQ(bus_->steps, 50);
        EXPECT_TRUE(bus_->link.HartPendingTelegram.empty());
        EXPECT_FALSE(bus_->burstEnabled);
        EXPECT_TRUE(bus_->analyseEnabled);
    }
}

TEST_F(HartMasterTest, ScanWhileTheDeviceBurstsStopsTheBurstFirst)
{
    bus_->device = &device_;
    device_.bursting = true;
    // Six ticks bring the first burst frame, which makes the link register the burst before the
    // scan starts.
    bus_->Run(6);
    ASSERT_TRUE(bus_->link.HartBurstActive);
    bus_->list.clear();
    master_->Scan();
    EXPECT_FALSE(device_.bursting);
    EXPECT_EQ(bus_->list[0], "Starte Bus-Analyse. Suche HART-Geräte.");
    EXPECT_EQ(bus_->list[1], "Beende Burst-Modus!");
    EXPECT_EQ(bus_->sent.front(), Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x00}));
    // The stop goes out first, and the sixteen scan requests follow it unchanged.
    EXPECT_EQ(std::vector<Bytes>(bus_->sent.begin() + 1, bus_->sent.end()), ScanFrames(0x80));
    EXPECT_EQ(Tail(2)[0], "03 1A2B3C4D5E");
    EXPECT_TRUE(bus_->messages.empty());
}

TEST_F(HartMasterTest, ScanGivesUpOnABurstThatDoesNotEnd)
{
    // The stop finds no burst frame to ride behind, and the burst state never clears: the scan
    // ends after a bounded wait instead of waiting until the program ends.
    bus_->link.HartBurstActive = true;
    master_->Scan();
    EXPECT_EQ(bus_->messages, std::vector<std::string>{"Es kommt kein Bursttelegramm mit korrektem Adressbit!"});
    EXPECT_EQ(bus_->list, (std::vector<std::string>{"Starte Bus-Analyse. Suche HART-Geräte.", "Beende Burst-Modus!",
                                                   "Burst-Modus endet nicht! Bus-Analyse abgebrochen."}));
    EXPECT_TRUE(bus_->sent.empty());
    // The stop spends 50 ticks looking for a burst frame. The scan then waits 100 more for the
    // burst state to clear before it gives up.
    EXPECT_EQ(bus_->steps, 50 + 100);
    EXPECT_TRUE(bus_->analyseEnabled);
    // Giving up must still release the master, or later operations would be refused.
    EXPECT_FALSE(master_->Busy());
}

TEST_F(HartMasterTest, ShutdownEndsEveryWaitAtOnce)
{
    struct Case {
        const char* name;
        bool bursting;
        std::function<void(HartMaster&)> run;
        size_t frames;
    } cases[] = {
        {"scan", false, [](HartMaster& m) { m.Scan(); }, 2},
        {"burst stop", true, [](HartMaster& m) { m.Burst(); }, 0},
        {"scan while bursting", true, [](HartMaster& m) { m.Scan(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        bus_->link.HartBurstActive = c.bursting;
        // The abort lands at step 30. For the scan, that is after address 0's 25-tick wait and 5
        // ticks into address 1's wait, which is why two frames were sent. The burst cases are
        // still looking for a burst frame and send none.
        bus_->onStep = [this] {
            if (bus_->steps == 30)
                bus_->aborted = true;
        };
        c.run(*master_);
        EXPECT_EQ(bus_->steps, 30);
        EXPECT_EQ(bus_->sent.size(), c.frames);
        EXPECT_TRUE(bus_->messages.empty());
        EXPECT_EQ(std::count(bus_->list.begin(), bus_->list.end(), "Kein Gerät gefunden!"), 0);
        EXPECT_FALSE(bus_->burstEnabled);
        // After an abort both buttons stay disabled. This differs from a normal end, which
        // re-enables analysis.
        EXPECT_FALSE(bus_->analyseEnabled);
        EXPECT_FALSE(master_->Busy());
    }
}

TEST_F(HartMasterTest, NoSecondOperationStartsInsideAWait)
{
    bus_->device = &device_;
    int nested = 0;
    bus_->onStep = [&] {
        // The nested calls fire at steps 40, 80 and 120, all inside the one outer scan.
        if (bus_->steps % 40 == 0 && nested < 3) {
            ++nested;
            // The user clicks "Bus-Analyse" and the burst button while the scan waits.
            master_->Scan();
            master_->Burst();
        }
    };
    master_->Scan();
    EXPECT_EQ(nested, 3);
    // No nested call adds a frame or a start line, so every one of them was refused while the scan
    // ran.
    EXPECT_EQ(bus_->sent, ScanFrames(0x80));
    EXPECT_EQ(std::count(bus_->list.begin(), bus_->list.end(), "Starte Bus-Analyse. Suche HART-Geräte."), 1);
    EXPECT_TRUE(bus_->messages.empty());
    // Afterwards both work again.
    bus_->onStep = nullptr;
    ASSERT_TRUE(master_->Select("03 1A2B3C4D5E"));
    master_->Burst();
    // That is 16 scan frames plus the single burst-start frame, so the master accepts work again
    // after the scan.
    EXPECT_EQ(bus_->sent.size(), 17u);
}

TEST_F(HartMasterTest, SendBuildsTheCommandForTheSelectedDevice)
{
    struct Case {
        std::string entry;
        std::string entryAfter;
        uint8_t master;
        Bytes frame; // empty: refused with the message
        std::string message;
    } cases[] = {
        {"", "01", 0x80, Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01, 0x00}), ""},
        {"3", "3", 0x00, Ff(7, {0x82, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x03, 0x00}), ""},
        {"82 {ABCD}", "82 {ABCD}", 0x00, Ff(7, {0x82, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x82, 0x03, 0x04, 0x20, 0xC4}), ""},
        {"  ", "01", 0x80, Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01, 0x00}), ""},
        {" {AB} 01", " {AB} 01", 0x80, {}, "Das Telegramm muss mit dem Befehl (hexadezimal) beginnen!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Fresh();
        bus_->master = c.master;
        master_->Select("03 1A2B3C4D5E");
        std::string entry = c.entry;
        master_->Send(entry);
        EXPECT_EQ(entry, c.entryAfter);
        EXPECT_EQ(bus_->sent, c.frame.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.frame});
        EXPECT_EQ(bus_->messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }

    // A selected device whose manufacturer code has bit 6 or 7 set is still addressed by six bits.
    Fresh();
    // 0xDA keeps only its low six bits, 0x1A, and then takes master bit 0x80, which gives 0x9A.
    master_->Select("03 DA2B3C4D5E");
    std::string entry = "01";
    master_->Send(entry);
    EXPECT_EQ(bus_->sent, std::vector<Bytes>{Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01, 0x00})});

    // Nothing selected.
    Fresh();
    // This master was just built, so nothing is selected and Send must refuse.
    HartMaster fresh(*bus_);
    entry = "01";
    fresh.Send(entry);
    EXPECT_TRUE(bus_->sent.empty());
    EXPECT_EQ(bus_->messages, std::vector<std::string>{"Kein Gerät ausgewählt oder da!\nBus-Analyse aufrufen!"});
}

TEST_F(HartMasterTest, TheDeviceAnswersCommandsSentFromTheEntry)
{
    bus_->device = &device_;
    master_->Scan();
    ASSERT_TRUE(master_->Select("03 1A2B3C4D5E"));
    bus_->list.clear();
    for (const char* e : {"01", "02", "05"}) {
        std::string entry = e;
        master_->Send(entry);
        // One tick delivers each reply before the next command goes out, so the list keeps the
        // order of the sends.
        bus_->Run(1);
    }
    EXPECT_EQ(bus_->list, (std::vector<std::string>{"86 9A2B3C4D5E 01 07 0000 2741A00000 D8",
                                                   "86 9A2B3C4D5E 02 0A 0000 4140000042480000 1B",
                                                   "86 9A2B3C4D5E 05 02 4000  5F"}));
}

} // namespace
