#include "net/Udpclientu.h"

TSNTPForm* SNTPForm = nullptr;

TSNTPForm::TSNTPForm(QWidget* parent) : TForm(QStringLiteral("Simple (S)NTP-Client"), parent) {}
