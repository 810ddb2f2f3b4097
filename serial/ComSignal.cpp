/*
 * Drives a lamp colour on a widget from one chosen port signal by taking over that signal's port
 * handler, plus the open, close and, for the transmit signal, write handlers, while keeping the
 * previous handlers and calling them after its own work. Pulse signals light the lamp and a timer
 * darkens it a delay after the last event; modem-line signals show the line level read on the main
 * thread. Events arriving on the event thread are coalesced through atomic flags and posted to the
 * main thread under a weak guard, so a destroyed lamp ignores late posts. Saved handlers and the
 * port pointer are shared with the event thread under savedMu_.
 */
#include "serial/ComSignal.h"

#include <QPalette>
#include <QTimer>

#include "platform/gui/Exceptions.h"
#include "platform/gui/Handover.h"

namespace {

using NotifyGetter = TNotifyEvent (TCustomComPort::*)() const;
using NotifySetter = void (TCustomComPort::*)(const TNotifyEvent&);

// Notify pulses the lamp, Modem re-reads a line level, LineError uses the line-error event type,
// TxChar hooks the write handlers instead of an event slot, and None hooks only open and close.
enum class Kind { None, Notify, Modem, LineError, TxChar };

// Getter and setter are null for every kind except Notify and Modem, and only those two kinds
// dereference them.
struct Row {
    Kind kind;
    NotifyGetter get;
    NotifySetter set;
};

// The port event each signal takes over.
Row RowOf(TSignal s)
{
    // Any signal not listed maps to None, so such a lamp hooks only AfterOpen and AfterClose and
    // never lights.
    switch (s) {
    case siBreak: return {Kind::Notify, &TCustomComPort::OnBreak, &TCustomComPort::SetOnBreak};
    case siRxChar: return {Kind::Notify, &TCustomComPort::OnRxChar, &TCustomComPort::SetOnRxChar};
    case siTxChar: return {Kind::TxChar, nullptr, nullptr};
    case siCTS: return {Kind::Modem, &TCustomComPort::OnCTSChange, &TCustomComPort::SetOnCTSChange};
    case siDSR: return {Kind::Modem, &TCustomComPort::OnDSRChange, &TCustomComPort::SetOnDSRChange};
    case siEvent1: return {Kind::Notify, &TCustomComPort::OnEvent1, &TCustomComPort::SetOnEvent1};
    case siEvent2: return {Kind::Notify, &TCustomComPort::OnEvent2, &TCustomComPort::SetOnEvent2};
    case siLineError: return {Kind::LineError, nullptr, nullptr};
    case siPrinterError: return {Kind::Notify, &TCustomComPort::OnPrinterError, &TCustomComPort::SetOnPrinterError};
    case siRing: return {Kind::Modem, &TCustomComPort::OnRing, &TCustomComPort::SetOnRing};
    case siRLSD: return {Kind::Modem, &TCustomComPort::OnRLSDChange, &TCustomComPort::SetOnRLSDChange};
    case siRx80PercFull: return {Kind::Notify, &TCustomComPort::OnRx80PercFull, &TCustomComPort::SetOnRx80PercFull};
    case siRxFlag: return {Kind::Notify, &TCustomComPort::OnRxFlag, &TCustomComPort::SetOnRxFlag};
    case siTxEmpty: return {Kind::Notify, &TCustomComPort::OnTxEmpty, &TCustomComPort::SetOnTxEmpty};
    default: return {Kind::None, nullptr, nullptr};
    }
}

} // namespace

TComSignal::TComSignal(TComponent* AOwner) : TComponent(AOwner), timer_(new QTimer), alive_(std::make_shared<int>(0))
{
    // Posted work holds only weak_, so resetting alive_ makes every pending post a no-op.
    weak_ = alive_;
    timer_->setInterval(delay_);
    timer_->setTimerType(Qt::PreciseTimer); // a coarse timer may end the off-delay early
    QObject::connect(timer_, &QTimer::timeout, [this] { Guarded([this] { OnTimer(); }); });
    // Created running, as the class library creates its timers; the first tick stops it.
    timer_->start();
}

TComSignal::~TComSignal()
{
    // Reset first so posts still queued from the event thread find the lamp gone, then the timer
    // goes before the handlers are given back.
    alive_.reset();
    delete timer_;
    RestoreEvents();
    if (port_)
        port_->RemoveFreeNotification(this);
}

