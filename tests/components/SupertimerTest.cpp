#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "components/Supertimer.h"
#include "platform/gui/Handover.h"
#include "platform/sys/Ticks.h"
#include "tests/support/Pty.h"

namespace {

using namespace std::chrono_literals;

// Records each tick (its thread, the clock, the moment) and each self-stop; a body may act
// inside the tick.
struct Probe {
    struct Tick {
        bool onMain;
        int32_t nowMS;
        int32_t nowTimer;
        uint32_t at;
    };
    std::vector<Tick> ticks;
    int stops = 0;
    std::function<void(TSuperTimer&, int)> body;

    void Attach(TSuperTimer& t)
    {
        t.OnTimer = TNotifyEvent::Function(this, [this, &t](TObject*) {
            ticks.push_back({Handover::IsMainThread(), t.NowMS(), t.GetNowTimer(), timeGetTime()});
            if (body)
                body(t, static_cast<int>(ticks.size()));
        });
        t.OnStop = TNotifyEvent::Function(this, [this](TObject*) { ++stops; }, 1);
    }
};

// Serves the main thread's queue for a while.
void Serve(int ms)
{
    WaitUntil([] { return false; }, ms);
}

TEST(SuperTimerTest, StartsDisabledWithItsDefaults)
{
    TSuperTimer t;
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.Interval(), 1000);
    EXPECT_EQ(t.ThreadPriority(), TThreadPriority::tpHigher);
    EXPECT_FALSE(t.CountDown());
    EXPECT_EQ(t.NowMS(), 0);
    EXPECT_EQ(t.StopTick(), -1);
}

TEST(SuperTimerTest, ClockAndStopConversions)
{
    struct Case {
        const char* what;
        std::function<void(TSuperTimer&)> set;
        std::function<double(TSuperTimer&)> get;
        double expected;
    };
    const Case cases[] = {
        {"NowTimer of 3500 ms", [](TSuperTimer& t) { t.SetNowMS(3500); }, [](TSuperTimer& t) { return t.GetNowTimer(); }, 3},
        {"SetNowTimer(2)", [](TSuperTimer& t) { t.SetNowTimer(2); }, [](TSuperTimer& t) { return t.NowMS(); }, 2000},
        {"SetStopMS(3000) tick", [](TSuperTimer& t) { t.SetStopMS(3000); }, [](TSuperTimer& t) { return t.StopTick(); }, 3},
        {"SetStopMS(3999) reads back whole ticks", [](TSuperTimer& t) { t.SetStopMS(3999); }, [](TSuperTimer& t) { return t.GetStopMS(); }, 3000},
        {"SetStop(1 day)", [](TSuperTimer& t) { t.SetStop(1.0); }, [](TSuperTimer& t) { return t.StopTick(); }, 86400},
        {"Stop of 1 day", [](TSuperTimer& t) { t.SetStop(1.0); }, [](TSuperTimer& t) { return t.GetStop(); }, 1.0},
        {"Now of half a day", [](TSuperTimer& t) { t.SetNowMS(43200000); }, [](TSuperTimer& t) { return t.GetNow(); }, 0.5},
        {"SetNow(0.5)", [](TSuperTimer& t) { t.SetNow(0.5); }, [](TSuperTimer& t) { return t.NowMS(); }, 43200000},
        {"SetNow rounds to the nearest ms", [](TSuperTimer& t) { t.SetNow(1.5 / 86400000); }, [](TSuperTimer& t) { return t.NowMS(); }, 2},
        // Beyond the 32-bit range the values saturate instead of wrapping to the other sign.
        {"SetStop(30 days) at 1 ms", [](TSuperTimer& t) { t.SetInterval(1); t.SetStop(30.0); }, [](TSuperTimer& t) { return t.StopTick(); }, 2147483647},
        {"SetNowTimer overflow", [](TSuperTimer& t) { t.SetNowTimer(3000000); }, [](TSuperTimer& t) { return t.NowMS(); }, 2147483647},
        {"SetNow(-infinity) saturates", [](TSuperTimer& t) { t.SetNow(-HUGE_VAL); }, [](TSuperTimer& t) { return t.NowMS(); }, -2147483648.0},
        // A time that is no number sets the clock to 0 and leaves the stop tick alone.
        {"SetNow(NaN)", [](TSuperTimer& t) { t.SetNowMS(5); t.SetNow(NAN); }, [](TSuperTimer& t) { return t.NowMS(); }, 0},
        {"SetStop(NaN)", [](TSuperTimer& t) { t.SetStopMS(3000); t.SetStop(NAN); }, [](TSuperTimer& t) { return t.StopTick(); }, 3},
    };
    for (const Case& c : cases) {
        TSuperTimer t;
        c.set(t);
        EXPECT_DOUBLE_EQ(c.get(t), c.expected) << c.what;
    }
}

