#pragma once
// The HART frame viewer.
#include "platform/gui/Form.h"

class THARTinhalt : public TForm {
public:
    explicit THARTinhalt(QWidget* parent = nullptr);
};

extern THARTinhalt* HARTinhalt;