void TComSignal::Loaded()
{
    TComponent::Loaded();
    // Hooking is skipped while loading, so the port's handlers are taken over only once loading
    // has set the properties.
    RetrieveEvents();
    UpdateSignalValue();
    UpdateColor();
}

std::string TComSignal::About() const { return "TComSignal signal lamp for Veltrum"; }

void TComSignal::SetColorOff(const QColor& c)
{
    if (c != colorOff_) {
        colorOff_ = c;
        UpdateColor();
    }
}

void TComSignal::SetControl(QWidget* w)
{
    if (w != control_.data()) {
        control_ = w;
        UpdateColor();
    }
}

void TComSignal::SetDelay(int ms)
{
    if (ms != delay_) {
        delay_ = ms;
        timer_->setInterval(ms);
        // StartTimer starts nothing while the delay is zero or less, so after an event the lamp
        // stays lit until the signal value is next updated to dark.
        if (ms <= 0)
            StopTimer(); // an interval of 0 means no ticks
    }
}

void TComSignal::SetComPort(TComPort* port)
{
    if (port == port_)
        return;
    // The old port gets its handlers back before port_ changes, since RestoreEvents works on
    // port_.
    StopTimer();
    RestoreEvents();
    if (port_)
        port_->RemoveFreeNotification(this);
    {
        // Written under the lock because CallSavedOnPort reads port_ from the event thread.
        std::lock_guard<std::mutex> lk(savedMu_);
        port_ = port;
    }
    if (port_)
        port_->FreeNotification(this);
    RetrieveEvents();
    UpdateSignalValue();
}

void TComSignal::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove)
        return;
    // Cleared without RestoreEvents, since the port is going and handing handlers back to it would
    // touch it.
    if (AComponent == port_) {
        // The port is being destroyed: its handlers go with it, so nothing is given back.
        StopTimer();
        {
            std::lock_guard<std::mutex> lk(savedMu_);
            port_ = nullptr;
            savedAfterClose_ = savedAfterOpen_ = nullptr;
            savedAfterWrite_ = savedBeforeWrite_ = nullptr;
            savedNotify_ = savedModem_ = nullptr;
            savedLineError_ = nullptr;
        }
        hooking_ = false;
        SetSignalValue(false);
    }
}

void TComSignal::RetrieveEvents()
{
    // The hooking_ guard keeps a second call from saving the lamp's own handlers as the previous
    // ones, which would make it chain to itself.
    if (Loading() || !port_ || hooking_)
        return;
    TComPort* p = port_;
    // The hooked signal is kept apart from signal_, so RestoreEvents undoes the same slot even if
    // signal_ has changed since.
    hooked_ = signal_;
    hooking_ = true;
    Row row = RowOf(hooked_);
    {
        std::lock_guard<std::mutex> lk(savedMu_);
        savedAfterOpen_ = p->AfterOpen;
        savedAfterClose_ = p->AfterClose;
        if (row.kind == Kind::TxChar) {
            savedBeforeWrite_ = p->BeforeWrite;
            savedAfterWrite_ = p->AfterWrite;
        } else if (row.kind == Kind::LineError) {
            savedLineError_ = p->OnLineError();
        } else if (row.kind == Kind::Notify) {
            savedNotify_ = (p->*row.get)();
        } else if (row.kind == Kind::Modem) {
            savedModem_ = (p->*row.get)();
        }
    }
    // Previous handlers are saved before these assignments, because the setters on the event slots
    // recompute the port's event mask and may start its thread.
    p->AfterOpen = TOpenCloseEvent(this, &TComSignal::AfterOpen);
    p->AfterClose = TOpenCloseEvent(this, &TComSignal::AfterClose);
    switch (row.kind) {
    case Kind::TxChar:
        p->BeforeWrite = TReadWriteEvent(this, &TComSignal::BeforeWrite);
        p->AfterWrite = TReadWriteEvent(this, &TComSignal::AfterWrite);
        break;
    case Kind::LineError: p->SetOnLineError(TLineErrorEvent(this, &TComSignal::OnLineError)); break;
    case Kind::Notify: (p->*row.set)(TNotifyEvent(this, &TComSignal::OnNotifySignal)); break;
    case Kind::Modem: (p->*row.set)(TNotifyEvent(this, &TComSignal::OnModemSignal)); break;
    case Kind::None: break;
    }
}

