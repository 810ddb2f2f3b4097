// TComSignal on the simulated device: momentary, level and transmit lamps, hooking and
// unhooking, and the lifetimes of port, widget and lamp.
#include <QFrame>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/comm/SimDevice.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handover.h"
#include "serial/ComSignal.h"
#include "tests/support/Pty.h"

namespace {

using comm::SimDevice;
using Clock = std::chrono::steady_clock;

const QColor kRed(255, 0, 0), kMaroon(128, 0, 0);

QColor Shown(QWidget& w) { return w.palette().color(QPalette::Window); }

long MsSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

struct Counter {
    std::atomic<int> n{0};
    std::atomic<bool> onMain{true};
    void Hit(TObject*)
    {
        onMain = Handover::IsMainThread();
        ++n;
    }
};

class Lamp : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = SimDevice::Create("lamp");
        port.SetDeviceName("sim:lamp");
        port.SetSynchronizeEvents(false);
        lamp.SetColorOn(kRed);
        lamp.SetColorOff(kMaroon);
        lamp.SetControl(&panel);
        lamp.OnSignal = TNotifyEvent::Function(&changes, [this](TObject*) { changes.push_back(lamp.SignalValue()); });
    }
    void TearDown() override { SimDevice::Remove("lamp"); }

    std::shared_ptr<SimDevice> sim;
    QFrame panel;
    TComPort port;
    TComSignal lamp;
    std::vector<bool> changes; // the lamp's value at each OnSignal
    Dialogs::ScriptedResponder responder;
};

TEST_F(Lamp, ReceiveLampLightsForItsDelayAndChainsToTheFormerHandler)
{
    Counter former;
    port.SetOnRxChar(TNotifyEvent(&former, &Counter::Hit));
    lamp.SetSignal(siRxChar);
    lamp.SetComPort(&port);
    EXPECT_EQ(Shown(panel), kMaroon);
    port.Open();
    sim->Feed("a");
    ASSERT_TRUE(WaitUntil([&] { return lamp.SignalValue(); }, 5000)) << "lit by the first byte";
    EXPECT_EQ(Shown(panel), kRed);
    EXPECT_TRUE(WaitUntil([&] { return former.n.load() == 1; }, 5000)) << "the former handler";
    EXPECT_FALSE(former.onMain.load()) << "the former handler runs on the event thread";

    ASSERT_TRUE(WaitUntil([&] { return !lamp.SignalValue(); }, 5000)) << "dark a delay after the byte";
    EXPECT_EQ(Shown(panel), kMaroon);

    // Bursts closer than the delay keep it lit; it goes dark a delay after the last one. Each
    // check is made once the port has seen the burst (the lamp has had its light by then), and
    // only while less than a delay has passed since the burst was fed: a busy machine may stretch
    // the pause between bursts past the delay, and then the lamp may rightly go dark meanwhile.
    lamp.SetDelay(300);
    changes.clear();
    Clock::time_point fed;
    bool steady = true; // every burst was seen within a delay of the one before
    for (int i = 0; i < 6; ++i) {
        const int seen = former.n.load();
        const Clock::time_point before = fed;
        fed = Clock::now();
        sim->Feed("b");
        ASSERT_TRUE(WaitUntil([&] { return former.n.load() > seen; }, 5000)) << "the port saw burst " << i;
        if (i > 0 && MsSince(before) >= 300)
            steady = false;
        WaitUntil([] { return false; }, 100);
        const bool lit = lamp.SignalValue();
        if (MsSince(fed) < 300)
            EXPECT_TRUE(lit) << "burst " << i << ", " << MsSince(fed) << " ms after it was fed";
        else
            steady = false;
    }
    ASSERT_TRUE(WaitUntil([&] { return !lamp.SignalValue(); }, 5000)) << "dark after the last burst";
    EXPECT_GE(MsSince(fed), 300);
    EXPECT_EQ(Shown(panel), kMaroon);
    // OnSignal comes for changes only: lit and dark alternate, ending dark; with every burst
    // seen within a delay of the one before, the lamp was lit once and went dark once.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.size() % 2, 0u);
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_EQ(changes[i], i % 2 == 0) << "change " << i;
    if (steady) {
        EXPECT_EQ(changes.size(), 2u);
    }

    // Once dark, the next event lights it again.
    sim->Feed("c");
    EXPECT_TRUE(WaitUntil([&] { return lamp.SignalValue(); }, 5000)) << "lit again";
    port.Close(); // before the former handler goes out of scope
}

TEST_F(Lamp, TransmitLampStaysLitWhileAWriteIsInProgress)
{
    lamp.SetSignal(siTxChar);
    lamp.SetComPort(&port);
    port.Open();
    sim->SetStalled(true);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        try {
            port.WriteString("slow");
        } catch (...) {
        }
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return lamp.SignalValue(); }, 5000)) << "lit by the write";
    WaitUntil([] { return false; }, 300); // three delays
    EXPECT_TRUE(lamp.SignalValue());
    sim->SetStalled(false);
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }, 5000)) << "the write to end";
    writer.join();
    // The off-delay runs on once the write is done: dark within a few delays, not lit for good.
    EXPECT_TRUE(WaitUntil([&] { return !lamp.SignalValue(); }, 2000)) << "dark after the write";
    EXPECT_EQ(sim->TakeSent(), "slow");
}

