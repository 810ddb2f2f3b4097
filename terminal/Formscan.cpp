#include "terminal/Formscan.h"

TFormSearch* FormSearch = nullptr;

TFormSearch::TFormSearch(QWidget* parent) : TForm(QStringLiteral("FormSearch"), parent) {}
