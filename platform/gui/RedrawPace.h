#pragma once
// Redraw pacing for widgets that a stream changes at every pump tick. Time is cut into slots
// of one program-wide clock; a widget redraws when a new slot of its period has begun since its
// last redraw. Widgets with the same period (or periods that divide each other) thus redraw in
// the same pass of the event loop, and the window reaches the screen in one flush instead of
// one per widget.
#include <QElapsedTimer>

#include <cstdint>

class RedrawPace {
public:
    // True when a slot of the period has begun since the last Drawn() (or nothing was drawn).
    bool Due(int periodMs) const { return last_ < 0 || Now() / Slot(periodMs) > last_ / Slot(periodMs); }
    // Milliseconds until the next slot of the period begins (at least 1).
    static int MsToNextSlot(int periodMs)
    {
        const int64_t now = Now(), p = Slot(periodMs);
        return int((now / p + 1) * p - now);
    }
    void Drawn() { last_ = Now(); }

    // Milliseconds on the program-wide clock.
    static int64_t Now()
    {
        static const QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.elapsed();
    }

private:
    static int64_t Slot(int periodMs) { return periodMs > 0 ? periodMs : 1; }
    int64_t last_ = -1;
};