void TComSignal::RestoreEvents()
{
    // Nothing to give back unless RetrieveEvents hooked this port.
    if (!port_ || !hooking_)
        return;
    TComPort* p = port_;
    Row row = RowOf(hooked_);
    TOpenCloseEvent afterOpen, afterClose;
    TReadWriteEvent beforeWrite, afterWrite;
    TNotifyEvent notify, modem;
    TLineErrorEvent lineError;
    {
        std::lock_guard<std::mutex> lk(savedMu_);
        afterOpen = savedAfterOpen_;
        afterClose = savedAfterClose_;
        beforeWrite = savedBeforeWrite_;
        afterWrite = savedAfterWrite_;
        notify = savedNotify_;
        modem = savedModem_;
        lineError = savedLineError_;
    }
    // Only handlers that are still this lamp's own are given back; a later hook keeps its place.
    if (p->AfterOpen == TOpenCloseEvent(this, &TComSignal::AfterOpen))
        p->AfterOpen = afterOpen;
    if (p->AfterClose == TOpenCloseEvent(this, &TComSignal::AfterClose))
        p->AfterClose = afterClose;
    switch (row.kind) {
    case Kind::TxChar:
        if (p->BeforeWrite == TReadWriteEvent(this, &TComSignal::BeforeWrite))
            p->BeforeWrite = beforeWrite;
        if (p->AfterWrite == TReadWriteEvent(this, &TComSignal::AfterWrite))
            p->AfterWrite = afterWrite;
        break;
    case Kind::LineError:
        if (p->OnLineError() == TLineErrorEvent(this, &TComSignal::OnLineError))
            p->SetOnLineError(lineError);
        break;
    case Kind::Notify:
        if ((p->*row.get)() == TNotifyEvent(this, &TComSignal::OnNotifySignal))
            (p->*row.set)(notify);
        break;
    case Kind::Modem:
        if ((p->*row.get)() == TNotifyEvent(this, &TComSignal::OnModemSignal))
            (p->*row.set)(modem);
        break;
    case Kind::None: break;
    }
    // The saved copies are dropped so a late event-thread call cannot chain to handlers that now
    // belong to the port again.
    std::lock_guard<std::mutex> lk(savedMu_);
    savedAfterClose_ = savedAfterOpen_ = nullptr;
    savedAfterWrite_ = savedBeforeWrite_ = nullptr;
    savedNotify_ = savedModem_ = nullptr;
    savedLineError_ = nullptr;
    hooking_ = false;
}

void TComSignal::UpdateSignalValue()
{
    bool value = false;
    // Only modem-line signals have a level; every other signal reads as dark here and is lit only
    // by events.
    if (port_ && port_->Active()) {
        TModemStatusValue line;
        bool level = true;
        switch (hooked_) {
        case siCTS: line = msCTS; break;
        case siDSR: line = msDSR; break;
        case siRing: line = msRing; break;
        case siRLSD: line = msRLSD; break;
        default: level = false; line = msCTS; break;
        }
        if (level)
            value = port_->ModemStatus().Contains(line);
    }
    if (!value)
        StopTimer(); // dark now: the next event lights the lamp again at once
    SetSignalValue(value);
}

// Colour and OnSignal follow only real changes, so repeated lighting during a burst costs nothing
// here.
void TComSignal::SetSignalValue(bool value)
{
    if (value == signalValue_)
        return;
    signalValue_ = value;
    UpdateColor();
    if (OnSignal)
        OnSignal(this);
}

