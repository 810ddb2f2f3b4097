#include "terminal/Formauto.h"

TAutoForm* AutoForm = nullptr;

TAutoForm::TAutoForm(QWidget* parent) : TForm(QStringLiteral("Automatik"), parent) {}
