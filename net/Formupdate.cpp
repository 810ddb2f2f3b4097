#include "net/Formupdate.h"

TUpdateForm* UpdateForm = nullptr;

TUpdateForm::TUpdateForm(QWidget* parent) : TForm(QStringLiteral("Update"), parent) {}
