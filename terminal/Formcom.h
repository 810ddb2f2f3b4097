#pragma once
// The COM status window.
#include "platform/gui/Form.h"

class TComForm : public TForm {
public:
    explicit TComForm(QWidget* parent = nullptr);
};

extern TComForm* ComForm;
