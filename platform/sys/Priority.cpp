#include "platform/sys/Priority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Entry {
    uint32_t cls;
    int nice;
};
constexpr Entry kTable[] = {
    {REALTIME_PRIORITY_CLASS, -20}, {HIGH_PRIORITY_CLASS, -10}, {ABOVE_NORMAL_PRIORITY_CLASS, -5},
    {NORMAL_PRIORITY_CLASS, 0},     {BELOW_NORMAL_PRIORITY_CLASS, 5}, {IDLE_PRIORITY_CLASS, 19},
};

// The class last set and the nice value it got.
std::atomic<uint32_t> lastClass{0};
std::atomic<int> lastNice{0};

HANDLE const kSelf = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

bool SetAllThreads(int nice)
{
    // Nice values belong to threads on Linux; set every thread of the process, the calling
    // thread's result being the answer (a thread that ends meanwhile is no failure).
    if (setpriority(PRIO_PROCESS, 0, nice) != 0)
        return false;
    pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
            if (tid > 0 && tid != self)
                setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
        }
        closedir(d);
    }
    return true;
}

} // namespace

namespace Priority {

int NiceOfClass(uint32_t priorityClass)
{
    for (auto& e : kTable)
        if (e.cls == priorityClass)
            return e.nice;
    return -100;
}

uint32_t ClassOfNice(int nice)
{
    uint32_t best = NORMAL_PRIORITY_CLASS;
    int bestDist = 1000;
    for (auto& e : kTable) {
        int d = std::abs(e.nice - nice);
        if (d < bestDist) {
            bestDist = d;
            best = e.cls;
        }
    }
    return best;
}

int BestAllowedNice()
{
    // With the right to raise priority anything goes; otherwise RLIMIT_NICE bounds it, and
    // without that a process can only keep or lower its priority.
    if (geteuid() == 0)
        return -20;
    int best = GetProcessNice();
    rlimit rl{};
    if (getrlimit(RLIMIT_NICE, &rl) == 0) {
        if (rl.rlim_cur == RLIM_INFINITY)
            best = -20;
        else if (rl.rlim_cur < 40)
            best = std::min(best, 20 - static_cast<int>(rl.rlim_cur));
        else
            best = -20;
    }
    return std::clamp(best, -20, 19);
}

int GetProcessNice()
{
    errno = 0;
    int n = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno ? 0 : n;
}

bool SetProcessNice(int nice)
{
    nice = std::clamp(nice, BestAllowedNice(), 19);
    // A nice value set directly is no class: the class is read from the value again.
    lastClass = 0;
    return SetAllThreads(nice);
}

long CurrentThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

int NiceOfThreadLevel(int level)
{
    static constexpr int kNices[] = {19, 10, 5, 0, -5, -10, -15};
    return kNices[std::clamp(level, -3, 3) + 3];
}

bool SetThreadNiceLevel(long tid, int level)
{
    int nice = std::max(NiceOfThreadLevel(level), BestAllowedNice());
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

} // namespace Priority

HANDLE GetCurrentProcess() { return kSelf; }

bool SetPriorityClass(HANDLE process, uint32_t priorityClass)
{
    if (process != kSelf)
        return false;
    int want = Priority::NiceOfClass(priorityClass);
    if (want == -100)
        return false;
    int nice = std::max(want, Priority::BestAllowedNice());
    if (!SetAllThreads(nice)) {
        // The estimate may be wrong (capabilities): try what the user may keep for certain.
        if (errno != EPERM && errno != EACCES)
            return false;
        int current = Priority::GetProcessNice();
        if (want >= current || !SetAllThreads(current))
            return false;
    }
    lastNice = Priority::GetProcessNice();
    lastClass = priorityClass;
    return true;
}

uint32_t GetPriorityClass(HANDLE process)
{
    if (process != kSelf)
        return 0;
    int n = Priority::GetProcessNice();
    uint32_t cls = lastClass.load();
    if (cls != 0 && n == lastNice.load())
        return cls;
    return Priority::ClassOfNice(n);
}
