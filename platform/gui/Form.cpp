#include "platform/gui/Form.h"

TForm::TForm(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    // Closing a tool window never ends the program; only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
}
