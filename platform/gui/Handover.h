#pragma once
// Hand-over of work from other threads to the main thread.
//
// Synchronize blocks the calling thread until the main thread has run the work; Post queues it
// without waiting. The queue is served by Qt's event loop (nested and modal loops included) and
// explicitly by WaitServing/Join, so the main thread can wait for a thread that is itself waiting
// in a hand-over without a deadlock.
#include <functional>
#include <thread>

namespace Handover {

// Binds the queue to the calling thread as the main thread. Called once, after the
// QApplication exists; called again it does nothing.
void Init();
bool IsMainThread();

// Runs work on the main thread and waits for it. On the main thread it runs at once.
// An exception thrown by the work is rethrown in the calling thread.
void Synchronize(const std::function<void()>& work);

// Queues work for the main thread; the work runs through the guard.
void Post(std::function<void()> work);

// Main thread: runs every queued hand-over now. Returns how many ran.
int Serve();

// Main thread: serves hand-overs until done() is true. Waits at most timeoutMs
// (negative: without limit); returns done().
bool WaitServing(const std::function<bool()>& done, int timeoutMs = -1);

// Main thread: joins t while serving hand-overs, so t may Synchronize while being joined.
void Join(std::thread& t);

} // namespace Handover
