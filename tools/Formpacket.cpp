#include "tools/Formpacket.h"

TPacketForm* PacketForm = nullptr;

TPacketForm::TPacketForm(QWidget* parent) : TForm(QStringLiteral("Packet evaluation"), parent) {}
