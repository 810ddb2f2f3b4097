#pragma once
// The HART master window.
#include "platform/gui/Form.h"

class THARTform : public TForm {
public:
    explicit THARTform(QWidget* parent = nullptr);
};

extern THARTform* HARTform;
