#pragma once
// The about box.
#include "platform/gui/Form.h"

class TJovAboutBox : public TForm {
public:
    explicit TJovAboutBox(QWidget* parent = nullptr);
};

extern TJovAboutBox* JovAboutBox;
