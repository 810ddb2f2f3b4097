#pragma once
// The SNTP and TIME client.
#include "platform/gui/Form.h"

class TSNTPForm : public TForm {
public:
    explicit TSNTPForm(QWidget* parent = nullptr);
};

extern TSNTPForm* SNTPForm;
