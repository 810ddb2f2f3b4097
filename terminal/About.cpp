#include "terminal/About.h"

TJovAboutBox* JovAboutBox = nullptr;

TJovAboutBox::TJovAboutBox(QWidget* parent) : TForm(QStringLiteral("About this marvelous program"), parent) {}
