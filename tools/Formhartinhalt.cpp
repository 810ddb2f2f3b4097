#include "tools/Formhartinhalt.h"

THARTinhalt* HARTinhalt = nullptr;

THARTinhalt::THARTinhalt(QWidget* parent) : TForm(QStringLiteral("HART-Inhalt"), parent) {}