void TComSignal::UpdateColor()
{
    QWidget* w = control_.data();
    if (!w)
        return;
    QPalette pal = w->palette();
    const QColor& c = signalValue_ ? colorOn_ : colorOff_;
    // The colour is set in three palette roles so that widgets painting from any of them show it;
    // auto-fill makes plain widgets paint their window role.
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Button, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void TComSignal::StartTimer()
{
    // Restarting rather than extending makes the delay count from this event.
    StopTimer();
    if (delay_ > 0) {
        timer_->start(delay_);
        // lit_ tells the event thread that the off-timer will look at lastLight_, so it need not
        // post.
        lit_.store(true);
    }
}

void TComSignal::StopTimer()
{
    lit_.store(false);
    timer_->stop();
}

void TComSignal::LightFromThread()
{
    // While the lamp is lit with its off-delay running, an event only moves the moment the
    // delay counts from; the off-timer looks at it. This keeps a stream of events (one per
    // received chunk under a flood) from waking the main thread each time.
    lastLight_.store(Clock::now().time_since_epoch().count());
    if (lit_.load())
        return;
    // A burst of events needs one lamp update: skip posting while one is on its way.
    if (!lightPosted_.exchange(true))
        OnMain(&TComSignal::LightWork);
}

void TComSignal::OnMain(void (TComSignal::*work)())
{
    if (Handover::IsMainThread()) {
        (this->*work)();
        return;
    }
    // The raw this is used only after the weak guard locks, so a lamp destroyed before the post
    // runs is never touched.
    Handover::Post([w = weak_, this, work] {
        if (w.lock())
            (this->*work)();
    });
}

void TComSignal::LightWork()
{
    // Cleared first so an event arriving during this work posts a new light instead of being lost.
    lightPosted_.store(false);
    SetSignalValue(true);
    StartTimer();
}

// The handler is copied under the lock and called outside it, so a chained handler may call back
// into the lamp or port without deadlocking on savedMu_.
template <class E, class... A>
void TComSignal::CallSaved(const E& saved, A... args) const
{
    E chain;
    {
        std::lock_guard<std::mutex> lk(savedMu_);
        chain = saved;
    }
    if (chain)
        chain(args...);
}

// The sender given to the chained handler is the port as seen under the same lock as the handler,
// so both come from one consistent state.
template <class E, class... A>
void TComSignal::CallSavedOnPort(const E& saved, A... args) const
{
    E chain;
    TComPort* p;
    {
        std::lock_guard<std::mutex> lk(savedMu_);
        chain = saved;
        p = port_;
    }
    if (chain)
        chain(p, args...);
}

void TComSignal::OnNotifySignal(TObject*)
{
    // On the main thread the lamp lights directly; there lastLight_ is not stamped, and the timer
    // starts afresh.
    if (Handover::IsMainThread())
        LightWork();
    else
        LightFromThread();
    CallSavedOnPort(savedNotify_);
}

void TComSignal::OnLineError(TObject*, TLineErrors LineErrors)
{
    if (Handover::IsMainThread())
        LightWork();
    else
        LightFromThread();
    CallSavedOnPort(savedLineError_, LineErrors);
}

void TComSignal::BeforeWrite(TObject* Sender, void* Buffer, int Length, bool WaitOnCompletion)
{
    writing_.store(true);
    // Lights on every write, whatever thread writes; OnTimer keeps the lamp lit while writing_
    // stays set.
    OnMain(&TComSignal::LightWork);
    CallSaved(savedBeforeWrite_, Sender, Buffer, Length, WaitOnCompletion);
}

void TComSignal::AfterWrite(TObject* Sender, void* Buffer, int Length, bool WaitOnCompletion)
{
    writing_.store(false);
    CallSaved(savedAfterWrite_, Sender, Buffer, Length, WaitOnCompletion);
}

// A modem event carries no level, so the line is read again on the main thread.
void TComSignal::OnModemSignal(TObject*)
{
    OnMain(&TComSignal::UpdateSignalValue);
    CallSavedOnPort(savedModem_);
}

void TComSignal::AfterOpen(TCustomComPort* ComPort)
{
    // Re-read on open and close, since a closed port shows every lamp dark.
    OnMain(&TComSignal::UpdateSignalValue);
    CallSaved(savedAfterOpen_, ComPort);
}

void TComSignal::AfterClose(TCustomComPort* ComPort)
{
    OnMain(&TComSignal::UpdateSignalValue);
    CallSaved(savedAfterClose_, ComPort);
}

void TComSignal::OnTimer()
{
    if (hooked_ == siTxChar && writing_.load())
        return; // still writing: stay lit, keep ticking
    // Announce the end of the delay before the last look at the latest event, so that an event
    // coming now either is seen here or posts a new light.
    lit_.store(false);
    // lastLight_ is zero until the event thread first stamps it, which the check below treats as
    // no event.
    const Clock::rep last = lastLight_.load();
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now() - Clock::time_point(Clock::duration(last)));
    // For example, with a delay of 100 ms and an event 30 ms ago, the timer restarts for the
    // remaining 70 ms; signalValue_ keeps a dark lamp from being held lit.
    if (last != 0 && since.count() < delay_ && signalValue_) {
        // An event came during the delay: stay lit until a delay after it.
        timer_->start(int(delay_ - since.count()));
        lit_.store(true);
        return;
    }
    timer_->stop();
    SetSignalValue(false);
}
