#pragma once
// TMMTimer: a periodic or one-shot timer whose handler OnMMTimer runs directly on the timer's
// own thread, not on the main thread. Whatever the handler touches must be safe for that
// (atomics, or calls made for other threads).
//
// Every change of Interval, Resolution, Enabled or OneShot stops the running event and starts
// a new one from that moment. The setters may be called from the main thread and from the
// timer's own handler. A setter called from another thread than the timer's returns only
// after a tick that was running in OnMMTimer has ended, so once Enabled is set False (or the
// timer is destroyed) no handler runs any more. Assign OnMMTimer while the timer is disabled,
// and never destroy a timer from its own handler.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/Event.h"
#include "platform/sys/MultimediaTimer.h"

class TMMTimer : public TComponent {
public:
    explicit TMMTimer(TComponent* AOwner = nullptr);
    ~TMMTimer() override;

    // Read-only in effect.
    std::string Version() const { return "2.1.1 - 10.01.2015"; }
    int MaxRes() const { return FMaxRes; }
    int MinRes() const { return FMinRes; }

    int Interval() const { return FInterval; }
    void SetInterval(int Value);
    int Resolution() const { return FResolution; }
    void SetResolution(int Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool OneShot() const { return FOneShot; }
    void SetType(bool Value);

    // Asks the platform for its smallest and largest timer period.
    void UpdateCaps();

    // Sender is the timer. Runs on the timer thread.
    TNotifyEvent OnMMTimer;

private:
    UINT StartTimer();
    void KillTimer(std::unique_lock<std::mutex>& l);
    static void MMTimerCallback(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

    std::atomic<int> FMaxRes{0};
    std::atomic<int> FMinRes{0};
    UINT FTimerID = 0;
    std::atomic<int> FInterval{1000};
    std::atomic<int> FResolution{1};
    std::atomic<bool> FEnabled{false};
    std::atomic<bool> FOneShot{false};

    std::mutex m_; // orders the setters; never held while waiting for a tick
    TMultimediaTimer timer_;
};
