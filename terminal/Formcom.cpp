#include "terminal/Formcom.h"

TComForm* ComForm = nullptr;

TComForm::TComForm(QWidget* parent) : TForm(QStringLiteral("COM-Status"), parent) {}
