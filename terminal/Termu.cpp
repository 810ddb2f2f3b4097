#include "terminal/Termu.h"

TFormComPort* FormComPort = nullptr;

TFormComPort::TFormComPort(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Veltrum"));
    // Single border: a title with the system menu, minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setCentralWidget(new QWidget(this));
    setFixedSize(kClientWidth, kClientHeight);
}
