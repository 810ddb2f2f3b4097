#pragma once
// Setting the machine's clock from local date and time fields. The real setter needs the right
// to set the clock; tests install a stand-in so that no test ever sets it.
#include <cstdint>
#include <ctime>
#include <functional>

struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// Sets the clock to the given local time. Returns false when a field is out of range
// (month 1-12, day within the month, hour 0-23, minute and second 0-59, milliseconds 0-999,
// year 1970-9999) or the system refuses; errno then tells why (EINVAL for a field out of range,
// EPERM without the right to set the clock). The day of the week is not used.
bool SetLocalTime(const SYSTEMTIME& time);

namespace Clock {
// The instant that the fields name in the local time zone; false for fields out of range.
bool LocalTimeToTimespec(const SYSTEMTIME& time, timespec& out);

using Setter = std::function<bool(const SYSTEMTIME&)>;
// Installs a stand-in for SetLocalTime; an empty one restores the real setter.
void SetSetter(Setter s);
} // namespace Clock
