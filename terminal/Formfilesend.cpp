#include "terminal/Formfilesend.h"

TFileSendForm* FileSendForm = nullptr;

TFileSendForm::TFileSendForm(QWidget* parent) : TForm(QStringLiteral("Datei senden"), parent) {}
