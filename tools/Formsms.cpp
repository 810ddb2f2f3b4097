#include "tools/Formsms.h"

TSMSform* SMSform = nullptr;

TSMSform::TSMSform(QWidget* parent) : TForm(QStringLiteral("SMS"), parent) {}
