#pragma once
// The edit-line options.
#include "platform/gui/Form.h"

class TFormEditControl : public TForm {
public:
    explicit TFormEditControl(QWidget* parent = nullptr);
};

extern TFormEditControl* FormEditControl;