TEST_F(Lamp, LevelLampFollowsTheLine)
{
    struct Case {
        TSignal signal;
        comm::DWORD bit;
    };
    const Case cases[] = {{siCTS, comm::MS_CTS_ON}, {siDSR, comm::MS_DSR_ON}, {siRLSD, comm::MS_RLSD_ON}, {siRing, comm::MS_RING_ON}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.signal));
        TComPort p;
        p.SetDeviceName("sim:lamp");
        p.SetSynchronizeEvents(false);
        TComSignal l;
        l.SetSignal(c.signal);
        l.SetComPort(&p);
        sim->SetModemStatus(c.bit);
        p.Open();
        EXPECT_TRUE(WaitUntil([&] { return l.SignalValue(); }, 5000)) << "level read at open";
        sim->SetModemStatus(0);
        EXPECT_TRUE(WaitUntil([&] { return !l.SignalValue(); }, 5000)) << "dark when the line drops";
        sim->SetModemStatus(c.bit);
        EXPECT_TRUE(WaitUntil([&] { return l.SignalValue(); }, 5000)) << "lit when the line rises";
        p.Close();
        EXPECT_TRUE(WaitUntil([&] { return !l.SignalValue(); }, 5000)) << "dark after close";
        sim->SetModemStatus(0);
    }
}

TEST_F(Lamp, LampWithoutSignalFollowsOpenAndCloseAndStaysDark)
{
    Counter openHits;
    port.AfterOpen = TOpenCloseEvent::Function(&openHits, [&](TCustomComPort*) { ++openHits.n; });
    lamp.SetComPort(&port);
    port.Open();
    port.Close();
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(openHits.n.load(), 1);
    EXPECT_FALSE(lamp.SignalValue());
    EXPECT_FALSE(port.HasEventThread());
    EXPECT_TRUE(changes.empty());
}

TEST_F(Lamp, ChangingThePortGivesTheFirstPortItsHandlersBack)
{
    Counter former;
    TComPort other;
    other.SetDeviceName("sim:lamp");
    port.SetOnRxChar(TNotifyEvent(&former, &Counter::Hit));
    lamp.SetSignal(siRxChar);
    lamp.SetComPort(&port);
    EXPECT_NE(port.OnRxChar(), TNotifyEvent(&former, &Counter::Hit));
    lamp.SetComPort(&other);
    EXPECT_EQ(port.OnRxChar(), TNotifyEvent(&former, &Counter::Hit));
    EXPECT_TRUE(other.OnRxChar());
    EXPECT_NE(other.OnRxChar(), port.OnRxChar());

    // A lamp that was the port's only handler takes the event thread with it.
    other.Open();
    EXPECT_TRUE(other.HasEventThread());
    lamp.SetComPort(nullptr);
    EXPECT_FALSE(other.OnRxChar());
    EXPECT_FALSE(other.HasEventThread());
    EXPECT_FALSE(other.AfterOpen);
}

TEST_F(Lamp, ChangingTheSignalTakesEffectAtTheNextHook)
{
    lamp.SetSignal(siBreak);
    lamp.SetComPort(&port);
    lamp.SetSignal(siRxChar);
    EXPECT_TRUE(port.OnBreak());
    EXPECT_FALSE(port.OnRxChar());
    port.Open();
    sim->Feed("x");
    WaitUntil([] { return false; }, 50);
    EXPECT_FALSE(lamp.SignalValue());
    sim->SignalBreak();
    EXPECT_TRUE(WaitUntil([&] { return lamp.SignalValue(); }, 5000)) << "lit by the break";
    lamp.SetComPort(nullptr);
    EXPECT_FALSE(port.OnBreak());
}

TEST_F(Lamp, FreeingTheWidgetOrThePortLeavesTheLampWorking)
{
    auto* widget = new QFrame;
    Counter former;
    port.SetOnRxChar(TNotifyEvent(&former, &Counter::Hit));
    lamp.SetSignal(siRxChar);
    lamp.SetControl(widget);
    lamp.SetComPort(&port);
    port.Open();
    delete widget;
    sim->Feed("x");
    ASSERT_TRUE(WaitUntil([&] { return lamp.SignalValue(); }, 5000)) << "lit without its widget";
    EXPECT_TRUE(WaitUntil([&] { return former.n.load() == 1; }, 5000)) << "the former handler";
    EXPECT_EQ(lamp.Control(), nullptr);
    port.Close();

    auto* gone = new TComPort;
    gone->SetDeviceName("sim:other");
    lamp.SetComPort(gone);
    delete gone;
    EXPECT_EQ(lamp.ComPort(), nullptr);
    EXPECT_FALSE(lamp.SignalValue());
}

TEST_F(Lamp, FreeingTheLampWithWorkPendingIsHarmless)
{
    auto* l = new TComSignal;
    l->SetSignal(siRxChar);
    l->SetComPort(&port);
    port.Open();
    std::atomic<bool> seen{false};
    // Let the event thread post lamp work, then free the lamp before the work runs.
    sim->Feed("x");
    auto t0 = Clock::now();
    while (port.InputCount() != 0 && MsSince(t0) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    delete l;
    seen = true;
    WaitUntil([] { return false; }, 50);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(port.OnRxChar());
}

} // namespace
