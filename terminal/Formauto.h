#pragma once
// The auto-send dialog.
#include "platform/gui/Form.h"

class TAutoForm : public TForm {
public:
    explicit TAutoForm(QWidget* parent = nullptr);
};

extern TAutoForm* AutoForm;
