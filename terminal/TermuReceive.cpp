// Receiving: the serial producer on the port's thread, the receive pump on the main thread,
// the receive window with its monitor modes, and the capture helpers of the RAZe tool.
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>

#include <exception>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Handover.h"
#include "platform/gui/RtfWriter.h"
#include "platform/gui/Text.h"
#include "terminal/Termu.h"

// ---------------------------------------------------------------------------------------------
// Producers

// The port's receive event, on the port's own thread: everything waiting in the driver goes
// into the ring. When the ring is full this waits for the pump to make room, so the bytes stay
// in the driver meanwhile and the line's flow control can act; nothing is overwritten.
void TFormComPort::ComPortRxChar(TObject*)
{
    try {
        // Bytes that arrive meanwhile raise the event again; only what exceeds the scratch
        // buffer is read in further rounds.
        int waiting = ComPort->InputCount();
        while (waiting > 0 && !rxStop_.load(std::memory_order_relaxed)) {
            const int n = std::min<int>(waiting, int(RxScratchSize));
            ComPort->Read(RxScratch.Serial.get(), n, true);
            Ring.Append(RxScratch.Serial.get(), size_t(n), &rxStop_);
            waiting = n < waiting ? ComPort->InputCount() : 0;
            if (pumpIdle_.exchange(false))
                Handover::Post([] {
                    if (FormComPort)
                        FormComPort->WakePump();
                });
        }
    } catch (const EAbort&) {
        // The port error handling has closed the port.
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

size_t TFormComPort::AppendRx(const uint8_t* data, size_t n)
{
    const size_t taken = Ring.TryAppend(data, n);
    if (pumpIdle_.exchange(false))
        WakePump();
    return taken;
}

void TFormComPort::WakePump()
{
    idleTicks_ = 0;
    if (Timer2->Interval() != PumpMs)
        Timer2->SetInterval(PumpMs);
}

// ---------------------------------------------------------------------------------------------
// Receive pump

void TFormComPort::Timer2Timer(TObject*)
{
    // The timer keeps running through the tick (it gives no tick inside a running one), so the
    // pump keeps its pace without re-arming the timer a hundred times a second. Whatever a
    // byte's processing throws, the window redraws and the pump runs again.
    struct Rearm {
        TFormComPort* w;
        ~Rearm()
        {
            w->Memo->SetRedraw(true);
            w->Timer2->SetEnabled(true);
        }
    } rearm{this};

    std::exception_ptr failure;
    bool batchTaken = false;
    if (!Ring.Empty()) {
        batchTaken = true;
        if (FastDisplay)
            Memo->SetRedraw(false);
        uint8_t batch[PumpBatch];
        const size_t n = Ring.Take(batch, PumpBatch);
        ResumeLinkReading();
        if (Engine.DisplayOnly()) {
            // Only the display looks at the bytes: the batch goes there in one call.
            try {
                Display().ReceivedBytes(batch, n);
            } catch (...) {
                failure = std::current_exception();
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                // Bytes taken from the ring are all processed, even after one of them failed.
                try {
                    ProcessRxByte(batch[i]);
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        }
        WriteDisplayRuns();
        AddReceivedCount(uint32_t(n));
    }
    if (Display().IdleFlush())
        WriteDisplayRuns();
    if (failure)
        std::rethrow_exception(failure);

    // While the driver is busy with the device (it reads a stream's gathered bytes at about the
    // moment of a tick) the lamp keeps its colour until the next tick, rather than the main
    // thread sleeping on the device.
    TModemStatus lines;
    if (OnSerial() && ComPort->Active() && ComPort->TryGetModemStatus(lines))
        PanelRingLed->SetColour(lines.Contains(msRing) ? LinkColours::Red : LinkColours::Maroon);

    if (batchTaken || Display().PendingFlag() || Display().HasRuns()) {
        WakePump();
    } else if (++idleTicks_ >= IdleTicks && !pumpIdle_.load()) {
        // Announce the slow pace before the last look at the ring, so a byte that comes now
        // either is seen here or wakes the pump (at worst it waits for the next slow tick).
        // Both sides swap the flag: if the producer's swap came first, ours reads it and with
        // it the bytes it appended before; if ours came first, the producer's reads ours.
        pumpIdle_.exchange(true);
        if (Ring.Empty())
            Timer2->SetInterval(IdlePumpMs);
        else
            pumpIdle_.store(false);
    }
}

void TFormComPort::ResetRxBuffer() { Ring.Reset(); }

uint32_t TFormComPort::RxBufferCount() const { return Ring.Count(); }

uint32_t TFormComPort::CopyRxBuffer(uint8_t* dest, size_t capacity) { return Ring.Copy(dest, capacity); }

// ---------------------------------------------------------------------------------------------
// Receive window

void TFormComPort::WriteDisplayRuns()
{
    if (!Display().HasRuns())
        return;
    for (const DisplayRun& run : Display().TakeRuns())
        Memo->Append(run.text, run.colour);
}

void TFormComPort::ClearReceiveWindow()
{
    Memo->Clear();
    Display().Clear();
    ReceivedCount.store(0);
    SentCount.store(0);
    LineErrorCount.store(0);
    StatusBar->SetPanelText(0, QStringLiteral("Rec: 0"));
    StatusBar->SetPanelText(1, QStringLiteral("Sent: 0"));
}

void TFormComPort::ShowMonitorMode()
{
    const DisplayColour c = MonitorDisplay::LampColour(Display().MonitorMode());
    pMonitor->SetColour(QColor(c.r, c.g, c.b));
    pMonitor->SetCaptionColour(Display().LocalEcho ? LinkColours::Blue : QColor(Qt::black));
}

void TFormComPort::pMonitorMouseDown(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        Display().LocalEcho = !Display().LocalEcho;
    else
        Display().StepMonitorMode();
    ShowMonitorMode();
    UpdateStatusBar();
}

void TFormComPort::MemoMouseDown(QMouseEvent* e)
{
    // Text is always added at the end of the window, so a click elsewhere needs no caret.
    if (e->button() == Qt::RightButton)
        ClearReceiveWindow();
}

void TFormComPort::MemoDblClick() { ClearReceiveWindow(); }

// Typing in the receive window sends at once; the window itself never edits its text. A key
// comes here first: three Ctrl combinations type NUL, US and RS; any other key goes on to
// MemoKeyPress with the characters it gives, unless Alt is held.
void TFormComPort::MemoKeyDown(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool alt = e->modifiers() & Qt::AltModifier;
    if (ctrl && !alt) {
        switch (e->key()) {
        case Qt::Key_1:
            TypeChar(0);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            TypeChar(31);
            return;
        case Qt::Key_Backslash:
            TypeChar(30);
            return;
        default:
            break;
        }
    }
    if (!alt)
        MemoKeyPress(e);
}

// The typed characters are sent, each as one byte of the code page.
void TFormComPort::MemoKeyPress(QKeyEvent* e)
{
    for (uint8_t b : Text::ToCp1252(e->text()))
        TypeChar(b);
}

void TFormComPort::MemoKeyUp(QKeyEvent* e)
{
    if (!(e->modifiers() & Qt::AltModifier))
        return;
    if (e->key() == Qt::Key_R)
        pRTSledClick();
    else if (e->key() == Qt::Key_D)
        pDTRledClick();
}

bool TFormComPort::SaveReceivedText(const std::string& path) const
{
    RtfWriter writer("Courier New", 10);
    Memo->WriteRtf(writer);
    return writer.SaveToFile(path);
}

void TFormComPort::Speichern1Click()
{
    QString path = Dialogs::SaveFileDialog(QString(), QStringLiteral("*.rtf"), QDir::homePath(),
                                           QStringLiteral("Veltrum"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".rtf");
    if (!SaveReceivedText(path.toStdString()))
        throw Exception("Cannot create file " + path.toStdString());
}
