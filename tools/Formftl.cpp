#include "tools/Formftl.h"

TFTL_Form* FTL_Form = nullptr;

TFTL_Form::TFTL_Form(QWidget* parent) : TForm(QStringLiteral("FTL-Funktion"), parent) {}
