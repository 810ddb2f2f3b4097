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
    ASSERT_TRUE(WaitUntil([&] { return !p.ticks.empty(); }, 2000));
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
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() >= 20; }, 5000));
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
    // The clock counts up by about the interval per tick.
    EXPECT_GE(p.ticks[10].nowMS - p.ticks[0].nowMS, 100);
    EXPECT_LT(p.ticks[10].nowMS - p.ticks[0].nowMS, 400);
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
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() >= 3; }, 3000));
    Serve(300);
    ASSERT_EQ(p.ticks.size(), 3u);
    const int32_t stoppedAt = t.NowMS();
    EXPECT_GE(stoppedAt, 60);

    // The 300 ms switched off do not count: the clock goes on from where it stood (a late
    // tick on a busy machine may read a little more than one interval on).
    t.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() >= 4; }, 3000));
    EXPECT_GE(p.ticks[3].nowMS, stoppedAt + 20);
    EXPECT_LT(p.ticks[3].nowMS, stoppedAt + 250) << "the clock goes on from where it stood";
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
    EXPECT_TRUE(WaitUntil([&] { return p.ticks.size() >= 5; }, 3000));
}

TEST(SuperTimerTest, StopsItself)
{
    struct Case {
        const char* what;
        bool countDown;
        int32_t now;
        int32_t stopMS;
        int stopTick; // the tick (1-based) at which OnStop comes, 0: never
    };
    const Case cases[] = {
        {"count down from 500", true, 500, -100, 5},
        {"count up to StopMS 300", false, 0, 300, 3},
        {"count up, stop tick 0 never stops", false, 0, 0, 0},
        {"count up, no stop tick", false, 0, -100, 0},
    };
    for (const Case& c : cases) {
        TSuperTimer t;
        Probe p;
        p.Attach(t);
        t.SetInterval(100);
        t.SetCountDown(c.countDown);
        t.SetNowMS(c.now);
        t.SetStopMS(c.stopMS);
        t.SetEnabled(true);
        WaitUntil([&] { return p.stops > 0 || p.ticks.size() >= 7; }, 3000);
        Serve(150);
        if (c.stopTick == 0) {
            EXPECT_EQ(p.stops, 0) << c.what;
            EXPECT_GE(p.ticks.size(), 7u) << c.what;
            continue;
        }
        EXPECT_EQ(p.stops, 1) << c.what;
        EXPECT_FALSE(t.Enabled()) << c.what;
        ASSERT_EQ(p.ticks.size(), size_t(c.stopTick)) << c.what;
        if (c.countDown) {
            EXPECT_LE(p.ticks.back().nowMS, 0) << c.what;
            EXPECT_GT(p.ticks[c.stopTick - 2].nowMS, 0) << c.what;
            EXPECT_LE(p.ticks[0].nowMS, 400) << c.what;
            EXPECT_GT(p.ticks[0].nowMS, 300) << c.what;
        } else {
            EXPECT_EQ(p.ticks.back().nowTimer, 3) << c.what;
        }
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
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() >= 4; }, 3000));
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
    t->SetInterval(100); // sleeps most of its interval
    t->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return p.ticks.size() == 1; }, 3000));
    const auto before = std::chrono::steady_clock::now();
    t.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 50ms) << "a sleeping thread ends at once";
    Serve(200);
    EXPECT_EQ(p.ticks.size(), 1u);
}

} // namespace
