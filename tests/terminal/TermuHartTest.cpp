// The HART preset in the real main window on a simulated device: frames leave with their check
// byte while RTS keys the modem for the hold, received slave frames land in the frame table, and
// the preset switches the timer, the menu entry and the HART window on and off.
#include <QElapsedTimer>

#include <unistd.h>

#include "terminal/Formdevice.h"
#include "tests/platform/net/Peers.h"
#include "tests/terminal/TermuCommandsFixture.h"
#include "tools/Formhart.h"

namespace {

// Builds a byte string from int values, each cut to a char, so frame bytes above 0x7F can be
// written as plain hex numbers.
std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

// Runs on the simulated device of SimCommandsTest and also stands in as the HART window itself:
// each list line and burst indication the terminal reports is recorded in lines_ and burst_ for
// the tests to check.
class HartTest : public SimCommandsTest, public IHartWindow {
protected:
    void StartHart()
    {
        // Device=12 in the settings is the HART preset; the device test below shows it brings 1200
        // baud and odd parity.
        Start(Link() + "[Device]\nDevice=12\n");
        ASSERT_TRUE(FormComPort->ComPort->Active());
        TerminalPort->SetHartWindow(this);
    }
    void TearDown() override
    {
        // The window is unhooked before the base tears the forms down, so nothing calls into this
        // object after the test. TerminalPort is checked first because a test may end before it
        // exists.
        if (TerminalPort)
            TerminalPort->SetHartWindow(nullptr);
        SimCommandsTest::TearDown();
    }
    void AddListLine(const std::string& line) override { lines_.push_back(line); }
    void ShowBurst(bool active) override { burst_.push_back(active); }
    std::vector<std::string> lines_;
    std::vector<bool> burst_;
};

TEST_F(HartTest, AStartWithTheHartPresetHasTheTransmitterOffAndTheTickTimerRunning)
{
    StartHart();
    EXPECT_TRUE(FormComPort->Engine.HartMode);
    EXPECT_TRUE(FormComPort->smHART->isEnabled());
    EXPECT_TRUE(FormComPort->STimer2->Enabled());
    EXPECT_EQ(FormComPort->STimer2->Interval(), 20);
    // With the HART preset RTS idles low: the transmitter is keyed only while a frame goes out and
    // for its hold. A Green led means the line is off and Lime means it is on.
    EXPECT_FALSE(device_->RTS());
    EXPECT_TRUE(device_->DTR());
    EXPECT_EQ(FormComPort->pRTSled->Colour(), LinkColours::Green);
    // The wait ticks of the HART window count.
    FormComPort->Hart().HartTickCount.store(0);
    EXPECT_TRUE(WaitUntil([] { return FormComPort->Hart().HartTickCount.load() >= 3; }));
}

TEST_F(HartTest, FramesLeaveWithTheirCheckByteAndRtsDropsAfterTheHold)
{
    StartHart();
    // Each check is the XOR of every byte after the 0xFF preamble. In the first case 02^80^00^00
    // gives 82. A frame of preamble bytes only has nothing to XOR, so its check is 00.
    struct Case {
        std::string frame;
        uint8_t check;
        int hold; // 9 ms ticks
    } cases[] = {
        // Short frame: 20 preamble bytes, delimiter 02, address 80, command 0, byte count 0.
        {std::string(20, '\xFF') + Bytes({0x02, 0x80, 0x00, 0x00}), 0x82, 26},
        {std::string(5, '\xFF') + Bytes({0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x00, 0x00, 0x00, 0x01}), 0x9A ^ 0x2B ^ 0x3C ^ 0x4D ^ 0x5E ^ 0x82 ^ 0x01, 17},
        {std::string(14, '\xFF'), 0x00, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.size());
        // Clears whatever was sent earlier, so WaitSent compares only this frame.
        device_->TakeSent();
        QElapsedTimer clock;
        clock.start();
        FormComPort->SendData(reinterpret_cast<const uint8_t*>(c.frame.data()), c.frame.size());
        // While sending, RTS is up, DTR is down and the timer runs at its 9 ms tick for the hold.
        EXPECT_TRUE(device_->RTS());
        EXPECT_FALSE(device_->DTR());
        EXPECT_EQ(FormComPort->pRTSled->Colour(), LinkColours::Lime);
        EXPECT_EQ(FormComPort->pDTRled->Colour(), LinkColours::Green);
        EXPECT_EQ(FormComPort->STimer2->Interval(), 9);
        EXPECT_EQ(device_->WaitSent(c.frame.size() + 1, 2000), c.frame + char(c.check));

        ASSERT_TRUE(WaitUntil([&] { return !device_->RTS(); }, 3000));
        const qint64 held = clock.elapsed();
        // For the first case this lower bound is (26 - 1) * 9 = 225 ms. It allows one tick of
        // slack, since the clock starts before SendData.
        EXPECT_GE(held, (c.hold - 1) * 9);
        // The hold is counted in ticks; a busy machine delivers them late, never early, so only
        // the lower bound is exact and the upper one only catches a hold that does not end.
        EXPECT_LT(held, c.hold * 9 + 2000);
        EXPECT_TRUE(device_->DTR());
        // The DTR led is waited for rather than read at once, because it may change a moment after
        // the line does.
        EXPECT_TRUE(WaitUntil([] { return FormComPort->pDTRled->Colour() == LinkColours::Lime; }));
        EXPECT_EQ(FormComPort->pRTSled->Colour(), LinkColours::Green);
        // After the hold the timer is back at its 20 ms idle pace.
        EXPECT_EQ(FormComPort->STimer2->Interval(), 20);
    }
}

TEST_F(HartTest, AFrameForAPortClosedByAnErrorSendsNothingAndRaisesNothing)
{
    StartHart();
    device_->Hangup();
    ASSERT_TRUE(WaitUntil([] { return !FormComPort->ComPort->Active(); }));
    // The message count and sent count are taken before the frame, so the checks below show that
    // SendData added no box and no byte.
    const int boxes = int(boxes_.Texts().size());
    const uint32_t sent = FormComPort->SentCount.load();
    const std::string frame = std::string(5, '\xFF') + Bytes({0x02, 0x80, 0x00, 0x00});
    FormComPort->SendData(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    EXPECT_EQ(FormComPort->SentCount.load(), sent);
    EXPECT_EQ(int(boxes_.Texts().size()), boxes);
    // No hold is started, so RTS is never keyed for a closed port.
    EXPECT_EQ(FormComPort->Hart().HoldCount(), 0);
    EXPECT_EQ(FormComPort->STimer2->Interval(), 20);
}

TEST_F(HartTest, ReceivedSlaveFramesLandInTheFrameTable)
{
    StartHart();
    // The window is marked visible, so the received frames are listed to AddListLine.
    FormComPort->Hart().HartWindowVisible = true;
    const std::string reply = Bytes({0x86, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x00, 0x02, 0x00, 0x00, 0x1A});
    const std::string burst = Bytes({0x81, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x00, 0x02, 0x00, 0x00, 0x1D});
    std::string bad = reply;
    // Only the check byte is changed, from 1A to 1B, so the frame fails its check but is otherwise
    // a valid reply.
    bad.back() = 0x1B;
    struct Case {
        std::string name;
        std::string first, second; // fed in two pump ticks
        bool stored;
        std::string line;
        bool burst;
    } cases[] = {
        {"reply", "\xFF\xFF" + reply, "", true, "86 9A2B3C4D5E 00 02 0000  1A", false},
        {"burst split", "\xFF\xFF\xFF" + burst.substr(0, 5), burst.substr(5), true, "81 9A2B3C4D5E 00 02 0000  1D",
         true},
        {"bad check", "\xFF\xFF" + bad, "", false, "CHK falsch!", false},
        {"one preamble byte", "\xFF" + reply, "", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines_.clear();
        burst_.clear();
        const uint32_t index = FormComPort->Hart().HartFrameWriteIndex;
        const uint32_t before = FormComPort->ReceivedCount.load();
        device_->Feed(c.first);
        // Waiting for the exact received count makes sure the feed has been taken in before the
        // next step or check.
        ASSERT_TRUE(WaitUntil([&] { return FormComPort->ReceivedCount.load() == before + c.first.size(); }));
        if (!c.second.empty()) {
            // Half a frame is never stored; the second feed completes it.
            EXPECT_EQ(FormComPort->Hart().HartFrameWriteIndex, index);
            device_->Feed(c.second);
            ASSERT_TRUE(WaitUntil(
                [&] { return FormComPort->ReceivedCount.load() == before + c.first.size() + c.second.size(); }));
        }
        // Silence ends whatever the receiver still holds before the next case.
        QElapsedTimer idle;
        idle.start();
        // The condition is only a timer here: 350 ms of silence. The result is ignored because the
        // wait always runs to its end.
        WaitUntil([&] { return idle.elapsed() > 350; });
        if (c.stored) {
            ASSERT_EQ(FormComPort->Hart().HartFrameWriteIndex, index + 1);
            // The stored frame starts after the preamble. The single-feed cases drop their two
            // 0xFF bytes with substr(2); the split case stores the whole burst frame without its
            // three 0xFF.
            const std::string frame = c.second.empty() ? c.first.substr(2) : burst;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(FormComPort->Hart().HartFrameTable[index]), frame.size()),
                      frame);
            // Each stored frame brings exactly one burst indication. It is true for the 81
            // delimiter and false for the 86 reply.
            ASSERT_EQ(burst_.size(), 1u);
            EXPECT_EQ(burst_[0], c.burst);
            EXPECT_EQ(FormComPort->Hart().HartBurstActive, c.burst);
        } else {
            EXPECT_EQ(FormComPort->Hart().HartFrameWriteIndex, index);
        }
        if (c.line.empty())
            EXPECT_TRUE(lines_.empty());
        else
            EXPECT_EQ(lines_, std::vector<std::string>{c.line});
    }
}

TEST_F(HartTest, AWaitingMasterFrameLeavesRightAfterAReceivedFrameEvenWithABadCheck)
{
    StartHart();
    const std::string command = std::string(5, '\xFF') + Bytes({0x02, 0x80, 0x00, 0x00});
    FormComPort->Hart().HartPendingTelegram.assign(command.begin(), command.end());
    device_->TakeSent();
    // The fed frame's check is 00, but 06^80^00^02^00^00 is 84. Even so, its end still releases
    // the waiting telegram.
    device_->Feed(Bytes({0xFF, 0xFF, 0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(WaitUntil([] { return FormComPort->Hart().HartPendingTelegram.empty(); }));
    EXPECT_EQ(device_->WaitSent(command.size() + 1, 1000), command + char(0x82));
    // The write index stays 0, so the frame with the bad check was not stored.
    EXPECT_EQ(FormComPort->Hart().HartFrameWriteIndex, 0u);
}

TEST_F(HartTest, ChoosingTheHartDeviceAndThenAnotherSwitchesTheLinkLayerOnAndOff)
{
    Start(Link());
    EXPECT_FALSE(FormComPort->smHART->isEnabled());
    EXPECT_FALSE(FormComPort->STimer2->Enabled());
    // Without the HART preset RTS stays up all the time.
    EXPECT_TRUE(device_->RTS());
    for (int device : {12, 6}) {
        SCOPED_TRACE(device);
        // The device dialog is scripted to pick the given entry: 12 switches HART on, and 6 then
        // switches it off again.
        Answer(DeviceForm, [device] {
            DeviceForm->cbDevice->setCurrentIndex(device);
            return int(mrOk);
        });
        FormComPort->smDeviceClick();
        const bool hart = device == 12;
        EXPECT_EQ(FormComPort->Engine.HartMode, hart);
        EXPECT_EQ(FormComPort->smHART->isEnabled(), hart);
        EXPECT_EQ(FormComPort->STimer2->Enabled(), hart);
        EXPECT_EQ(device_->RTS(), !hart);
        EXPECT_EQ(FormComPort->pRTSled->Colour(), hart ? LinkColours::Green : LinkColours::Lime);
        // HART runs at 1200 baud with odd parity; device 6 brings 9600 baud with even parity.
        EXPECT_EQ(FormComPort->ComPort->BaudRate(), hart ? br1200 : br9600);
        EXPECT_EQ(FormComPort->ComPort->Parity(), hart ? paOdd : paEven);
        if (hart) {
            EXPECT_TRUE(HARTform->isVisible());
        }
    }
}

TEST_F(TermuCommandsFixture, OnATcpLinkHartFramesGoToThePeerWithTheirCheckByteAndNoKeying)
{
    const int port = peers::FreePort();
    Start("[Verbindung]\nEthernet=2\nPort=" + std::to_string(port) + "\n");
    ASSERT_EQ(FormComPort->Link(), LinkKind::TcpServer);
    // A yes is queued for any question the device change asks on this link.
    boxes_.Then(mrYes);
    Answer(DeviceForm, [] {
        DeviceForm->cbDevice->setCurrentIndex(12);
        return int(mrOk);
    });
    FormComPort->smDeviceClick();
    ASSERT_TRUE(FormComPort->Engine.HartMode);
    const int peer = peers::ConnectTo(port);
    ASSERT_GE(peer, 0);
    // Sending waits until the server has accepted the peer, so the frame has somewhere to go.
    ASSERT_TRUE(WaitUntil([] { return FormComPort->LinkConnections == 1; }));
    const std::string frame = std::string(5, '\xFF') + Bytes({0x02, 0x80, 0x00, 0x00});
    FormComPort->SendData(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    EXPECT_EQ(peers::ReadFor(peer, 300), frame + char(0x82));
    // On TCP no RTS hold is started, and the timer stays at its 20 ms idle pace.
    EXPECT_EQ(FormComPort->Hart().HoldCount(), 0);
    EXPECT_EQ(FormComPort->STimer2->Interval(), 20);
    ::close(peer);
}

} // namespace
