#include <QApplication>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Exceptions.h"
#include "platform/gui/Handover.h"
#include "platform/gui/Look.h"
#include "terminal/Forms.h"
#include "terminal/Termu.h"

int RunGuardedMain(const std::function<void()>& body)
{
    try {
        body();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Dialogs::ShowStopBox(QString::fromStdString(e.what()));
    } catch (...) {
        Dialogs::ShowStopBox(QStringLiteral("Unbekannter Fehler"));
    }
    return 0;
}

// Program main: the application object, the windows, the message loop. An exception that
// reaches here is shown in a stop box and the program ends.
int WinMain()
{
    static int argc = 1;
    static char arg0[] = "veltrum";
    static char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrum"));
    // The forms' font, and Qt's own dialogs in German like the rest of the program.
    Look::Apply();
    int result = RunGuardedMain([&] {
        Handover::Init();
        // Closing the main window ends the program: waits that watch for the end see it too.
        QObject::connect(&app, &QGuiApplication::lastWindowClosed, [] { Application::Terminate(); });
        CreateForms();
        FormComPort->show();
        // The first show brings the terminal up: settings, line, receive pump.
        FormComPort->FormShow(nullptr);
        // The first show may already have ended the program (the user chose to quit).
        if (!Application::Terminated())
            app.exec();
    });
    DestroyForms();
    return result;
}
