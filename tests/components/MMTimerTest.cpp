/*
 * Checks TMMTimer: its defaults, how it holds timer periods, ticks on a thread other than the main
 * one, one-shot runs, intervals outside the device range, and how ticks stop. Ticker counts ticks
 * atomically and notes any tick on the main thread; its optional body acts inside a tick. WaitFor
 * polls a condition with a time limit, so a timer that never fires fails the test instead of
 * hanging it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "components/MMTimer.h"
#include "platform/gui/Handover.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Checks the condition every millisecond and returns false once the limit has passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Counts ticks; an optional body runs inside each tick on the timer thread.
struct Ticker {
    // Atomic because ticks are written on the timer thread and read on the test thread.
    std::atomic<int> ticks{0};
    std::atomic<bool> onMain{false};
    std::function<void(int)> body;
    void Tick(TObject*)
    {
        // The pre-increment makes the body see 1 on the first tick.
        const int n = ++ticks;
        if (Handover::IsMainThread())
            onMain = true;
        if (body)
            body(n);
    }
};

TEST(MMTimerTest, PropertiesAtConstruction)
{
    TMMTimer t;
    EXPECT_EQ(t.Version(), "2.1.1 - 10.01.2015");
    EXPECT_EQ(t.MinRes(), 1);
    EXPECT_EQ(t.MaxRes(), 1000000);
    EXPECT_EQ(t.Interval(), 1000);
    EXPECT_EQ(t.Resolution(), 1);
    EXPECT_FALSE(t.Enabled());
    EXPECT_FALSE(t.OneShot());
}

TEST(MMTimerTest, HoldsOnePeriodOfItsResolutionFromConstructionToDestruction)
{
    // Counts against the holds of period 1 that exist before construction, not against zero.
    const int base1 = timePeriodsHeld(1);
    {
        TMMTimer t;
        EXPECT_EQ(timePeriodsHeld(1), base1 + 1);
        // 0 is raised to MinRes, 1, so the timer keeps its one hold on period 1.
        t.SetResolution(0); // below the smallest period: raised to it
        EXPECT_EQ(t.Resolution(), 1);
        EXPECT_EQ(timePeriodsHeld(1), base1 + 1);
        // The timer's single hold moves from period 1 to period 13.
        t.SetResolution(13);
        EXPECT_EQ(timePeriodsHeld(1), base1);
        EXPECT_EQ(timePeriodsHeld(13), 1);
    }
    EXPECT_EQ(timePeriodsHeld(1), base1);
    EXPECT_EQ(timePeriodsHeld(13), 0);
    // Nothing holds period 13 after destruction, so ending it once more fails.
    EXPECT_EQ(timeEndPeriod(13), TIMERR_NOCANDO);
}

TEST(MMTimerTest, TicksAtItsIntervalOnTheTimerThread)
{
    Ticker k;
    TMMTimer t;
    t.OnMMTimer = TNotifyEvent(&k, &Ticker::Tick);
    t.SetInterval(20);
    const auto start = Clock::now();
    t.SetEnabled(true);
    // The timer runs before the test thread waits, so the ticks are counted while it sleeps.
    ASSERT_TRUE(WaitFor([&] { return k.ticks >= 10; }));
    const auto elapsed = Clock::now() - start;
    t.SetEnabled(false);
    // Ten ticks take at least ten intervals, however late the machine runs them.
    EXPECT_GE(elapsed, 200ms);
    // No tick runs on the main thread.
    EXPECT_FALSE(k.onMain);
}

TEST(MMTimerTest, OneShotFiresOnceAndAgainAfterAChange)
{
    Ticker k;
    TMMTimer t;
    t.OnMMTimer = TNotifyEvent(&k, &Ticker::Tick);
    t.SetInterval(30);
    // SetType(true) makes the timer one-shot.
    t.SetType(true);
    t.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return k.ticks == 1; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(k.ticks, 1);
    // A one-shot timer stays enabled after it fires, and a new interval arms it again.
    EXPECT_TRUE(t.Enabled());
    t.SetInterval(40);
    ASSERT_TRUE(WaitFor([&] { return k.ticks == 2; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(k.ticks, 2);
}

TEST(MMTimerTest, IntervalsOutsideTheDeviceRangeGiveNoTicks)
{
    // 0 and -5 are below MinRes, 1000001 is above MaxRes.
    for (int interval : {0, -5, 1000001}) {
        SCOPED_TRACE(interval);
        Ticker k;
        TMMTimer t;
        t.OnMMTimer = TNotifyEvent(&k, &Ticker::Tick);
        t.SetInterval(interval);
        t.SetEnabled(true);
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(k.ticks, 0);
        // Back inside the range it ticks again.
        t.SetInterval(1);
        EXPECT_TRUE(WaitFor([&] { return k.ticks >= 3; }));
    }
}

TEST(MMTimerTest, SettingTheSameIntervalDoesNotRestartTheEvent)
{
    Ticker k;
    TMMTimer t;
    t.OnMMTimer = TNotifyEvent(&k, &Ticker::Tick);
    t.SetInterval(100);
    t.SetEnabled(true);
    // A restart on every assignment would push the first tick away for ever.
    const auto end = Clock::now() + 5000ms;
    // Assigns the same values every 10 ms, well inside the 100 ms interval.
    while (k.ticks == 0 && Clock::now() < end) {
        t.SetInterval(100);
        t.SetEnabled(true);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(k.ticks, 1);
}

TEST(MMTimerTest, TickSetsItsOwnIntervalWhileTheMainThreadSetsAnother)
{
    // The turnaround pattern: the main thread shortens the interval, the tick restores it.
    Ticker k;
    TMMTimer t;
    // The tick sets 3 on the timer thread while the main thread sets 2 every millisecond, so both
    // threads change the interval at the same time.
    k.body = [&](int) { t.SetInterval(3); };
    t.OnMMTimer = TNotifyEvent(&k, &Ticker::Tick);
    t.SetInterval(2);
    t.SetEnabled(true);
    const auto end = Clock::now() + 400ms;
    while (Clock::now() < end) {
        t.SetInterval(2);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(WaitFor([&] { return k.ticks >= 20; }));
    t.SetEnabled(false);
    const int after = k.ticks;
    std::this_thread::sleep_for(50ms);
    // No tick may come after SetEnabled(false) has returned.
    EXPECT_EQ(k.ticks, after);
}

TEST(MMTimerTest, DisablingFromTheTickItselfStopsIt)
{
    Ticker k;
    TMMTimer t;
    // Disables the timer from inside its third tick.
    k.body = [&](int n) {
        if (n == 3)
            t.SetEnabled(false);
    };
    t.OnMMTimer = TNotifyEvent(&k, &Ticker::Tick);
    t.SetInterval(5);
    t.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return k.ticks >= 3; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(k.ticks, 3);
    EXPECT_FALSE(t.Enabled());
}

// Stopping the timer from the main thread while a tick runs returns only after that tick has
// ended, and no tick follows.
TEST(MMTimerTest, StoppingWaitsForARunningTick)
{
    enum class Stop { Disable, Destroy, Restart };
    for (Stop how : {Stop::Disable, Stop::Destroy, Stop::Restart}) {
        SCOPED_TRACE(static_cast<int>(how));
        Ticker k;
        std::atomic<bool> inTick{false}, tickEnded{false};
        k.body = [&](int) {
            inTick = true;
            std::this_thread::sleep_for(50ms);
            tickEnded = true;
        };
        auto t = std::make_unique<TMMTimer>();
        t->OnMMTimer = TNotifyEvent(&k, &Ticker::Tick);
        t->SetInterval(10);
        t->SetEnabled(true);
        // Waits until a tick is inside its 50 ms sleep, so the stop call overlaps it.
        ASSERT_TRUE(WaitFor([&] { return inTick.load(); }));
        switch (how) {
        case Stop::Disable: t->SetEnabled(false); break;
        case Stop::Destroy: t.reset(); break;
        case Stop::Restart: t->SetInterval(1000); break;
        }
        // The tick has already finished when the stop call returns, which shows the call waited
        // for it.
        EXPECT_TRUE(tickEnded);
        const int after = k.ticks;
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(k.ticks, after);
    }
}

} // namespace
