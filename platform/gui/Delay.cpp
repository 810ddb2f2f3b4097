/*
 * Waits on a steady clock. Off the main thread, or with no application, it sleeps in steps of at
 * most 1 ms and checks the terminate flag; on the main thread it keeps handling events until the
 * deadline.
 */
#include "platform/gui/Delay.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/gui/Application.h"

void DelayMs(uint32_t ms)
{
    if (ms == 0)
        return;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    auto* app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    if (!mainThread) {
        while (!Application::Terminated() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::min<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(1)));
        return;
    }
    // A timer wakes the blocking event wait when the time is up; any event, timer or
    // hand-over that arrives earlier is handled at once.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!Application::Terminated()) {
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        // Rounding up keeps the timer from being started with 0 ms; e.g. 0.3 ms left starts a 1 ms
        // timer.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        wake.start(static_cast<int>(left));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        Application::ProcessMessages();
    }
}
