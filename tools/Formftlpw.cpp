#include "tools/Formftlpw.h"

TFTLpwForm* FTLpwForm = nullptr;

TFTLpwForm::TFTLpwForm(QWidget* parent) : TForm(QStringLiteral("FTL-Passwort"), parent) {}
