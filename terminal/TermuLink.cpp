// The serial link: probing a port, choosing the line in the interface dialog, opening and
// closing the port with the COM status entries, the modem lines, the flow control, and the
// handling of a port error with the automatic re-open.
#include <QMouseEvent>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/comm/Comm.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handover.h"
#include "platform/gui/Text.h"
#include "terminal/Comdialog.h"
#include "terminal/Formcom.h"
#include "terminal/Formk01.h"
#include "engine/Routines.h"
#include "platform/gui/Delay.h"
#include "terminal/Termu.h"

std::string TFormComPort::PortName() const { return ComPort->DeviceName(); }

const ITermLink& TFormComPort::ActiveLink() const
{
    switch (Engine.LinkMode) {
    case LinkKind::TcpClient: return clientLink_;
    case LinkKind::TcpServer: return serverLink_;
    case LinkKind::Serial: break;
    }
    return serialLink_;
}

ITermLink& TFormComPort::ActiveLink() { return const_cast<ITermLink&>(std::as_const(*this).ActiveLink()); }

void TFormComPort::btComClick()
{
    CommDialog->ScanSkip = 1;
    ApplyInterface();
}

void TFormComPort::Format1Click()
{
    CommDialog->ScanSkip = TCommDialog::NoScan;
    ApplyInterface();
}

void TFormComPort::ApplyInterface()
{
    StopAutoSend();
    CommDialog->LinkResult = int(Link());
    StatusBar->SetColour(palette().color(QPalette::Button));
    Connect.Cancel();
    LinkConnections = LastConnectionCount = 0;
    Timer2->SetEnabled(false);
    ActiveLink().Close();

    // Whatever the dialog ends with, a line is opened again and the pump runs again; an
    // error of the dialog's fields is shown afterwards.
    std::exception_ptr failure;
    try {
        RunInterfaceDialog();
    } catch (...) {
        failure = std::current_exception();
    }
    UpdateStatusBar();
    if (!OnSerial()) {
        // A port error of the serial line must not re-open the port under a TCP link.
        Timer4->SetEnabled(false);
        PortErrorText.clear();
    }
    try {
        ActiveLink().Start();
    } catch (const EAbort&) {
        // The port error handling has reported it and arms the re-open.
    }
    Memo->setFocus();
    Timer2->SetEnabled(true);
    if (failure)
        std::rethrow_exception(failure);
}

TInterfaceSettings TFormComPort::InterfaceSettings() const
{
    TInterfaceSettings s;
    s.Link = Link();
    s.PortName = ComPort->DeviceName();
    s.Baud = ComPort->BaudRate();
    s.CustomBaud = CustomBaudValue;
    s.Parity = ComPort->Parity();
    s.DataBits = ComPort->DataBits();
    s.StopBits = ComPort->StopBits();
    s.Flow = FlowMode;
    s.InBuffer = ComPort->BufferSizes().Input();
    s.OutBuffer = ComPort->BufferSizes().Output();
    s.Address = TcpAddress;
    s.Port = TcpPortText;
    s.ShowError = ShowLineErrors;
    return s;
}

void TFormComPort::FillInterfaceDialog(bool serialFields)
{
    CommDialog->SetSettings(InterfaceSettings(), serialFields);
}

