#pragma once
// The interface settings dialog.
#include "platform/gui/Form.h"

class TCommDialog : public TForm {
public:
    explicit TCommDialog(QWidget* parent = nullptr);
};

extern TCommDialog* CommDialog;
