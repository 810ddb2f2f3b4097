#pragma once
// The packet view.
#include "platform/gui/Form.h"

class TPacketForm : public TForm {
public:
    explicit TPacketForm(QWidget* parent = nullptr);
};

extern TPacketForm* PacketForm;
