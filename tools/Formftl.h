#pragma once
// The FTL readout window.
#include "platform/gui/Form.h"

class TFTL_Form : public TForm {
public:
    explicit TFTL_Form(QWidget* parent = nullptr);
};

extern TFTL_Form* FTL_Form;
