// Entries of the main window that the send engine, the TCP links, the HART link layer, the
// device presets and the tool windows fill in. Until then each does the least that keeps the
// receive side whole: the TCP links stay closed, and packets for tool windows are not shown.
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

void TFormComPort::ShowPacket(const std::string&) {}