bool TFormComPort::RunInterfaceDialog()
{
    TCommDialog* d = CommDialog;
    if (Link() == LinkKind::TcpClient)
        d->cbName->setCurrentText(TCommDialog::ClientText);
    else if (Link() == LinkKind::TcpServer)
        d->cbName->setCurrentText(TCommDialog::ServerText);
    // On the K01 port the port runs with the K01 dialog's settings; the dialog keeps showing the
    // user's own.
    FillInterfaceDialog(!K01Form || ComPort->DeviceName() != K01Form->K01Port);
    d->move(x() - 10, y() - 10);
    if (d->Execute() != mrOk)
        return false;

    // Every number of the dialog is checked before anything changes, so a wrong field leaves
    // the line as it was.
    const TInterfaceSettings s = d->Settings();
    SetLink(s.Link);
    TcpAddress = s.Address;
    TcpPortText = s.Port;
    ShowLineErrors = s.ShowError;
    if (Link() == LinkKind::TcpClient) {
        SetClientAddress();
        ClientPort = s.PortNumber;
    } else if (Link() == LinkKind::TcpServer) {
        ServerPort = s.PortNumber;
    } else {
        Connect.SetClientConnectState(TcpConnect::State::Idle);
        for (int i = 0; i < 3 && ComPort->Active(); ++i)
            CloseComPort();
        Timer4->SetEnabled(false);
        PortErrorText.clear();
        ComPort->SetDeviceName(s.PortName);
        ComPort->SetBaudRate(TBaudRate(std::clamp(s.Baud, 0, int(brCustom))));
        if (ComPort->BaudRate() == brCustom) {
            CustomBaudValue = s.CustomBaud;
            ComPort->SetCustomBaudRate(CustomBaudValue);
        }
        ComPort->SetParity(TParity(std::clamp(s.Parity, 0, int(paSpace))));
        ComPort->SetDataBits(TDataBits(std::clamp(s.DataBits, 0, int(db8))));
        ComPort->SetStopBits(TStopBits(std::clamp(s.StopBits, 0, int(sb2))));
        ComPort->BufferSizes().SetInput(s.InBuffer);
        ComPort->BufferSizes().SetOutput(s.OutBuffer);
        FlowMode = s.Flow;
        ApplyFlowControl();
    }
    return true;
}

void TFormComPort::OpenComPort()
{
    if (ComPort->Active())
        CloseComPort();
    rxStop_.store(false);
    ComPort->Open();
    InitLines();
    ComForm->lbComTime->setText(NowText());
    ComForm->lbComStatus->setText(QStringLiteral("ComOpen"));
    // The K01 converter on this port gets its control string after each open.
    const TK01Form* k01 = K01Form;
    if (k01 && !k01->K01Port.empty() && ComPort->DeviceName() == k01->K01Port) {
        DelayMs(500);
        // The line may have gone, or the program be ending, while it waited.
        if (Application::Terminated() || !ComPort->Active() || K01Form != k01)
            return;
        const size_t length = strnlen(k01->K01String, sizeof k01->K01String);
        if (length != 0)
            SendData(reinterpret_cast<const uint8_t*>(k01->K01String), length);
        DelayMs(100);
    }
}

void TFormComPort::CloseComPort()
{
    // A producer waiting for room in the ring lets go, so the port's thread can end.
    rxStop_.store(true);
    ComPort->Close();
    ComForm->lbComStatus->Tag = 0;
    ComForm->lbComTime->setText(NowText());
    ComForm->lbComStatus->setText(QStringLiteral("ComClose"));
}

void TFormComPort::InitLines()
{
    ComPort->SetDTR();
    pDTRled->SetColour(LinkColours::Lime);
    pRTSled->SetBorder(false);
    if (FlowMode == 1) {
        pRTSled->SetColour(LinkColours::Lime);
    } else if (Engine.HartMode) {
        ComPort->ClearRTS();
        pRTSled->SetColour(LinkColours::Green);
    } else {
        ComPort->SetRTS();
        pRTSled->SetColour(LinkColours::Lime);
    }
}

void TFormComPort::ApplyFlowControl()
{
    TFlowControl& fc = ComPort->FlowControl();
    fc.SetDTR(dcEnable);
    ComPort->SetOptions(TOptions{});
    if (FlowMode == 1) {
        fc.SetRTS(rcHandshake);
        ComPort->SetOptions(TOptions{opOutputCTSFlow});
        fc.SetXOnXOff(xcDisable);
    } else if (FlowMode == 2) {
        fc.SetRTS(rcEnable);
        fc.SetXOnXOff(xcInputOutput);
    } else {
        fc.SetRTS(rcEnable);
        fc.SetXOnXOff(xcDisable);
    }
}

