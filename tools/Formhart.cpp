#include "tools/Formhart.h"

THARTform* HARTform = nullptr;

THARTform::THARTform(QWidget* parent) : TForm(QStringLiteral("HART"), parent) {}
