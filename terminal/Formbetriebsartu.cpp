#include "terminal/Formbetriebsartu.h"

TFormBArt* FormBArt = nullptr;

TFormBArt::TFormBArt(QWidget* parent) : TForm(QStringLiteral("Betriebsart einstellen"), parent) {}
