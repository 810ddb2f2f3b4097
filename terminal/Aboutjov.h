#pragma once
// The second about box.
#include "platform/gui/Form.h"

class TAboutJovBox : public TForm {
public:
    explicit TAboutJovBox(QWidget* parent = nullptr);
};

extern TAboutJovBox* AboutJovBox;
