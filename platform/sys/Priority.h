#pragma once
// Process priority classes and thread priorities, mapped onto nice values. Best effort: a class
// asks for a nice value (idle 19, below normal 5, normal 0, above normal -5, high -10, realtime
// -20) and gets the nearest one this user may set, so "realtime" means the best priority the user
// may have. The real-time schedulers are never used, so a busy thread can never starve the
// machine. Only a call that the system refuses reports failure.
#include <cstdint>

constexpr uint32_t IDLE_PRIORITY_CLASS = 0x40;
constexpr uint32_t NORMAL_PRIORITY_CLASS = 0x20;
constexpr uint32_t HIGH_PRIORITY_CLASS = 0x80;
constexpr uint32_t REALTIME_PRIORITY_CLASS = 0x100;
constexpr uint32_t BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
constexpr uint32_t ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;

// The class library's thread priorities, one type for every thread class.
enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The process handle: only the own process is supported.
using HANDLE = void*;
HANDLE GetCurrentProcess();

// Sets every thread of the process. Returns false for an unknown class, another process, or a
// refused call.
bool SetPriorityClass(HANDLE process, uint32_t priorityClass);
// The class last set, while the nice value is still the one it gave; otherwise the class whose
// nice value is nearest to the current one. 0 for another process.
uint32_t GetPriorityClass(HANDLE process);

namespace Priority {
// The nice value a class asks for; -100 for an unknown class.
int NiceOfClass(uint32_t priorityClass);
// The class nearest to a nice value.
uint32_t ClassOfNice(int nice);
// The lowest nice value (best priority) this process may set.
int BestAllowedNice();

// The nice value of the process (its main thread).
int GetProcessNice();
// Sets every thread of the process to a nice value, held to what this user may set (used to
// restore a value read before with GetProcessNice). False if the system refuses it.
bool SetProcessNice(int nice);

// The calling thread's id.
long CurrentThreadId();
// The nice value of a thread priority level from -3 (idle) to 3 (time critical), before it is
// held to what the user may set; levels outside are taken as the nearest end.
int NiceOfThreadLevel(int level);
// Sets one thread's nice value for a thread priority level, held to the best allowed.
bool SetThreadNiceLevel(long tid, int level);
} // namespace Priority
