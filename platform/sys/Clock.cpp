/*
 * SetLocalTime calls a setter installed through SetSetter when there is one, else it checks the
 * fields, turns them into a timespec through mktime in the local zone and sets CLOCK_REALTIME.
 */
#include "platform/sys/Clock.h"

#include <cerrno>
#include <time.h>

namespace Clock {
namespace {
Setter& TheSetter()
{
    static Setter s;
    return s;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m is 1 to 12 here, because the range check tests the month before the day: February 2024
    // gives 29, and February 2100 gives 28 because 2100 is divisible by 100 but not by 400.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}
} // namespace

bool LocalTimeToTimespec(const SYSTEMTIME& t, timespec& out)
{
    if (t.wYear < 1970 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
        t.wMilliseconds > 999)
        return false;
    tm fields{};
    fields.tm_year = t.wYear - 1900;
    fields.tm_mon = t.wMonth - 1;
    fields.tm_mday = t.wDay;
    fields.tm_hour = t.wHour;
    fields.tm_min = t.wMinute;
    fields.tm_sec = t.wSecond;
    // -1 lets mktime decide for itself whether daylight saving time applies at that date.
    fields.tm_isdst = -1;
    time_t secs = mktime(&fields);
    if (secs == static_cast<time_t>(-1))
        return false;
    out.tv_sec = secs;
    // For example, 250 ms becomes 250,000,000 ns.
    out.tv_nsec = static_cast<long>(t.wMilliseconds) * 1000000L;
    return true;
}

void SetSetter(Setter s) { TheSetter() = std::move(s); }

} // namespace Clock

bool SetLocalTime(const SYSTEMTIME& time)
{
    if (Clock::TheSetter())
        return Clock::TheSetter()(time);
    timespec ts{};
    if (!Clock::LocalTimeToTimespec(time, ts)) {
        errno = EINVAL;
        return false;
    }
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}
