/*
 * Maps priority classes and thread priority levels onto nice values. BestNice finds the lowest
 * nice value the process may reach, GetPriorityClass sorts the process's current nice value into a
 * class, and SetPriorityClass picks one nice value for a class and applies it to every listed
 * thread through SetProcessNice.
 */
#include "platform/comm/Priority.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace comm {

namespace {

int BestNice();

} // namespace

int GetProcessNice();

namespace {

int BestNice()
{
    // An effective root user may go to -20. Otherwise, with RLIMIT_NICE 25 and a current value of
    // 0, the result is min(0, 20 - 25) = -5.
    if (::geteuid() == 0)
        return -20;
    // Without privilege a thread may go down to 20 - RLIMIT_NICE, and always stay where it is.
    int current = GetProcessNice();
    rlimit rl{};
    if (::getrlimit(RLIMIT_NICE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        return std::clamp(std::min(current, 20 - int(rl.rlim_cur)), -20, 19);
    return current;
}

} // namespace

int GetProcessNice()
{
    // getpriority can return -1 as a real value, so errno is cleared first and read afterwards; a
    // failure reads as 0.
    errno = 0;
    int n = ::getpriority(PRIO_PROCESS, ::getpid());
    return errno ? 0 : n;
}

bool SetProcessNice(int nice)
{
    // On Linux a nice value belongs to each thread; the process's class is all of them.
    bool ok = true;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            id_t tid = id_t(std::strtol(e->d_name, nullptr, 10));
            if (::setpriority(PRIO_PROCESS, tid, nice) != 0)
                ok = false;
        }
        ::closedir(dir);
    } else {
        // When /proc/self/task cannot be listed, only the caller is set.
        ok = ::setpriority(PRIO_PROCESS, 0, nice) == 0;
    }
    return ok;
}

uint32_t GetPriorityClass()
{
    int n = GetProcessNice();
    if (n >= 15) return IDLE_PRIORITY_CLASS;
    if (n >= 0) return NORMAL_PRIORITY_CLASS;
    // A negative value counts as realtime only when it is at most -15 and no higher than BestNice.
    if (n > BestNice() || n > -15) return HIGH_PRIORITY_CLASS;
    return REALTIME_PRIORITY_CLASS;
}

bool SetPriorityClass(uint32_t cls)
{
    int nice;
    switch (cls) {
    case IDLE_PRIORITY_CLASS: nice = 19; break;
    case NORMAL_PRIORITY_CLASS: nice = 0; break;
    case HIGH_PRIORITY_CLASS: nice = std::max(-10, BestNice()); break;
    case REALTIME_PRIORITY_CLASS: nice = BestNice(); break;
    default: return false;
    }
    return SetProcessNice(nice);
}

long CurrentThreadId() { return long(::syscall(SYS_gettid)); }

bool SetThreadNiceLevel(long tid, int level)
{
    static const int nices[] = {19, 10, 5, 0, -5, -10, -15};
    // The level is clamped to -3..3 and shifted to an index; level 2 gives nices[5] = -10, then
    // raised to BestNice if that is higher.
    int nice = nices[std::clamp(level, -3, 3) + 3];
    nice = std::max(nice, BestNice());
    return ::setpriority(PRIO_PROCESS, id_t(tid), nice) == 0;
}

} // namespace comm
