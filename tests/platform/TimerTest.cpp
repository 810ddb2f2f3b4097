#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <vector>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Exceptions.h"
#include "platform/gui/RedrawPace.h"
#include "platform/gui/Timer.h"

namespace {

// Runs the event loop for ms milliseconds.
void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Counter {
    int ticks = 0;
    std::vector<qint64> at;
    QElapsedTimer clock;
    std::function<void(TTimer*)> extra;
    void OnTick(TObject* Sender)
    {
        ++ticks;
        at.push_back(clock.elapsed());
        if (extra)
            extra(static_cast<TTimer*>(Sender));
    }
};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        counter.clock.start();
        timer.OnTimer = TNotifyEvent(&counter, &Counter::OnTick);
    }
    Counter counter;
    TTimer timer;
};

TEST_F(TimerTest, StartsEnabledWithOneSecond)
{
    TTimer t;
    EXPECT_TRUE(t.Enabled());
    EXPECT_EQ(t.Interval(), 1000u);
}

TEST_F(TimerTest, TicksAtItsInterval)
{
    timer.SetInterval(20);
    RunFor(230);
    // Loose bounds: the machine may be busy with other tests.
    EXPECT_GE(counter.ticks, 3);
    EXPECT_LE(counter.ticks, 12);
    ASSERT_FALSE(counter.at.empty());
    EXPECT_GE(counter.at.front(), 15);
}

TEST_F(TimerTest, IntervalZeroAndDisabledGiveNoTicks)
{
    timer.SetInterval(0);
    RunFor(60);
    EXPECT_EQ(counter.ticks, 0);
    timer.SetInterval(10);
    timer.SetEnabled(false);
    RunFor(60);
    EXPECT_EQ(counter.ticks, 0);
    timer.SetEnabled(true);
    RunFor(60);
    EXPECT_GT(counter.ticks, 0);
}

TEST_F(TimerTest, ChangingTheIntervalRestartsTheCount)
{
    timer.SetInterval(150);
    RunFor(100);
    counter.clock.restart();
    timer.SetInterval(151); // a change: the next tick is a full interval from now
    RunFor(120);
    EXPECT_EQ(counter.ticks, 0);
    RunFor(100);
    ASSERT_GE(counter.ticks, 1);
    EXPECT_GE(counter.at[0], 140);
}

TEST_F(TimerTest, DisableAndEnableRestartsTheCount)
{
    timer.SetInterval(150);
    RunFor(100);
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    counter.clock.restart();
    RunFor(200);
    ASSERT_GE(counter.ticks, 1);
    EXPECT_GE(counter.at[0], 140);
}

TEST_F(TimerTest, ATickRunningANestedLoopIsNotReentered)
{
    int depth = 0, maxDepth = 0;
    counter.extra = [&](TTimer* t) {
        EXPECT_TRUE(t->InTick());
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (counter.ticks == 1)
            RunFor(120); // several intervals pass inside this tick
        --depth;
    };
    timer.SetInterval(10);
    RunFor(250);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GT(counter.ticks, 3); // it ticks again once the first tick has returned
    EXPECT_FALSE(timer.InTick());
}

TEST_F(TimerTest, AnExceptionInATickIsShownAndTheTimerGoesOn)
{
    Dialogs::ScriptedResponder boxes;
    counter.extra = [&](TTimer*) {
        if (counter.ticks == 1)
            throw Exception("Tick failed");
        if (counter.ticks == 2)
            Abort();
    };
    timer.SetInterval(10);
    RunFor(120);
    EXPECT_GT(counter.ticks, 2);
    EXPECT_EQ(boxes.Texts(), QStringList{"Tick failed"});
    EXPECT_FALSE(timer.InTick());
}

TEST_F(TimerTest, ATickMayDisableOrFreeItsOwnTimer)
{
    counter.extra = [](TTimer* t) { t->SetEnabled(false); };
    timer.SetInterval(10);
    RunFor(80);
    EXPECT_EQ(counter.ticks, 1);

    Counter other;
    auto* t = new TTimer;
    t->OnTimer = TNotifyEvent(&other, &Counter::OnTick);
    other.extra = [](TTimer* self) { delete self; };
    t->SetInterval(10);
    RunFor(80);
    EXPECT_EQ(other.ticks, 1);
}

TEST_F(TimerTest, OwnedTimerIsFreedWithItsOwner)
{
    auto* owner = new TComponent;
    Counter c;
    auto* t = new TTimer(owner);
    t->OnTimer = TNotifyEvent(&c, &Counter::OnTick);
    t->SetInterval(10);
    delete owner;
    RunFor(60);
    EXPECT_EQ(c.ticks, 0);
}

} // namespace

// Redraw pacing: a widget is due once per slot of its period, and widgets with periods that
// divide each other become due at the same moment, so their redraws share one pass.
TEST(RedrawPaceTest, DueOncePerSlotAndInStepWithOtherPaces)
{
    RedrawPace a, b;
    EXPECT_TRUE(a.Due(200)) << "nothing drawn yet";
    // Start early in a slot, then a and b draw 10 ms apart within it.
    RunFor(RedrawPace::MsToNextSlot(200) + 1);
    a.Drawn();
    EXPECT_FALSE(a.Due(200));
    RunFor(10);
    b.Drawn();
    EXPECT_FALSE(b.Due(200));
    // Both become due when the next slot begins.
    RunFor(RedrawPace::MsToNextSlot(200) + 1);
    EXPECT_TRUE(a.Due(200));
    EXPECT_TRUE(b.Due(200));
    EXPECT_TRUE(a.Due(40)) << "a slot of a shorter period that divides the longer one began too";
    a.Drawn();
    EXPECT_FALSE(a.Due(200));
    EXPECT_FALSE(a.Due(40));
}
