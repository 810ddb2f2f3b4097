#include "terminal/Formk01.h"

TK01Form* K01Form = nullptr;

TK01Form::TK01Form(QWidget* parent) : TForm(QStringLiteral("K01 Initialisierung"), parent) {}
