// The status bar, the traffic counters and the line lamps.
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handover.h"
#include "platform/gui/Text.h"
#include "terminal/Comdialog.h"
#include "terminal/Termu.h"

void TFormComPort::AddReceivedCount(uint32_t n)
{
    const uint32_t received = ReceivedCount.fetch_add(n) + n;
    QString text = QStringLiteral("Rec: ") + QString::number(received);
    const uint32_t errors = LineErrorCount.load();
    if (errors != 0)
        text += QStringLiteral(", ") + QString::number(errors);
    StatusBar->SetPanelText(0, text);
}

void TFormComPort::ShowSentCount() { StatusBar->SetPanelText(1, QStringLiteral("Sent: ") + QString::number(SentCount.load())); }

void TFormComPort::UpdateStatusBar()
{
    ActiveLink().ShowStatus();
    StatusBar->SetPanelText(4, QString::fromStdString(Format("M%1d L%1d B%1d R%1d", Display().MonitorMode(),
                                                             Display().LocalEcho ? 1 : 0, Engine.RxCheckOn ? 1 : 0,
                                                             Engine.FupMode ? 1 : 0)));
    StatusBar->SetPanelText(5, QString::fromUtf8(CheckModeName(Engine.CheckMode)));
}

void TFormComPort::pRTSledClick() { ActiveLink().RtsLampClick(); }

void TFormComPort::pDTRledClick()
{
    if (!OnSerial() || !ComPort->Active())
        return;
    if (pDTRled->Colour() == LinkColours::Lime) {
        ComPort->ClearDTR();
        pDTRled->SetColour(LinkColours::Green);
    } else {
        ComPort->SetDTR();
        pDTRled->SetColour(LinkColours::Lime);
    }
}

// The BREAK state is the flag: the lamp's colour also shows breaks the line receives. The flag
// is set only once the port holds BREAK, and cleared whatever ending it brings.
void TFormComPort::PanelBreakLedClick()
{
    if (!OnSerial())
        return;
    if (!BreakOn) {
        if (!ComPort->Active())
            return;
        ComPort->SetBreak();
        BreakOn = true;
        PanelBreakLed->SetColour(LinkColours::Blue);
    } else {
        BreakOn = false;
        PanelBreakLed->SetColour(LinkColours::Navy);
        if (ComPort->Active())
            ComPort->ClearBreak();
    }
}

// A closed port holds no BREAK, so typing works again once a line is open.
void TFormComPort::ComPortAfterClose(TCustomComPort*)
{
    auto clear = [this] {
        BreakOn = false;
        PanelBreakLed->SetColour(LinkColours::Navy);
    };
    if (Handover::IsMainThread())
        clear();
    else
        Handover::Post([w = std::weak_ptr<bool>(alive_), clear] {
            if (w.lock())
                clear();
        });
}

void TFormComPort::SignalLampChange(TObject* Sender)
{
    auto* s = static_cast<TComSignal*>(Sender);
    TLampPanel* lamp = s == ComSignalRxD.get()     ? pRxDled
                       : s == ComSignalTxD.get()   ? pTxDled
                       : s == ComSignalCTS.get()   ? pCTSled
                       : s == ComSignalDSR.get()   ? pDSRled
                       : s == ComSignalDCD.get()   ? pDCDled
                       : s == ComSignalBreak.get() ? PanelBreakLed
                                                   : nullptr;
    if (lamp)
        lamp->SetColour(s->SignalValue() ? s->ColorOn() : s->ColorOff());
}

namespace {
// Line errors that get a message box, in the order the boxes come.
struct LineErrorBox {
    TLineError error;
    const char* text;
};
constexpr LineErrorBox kLineErrorBoxes[] = {
    {leBreak, "Break detected"},     {leDeviceNotSelected, "Device not selected"},
    {leIO, "IO error"},              {leMode, "Mode error"},
    {leOutOfPaper, "Out of paper"},  {leDeviceTimeOut, "Device timeout"},
    {leRxOverflow, "Receiver overflow"}, {leTxFull, "Transmitter full"},
};
} // namespace

// Runs on the port's event thread: the counted kinds count at once; the others are handed to the
// main thread for their message boxes. Kinds that repeat while their box is still waiting
// merge into it, so a line that keeps failing cannot pile up boxes.
void TFormComPort::ComPortLineError(TObject*, TLineErrors LineErrors)
{
    for (TLineError counted : {leFrame, leOverrun, leParity})
        if (LineErrors.Contains(counted))
            LineErrorCount.fetch_add(1);
    uint32_t boxes = 0;
    for (const LineErrorBox& b : kLineErrorBoxes)
        if (LineErrors.Contains(b.error))
            boxes |= 1u << b.error;
    if (boxes == 0)
        return;
    if (pendingLineErrors_.fetch_or(boxes) == 0)
        Handover::Post([this, w = std::weak_ptr<bool>(alive_)] {
            if (w.lock())
                ShowPendingLineErrors();
        });
}

void TFormComPort::ShowPendingLineErrors()
{
    if (showingLineErrors_)
        return; // the loop below takes them
    showingLineErrors_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{showingLineErrors_};
    while (uint32_t pending = pendingLineErrors_.exchange(0)) {
        if (!ShowLineErrors)
            continue;
        for (const LineErrorBox& b : kLineErrorBoxes)
            if (pending & (1u << b.error))
                Dialogs::MessageDlg(QString::fromUtf8(b.text), mtError, mbOK);
    }
}

void TFormComPort::ShowFrameState(const std::string& text) { StatusBar->SetPanelText(6, QString::fromStdString(text)); }

// The modem lines as the receive engine drives them (the RTS pulse of the FUP mode); bytes still
// in the ring after the port closed pulse nothing.
void TFormComPort::SetRTS()
{
    if (ComPort->Active())
        ComPort->SetRTS();
}
void TFormComPort::ClearRTS()
{
    if (ComPort->Active())
        ComPort->ClearRTS();
}
void TFormComPort::SetDTR()
{
    if (ComPort->Active())
        ComPort->SetDTR();
}
void TFormComPort::ClearDTR()
{
    if (ComPort->Active())
        ComPort->ClearDTR();
}
