// Test main: a QApplication on the offscreen platform with the program's font and German dialog
// texts, the hand-over queue bound to it, and a watch on modal windows.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/gui/Handover.h"
#include "platform/gui/Look.h"

namespace {

// Offscreen nobody sees a modal window, so one that nobody answers would wait for ever. One that
// stays open this long fails the running test, named, and is closed (a dialog with -99).
constexpr auto kModalLimit = std::chrono::seconds(30);

void WatchModalWindows(QApplication& app)
{
    struct Seen {
        QPointer<QWidget> window;
        std::chrono::steady_clock::time_point since;
    };
    auto* timer = new QTimer(&app);
    auto seen = std::make_shared<Seen>();
    QObject::connect(timer, &QTimer::timeout, [seen] {
        QWidget* w = QApplication::activeModalWidget();
        const auto now = std::chrono::steady_clock::now();
        if (w != seen->window) {
            seen->window = w;
            seen->since = now;
            return;
        }
        if (!w || now - seen->since < kModalLimit)
            return;
        ADD_FAILURE() << "modal window " << w->metaObject()->className() << " \"" << w->objectName().toStdString()
                      << "\" (\"" << w->windowTitle().toStdString() << "\") stayed open unanswered for "
                      << std::chrono::duration_cast<std::chrono::seconds>(kModalLimit).count() << " s";
        seen->window = nullptr;
        if (auto* d = qobject_cast<QDialog*>(w))
            d->done(-99);
        else
            w->close();
    });
    timer->start(250);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    Look::Apply();
    Handover::Init();
    WatchModalWindows(app);
    return RUN_ALL_TESTS();
}