void TFormComPort::ComPortError(TCustomComPort*, EComError& E, TComAction& Action)
{
    // The window's state belongs to the main thread; an error met on the port's thread waits
    // there until it has been handled.
    if (!Handover::IsMainThread()) {
        // Through the port's own thread when the error came there: the port then knows the
        // thread waits for the main thread, and closing it does not wait for that thread.
        TComThread* thread = TComThread::Current();
        auto work = [&] {
            // A thread that the port has let go of belongs to a line that is closed already (or
            // was closed and opened again meanwhile): what it meets now is the end of that line,
            // not an error of the port as it is.
            if (thread && thread->StopRequested()) {
                Action = caAbort;
                return;
            }
            ComPortError(nullptr, E, Action);
        };
        if (thread)
            thread->Synchronize(work);
        else
            Handover::Synchronize(work);
        return;
    }
    ++portErrors_;
    Timer4->SetEnabled(false);
    TComForm* f = ComForm;
    if (E.Message() != PortErrorText) {
        PortErrorText = E.Message();
        CloseComPort();
        Action = caAbort;
        const QString t = NowText();
        const QString text = QString::fromStdString(PortErrorText);
        f->lbComTime->setText(t);
        f->lbComStatus->setText(QStringLiteral("Closed"));
        f->lbComStatus->Tag = 1;
        f->lbComMessage->setText(text);
        f->lbComMessage->setToolTip(text);
        f->lbComError->Tag += 1;
        f->lbComError->setText(QString::number(f->lbComError->Tag));
        f->lbComError3->Tag = 0;
        SetLabelColour(f->lbComError, Qt::red);
        if (f->gbComStatus->Tag == 0) {
            StopAutoSend();
            Dialogs::ShowMessage(t + QStringLiteral("\n") + QString::fromStdString(PortName()) +
                                 QStringLiteral(" meldet Fehler: \n") + text);
        }
        Timer4->SetInterval(100);
        Timer4->SetEnabled(true);
    } else {
        f->lbComError2->Tag += 1;
        f->lbComError2->setText(QString::number(f->lbComError2->Tag));
        Action = caAbort;
        Timer4->SetEnabled(true);
    }
}

void TFormComPort::Timer4Timer(TObject*)
{
    Timer4->SetEnabled(false);
    // Only the serial line re-opens; under a TCP link a stale error is dropped.
    if (PortErrorText.empty() || !OnSerial())
        return;
    TComForm* f = ComForm;
    f->lbComError3->Tag += 1;
    f->lbComError3->setText(QString::number(f->lbComError3->Tag));
    if (CheckComPort(PortName()) != 0) {
        Timer4->SetEnabled(true);
        return;
    }
    f->lbComStatus->setText(QStringLiteral("Open"));
    // An error met while the line opens again, by the open itself or by the port's thread while
    // the open waits, keeps the error pending: the port is closed again, so that the next probe
    // sees the device and not our own hold on it, and the timer goes on probing.
    const unsigned errorsBefore = portErrors_;
    bool opened = false;
    try {
        OpenComPort();
        opened = true;
    } catch (const EAbort&) {
    }
    if (!opened || portErrors_ != errorsBefore || !ComPort->Active()) {
        if (ComPort->Active()) {
            CloseComPort();
            // The status window keeps showing the attempt and the pending error.
            f->lbComStatus->setText(QStringLiteral("Open"));
            f->lbComStatus->Tag = 1;
        }
        Timer4->SetEnabled(!PortErrorText.empty() && OnSerial());
        return;
    }
    f->lbComStatus->setText(QStringLiteral("Opened"));
    f->lbComStatus->Tag = 0;
    SetLabelColour(f->lbComError, Qt::darkGreen);
    PortErrorText.clear();
    Timer2->SetEnabled(true);
}

void TFormComPort::gbSignalsMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton || !OnSerial())
        return;
    TComForm* f = ComForm;
    // Its frame is known once it is shown; it is placed before the next paint.
    f->show();
    const QRect frame = frameGeometry();
    f->move(frame.left(), std::max(0, frame.top() - f->frameGeometry().height()));
}

