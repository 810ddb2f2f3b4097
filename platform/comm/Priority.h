#pragma once
// Process priority classes and thread priorities over nice values, best effort. Nothing here
// uses a real-time scheduling policy: the "realtime" class is the best nice value the user may
// set, so a busy thread can never starve the machine.
#include <cstdint>

namespace comm {

constexpr uint32_t IDLE_PRIORITY_CLASS = 0x40;
constexpr uint32_t NORMAL_PRIORITY_CLASS = 0x20;
constexpr uint32_t HIGH_PRIORITY_CLASS = 0x80;
constexpr uint32_t REALTIME_PRIORITY_CLASS = 0x100;

// The nice value of the process (its main thread) and setting one for every thread.
int GetProcessNice();
bool SetProcessNice(int nice);
// The class that the process's nice value falls in.
uint32_t GetPriorityClass();
// Sets every thread of the process to the class's nice value (realtime: the best allowed).
bool SetPriorityClass(uint32_t cls);
// The calling thread's id, and setting a thread's nice value for a thread priority from -3
// (idle) to 3 (time critical).
long CurrentThreadId();
bool SetThreadNiceLevel(long tid, int level);

} // namespace comm
