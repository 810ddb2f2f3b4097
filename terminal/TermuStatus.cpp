// The status bar, the traffic counters and the line lamps.
#include "platform/gui/Text.h"
#include "terminal/Comdialog.h"
#include "terminal/Termu.h"

namespace {
// The check modes as the operating-mode dialog lists them.
const char* const CheckModeNames[] = {"Ohne CRC/BCC",     "BCC-XOR (IEC)",    "BCC-XOR (DFÜ)",
                                      "CRC16 (VER910)",   "LRC (CardReader)", "SUM (FTL)"};
} // namespace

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
    const TCommDialog* d = CommDialog;
    switch (LinkMode) {
    case 1:
        StatusBar->SetPanelText(2, QStringLiteral("Client"));
        StatusBar->SetPanelText(3, d->EditIP->text() + QStringLiteral(":") + d->EditPort->text());
        pRTSled->setText(QStringLiteral("Client"));
        pRTSled->setToolTip(QStringLiteral("Start/Stop Client"));
        pRTSled->SetColour(LinkColours::Fuchsia);
        pRTSled->setEnabled(true);
        pDTRled->setEnabled(false);
        break;
    case 2:
        StatusBar->SetPanelText(2, QStringLiteral("Server"));
        StatusBar->SetPanelText(3, QStringLiteral("Disconnected: ") + d->EditPort->text());
        pRTSled->setText(QStringLiteral("Server"));
        pRTSled->setToolTip(QStringLiteral("Start/Stop Server"));
        pRTSled->SetColour(LinkColours::Green);
        pRTSled->setEnabled(true);
        pDTRled->setEnabled(false);
        break;
    default: {
        StatusBar->SetPanelText(2, QString::fromStdString(PortName()));
        const QString baud = ComPort->BaudRate() == brCustom ? QString::number(ComPort->CustomBaudRate())
                                                             : d->cbBaud->itemText(ComPort->BaudRate());
        StatusBar->SetPanelText(3, baud + QLatin1Char(' ') + d->cbBit->itemText(ComPort->DataBits()) +
                                       QLatin1Char(' ') + d->cbStop->itemText(ComPort->StopBits()) +
                                       QLatin1Char(' ') + d->cbParity->itemText(ComPort->Parity()));
        pRTSled->setText(QStringLiteral("RTS"));
        pRTSled->setToolTip(QStringLiteral("RTS aktiv/inaktiv"));
        pRTSled->SetColour(LinkColours::Lime);
        pRTSled->setEnabled(true);
        pDTRled->setEnabled(true);
        break;
    }
    }
    StatusBar->SetPanelText(4, QString::fromStdString(Format("M%1d L%1d B%1d R%1d", Display().MonitorMode(),
                                                             Display().LocalEcho ? 1 : 0, RxCheckOn ? 1 : 0,
                                                             FupMode ? 1 : 0)));
    StatusBar->SetPanelText(5, CheckMode >= 0 && CheckMode < 6 ? QString::fromUtf8(CheckModeNames[CheckMode])
                                                               : QString());
}

void TFormComPort::pRTSledClick()
{
    if (LinkMode != 0 || FlowMode == 1 || !ComPort->Active())
        return;
    if (pRTSled->Colour() == LinkColours::Lime) {
        ComPort->ClearRTS();
        pRTSled->SetColour(LinkColours::Green);
    } else {
        ComPort->SetRTS();
        pRTSled->SetColour(LinkColours::Lime);
    }
}

void TFormComPort::pDTRledClick()
{
    if (LinkMode != 0 || !ComPort->Active())
        return;
    if (pDTRled->Colour() == LinkColours::Lime) {
        ComPort->ClearDTR();
        pDTRled->SetColour(LinkColours::Green);
    } else {
        ComPort->SetDTR();
        pDTRled->SetColour(LinkColours::Lime);
    }
}

void TFormComPort::PanelBreakLedClick()
{
    if (LinkMode != 0 || !ComPort->Active())
        return;
    if (PanelBreakLed->Colour() == LinkColours::Navy) {
        BreakOn = true;
        PanelBreakLed->SetColour(LinkColours::Blue);
        ComPort->SetBreak();
    } else {
        PanelBreakLed->SetColour(LinkColours::Navy);
        ComPort->ClearBreak();
        BreakOn = false;
    }
}
