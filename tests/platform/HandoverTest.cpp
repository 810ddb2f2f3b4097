/*
 * Tests the equality of event objects and hand-overs that run a worker thread's function on the
 * main thread. The hand-overs are served inside a modal dialog loop and while Join waits, and an
 * exception travels back to the worker. Guarded returns false when its body aborts.
 */
#include <QTimer>
#include <QDialog>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/gui/Event.h"
#include "platform/gui/Exceptions.h"
#include "platform/gui/Handover.h"

namespace {

struct Target {
    int hits = 0;
    void Hit(TObject*) { ++hits; }
    void Other(TObject*) {}
};

TEST(EventTest, ComparesObjectAndMethod)
{
    Target a, b;
    // Two events are equal only when both the object and the method match. An empty event equals
    // one built from nullptr.
    TNotifyEvent ea(&a, &Target::Hit), ea2(&a, &Target::Hit), eb(&b, &Target::Hit), eo(&a, &Target::Other);
    EXPECT_EQ(ea, ea2);
    EXPECT_NE(ea, eb);
    EXPECT_NE(ea, eo);
    EXPECT_NE(ea, TNotifyEvent());
    EXPECT_EQ(TNotifyEvent(), TNotifyEvent(nullptr));
    ea(nullptr);
    EXPECT_EQ(a.hits, 1);
}

TEST(HandoverTest, WorkerHandsOverWhileMainSitsInModalLoop)
{
    std::atomic<bool> ranOnMain{false};
    // The worker blocks in Synchronize until the main thread serves the hand-over.
    std::thread worker([&] {
        Handover::Synchronize([&] { ranOnMain = Handover::IsMainThread(); });
    });
    QDialog dlg;
    QTimer::singleShot(0, &dlg, [&] {
        // Close the modal loop once the hand-over has been served inside it.
        auto* poll = new QTimer(&dlg);
        // Polls every millisecond and closes the dialog once the hand-over ran, so exec() returns
        // only after serving it inside the modal loop.
        QObject::connect(poll, &QTimer::timeout, &dlg, [&] { if (ranOnMain) dlg.accept(); });
        poll->start(1);
    });
    dlg.exec();
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(HandoverTest, JoinServesHandoversOfTheJoinedThread)
{
    int value = 0;
    std::thread worker([&] { Handover::Synchronize([&] { value = 42; }); });
    // Join serves the worker's pending hand-over while waiting and then joins, so afterwards the
    // thread is no longer joinable.
    Handover::Join(worker);
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(worker.joinable());
}

TEST(HandoverTest, ExceptionReachesTheCallingThread)
{
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            // The exception thrown on the main thread comes back out of Synchronize in the worker.
            Handover::Synchronize([] { throw Exception("x"); });
        } catch (const Exception&) {
            caught = true;
        }
    });
    Handover::Join(worker);
    EXPECT_TRUE(caught);
}

TEST(GuardTest, SilentAbortIsSwallowed)
{
    // Guarded returns false after a silent Abort and true when the body completes.
    EXPECT_FALSE(Guarded([] { Abort(); }));
    EXPECT_TRUE(Guarded([] {}));
}

} // namespace
