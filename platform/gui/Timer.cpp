#include "platform/gui/Timer.h"

#include <climits>

#include "platform/gui/Exceptions.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner)
{
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    Update();
}

TTimer::~TTimer()
{
    timer_.stop();
    // A handler that frees its own timer: let the running tick know.
    if (alive_)
        *alive_ = false;
}

void TTimer::SetEnabled(bool Value)
{
    if (Value == enabled_)
        return;
    enabled_ = Value;
    Update();
}

void TTimer::SetInterval(unsigned Value)
{
    if (Value == interval_)
        return;
    interval_ = Value;
    Update();
}

void TTimer::Update()
{
    timer_.stop();
    if (enabled_ && interval_ != 0)
        timer_.start(static_cast<int>(interval_ > static_cast<unsigned>(INT_MAX) ? INT_MAX : interval_));
}

void TTimer::Tick()
{
    // Qt may deliver a tick of this timer inside a nested loop run by the handler; drop it.
    if (inTick_ || !enabled_ || interval_ == 0)
        return;
    bool alive = true;
    alive_ = &alive;
    inTick_ = true;
    Guarded([this] {
        if (OnTimer)
            OnTimer(this);
    });
    if (alive) {
        inTick_ = false;
        alive_ = nullptr;
    }
}
