#include "terminal/Comdialog.h"

TCommDialog* CommDialog = nullptr;

TCommDialog::TCommDialog(QWidget* parent) : TForm(QStringLiteral("Schnittstelleneinstellungen"), parent) {}
