#pragma once
// The file send window.
#include "platform/gui/Form.h"

class TFileSendForm : public TForm {
public:
    explicit TFileSendForm(QWidget* parent = nullptr);
};

extern TFileSendForm* FileSendForm;
