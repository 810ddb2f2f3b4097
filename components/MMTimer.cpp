#include "components/MMTimer.h"

#include "platform/gui/Exceptions.h"

TMMTimer::TMMTimer(TComponent* AOwner) : TComponent(AOwner)
{
    UpdateCaps();
    if (FResolution < FMinRes)
        FResolution = FMinRes.load();
    timeBeginPeriod(static_cast<UINT>(FResolution.load()));
    std::lock_guard l(m_);
    FTimerID = StartTimer();
}

TMMTimer::~TMMTimer()
{
    {
        std::unique_lock l(m_);
        KillTimer(l);
    }
    timeEndPeriod(static_cast<UINT>(FResolution.load()));
}

void TMMTimer::UpdateCaps()
{
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
        FMinRes = static_cast<int>(caps.wPeriodMin);
        FMaxRes = static_cast<int>(caps.wPeriodMax);
    }
}

// Called with m_ held.
UINT TMMTimer::StartTimer()
{
    if (!FEnabled)
        return 0;
    const int interval = FInterval;
    if (interval <= 0)
        return 0; // no event; a negative value must not wrap into a valid delay
    return timer_.timeSetEvent(static_cast<UINT>(interval), static_cast<UINT>(FResolution.load()),
                               &TMMTimer::MMTimerCallback, reinterpret_cast<DWORD_PTR>(this),
                               FOneShot ? TIME_ONESHOT : TIME_PERIODIC);
}

// Kills the current event. The wait for a running tick happens with m_ released, since that
// tick may itself be inside a setter waiting for m_.
// While m_ is released, the handler may start a new event through a setter of its own; the
// loop kills that one too, so on return nothing is armed and no tick runs.
void TMMTimer::KillTimer(std::unique_lock<std::mutex>& l)
{
    while (FTimerID != 0) {
        const UINT id = FTimerID;
        FTimerID = 0;
        l.unlock();
        timer_.timeKillEvent(id);
        l.lock();
    }
}

void TMMTimer::SetInterval(int Value)
{
    std::unique_lock l(m_);
    if (Value == FInterval)
        return;
    KillTimer(l);
    FInterval = Value;
    FTimerID = StartTimer();
}

void TMMTimer::SetResolution(int Value)
{
    std::unique_lock l(m_);
    if (Value == FResolution)
        return;
    KillTimer(l);
    if (Value < FMinRes)
        Value = FMinRes;
    const int old = FResolution.exchange(Value);
    timeEndPeriod(static_cast<UINT>(old));
    timeBeginPeriod(static_cast<UINT>(Value));
    FTimerID = StartTimer();
}

void TMMTimer::SetEnabled(bool Value)
{
    std::unique_lock l(m_);
    if (Value == FEnabled)
        return;
    KillTimer(l);
    FEnabled = Value;
    FTimerID = StartTimer();
}

void TMMTimer::SetType(bool Value)
{
    std::unique_lock l(m_);
    if (Value == FOneShot)
        return;
    KillTimer(l);
    FOneShot = Value;
    FTimerID = StartTimer();
}

void TMMTimer::MMTimerCallback(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
{
    auto* self = reinterpret_cast<TMMTimer*>(dwUser);
    if (self->OnMMTimer)
        Guarded([self] { self->OnMMTimer(self); });
}
