#pragma once
// The wait window shown during a port scan.
#include "platform/gui/Form.h"

class TFormSearch : public TForm {
public:
    explicit TFormSearch(QWidget* parent = nullptr);
};

extern TFormSearch* FormSearch;
