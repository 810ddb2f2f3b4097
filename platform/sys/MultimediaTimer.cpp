/*
 * Keeps the balance of begun timer periods in a map from period length to count, guarded by one
 * mutex, and runs each TMultimediaTimer's events on a worker thread started by the first
 * timeSetEvent. The worker and its callers share every field under m_: wake_ wakes the worker
 * after a change, and idle_ wakes killers after a callback. started_ and finished_ count
 * callbacks, so timeKillEvent can wait for exactly those already begun.
 */
#include "platform/sys/MultimediaTimer.h"

#include <atomic>
#include <map>
#include <time.h>

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

std::mutex periodsMutex;
std::map<UINT, int> periods;

std::atomic<UINT> nextId{1};

UINT NewId()
{
    // 0 means failure and "nothing armed", so it is skipped when the counter wraps.
    UINT id = nextId.fetch_add(1);
    while (id == 0)
        id = nextId.fetch_add(1);
    return id;
}

} // namespace

MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc)
{
    if (!ptc || cbtc < sizeof(TIMECAPS))
        return TIMERR_STRUCT;
    ptc->wPeriodMin = kPeriodMin;
    ptc->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT uPeriod)
{
    if (uPeriod < kPeriodMin || uPeriod > kPeriodMax)
        return TIMERR_NOCANDO;
    std::lock_guard l(periodsMutex);
    ++periods[uPeriod];
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT uPeriod)
{
    std::lock_guard l(periodsMutex);
    auto it = periods.find(uPeriod);
    // An end with no matching begin is refused, so counts never go below zero.
    if (it == periods.end() || it->second <= 0)
        return TIMERR_NOCANDO;
    if (--it->second == 0)
        periods.erase(it);
    return TIMERR_NOERROR;
}

int timePeriodsHeld(UINT uPeriod)
{
    std::lock_guard l(periodsMutex);
    auto it = periods.find(uPeriod);
    return it == periods.end() ? 0 : it->second;
}

// timeGetTime is the platform's millisecond counter (Ticks.cpp).

TMultimediaTimer::TMultimediaTimer() = default;

TMultimediaTimer::~TMultimediaTimer()
{
    {
        std::lock_guard l(m_);
        quit_ = true;
        // Clearing armedId_ together with quit_ lets a worker waiting in Run leave its loop once
        // notified; join then waits for a callback that is still running.
        armedId_ = 0;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool TMultimediaTimer::OnTimerThread() const
{
    std::lock_guard l(m_);
    return thread_.joinable() && std::this_thread::get_id() == threadId_;
}

UINT TMultimediaTimer::timeSetEvent(UINT uDelay, UINT, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent)
{
    if (uDelay < kPeriodMin || uDelay > kPeriodMax || !fptc)
        return 0;
    std::lock_guard l(m_);
    if (quit_)
        return 0;
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
        // threadId_ is written while m_ is held, and Run takes m_ first, so the worker never reads
        // an unset id.
        threadId_ = thread_.get_id();
    }
    // Each arm gets a new id, so a later timeTimeKillEvent for the replaced id fails unless that
    // event's callback is running right then.
    armedId_ = NewId();
    delay_ = std::chrono::milliseconds(uDelay);
    periodic_ = (fuEvent & TIME_PERIODIC) != 0;
    callback_ = fptc;
    user_ = dwUser;
    deadline_ = std::chrono::steady_clock::now() + delay_;
    wake_.notify_all();
    return armedId_;
}

MMRESULT TMultimediaTimer::timeKillEvent(UINT uTimerID)
{
    std::unique_lock l(m_);
    if (uTimerID == 0 || (uTimerID != armedId_ && uTimerID != runningId_))
        return TIMERR_NOCANDO;
    if (uTimerID == armedId_) {
        armedId_ = 0;
        wake_.notify_all();
    }
    // On the timer thread the running callback is the caller itself, so waiting here would never
    // end.
    if (std::this_thread::get_id() != threadId_) {
        // Wait for the callbacks that have begun so far; later ones cannot start for this event.
        const std::uint64_t begun = started_;
        idle_.wait(l, [&] { return finished_ >= begun; });
    }
    return TIMERR_NOERROR;
}

void TMultimediaTimer::Run()
{
    using clock = std::chrono::steady_clock;
    std::unique_lock l(m_);
    while (!quit_) {
        if (armedId_ == 0) {
            wake_.wait(l);
            continue;
        }
        const auto now = clock::now();
        if (now < deadline_) {
            // steady_clock is CLOCK_MONOTONIC: this waits for an absolute monotonic deadline.
            wake_.wait_until(l, deadline_);
            continue;
        }
        const UINT id = armedId_;
        const LPTIMECALLBACK cb = callback_;
        const DWORD_PTR user = user_;
        if (periodic_) {
            // Example: deadline 100 ms, delay 10, now 135: deadline becomes 110, behind is
            // (135-110)/10+1 = 3, so the next tick is at 140, keeping the 10 ms phase.
            deadline_ += delay_;
            if (deadline_ <= now) {
                // Late by a period or more (a long callback, a stalled machine): skip the
                // missed ticks instead of firing them in a burst, and keep the phase.
                const auto behind = (now - deadline_) / delay_ + 1;
                deadline_ += behind * delay_;
            }
        } else {
            // A one-shot is disarmed before its callback, so the callback may arm a new event.
            armedId_ = 0;
        }
        runningId_ = id;
        ++started_;
        // The lock is released around the callback so that it can call timeSetEvent or
        // timeKillEvent, which take m_.
        l.unlock();
        cb(id, 0, user, 0, 0);
        l.lock();
        runningId_ = 0;
        ++finished_;
        idle_.notify_all();
    }
}
