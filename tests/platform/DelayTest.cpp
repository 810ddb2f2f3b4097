#include "platform/gui/Delay.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/gui/Application.h"
#include "platform/gui/Handover.h"

namespace {

TEST(DelayMs, ZeroReturnsWithoutRunningEvents)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    DelayMs(0);
    EXPECT_FALSE(fired);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

TEST(DelayMs, KeepsTimersAndHandoversRunning)
{
    int ticks = 0;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
    t.start(10);
    bool handedOver = false;
    std::thread worker([&] { Handover::Synchronize([&] { handedOver = true; }); });
    const auto start = std::chrono::steady_clock::now();
    DelayMs(100);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(100));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    // On a busy machine the worker may come to hand over only after the first wait: more waits,
    // each of which must serve it, bounded.
    for (int i = 0; i < 50 && !handedOver; ++i)
        DelayMs(100);
    const bool served = handedOver;
    // Lets the worker go in any case, so that it can be joined.
    Handover::WaitServing([&] { return handedOver; }, 1000);
    worker.join();
    EXPECT_GE(ticks, 1) << "no timer ran during the waits";
    EXPECT_TRUE(served) << "the waits served no hand-over in 5 s";
}

TEST(DelayMs, EndsEarlyWhenTheApplicationEnds)
{
    QTimer::singleShot(30, [] { Application::Terminate(); });
    const auto start = std::chrono::steady_clock::now();
    DelayMs(5000);
    const auto took = std::chrono::steady_clock::now() - start;
    Application::ResetTerminated();
    EXPECT_LT(took, std::chrono::milliseconds(2000));
}

} // namespace
