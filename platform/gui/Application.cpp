/*
 * Keeps an atomic terminate flag that any thread can read; Terminate also makes a running Qt loop
 * return.
 */
#include "platform/gui/Application.h"

#include <QCoreApplication>

#include <atomic>

#include "platform/gui/Handover.h"

namespace {
std::atomic<bool> terminated{false};
}

namespace Application {

void Terminate()
{
    terminated.store(true);
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

bool Terminated() { return terminated.load(); }

void ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Hand-overs are served even when no Qt application exists.
    Handover::Serve();
}

void ResetTerminated() { terminated.store(false); }

} // namespace Application
