#include "terminal/Unixkonverteru.h"

TUNIXkonverter* UNIXkonverter = nullptr;

TUNIXkonverter::TUNIXkonverter(QWidget* parent) : TForm(QStringLiteral("Unix-Konverter"), parent) {}
