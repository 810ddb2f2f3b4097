#pragma once
// The window timer: ticks on the main thread through the Qt event loop.
//
// Rules that differ from a bare QTimer: an interval of 0 means no ticks (a zero QTimer would
// fire without pause); a change of Enabled or Interval restarts the count from that moment;
// a tick whose handler is still running (for instance in a nested event loop) gets no second
// tick of the same timer inside it; every tick runs through the guard, so an exception in the
// handler is shown and never crosses the event loop.
#include <QTimer>

#include "platform/gui/Component.h"
#include "platform/gui/Event.h"

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner = nullptr);
    ~TTimer() override;

    // A new timer is enabled with 1000 ms, as the class library creates it.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned Value);

    TNotifyEvent OnTimer;

    // True while the tick handler runs.
    bool InTick() const { return inTick_; }

private:
    void Update();
    void Tick();

    QTimer timer_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
    bool inTick_ = false;
    bool* alive_ = nullptr;
};
