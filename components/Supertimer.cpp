#include "components/Supertimer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/gui/Handover.h"
#include "platform/sys/Priority.h"
#include "platform/sys/Ticks.h"

// State shared by the timer, its pacing thread and the ticks on their way to the main thread.
// A queued tick holds it too, so it can tell after the timer is gone that it must not run.
struct TSuperTimer::Shared {
    std::mutex m;
    std::condition_variable cv;

    bool enabled = false;
    uint16_t interval = 1000;
    bool countDown = false;
    int32_t nowMS = 0;
    int32_t startValue = 0;
    uint32_t startTime = 0;
    uint32_t dueTime = 0;
    uint32_t generation = 0; // bumped at each enabling: a pass under way starts over

    bool stop = false;       // the timer is being destroyed
    bool tickDone = true;    // the tick handed over last has run (or was dropped)
    long threadId = 0;       // the pacing thread's id, once it runs
    int level = 1;           // its priority level (-3 idle .. 3 time critical)
    TSuperTimer* timer = nullptr; // read and cleared on the main thread only
};

namespace {

int32_t Saturate(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Milliseconds of a time in days, rounded to the nearest and kept within 64 bits; nothing for
// NaN.
std::optional<int64_t> DaysToMs(double days)
{
    const double ms = std::nearbyint(days * TSuperTimer::MsPerDay);
    if (std::isnan(ms))
        return std::nullopt;
    return static_cast<int64_t>(std::clamp(ms, -9e18, 9e18));
}

int LevelOf(TThreadPriority p)
{
    return static_cast<int>(p) - static_cast<int>(TThreadPriority::tpNormal);
}

} // namespace

TSuperTimer::TSuperTimer(TComponent* AOwner) : TComponent(AOwner), S(std::make_shared<Shared>())
{
    S->timer = this;
    // The thread waits at its pause point until the timer is enabled.
    FThread = std::thread([this] { FThreadBody.Execute(); });
}

TSuperTimer::~TSuperTimer()
{
    SetEnabled(false);
    {
        std::lock_guard l(S->m);
        S->stop = true;
        S->timer = nullptr;
    }
    S->cv.notify_all();
    // The thread never waits for the main thread once stop is set, so a plain join cannot
    // deadlock, not even from inside a hand-over.
    if (FThread.joinable())
        FThread.join();
}

void TTimerThread::Execute()
{
    const std::shared_ptr<TSuperTimer::Shared> s = FTimer->S;
    std::unique_lock l(s->m);
    s->threadId = Priority::CurrentThreadId();
    const int level = s->level;
    l.unlock();
    Priority::SetThreadNiceLevel(Priority::CurrentThreadId(), level);
    l.lock();

    while (!s->stop) {
        // Pause point.
        s->cv.wait(l, [&] { return s->stop || s->enabled; });
        if (s->stop)
            break;
        const uint32_t generation = s->generation;

        // Wait out the interval on the monotonic clock; disabling, re-enabling or stopping
        // ends the wait. The comparison is by signed difference, so the 32-bit clock's
        // wrap-around cannot stall it.
        bool due = false;
        for (;;) {
            if (s->stop || !s->enabled || s->generation != generation)
                break;
            const int32_t left = static_cast<int32_t>(s->dueTime - timeGetTime());
            if (left <= 0) {
                due = true;
                break;
            }
            s->cv.wait_for(l, std::chrono::milliseconds(left));
        }
        if (!due)
            continue;

        const uint32_t clock = timeGetTime();
        // The next tick is paced from the moment this one fires: a late tick is not made up.
        s->dueTime = clock + s->interval;
        const int32_t elapsed = static_cast<int32_t>(clock - s->startTime);
        s->nowMS = s->countDown ? s->startValue - elapsed : s->startValue + elapsed;

        s->tickDone = false;
        Handover::Post([s] {
            TSuperTimer* t;
            {
                std::lock_guard g(s->m);
                t = s->stop ? nullptr : s->timer;
            }
            struct Done {
                const std::shared_ptr<TSuperTimer::Shared>& s;
                ~Done()
                {
                    std::lock_guard g(s->m);
                    s->tickDone = true;
                    s->cv.notify_all();
                }
            } done{s};
            if (t)
                t->Timer();
        });
        s->cv.wait(l, [&] { return s->tickDone || s->stop; });
    }
}

bool TSuperTimer::Enabled() const
{
    std::lock_guard l(S->m);
    return S->enabled;
}

void TSuperTimer::SetEnabled(bool Value)
{
    {
        std::lock_guard l(S->m);
        if (Value == S->enabled)
            return;
        if (Value && S->interval == 0)
            return; // no ticks without an interval
        S->enabled = Value;
        if (Value) {
            S->startValue = S->nowMS;
            S->startTime = timeGetTime();
            S->dueTime = S->startTime + S->interval;
            ++S->generation;
        }
    }
    S->cv.notify_all();
}

uint16_t TSuperTimer::Interval() const
{
    std::lock_guard l(S->m);
    return S->interval;
}

void TSuperTimer::SetInterval(uint16_t Value)
{
    if (Value == Interval())
        return;
    if (Value == 0)
        SetEnabled(false);
    std::lock_guard l(S->m);
    S->interval = Value;
}

void TSuperTimer::SetThreadPriority(TThreadPriority Value)
{
    if (Value == FThreadPriority)
        return;
    FThreadPriority = Value;
    long tid;
    {
        std::lock_guard l(S->m);
        S->level = LevelOf(Value);
        tid = S->threadId;
    }
    if (tid != 0)
        Priority::SetThreadNiceLevel(tid, LevelOf(Value)); // best effort
}

bool TSuperTimer::CountDown() const
{
    std::lock_guard l(S->m);
    return S->countDown;
}

void TSuperTimer::SetCountDown(bool Value)
{
    std::lock_guard l(S->m);
    if (Value == S->countDown)
        return;
    S->countDown = Value;
    if (S->enabled)
        Rebase(timeGetTime());
}

void TSuperTimer::Rebase(uint32_t clock)
{
    S->startTime = clock;
    S->startValue = S->nowMS;
}

int32_t TSuperTimer::NowMS() const
{
    std::lock_guard l(S->m);
    return S->nowMS;
}

void TSuperTimer::SetNowMS(int32_t Value)
{
    std::lock_guard l(S->m);
    if (S->enabled)
        S->startValue = Saturate(int64_t(S->startValue) + (int64_t(Value) - S->nowMS));
    else
        S->nowMS = Value;
}

int32_t TSuperTimer::GetNowTimer() const
{
    std::lock_guard l(S->m);
    return S->interval == 0 ? 0 : S->nowMS / S->interval;
}

void TSuperTimer::SetNowTimer(int32_t Ticks)
{
    SetNowMS(Saturate(int64_t(Ticks) * Interval()));
}

double TSuperTimer::GetNow() const
{
    return double(NowMS()) / MsPerDay;
}

void TSuperTimer::SetNow(double Value)
{
    SetNowMS(Saturate(DaysToMs(Value).value_or(0)));
}

int32_t TSuperTimer::GetStopMS() const
{
    return Saturate(int64_t(FStopTick) * Interval());
}

void TSuperTimer::SetStopMS(int32_t Ms)
{
    const uint16_t interval = Interval();
    if (interval != 0)
        FStopTick = Ms / interval;
}

double TSuperTimer::GetStop() const
{
    return double(int64_t(FStopTick) * Interval()) / MsPerDay;
}

void TSuperTimer::SetStop(double Value)
{
    const uint16_t interval = Interval();
    const std::optional<int64_t> ms = DaysToMs(Value);
    if (interval == 0 || !ms)
        return;
    FStopTick = Saturate(*ms / interval);
}

void TSuperTimer::Timer()
{
    if (OnTimer)
        OnTimer(this);
    // A tick already on its way when the interval went to 0 counts no ticks.
    if (Interval() == 0)
        return;
    if (CountDown()) {
        if (GetNowTimer() > FStopTick && NowMS() > 0)
            return;
    } else if (FStopTick <= 0 || GetNowTimer() < FStopTick) {
        return;
    }
    SetEnabled(false);
    if (OnStop)
        OnStop(this);
}
