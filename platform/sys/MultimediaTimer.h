#pragma once
// Multimedia timers: periodic or one-shot events with a millisecond delay, run on a timer thread.
//
// Each TMultimediaTimer owns one thread for its whole life. It carries one event at a time:
// timeSetEvent arms it (replacing an armed event), timeKillEvent disarms it. Deadlines are
// absolute points on CLOCK_MONOTONIC, so ticks do not drift with the time the callback takes.
// Delays outside the device's period range arm nothing (the result is 0), as the platform does.
//
// The callback may call timeSetEvent and timeKillEvent of its own timer. timeKillEvent called
// from any other thread does not return while a callback of this timer is still running.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <chrono>

using MMRESULT = unsigned;
using UINT = unsigned;
using DWORD_PTR = std::uintptr_t;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr MMRESULT TIMERR_STRUCT = 129;

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

using LPTIMECALLBACK = void (*)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// The device's capabilities: periods from 1 ms to 1,000,000 ms.
MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc);

// Timer periods: the kernel's timers need no raising of the system tick, so these only keep the
// balance of periods begun and ended (a period outside the device range is refused).
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);
// Number of periods of this length begun and not yet ended.
int timePeriodsHeld(UINT uPeriod);

// Milliseconds since an arbitrary start, wrapping at 2^32.
UINT timeGetTime();

class TMultimediaTimer {
public:
    TMultimediaTimer();
    ~TMultimediaTimer(); // disarms and ends the thread; never call it from the timer's own callback
    TMultimediaTimer(const TMultimediaTimer&) = delete;
    TMultimediaTimer& operator=(const TMultimediaTimer&) = delete;

    // Arms the timer: the first tick comes uDelay ms from now, then every uDelay ms (TIME_PERIODIC)
    // or never again (TIME_ONESHOT). Returns the event's identifier, or 0 when nothing was armed.
    // uResolution is accepted for the shape of the call; the kernel's timers are finer.
    UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent);

    // Disarms the event uTimerID. From another thread it waits for a running callback to end.
    MMRESULT timeKillEvent(UINT uTimerID);

    // True on this timer's thread (inside its callback).
    bool OnTimerThread() const;

private:
    void Run();

    mutable std::mutex m_;
    std::condition_variable wake_;   // the timer thread waits here for a deadline or a change
    std::condition_variable idle_;   // killers wait here for a running callback to end
    std::thread thread_;
    std::thread::id threadId_;
    bool quit_ = false;

    UINT armedId_ = 0;   // 0: nothing armed
    UINT runningId_ = 0; // event whose callback runs now, 0: none
    std::chrono::milliseconds delay_{0};
    bool periodic_ = false;
    LPTIMECALLBACK callback_ = nullptr;
    DWORD_PTR user_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::uint64_t started_ = 0, finished_ = 0;
};