TEST(SuperTimerTest, IntervalZeroGivesNoTicksAndNoDivision)
{
    TSuperTimer t;
    Probe p;
    p.Attach(t);
    t.SetInterval(10);
    t.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return !p.ticks.empty(); }, 5000)) << "the first tick";
    t.SetInterval(0);
    EXPECT_FALSE(t.Enabled());
    t.SetEnabled(true);
    EXPECT_FALSE(t.Enabled()) << "enabling without an interval is refused";
    t.SetNowMS(5000);
    EXPECT_EQ(t.GetNowTimer(), 0);
    t.SetStopMS(3000);
    t.SetStop(1.0);
    EXPECT_EQ(t.StopTick(), -1);
    const size_t seen = p.ticks.size();
    Serve(100);
    EXPECT_LE(p.ticks.size(), seen + 1) << "at most the tick already on its way";
}

TEST(SuperTimerTest, TicksOnTheMainThreadAtItsIntervalOnlyWhileEnabled)
{
    TSuperTimer t;
    Probe p;
    p.Attach(t);
    t.SetInterval(10);
    Serve(60);
    EXPECT_TRUE(p.ticks.empty());

    const uint32_t start = timeGetTime();
    t.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() >= 20; }, 10000)) << "twenty ticks";
    t.SetEnabled(false);
    const size_t atDisable = p.ticks.size();
    EXPECT_GE(int32_t(p.ticks.front().at - start), 10) << "the first tick comes one interval after enabling";
    // Each tick fires at least one interval after the one before (its clock reading is taken
    // when it fires; a busy main thread may run two of them close together, but never makes the
    // pacing thread fire early).
    for (size_t i = 0; i < p.ticks.size(); ++i) {
        EXPECT_TRUE(p.ticks[i].onMain);
        if (i > 0) {
            EXPECT_GE(p.ticks[i].nowMS - p.ticks[i - 1].nowMS, 10) << "tick " << i;
        }
    }
    // The clock counts up by at least the interval per tick, and never runs ahead of the real time
    // that passed since enabling.
    EXPECT_GE(p.ticks[10].nowMS - p.ticks[0].nowMS, 100);
    for (size_t i = 0; i < p.ticks.size(); ++i)
        EXPECT_LE(p.ticks[i].nowMS, int32_t(p.ticks[i].at - start)) << "tick " << i;
    Serve(60);
    EXPECT_LE(p.ticks.size(), atDisable + 1);
}

TEST(SuperTimerTest, DisabledInOnTimerEndsTicksAndResumesItsClock)
{
    TSuperTimer t;
    Probe p;
    p.Attach(t);
    t.SetInterval(20);
    p.body = [](TSuperTimer& timer, int n) {
        if (n == 3)
            timer.SetEnabled(false);
    };
    t.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() >= 3; }, 5000)) << "three ticks";
    Serve(300);
    ASSERT_EQ(p.ticks.size(), 3u);
    const int32_t stoppedAt = t.NowMS();
    EXPECT_GE(stoppedAt, 60);

    // The 300 ms switched off do not count: the clock goes on from where it stood, by no more
    // than the real time since enabling again (however late the tick comes).
    const uint32_t again = timeGetTime();
    t.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() >= 4; }, 5000)) << "a tick after enabling again";
    EXPECT_GE(p.ticks[3].nowMS, stoppedAt + 20);
    EXPECT_LE(p.ticks[3].nowMS, stoppedAt + int32_t(p.ticks[3].at - again)) << "the clock goes on from where it stood";
}

// The RAZe window switches its timer off and on again inside a tick.
TEST(SuperTimerTest, DisabledAndEnabledInOnTimerGoesOnTicking)
{
    TSuperTimer t;
    Probe p;
    p.Attach(t);
    t.SetInterval(10);
    p.body = [](TSuperTimer& timer, int) {
        timer.SetEnabled(false);
        timer.SetEnabled(true);
    };
    t.SetEnabled(true);
    EXPECT_TRUE(WaitUntil([&] { return p.ticks.size() >= 5; }, 5000)) << "five ticks";
}

