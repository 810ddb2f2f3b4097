#include <QApplication>
#include <QWidget>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Exceptions.h"
#include "platform/gui/Handover.h"

// Program main: the application object, the windows, the message loop. An exception that
// reaches here is shown in a stop box and the program ends.
int WinMain()
{
    static int argc = 1;
    static char arg0[] = "veltrum";
    static char* argv[] = {arg0, nullptr};
    try {
        QApplication app(argc, argv);
        QApplication::setApplicationName("Veltrum");
        Handover::Init();
        QWidget main;
        main.setWindowTitle("Veltrum");
        main.resize(681, 563);
        main.show();
        app.exec();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Dialogs::ShowStopBox(QString::fromStdString(e.what()));
    }
    return 0;
}