void TFormComPort::smK01Click()
{
    // The K01 port is a serial port: under a TCP link the command would open a second line.
    if (!OnSerial())
        return;
    K01Form->move(x() - 10, y() - 10);
    if (K01Form->ShowModal() != mrOk || K01Form->K01Port.empty())
        return;
    for (int i = 0; i < 3 && ComPort->Active(); ++i)
        CloseComPort();
    Timer4->SetEnabled(false);
    PortErrorText.clear();
    ComPort->SetDeviceName(K01Form->K01Port);
    ComPort->SetBaudRate(K01Form->K01Baud);
    ComPort->SetParity(K01Form->K01Parity);
    ComPort->SetDataBits(K01Form->K01DataBits);
    ComPort->SetStopBits(K01Form->K01StopBits);
    UpdateStatusBar();
    ComPort->BufferSizes().SetInput(StrToInt(Text::ToCp1252(CommDialog->edRbuf->text())));
    ComPort->BufferSizes().SetOutput(StrToInt(Text::ToCp1252(CommDialog->edTbuf->text())));
    FlowMode = CommDialog->cbFlow->currentIndex();
    ApplyFlowControl();
    OpenComPort();
}

// ---------------------------------------------------------------------------------------------
// The serial port as the terminal's link

void TFormComPort::SerialLink::Start()
{
    W.StatusBar->SetColour(W.palette().color(QPalette::Button));
    W.OpenComPort();
    // The line is open again: a pending error has gone with it.
    W.Timer4->SetEnabled(false);
    W.PortErrorText.clear();
}

void TFormComPort::SerialLink::Close() { W.CloseComPort(); }

bool TFormComPort::SerialLink::IsOpen() const { return W.ComPort->Active(); }

void TFormComPort::SerialLink::ShowStatus()
{
    const TCommDialog* d = CommDialog;
    TComPort* port = W.ComPort;
    W.StatusBar->SetPanelText(2, QString::fromStdString(W.PortName()));
    const QString baud = port->BaudRate() == brCustom ? QString::number(port->CustomBaudRate())
                                                      : d->cbBaud->itemText(port->BaudRate());
    W.StatusBar->SetPanelText(3, baud + QLatin1Char(' ') + d->cbBit->itemText(port->DataBits()) + QLatin1Char(' ') +
                                     d->cbStop->itemText(port->StopBits()) + QLatin1Char(' ') +
                                     d->cbParity->itemText(port->Parity()));
    W.pRTSled->setText(QStringLiteral("RTS"));
    W.pRTSled->setToolTip(QStringLiteral("RTS aktiv/inaktiv"));
    // On the serial line the lamp shows RTS as last set; it changes only from a TCP colour.
    if (W.pRTSled->Colour() != LinkColours::Lime && W.pRTSled->Colour() != LinkColours::Green)
        W.pRTSled->SetColour(LinkColours::Lime);
    W.pRTSled->setEnabled(true);
    W.pDTRled->setEnabled(true);
}

void TFormComPort::SerialLink::RtsLampClick()
{
    // The handshake owns RTS under RTS/CTS flow control.
    if (W.FlowMode == 1 || !W.ComPort->Active())
        return;
    if (W.pRTSled->Colour() == LinkColours::Lime) {
        W.ComPort->ClearRTS();
        W.pRTSled->SetColour(LinkColours::Green);
    } else {
        W.ComPort->SetRTS();
        W.pRTSled->SetColour(LinkColours::Lime);
    }
}

// After a port error the port stays closed until the re-open: what is sent meanwhile is dropped.
void TFormComPort::SerialLink::Write(const uint8_t* data, size_t n)
{
    if (W.ComPort->Active())
        W.ComPort->Write(data, int(n), true);
}

bool TFormComPort::SerialLink::WriteTyped(uint8_t b)
{
    if (W.ComPort->Active())
        W.ComPort->WriteByte(b);
    return true;
}
