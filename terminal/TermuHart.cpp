// The HART link layer in the main window: frames leave with their check byte while RTS keys the
// HART modem, STimer2 releases the transmitter after the hold and counts the idle and wait ticks,
// received bytes feed the frame receiver, and the HART preset switches all of it on and off.
#include <QApplication>

#include "platform/gui/Handover.h"
#include "terminal/Termu.h"
#include "tools/Formhart.h"

void TFormComPort::HartWindowEvents::AddListLine(const std::string& line)
{
    if (Window.hartWindow_)
        Window.hartWindow_->AddListLine(line);
}

void TFormComPort::HartWindowEvents::ShowBurst(bool active)
{
    if (Window.hartWindow_)
        Window.hartWindow_->ShowBurst(active);
}

void TFormComPort::HartWindowEvents::SendPendingTelegram(const HartFrame& frame)
{
    Window.SendData(frame.data(), frame.size());
}

// The end of a hold is met on STimer2's thread; the port and its error handling belong to the
// main thread, so the line changes are handed over there. A frame that started meanwhile keeps
// its transmitter.
void TFormComPort::HartTimerLine::Change(bool rts, bool on)
{
    std::shared_ptr<std::atomic<bool>> alive = Window.HartAlive.Flag;
    TFormComPort* w = &Window;
    Handover::Post([w, alive, rts, on] {
        if (!alive->load() || !w->OnSerial() || !w->ComPort->Active() || w->hart_.HoldCount() != 0)
            return;
        if (rts) {
            if (on)
                w->ComPort->SetRTS();
            else
                w->ComPort->ClearRTS();
            w->pRTSled->SetColour(on ? LinkColours::Lime : LinkColours::Green);
        } else {
            if (on)
                w->ComPort->SetDTR();
            else
                w->ComPort->ClearDTR();
            w->pDTRled->SetColour(on ? LinkColours::Lime : LinkColours::Green);
        }
    });
}

void TFormComPort::HartTimerLine::SetRTS() { Change(true, true); }
void TFormComPort::HartTimerLine::ClearRTS() { Change(true, false); }
void TFormComPort::HartTimerLine::SetDTR() { Change(false, true); }
void TFormComPort::HartTimerLine::ClearDTR() { Change(false, false); }

size_t TFormComPort::HartSendFrame(const HartFrame& frame)
{
    // Only a serial line has a modem to key; a TCP link takes the frame with its check byte.
    if (!OnSerial()) {
        HartFrame out = frame;
        out.push_back(HartLink::CheckByte(frame.data(), frame.size()));
        WriteToLink(out.data(), out.size());
        return out.size();
    }
    // A port closed after an error sends nothing until it is open again.
    if (!ComPort->Active())
        return 0;
    const HartFrame out = hart_.Send(frame.data(), frame.size(), *this);
    pRTSled->SetColour(LinkColours::Lime);
    pDTRled->SetColour(LinkColours::Green);
    // The lamps show before the frame leaves.
    pRTSled->repaint();
    pDTRled->repaint();
    STimer2->SetInterval(HartLink::SendTickMs);
    ComPort->Write(out.data(), int(out.size()), true);
    return out.size();
}

void TFormComPort::STimer2Timer(TObject*)
{
    if (hart_.Tick(HartLine) == HartLink::TickResult::HoldEnded)
        STimer2->SetInterval(HartLink::IdleTickMs);
}

void TFormComPort::HartByte(uint8_t b) { hart_.ReceiveByte(b); }

void TFormComPort::ApplyHartMode(bool wasOn)
{
    smHART->setEnabled(Engine.HartMode);
    if (!Engine.HartMode) {
        STimer2->SetEnabled(false);
        return;
    }
    if (!STimer2->Enabled()) {
        STimer2->SetInterval(HartLink::IdleTickMs);
        STimer2->SetEnabled(true);
    }
    if (wasOn)
        return;
    hart_.ResetReceiver();
    // The modem's transmitter stays off until a frame is sent (also after a start with the HART
    // preset, when the port was opened with RTS on).
    if (OnSerial() && ComPort->Active() && FlowMode != 1) {
        ComPort->ClearRTS();
        pRTSled->SetColour(LinkColours::Green);
    }
    if (HARTform)
        HARTform->show();
}
