#pragma once
// A wait that keeps the main loop running.
#include <cstdint>

// Waits ms milliseconds on the main thread while pending events, timers and hand-overs run.
// Returns at once for 0 and as soon as the application is terminating. Off the main thread it
// only sleeps.
void DelayMs(uint32_t ms);
