#pragma once
// The operating mode dialog.
#include "platform/gui/Form.h"

class TFormBArt : public TForm {
public:
    explicit TFormBArt(QWidget* parent = nullptr);
};

extern TFormBArt* FormBArt;
