#pragma once
// The RAZe tool.
#include "platform/gui/Form.h"

class TMQMe_Form : public TForm {
public:
    explicit TMQMe_Form(QWidget* parent = nullptr);
};

extern TMQMe_Form* RAZe_Form;
