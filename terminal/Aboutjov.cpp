#include "terminal/Aboutjov.h"

TAboutJovBox* AboutJovBox = nullptr;

TAboutJovBox::TAboutJovBox(QWidget* parent) : TForm(QStringLiteral("More about Jov"), parent) {}
