/*
 * Runs work from any thread on the thread that called Init, through one process-wide queue of
 * shared items. Enqueue appends under the mutex, writes the eventfd at most once per drain, and
 * wakes pollers; the notifier's slot reads the eventfd and calls Serve, which pops and runs items
 * until the queue is empty. Synchronize waits on itemDone for its item's done flag and rethrows
 * any stored exception, while Post returns at once. WaitServing and Join let the main thread keep
 * serving while it waits, so a thread blocked in Synchronize can still finish. Items queued before
 * Init are kept and served once Init posts their wake.
 */
#include "platform/gui/Handover.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/gui/Exceptions.h"

namespace {

// One hand-over, shared by the queue and a Synchronize caller. done and error are only read by
// that caller after done is set under the queue's mutex.
struct Item {
    std::function<void()> work;
    bool sync = false;
    bool done = false;
    std::exception_ptr error;
};

struct Queue {
    std::mutex m;
    std::condition_variable itemAdded; // wakes WaitServing
    std::condition_variable itemDone;  // wakes Synchronize callers
    std::deque<std::shared_ptr<Item>> items;
    // True from the first eventfd write until Serve finds the queue empty, so a burst of Enqueue
    // calls costs one write and one notifier activation.
    bool wakePosted = false;
    int wakeFd = -1; // eventfd read by a notifier on the main thread
    std::atomic<QObject*> receiver{nullptr};
    std::atomic<std::thread::id> mainId{};
};

Queue& Q()
{
    // A function-local static is built on first use, so any thread may queue work before Init.
    static Queue q;
    return q;
}

void PostWake()
{
    // Called with the lock held. The wake-up goes through an eventfd rather than Qt's event
    // posting, so other threads never enter Qt's internals.
    Queue& q = Q();
    // Before Init there is no notifier to wake; the item waits and Init posts the wake. With a
    // wake already pending, the item is still run because Serve drains until empty.
    if (!q.receiver.load() || q.wakePosted)
        return;
    q.wakePosted = true;
    uint64_t one = 1;
    ssize_t n = ::write(q.wakeFd, &one, sizeof one);
    (void)n;
}

void Enqueue(const std::shared_ptr<Item>& item)
{
    Queue& q = Q();
    std::lock_guard<std::mutex> lk(q.m);
    q.items.push_back(item);
    PostWake();
    // Lets a WaitServing poll return early instead of sleeping out its millisecond.
    q.itemAdded.notify_all();
}

} // namespace

namespace Handover {

void Init()
{
    Queue& q = Q();
    if (q.receiver.load())
        return;
    // Non-blocking, so the read in the slot never stalls the main thread.
    q.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    auto* r = new QSocketNotifier(q.wakeFd, QSocketNotifier::Read);
    QObject::connect(r, &QSocketNotifier::activated, [] {
        uint64_t v;
        // Reading resets the eventfd counter, so the notifier fires again only after the next
        // write.
        ssize_t n = ::read(Q().wakeFd, &v, sizeof v);
        (void)n;
        Handover::Serve();
    });
    // mainId is stored before receiver, so a thread that sees the receiver also sees the id.
    q.mainId.store(std::this_thread::get_id());
    q.receiver.store(r);
    // Items queued before Init had no wake written; PostWake needs the lock held.
    std::lock_guard<std::mutex> lk(q.m);
    if (!q.items.empty())
        PostWake();
}

bool IsMainThread()
{
    Queue& q = Q();
    if (!q.receiver.load())
        return true; // before Init there is only the starting thread
    return std::this_thread::get_id() == q.mainId.load();
}

void Synchronize(const std::function<void()>& work)
{
    // Queuing from the main thread would wait for itself.
    if (IsMainThread()) {
        work();
        return;
    }
    auto item = std::make_shared<Item>();
    item->work = work;
    item->sync = true;
    Enqueue(item);
    Queue& q = Q();
    std::unique_lock<std::mutex> lk(q.m);
    // done is set and notified under the same mutex, so the predicate cannot miss the change.
    q.itemDone.wait(lk, [&] { return item->done; });
    if (item->error)
        std::rethrow_exception(item->error);
}

void Post(std::function<void()> work)
{
    auto item = std::make_shared<Item>();
    item->work = std::move(work);
    Enqueue(item);
}

int Serve()
{
    Queue& q = Q();
    int count = 0;
    for (;;) {
        std::shared_ptr<Item> item;
        {
            // The lock is held only to pop; work runs unlocked, so it may call Post or Synchronize
            // itself.
            std::lock_guard<std::mutex> lk(q.m);
            if (q.items.empty()) {
                // Cleared under the lock at the moment the queue is seen empty, so the next
                // Enqueue writes a new wake.
                q.wakePosted = false;
                return count;
            }
            item = q.items.front();
            q.items.pop_front();
        }
        if (item->sync) {
            // The exception is kept for the waiting caller; Post items go through Guarded instead.
            try {
                item->work();
            } catch (...) {
                item->error = std::current_exception();
            }
            std::lock_guard<std::mutex> lk(q.m);
            item->done = true;
            q.itemDone.notify_all();
        } else {
            Guarded(item->work);
        }
        ++count;
    }
}

bool WaitServing(const std::function<bool()>& done, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    // A negative timeout gives a deadline of now, but the check below ignores it, so the wait has
    // no limit.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    Queue& q = Q();
    const bool main = IsMainThread();
    for (;;) {
        // Only the main thread serves; other threads just poll done().
        if (main)
            Serve();
        if (done())
            return true;
        if (timeoutMs >= 0 && clock::now() >= deadline)
            return false;
        std::unique_lock<std::mutex> lk(q.m);
        // Short waits: done() may become true without anything being queued.
        q.itemAdded.wait_for(lk, std::chrono::milliseconds(1), [&] { return !q.items.empty(); });
    }
}

void Join(std::thread& t)
{
    if (!t.joinable())
        return;
    // Off the main thread a plain join is enough: the main thread stays free to serve t's
    // hand-overs.
    if (!IsMainThread()) {
        t.join();
        return;
    }
    // Joining the calling thread itself cannot complete, so the thread is detached instead.
    if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
        return;
    }
    // The thread signals its end through a flag we cannot see; poll native liveness via a
    // helper thread that joins and reports.
    std::atomic<bool> finished{false};
    // The helper blocks in join while this thread keeps serving; notifying under the lock ends
    // WaitServing's short wait as soon as t is gone.
    std::thread joiner([&] {
        t.join();
        finished.store(true);
        std::lock_guard<std::mutex> lk(Q().m);
        Q().itemAdded.notify_all();
    });
    WaitServing([&] { return finished.load(); });
    // The lambda captures t and finished by reference, so the helper is joined before they go out
    // of scope.
    joiner.join();
}

} // namespace Handover
