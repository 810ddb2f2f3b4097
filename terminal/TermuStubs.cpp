// Entries of the main window that stay empty while the window they serve shows nothing yet:
// ShowPacket receives each complete packet the receive engine captures (between STX and ETX)
// for the packet view, which has no display of its own, so the packet is dropped here.
#include "terminal/Termu.h"

void TFormComPort::ShowPacket(const std::string&) {}
