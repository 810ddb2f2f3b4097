#include "tools/Formstatist.h"

TFormCRC* FormCRC = nullptr;

TFormCRC::TFormCRC(QWidget* parent) : TForm(QStringLiteral("CRC/BCC Statistik"), parent) {}
