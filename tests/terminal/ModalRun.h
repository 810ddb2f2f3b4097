#pragma once
// Runs a dialog modally while a user's steps are carried out inside its loop. A dialog that the
// steps leave open is closed after a while with -99, so a fault shows as a wrong result, not as
// a hanging test.
#include <QTimer>

#include <functional>

constexpr int kLeftOpen = -99;

template <class Dialog>
int RunModal(Dialog* dialog, std::function<void()> steps)
{
    QTimer::singleShot(0, dialog, [steps] { steps(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, dialog, [dialog] { dialog->done(kLeftOpen); });
    watchdog.start(3000);
    return dialog->ShowModal();
}
