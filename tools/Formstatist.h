#pragma once
// The check-value statistics.
#include "platform/gui/Form.h"

class TFormCRC : public TForm {
public:
    explicit TFormCRC(QWidget* parent = nullptr);
};

extern TFormCRC* FormCRC;
