#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Exceptions.h"
#include "platform/gui/RedrawPace.h"
#include "platform/gui/Timer.h"
#include "tests/support/Pty.h"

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

// A timer never runs ahead of its interval: its n-th tick comes n intervals after the start at
// the earliest. (A busy machine delivers ticks late, never early, so this holds under load.)
TEST_F(TimerTest, TicksAtItsInterval)
{
    counter.clock.restart();
    timer.SetInterval(20);
    ASSERT_TRUE(WaitUntil([&] { return counter.ticks >= 5; })) << "five ticks of a 20 ms timer";
    for (int k = 0; k < 5; ++k)
        EXPECT_GE(counter.at[size_t(k)], (k + 1) * 20 - 2) << "tick " << k + 1;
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
    EXPECT_TRUE(WaitUntil([&] { return counter.ticks > 0; })) << "a tick once enabled again";
}

// A change of the interval, or switching the timer off and on, starts a full interval from that
// moment: without the restart the next tick would come on the old schedule, about 50 ms after
// the change. Only the ticks after the change count; a busy machine may have let one pass before.
TEST_F(TimerTest, AChangeRestartsTheCountFromThatMoment)
{
    struct Case {
        const char* what;
        std::function<void(TTimer&)> change;
    };
    const Case cases[] = {
        {"a new interval", [](TTimer& t) { t.SetInterval(151); }},
        {"disabled and enabled", [](TTimer& t) {
             t.SetEnabled(false);
             t.SetEnabled(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Counter n;
        TTimer t;
        t.OnTimer = TNotifyEvent(&n, &Counter::OnTick);
        t.SetInterval(150);
        RunFor(100);
        n.ticks = 0;
        n.at.clear();
        n.clock.start();
        c.change(t);
        ASSERT_TRUE(WaitUntil([&] { return n.ticks >= 1; })) << "the first tick after the change";
        EXPECT_GE(n.at[0], 145) << "the first tick comes a full interval after the change";
    }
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
    // It ticks again once the first tick has returned.
    ASSERT_TRUE(WaitUntil([&] { return counter.ticks >= 4; })) << "ticks after the nested loop";
    EXPECT_EQ(maxDepth, 1);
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
    EXPECT_TRUE(WaitUntil([&] { return counter.ticks >= 3; })) << "ticks after the failed ones";
    EXPECT_EQ(boxes.Texts(), QStringList{"Tick failed"});
    EXPECT_FALSE(timer.InTick());
}

TEST_F(TimerTest, ATickMayDisableOrFreeItsOwnTimer)
{
    counter.extra = [](TTimer* t) { t->SetEnabled(false); };
    timer.SetInterval(10);
    ASSERT_TRUE(WaitUntil([&] { return counter.ticks >= 1; })) << "the first tick";
    RunFor(80);
    EXPECT_EQ(counter.ticks, 1);

    Counter other;
    auto* t = new TTimer;
    t->OnTimer = TNotifyEvent(&other, &Counter::OnTick);
    other.extra = [](TTimer* self) { delete self; };
    t->SetInterval(10);
    ASSERT_TRUE(WaitUntil([&] { return other.ticks >= 1; })) << "the tick that frees its timer";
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
