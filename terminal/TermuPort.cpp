// The tool port: what the tool windows may ask of the terminal besides sending and the reply
// buffer, which live with their concerns (TermuSend.cpp, TermuReceive.cpp).
#include <algorithm>

#include "terminal/Termu.h"

void TFormComPort::ClearEditLine() { Edit->Clear(); }

void TFormComPort::PutEditChar(uint8_t b) { Edit->PutChar(b); }

void TFormComPort::SetSendEnabled(bool on) { sbSend->setEnabled(on); }

void TFormComPort::AddReceiveTap(IReceiveTap* tap, TapStage stage) { Engine.AddTap(tap, stage); }

void TFormComPort::RemoveReceiveTap(IReceiveTap* tap) { Engine.RemoveTap(tap); }

bool TFormComPort::LinkOpen() const { return ActiveLink().IsOpen(); }

void TFormComPort::AddSettingsClient(IToolSettings* tool)
{
    if (tool && std::find(settingsClients_.begin(), settingsClients_.end(), tool) == settingsClients_.end())
        settingsClients_.push_back(tool);
}

void TFormComPort::RemoveSettingsClient(IToolSettings* tool) { std::erase(settingsClients_, tool); }
