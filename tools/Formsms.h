#pragma once
// The SMS reader.
#include "platform/gui/Form.h"

class TSMSform : public TForm {
public:
    explicit TSMSform(QWidget* parent = nullptr);
};

extern TSMSform* SMSform;
