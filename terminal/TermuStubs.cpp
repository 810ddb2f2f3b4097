// Entries of the main window that the send engine, the TCP links, the HART link layer, the
// device presets and the tool windows fill in. Until then each does the least that keeps the
// receive side whole: the serial line sends raw bytes, the TCP links stay closed, and frames,
// packets and check counts for tool windows are not shown.
#include "terminal/Termu.h"

void TFormComPort::SyncEngineFlags()
{
    Engine.CheckMode = CheckMode;
    Engine.RxCheckOn = RxCheckOn;
    Engine.HartMode = HartMode;
    Engine.FupMode = FupMode;
    Engine.LinkMode = LinkMode;
    Engine.AutoStartChar = AutoStartChar;
    Engine.AutoTime = AutoTime;
}

void TFormComPort::StopAutoSend() { Engine.AutoSendOn = false; }

void TFormComPort::SendData(const uint8_t* data, size_t n)
{
    if (n == 0 || LinkMode != 0 || !ComPort->Active())
        return;
    if (HartMode) {
        const std::vector<uint8_t> frame = SendHartFrame(data, n);
        ComPort->Write(frame.data(), int(frame.size()), true);
        SentCount.fetch_add(uint32_t(frame.size()));
        ShowSentCount();
        return;
    }
    ComPort->Write(data, int(n), true);
    SentCount.fetch_add(uint32_t(n));
    ShowSentCount();
}

void TFormComPort::SendTypedByte(uint8_t b) { SendData(&b, 1); }

void TFormComPort::SuspendCheckMode()
{
    SavedCheckMode = CheckMode;
    CheckMode = 0;
    SyncEngineFlags();
}

void TFormComPort::RestoreCheckMode()
{
    CheckMode = SavedCheckMode;
    SyncEngineFlags();
}

void TFormComPort::TypeChar(uint8_t b)
{
    if (BreakOn)
        return;
    Display().EchoByte(b);
    SendData(&b, 1);
}

void TFormComPort::SetClientAddress() {}
void TFormComPort::DeactivateClient() {}
void TFormComPort::ActivateServer() {}
void TFormComPort::DeactivateServer() {}

void TFormComPort::ShowFrameState(const std::string& text) { StatusBar->SetPanelText(6, QString::fromStdString(text)); }
void TFormComPort::ShowCheckCount(bool, uint32_t) {}

void TFormComPort::StartAutoSendTimer(int32_t ms)
{
    Timer1->SetInterval(unsigned(ms));
    Timer1->SetEnabled(true);
}

void TFormComPort::SendEditLine() {}
void TFormComPort::ShowPacket(const std::string&) {}

void TFormComPort::SetRTS() { ComPort->SetRTS(); }
void TFormComPort::ClearRTS() { ComPort->ClearRTS(); }
void TFormComPort::SetDTR() { ComPort->SetDTR(); }
void TFormComPort::ClearDTR() { ComPort->ClearDTR(); }
