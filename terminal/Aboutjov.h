#pragma once
// The second about box: a few lines about the maker, the home page and a mail link.
#include <QLabel>

#include "components/URLLabel.h"
#include "platform/gui/Form.h"

class TAboutJovBox : public TForm {
public:
    explicit TAboutJovBox(QWidget* parent = nullptr);

    QLabel* Heading;
    QLabel* TextLines;
    QLabel* Picture;
    TURLLabel* URLLabel1;
    TURLLabel* URLLabel2;
};

extern TAboutJovBox* AboutJovBox;
