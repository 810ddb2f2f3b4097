#pragma once
// The update check.
#include "platform/gui/Form.h"

class TUpdateForm : public TForm {
public:
    explicit TUpdateForm(QWidget* parent = nullptr);
};

extern TUpdateForm* UpdateForm;
