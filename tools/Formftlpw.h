#pragma once
// The FTL password and rights window.
#include "platform/gui/Form.h"

class TFTLpwForm : public TForm {
public:
    explicit TFTLpwForm(QWidget* parent = nullptr);
};

extern TFTLpwForm* FTLpwForm;
