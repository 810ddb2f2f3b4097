#pragma once
// A lamp that shows one signal of a TComPort as the background colour of a widget. It hooks
// itself into the port's events and chains to the handlers that were there before. Momentary
// signals light it for Delay milliseconds, line levels follow the modem status, and the transmit
// lamp stays lit while a write is in progress.
//
// The widget, the off-delay timer and OnSignal belong to the main thread. A lamp handler called
// on another thread (the port's event thread, a writing thread) posts its lamp work to the main
// thread without waiting, and calls the chained handler at once on its own thread.
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/Event.h"
#include "serial/ComPort.h"

class QTimer;

enum TSignal : uint8_t {
    siNone, siBreak, siRxChar, siTxChar, siCTS, siDSR, siEvent1, siEvent2, siLineError, siPrinterError,
    siRing, siRLSD, siRx80PercFull, siRxFlag, siTxEmpty
};

class TComSignal : public TComponent {
public:
    explicit TComSignal(TComponent* AOwner = nullptr);
    ~TComSignal() override;

    void Loaded() override;

    std::string About() const;
    void SetAbout(const std::string&) {}
    QColor ColorOff() const { return colorOff_; }
    void SetColorOff(const QColor& c);
    // Shows at the next change of the signal.
    QColor ColorOn() const { return colorOn_; }
    void SetColorOn(const QColor& c) { colorOn_ = c; }
    TComPort* ComPort() const { return port_; }
    void SetComPort(TComPort* port);
    QWidget* Control() const { return control_.data(); }
    void SetControl(QWidget* w);
    int Delay() const { return delay_; }
    void SetDelay(int ms);
    // Takes effect when the lamp next hooks into a port.
    TSignal Signal() const { return signal_; }
    void SetSignal(TSignal s) { signal_ = s; }
    bool SignalValue() const { return signalValue_; }

    TNotifyEvent OnSignal;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void RetrieveEvents();
    void RestoreEvents();
    void UpdateSignalValue();
    void SetSignalValue(bool value);
    void UpdateColor();
    void StartTimer();
    void StopTimer();

    // Lamp handlers hooked into the port.
    void OnNotifySignal(TObject* Sender);
    void OnLineError(TObject* Sender, TLineErrors LineErrors);
    void BeforeWrite(TObject* Sender, void* Buffer, int Length, bool WaitOnCompletion);
    void AfterWrite(TObject* Sender, void* Buffer, int Length, bool WaitOnCompletion);
    void OnModemSignal(TObject* Sender);
    void AfterOpen(TCustomComPort* ComPort);
    void AfterClose(TCustomComPort* ComPort);
    void OnTimer();

    // Runs lamp work on the main thread: at once there, else posted without waiting.
    void OnMain(void (TComSignal::*work)());
    void LightWork();
    // A momentary event on another thread: lights the lamp or extends its delay.
    void LightFromThread();

    // Calls a handler saved when hooking: copied under the lock, called outside it. The OnPort
    // form passes the port the lamp chains to (read under the same lock) as the first argument.
    template <class E, class... A>
    void CallSaved(const E& saved, A... args) const;
    template <class E, class... A>
    void CallSavedOnPort(const E& saved, A... args) const;

    QColor colorOff_{0, 128, 0};
    QColor colorOn_{0, 255, 0};
    TComPort* port_ = nullptr;
    QPointer<QWidget> control_;
    int delay_ = 100;
    TSignal signal_ = siNone;
    TSignal hooked_ = siNone;
    bool hooking_ = false;
    bool signalValue_ = false;

    QTimer* timer_;
    std::atomic<bool> writing_{false};
    std::atomic<bool> lightPosted_{false};
    // Set while the lamp is lit and its off-delay runs; the time of the latest event seen on
    // another thread (steady clock ticks, 0: none).
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> lit_{false};
    std::atomic<Clock::rep> lastLight_{0};

    // The handlers found in the port when hooking, and the port they chain to; read by handlers
    // on other threads.
    mutable std::mutex savedMu_;
    TOpenCloseEvent savedAfterClose_, savedAfterOpen_;
    TReadWriteEvent savedAfterWrite_, savedBeforeWrite_;
    TNotifyEvent savedNotify_;
    TLineErrorEvent savedLineError_;
    TNotifyEvent savedModem_;

    std::shared_ptr<int> alive_;
    std::weak_ptr<int> weak_;
};
