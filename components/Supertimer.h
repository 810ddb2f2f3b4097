#pragma once
// TSuperTimer: a millisecond timer paced by a thread of its own whose ticks run on the main
// thread. The pacing thread waits out the interval on the monotonic clock, keeps the timer's
// clock (NowMS, counting up or down) and hands each tick to the main thread, waiting until the
// tick has run there, so ticks never overlap and a slow handler delays the next tick instead of
// piling ticks up.
//
// Every setter and every handler runs on the main thread. A tick handed over and not yet run
// when the timer is destroyed is dropped; destruction never waits for the main thread, so it
// may happen anywhere on the main thread, except inside the timer's own OnTimer or OnStop (the
// tick goes on with the timer after they return). An Interval of 0 switches the timer
// off and keeps it off: enabling is refused until the interval is above 0.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/gui/Component.h"
#include "platform/gui/Event.h"
#include "platform/sys/Priority.h"

class TSuperTimer;

// The pacing thread of one timer.
class TTimerThread {
public:
    explicit TTimerThread(TSuperTimer* timer) : FTimer(timer) {}
    void Execute();

private:
    TSuperTimer* FTimer;
};

class TSuperTimer : public TComponent {
public:
    static constexpr int64_t MsPerDay = 86400000;

    explicit TSuperTimer(TComponent* AOwner = nullptr);
    ~TSuperTimer() override;

    bool Enabled() const;
    void SetEnabled(bool Value);
    uint16_t Interval() const;
    void SetInterval(uint16_t Value);
    TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority Value);
    bool CountDown() const;
    void SetCountDown(bool Value);

    // The timer's clock, read and set as NowMS (milliseconds), NowTimer (ticks) and Now (days).
    int32_t NowMS() const;
    void SetNowMS(int32_t Value);
    // NowTimer: the clock in ticks (0 while Interval is 0).
    int32_t GetNowTimer() const;
    void SetNowTimer(int32_t Ticks);
    // Now: the clock in days.
    double GetNow() const;
    void SetNow(double Value);
    // The tick at which the timer stops itself, as StopMS in milliseconds and as Stop in days;
    // -1 ticks means never. The setters are ignored while Interval is 0 (there are no ticks to
    // count).
    int32_t GetStopMS() const;
    void SetStopMS(int32_t Ms);
    double GetStop() const;
    void SetStop(double Value);
    int32_t StopTick() const { return FStopTick; }

    TNotifyEvent OnTimer;
    TNotifyEvent OnStop;

protected:
    // The tick, on the main thread: OnTimer, then the stop test.
    virtual void Timer();

private:
    friend class TTimerThread;
    struct Shared;

    void Rebase(uint32_t clock); // called with the lock held

    std::shared_ptr<Shared> S;
    TThreadPriority FThreadPriority = TThreadPriority::tpHigher;
    int32_t FStopTick = -1;
    TTimerThread FThreadBody{this};
    std::thread FThread;
};