// The timer stops itself at the first tick whose clock reading reached the stop: 0 counting
// down, the stop tick counting up. Which tick that is depends on how late the ticks come (the
// clock runs on real time), so each tick is judged by its own reading.
TEST(SuperTimerTest, StopsItself)
{
    struct Case {
        const char* what;
        bool countDown;
        int32_t now;
        int32_t stopMS;
        int stopTick; // the tick (1-based) at which OnStop comes when every tick is on time, 0: never
    };
    const Case cases[] = {
        {"count down from 500", true, 500, -100, 5},
        {"count up to StopMS 300", false, 0, 300, 3},
        {"count up, stop tick 0 never stops", false, 0, 0, 0},
        {"count up, no stop tick", false, 0, -100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSuperTimer t;
        Probe p;
        p.Attach(t);
        t.SetInterval(100);
        t.SetCountDown(c.countDown);
        t.SetNowMS(c.now);
        t.SetStopMS(c.stopMS);
        const uint32_t start = timeGetTime();
        t.SetEnabled(true);
        ASSERT_TRUE(WaitUntil([&] { return p.stops > 0 || p.ticks.size() >= 7; }, 10000))
            << "a self-stop or seven ticks";
        Serve(150);
        ASSERT_FALSE(p.ticks.empty());
        // The clock of the first tick: at least one interval on, and no more than the real time
        // that passed since enabling.
        const int32_t first = p.ticks[0].nowMS - c.now;
        const int32_t passed = int32_t(p.ticks[0].at - start);
        EXPECT_GE(c.countDown ? -first : first, 100);
        EXPECT_LE(c.countDown ? -first : first, passed);
        if (c.stopTick == 0) {
            EXPECT_EQ(p.stops, 0);
            EXPECT_TRUE(t.Enabled());
            EXPECT_GE(p.ticks.size(), 7u);
            continue;
        }
        EXPECT_EQ(p.stops, 1);
        EXPECT_FALSE(t.Enabled());
        // No tick after the stop; the clock cannot get there in fewer ticks than on time.
        EXPECT_LE(p.ticks.size(), size_t(c.stopTick));
        auto reached = [&](const Probe::Tick& k) { return c.countDown ? k.nowMS <= 0 : k.nowTimer >= 3; };
        for (size_t i = 0; i + 1 < p.ticks.size(); ++i)
            EXPECT_FALSE(reached(p.ticks[i])) << "tick " << i + 1 << " at " << p.ticks[i].nowMS << " ms went on";
        EXPECT_TRUE(reached(p.ticks.back())) << "stopped at " << p.ticks.back().nowMS << " ms";
    }
}

TEST(SuperTimerTest, SlowHandlerDelaysTheNextTickWithoutCatchingUp)
{
    TSuperTimer t;
    Probe p;
    p.Attach(t);
    t.SetInterval(10);
    p.body = [](TSuperTimer&, int) { std::this_thread::sleep_for(40ms); };
    t.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() >= 4; }, 5000)) << "four slow ticks";
    t.SetEnabled(false);
    for (size_t i = 1; i < p.ticks.size(); ++i)
        EXPECT_GE(int32_t(p.ticks[i].at - p.ticks[i - 1].at), 39) << "tick " << i;
}

TEST(SuperTimerTest, DestroyedWithATickQueuedDropsIt)
{
    Probe p;
    auto t = std::make_unique<TSuperTimer>();
    p.Attach(*t);
    t->SetInterval(5);
    t->SetEnabled(true);
    // The main thread serves nothing meanwhile, so the first tick waits in the queue.
    std::this_thread::sleep_for(60ms);
    const auto before = std::chrono::steady_clock::now();
    t.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    Serve(50);
    EXPECT_TRUE(p.ticks.empty());
}

TEST(SuperTimerTest, DestroyedWhileRunningEndsWithoutAFurtherTick)
{
    Probe p;
    auto t = std::make_unique<TSuperTimer>();
    p.Attach(*t);
    // The first tick sets a long interval, which the pass after the second tick sleeps out.
    t->SetInterval(10);
    p.body = [](TSuperTimer& timer, int n) {
        if (n == 1)
            timer.SetInterval(20000);
    };
    t->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() == 2; }, 5000)) << "two ticks";
    Serve(50); // the thread goes back to sleep meanwhile
    const auto before = std::chrono::steady_clock::now();
    t.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "a sleeping thread ends at once";
    Serve(200);
    EXPECT_EQ(p.ticks.size(), 2u);
}

} // namespace
