#pragma once
// One exception base for the program, the silent abort, and the guard that every entry point
// from Qt (slots, events, timers, hand-overs) runs its work through. No exception crosses
// Qt's event loop: the silent abort is swallowed, anything else is shown in a stop box.
#include <stdexcept>
#include <string>
#include <utility>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Msg) : std::runtime_error(Msg) {}
    std::string Message() const { return what(); }
};

// The silent abort: unwinds the running operation and is never shown.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

[[noreturn]] void Abort();

// Shows an exception's message in a stop box on the main thread. From another thread the
// message is posted to the main thread without waiting. A silent abort shows nothing.
void ShowException(const std::exception& e);
void ShowExceptionText(const std::string& text);

// Runs f; swallows the silent abort and shows any other exception. Returns false when f threw.
template <class F>
bool Guarded(F&& f) noexcept
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowExceptionText("Unbekannter Fehler");
    }
    return false;
}
