#pragma once
// Millisecond counters of the platform: milliseconds of the monotonic clock, cut to 32 bits,
// so they wrap after about 49.7 days. Compare two readings by their difference
// (uint32_t(now - start)), never by their order.
#include <cstdint>

uint32_t GetTickCount();
uint32_t timeGetTime();
