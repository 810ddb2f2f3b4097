#pragma once
// The K01 initialisation dialog.
#include "platform/gui/Form.h"

class TK01Form : public TForm {
public:
    explicit TK01Form(QWidget* parent = nullptr);
};

extern TK01Form* K01Form;
