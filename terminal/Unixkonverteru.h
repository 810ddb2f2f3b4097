#pragma once
// The UNIX-time converter.
#include "platform/gui/Form.h"

class TUNIXkonverter : public TForm {
public:
    explicit TUNIXkonverter(QWidget* parent = nullptr);
};

extern TUNIXkonverter* UNIXkonverter;
