/*
 * Runs the FTL readout window. Showing it suspends the terminal's check mode, clears the receive
 * window and adds a tap that stores each received byte in the readout's reply ring. Hiding it
 * stops the polling and then undoes those steps. Start calls the readout loop inside the click
 * handler and closes the window when the loop returns; Stop only clears Running, so the loop ends
 * on its own. Host is the loop's view of the terminal and the labels, and its Ended check is true
 * as soon as capture is off, so closing the window also ends a running loop.
 */
#include "tools/Formftl.h"

#include <QMouseEvent>

#include "platform/gui/Application.h"
#include "platform/gui/Delay.h"
#include "platform/gui/Text.h"
#include "ui_Formftl.h"

TFTL_Form* FTL_Form = nullptr;

TFTL_Form::TFTL_Form(QWidget* parent)
    : TForm(QStringLiteral("FTL-Funktion"), parent), ui(std::make_unique<Ui::TFTL_Form>())
{
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    btStart = ui->btStart;
    lbAnswer = ui->lbAnswer;
    btStop = ui->btStop;
    lbStat = ui->lbStat;
    lbTemp = ui->lbTemp;

    // The filter turns a left press on the status label into lbStatClick, because a QLabel has no
    // clicked signal.
    lbStat->installEventFilter(this);
    ConnectGuarded(btStart, &QPushButton::clicked, this, [this] { btStartClick(); });
    ConnectGuarded(btStop, &QPushButton::clicked, this, [this] { btStopClick(); });
}

TFTL_Form::~TFTL_Form()
{
    // The tap refers back to this window, so it is taken off the port before the window is
    // destroyed.
    if (TerminalPort)
        TerminalPort->RemoveReceiveTap(&tap_);
}

// ---- the loop's view of the terminal and the window ----

void TFTL_Form::Host::SendTelegram(const std::vector<uint8_t>& bytes)
{
    if (TerminalPort)
        TerminalPort->SendData(bytes.data(), bytes.size());
}

void TFTL_Form::Host::Wait(uint32_t ms)
{
    // Once the loop has ended (no terminal, application terminating or capture off), a wait
    // returns at once instead of delaying.
    if (!Ended())
        DelayMs(ms);
}

// A closed window ends the loop at once: the terminal has its check mode back and nothing more
// is sent for this window.
bool TFTL_Form::Host::Ended() { return !TerminalPort || Application::Terminated() || !form_.FtlCaptureOn; }

// Parity bits are asked for on any link other than the serial one; with no terminal the answer is
// false.
bool TFTL_Form::Host::ParityBits() { return TerminalPort && TerminalPort->Link() != LinkKind::Serial; }

void TFTL_Form::Host::ClearReceiveWindow()
{
    if (TerminalPort)
        TerminalPort->ClearReceiveWindow();
}

void TFTL_Form::Host::ShowCaption(const std::string& text) { form_.SetCaption(Text::FromCp1252(text)); }

void TFTL_Form::Host::ShowAnswer(const std::string& text) { form_.lbAnswer->setText(Text::FromCp1252(text)); }

void TFTL_Form::Host::ShowTemp(const std::string& text) { form_.lbTemp->setText(Text::FromCp1252(text)); }

void TFTL_Form::Host::CountersChanged()
{
    // The counters are redrawn only while the label shows the statistics (tag not 0); with tag 0
    // it keeps the function number.
    if (form_.lbStatTag != 0)
        form_.ShowStatistics();
}

void TFTL_Form::Tap::RxByte(uint8_t b)
{
    if (form_.FtlCaptureOn)
        form_.readout_.Put(b);
}

// ---- window ----

void TFTL_Form::StartCapture()
{
    // The flag guard stops the check mode from being suspended a second time when the window is
    // shown again while capture is already on.
    if (FtlCaptureOn || !TerminalPort)
        return;
    TerminalPort->SuspendCheckMode();
    TerminalPort->ClearReceiveWindow();
    // The ring indexes are reset before the tap is added, so the first tapped byte lands at the
    // start of the ring.
    readout_.ResetIndexes();
    TerminalPort->AddReceiveTap(&tap_, TapStage::Capture);
    FtlCaptureOn = true;
}

void TFTL_Form::StopCapture()
{
    if (!FtlCaptureOn)
        return;
    // The flag is cleared first, so Ended is true and RxByte stores nothing, even when there is no
    // terminal left to remove the tap from.
    FtlCaptureOn = false;
    if (TerminalPort) {
        TerminalPort->RemoveReceiveTap(&tap_);
        TerminalPort->RestoreCheckMode();
    }
}

void TFTL_Form::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    Guarded([this] {
        StartCapture();
        FormShow();
    });
}

void TFTL_Form::hideEvent(QHideEvent* event)
{
    Guarded([this] {
        // The polling is stopped before capture ends; a loop still waiting sees Ended either way.
        FormClose();
        StopCapture();
    });
    TForm::hideEvent(event);
}

void TFTL_Form::FormShow()
{
    lbStat->setText(QStringLiteral("Funktion %1").arg(readout_.FunctionNumber));
    lbStatTag = 1;
    SetCaption(QStringLiteral("FTL-Funktion"));
    lbAnswer->setText(QStringLiteral("TC2 live"));
    lbTemp->clear();
    readout_.ResetIndexes();
    btStart->setEnabled(true);
    btStop->setEnabled(false);
}

// Closing the window stops the polling as Stop does.
void TFTL_Form::FormClose()
{
    readout_.ResetIndexes();
    readout_.FunctionNumber = 0;
    readout_.Running = false;
}

void TFTL_Form::btStartClick()
{
    // loopRunning_ refuses a second Start while Run is still running from the first one.
    if (loopRunning_ || !TerminalPort)
        return;
    btStart->setEnabled(false);
    btStop->setEnabled(true);
    readout_.Start();
    // With the tag at 1, as FormShow leaves it, this toggle sets it to 0 and shows the function
    // number.
    lbStatClick();
    loopRunning_ = true;
    try {
        readout_.Run();
    } catch (...) {
        // The flag is also cleared when Run throws, so a later Start is not locked out; the
        // exception goes on to the guarded caller.
        loopRunning_ = false;
        throw;
    }
    loopRunning_ = false;
    // The loop ended: the window closes itself.
    close();
}

// The loop checks Running itself and ends on its own.
void TFTL_Form::btStopClick() { readout_.Running = false; }

void TFTL_Form::lbStatClick()
{
    if (lbStatTag != 0) {
        lbStatTag = 0;
        lbStat->setText(QStringLiteral("Funktion %1").arg(readout_.FunctionNumber));
    } else {
        lbStatTag = 1;
        ShowStatistics();
    }
}

void TFTL_Form::ShowStatistics()
{
    // Reads, for example, "12, 40/38": loops, then requests and replies.
    lbStat->setText(QStringLiteral("%1, %2/%3").arg(readout_.Loops).arg(readout_.Requests).arg(readout_.Replies));
}

bool TFTL_Form::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbStat && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Guarded([this] { lbStatClick(); });
        // Returning true keeps the label from seeing the press it has handled.
        return true;
    }
    return TForm::eventFilter(watched, event);
}
