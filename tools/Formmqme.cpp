#include "tools/Formmqme.h"

TMQMe_Form* RAZe_Form = nullptr;

TMQMe_Form::TMQMe_Form(QWidget* parent) : TForm(QStringLiteral("RAZe"), parent) {}
