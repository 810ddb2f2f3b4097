#include "terminal/Formeditcontrolu.h"

TFormEditControl* FormEditControl = nullptr;

TFormEditControl::TFormEditControl(QWidget* parent) : TForm(QStringLiteral("Editzeile"), parent) {}
