/*
 * Tests the platform layer under Linux: millisecond tick counters, XDG-based folders, the program
 * path, opening addresses and files through a replaceable handler, priority classes mapped onto
 * nice values, and converting and setting local time. EnvGuard changes environment variables and
 * restores them when a test ends. Priority tests that change nice values fork a child, because an
 * unprivileged process may not raise its priority again. The Opener and Clock tests install a
 * handler in place of the system call and clear it afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/sys/Clock.h"
#include "platform/sys/Opener.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Priority.h"
#include "platform/sys/Ticks.h"

namespace {

// Sets environment variables for one test and puts them back.
class EnvGuard {
public:
    // Records whether the name was set and its old value before overwriting it, so the destructor
    // can restore it.
    void Set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old ? old : ""});
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old ? old : ""});
        unsetenv(name);
    }
    // Restores in reverse order, so a name changed twice ends at the value saved first, the one it
    // had before the test.
    ~EnvGuard()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name, it->value.c_str(), 1);
            else
                unsetenv(it->name);
        }
    }

private:
    // had tells an unset variable from one set to an empty string, so each is restored to its own
    // state.
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST(TicksTest, CountMillisecondsOfTheSameClock)
{
    // Both counters are read back to back before and after a 60 ms sleep. The lower bound of 59
    // allows for a tick that rounds down.
    uint32_t t0 = GetTickCount(), m0 = timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    uint32_t dt = GetTickCount() - t0, dm = timeGetTime() - m0;
    EXPECT_GE(dt, 59u);
    EXPECT_LT(dt, 1000u);
    EXPECT_GE(dm, 59u);
    EXPECT_LT(dm, 1000u);
    uint32_t a = GetTickCount(), b = timeGetTime();
    // The unsigned difference wraps, so a timeGetTime reading behind GetTickCount would show up as
    // a huge value and fail; the two must agree within 5 ms.
    EXPECT_LE(static_cast<uint32_t>(b - a), 5u);
}

TEST(PathsTest, AppDataFolderFollowsXdgConfigHome)
{
    EnvGuard env;
    env.Set("HOME", "/home/someone");
    // The trailing slash is dropped from the result.
    env.Set("XDG_CONFIG_HOME", "/tmp/cfg/");
    EXPECT_EQ(Paths::AppDataFolder(), "/tmp/cfg");
    // A relative XDG_CONFIG_HOME is ignored, giving the same result as an unset one: HOME plus
    // "/.config".
    env.Set("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(Paths::AppDataFolder(), "/home/someone/.config");
    env.Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(Paths::AppDataFolder(), "/home/someone/.config");
}

TEST(PathsTest, PrivateTempFolderIsCreatedForThisUserOnly)
{
    QTemporaryDir dir;
    EnvGuard env;
    // Neither "deep" nor "cache" exists yet, so PrivateTempFolder must create the missing parents
    // as well.
    std::string cache = dir.path().toStdString() + "/deep/cache";
    env.Set("XDG_CACHE_HOME", cache);
    std::string tmp = Paths::PrivateTempFolder();
    ASSERT_EQ(tmp, cache + "/veltrum");
    struct stat st{};
    ASSERT_EQ(stat(tmp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A folder left open to others is closed again.
    chmod(tmp.c_str(), 0777);
    // The second call finds the folder, returns the same path and sets its mode back to 0700.
    EXPECT_EQ(Paths::PrivateTempFolder(), tmp);
    stat(tmp.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(PathsTest, PrivateTempFolderRefusesASymlinkOrAFile)
{
    QTemporaryDir dir, elsewhere;
    EnvGuard env;
    std::string cache = dir.path().toStdString();
    env.Set("XDG_CACHE_HOME", cache);
    // A symlink at the folder's name is refused with an empty path, and so is a plain file at that
    // name.
    ASSERT_EQ(symlink(elsewhere.path().toStdString().c_str(), (cache + "/veltrum").c_str()), 0);
    EXPECT_EQ(Paths::PrivateTempFolder(), "");
    unlink((cache + "/veltrum").c_str());
    FILE* f = fopen((cache + "/veltrum").c_str(), "w");
    fclose(f);
    EXPECT_EQ(Paths::PrivateTempFolder(), "");
}

TEST(PathsTest, ProgramFileIsThisTestProgram)
{
    std::string path = Paths::ProgramFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // The expected name is the test binary's own file name, so this check depends on the build
    // target name.
    EXPECT_EQ(Paths::ProgramFileName(), "platform_sys_test");
    EXPECT_EQ(Paths::ProgramFolder() + "/" + Paths::ProgramFileName(), path);
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
}

class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler records every URL it receives and returns answer, so a test can make the
        // desktop open fail.
        Opener::SetHandler([this](const QUrl& u) {
            opened.push_back(u);
            return answer;
        });
    }
    // Clearing the handler stops later tests from calling a lambda that captures this destroyed
    // fixture.
    void TearDown() override { Opener::SetHandler({}); }
    std::vector<QUrl> opened;
    bool answer = true;
};

TEST_F(OpenerTest, AddressesAndFilesReachTheHandler)
{
    QTemporaryDir dir;
    QString file = dir.path() + "/Veltrum manual.pdf";
    // The file must exist, because ShellOpen refuses missing files before they reach the handler.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(Opener::ShellOpen("http://www.example.com/x?a=1"));
    EXPECT_TRUE(Opener::ShellOpen("mailto:info@example.com"));
    EXPECT_TRUE(Opener::ShellOpen(file));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].scheme(), "http");
    EXPECT_EQ(opened[0].host(), "www.example.com");
    EXPECT_EQ(opened[1].scheme(), "mailto");
    EXPECT_TRUE(opened[2].isLocalFile());
    EXPECT_EQ(opened[2].toLocalFile(), file);
}

TEST_F(OpenerTest, RelativeFilesAreTakenFromTheCurrentFolder)
{
    QTemporaryDir dir;
    QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile("QZ_RAZe.pdf").open(QIODevice::WriteOnly);
    EXPECT_TRUE(Opener::ShellOpen("QZ_RAZe.pdf"));
    // The old folder is restored before the ASSERT, which would otherwise return early and leave
    // the process in the temporary folder.
    QDir::setCurrent(old);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile(), QDir(dir.path()).absoluteFilePath("QZ_RAZe.pdf"));
}

TEST_F(OpenerTest, FailuresAreReported)
{
    EXPECT_FALSE(Opener::ShellOpen("/no/such/file/Veltrum.pdf"));
    EXPECT_FALSE(Opener::ShellOpen(""));
    EXPECT_TRUE(opened.empty()); // a missing file never reaches the desktop
    // With the handler answering false, ShellOpen reports failure even though the URL was still
    // delivered, as the count of 1 shows.
    answer = false;
    EXPECT_FALSE(Opener::ShellOpen("https://example.com"));
    EXPECT_EQ(opened.size(), 1u);
}

TEST(PriorityTest, ClassesMapToNiceValues)
{
    struct Case {
        uint32_t cls;
        int nice;
    } cases[] = {
        {IDLE_PRIORITY_CLASS, 19}, {BELOW_NORMAL_PRIORITY_CLASS, 5}, {NORMAL_PRIORITY_CLASS, 0},
        {ABOVE_NORMAL_PRIORITY_CLASS, -5}, {HIGH_PRIORITY_CLASS, -10}, {REALTIME_PRIORITY_CLASS, -20},
    };
    // Each class maps to its nice value and back again.
    for (auto& c : cases) {
        EXPECT_EQ(Priority::NiceOfClass(c.cls), c.nice);
        EXPECT_EQ(Priority::ClassOfNice(c.nice), c.cls);
    }
    // Nice values between table entries still map to a class: 1 to normal, -19 to realtime and 15
    // to idle.
    EXPECT_EQ(Priority::ClassOfNice(1), NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(Priority::ClassOfNice(-19), REALTIME_PRIORITY_CLASS);
    EXPECT_EQ(Priority::ClassOfNice(15), IDLE_PRIORITY_CLASS);
}

TEST(PriorityTest, SettingAClassReachesEveryThreadAndReadsBack)
{
    // Run in a child process: nice values cannot always be taken back.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child counts failed checks and returns the count as its exit status, which the parent
    // expects to be 0.
    if (pid == 0) {
        int fails = 0;
        std::atomic<bool> stop{false};
        std::atomic<int> workerTid{0};
        std::thread worker([&] {
            workerTid = static_cast<int>(gettid());
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        // Waits until the worker has published its thread id, so getpriority is never asked about
        // thread 0.
        while (workerTid == 0)
            std::this_thread::yield();
        // The best the user may have: never refused, never SCHED_FIFO or SCHED_RR.
        int best = Priority::BestAllowedNice();
        if (!SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS)) ++fails;
        if (getpriority(PRIO_PROCESS, 0) != best) ++fails;
        // getpriority with a thread id reads that one thread's nice value, so the worker is
        // checked separately from the main thread.
        if (getpriority(PRIO_PROCESS, static_cast<id_t>(workerTid.load())) != best) ++fails;
        // The class reads back as realtime even when the nice value is only the best allowed.
        if (GetPriorityClass(GetCurrentProcess()) != REALTIME_PRIORITY_CLASS) ++fails;
        if (sched_getscheduler(0) != SCHED_OTHER) ++fails;
        // Lowering is always allowed.
        if (!SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS)) ++fails;
        if (getpriority(PRIO_PROCESS, 0) != 19) ++fails;
        if (getpriority(PRIO_PROCESS, static_cast<id_t>(workerTid.load())) != 19) ++fails;
        if (GetPriorityClass(GetCurrentProcess()) != IDLE_PRIORITY_CLASS) ++fails;
        // Unknown classes and other processes are refused.
        if (SetPriorityClass(GetCurrentProcess(), 0x1234)) ++fails;
        // Handle 1234 is not the current process, so setting and reading its class are both
        // refused, and reading gives 0.
        if (SetPriorityClass(reinterpret_cast<HANDLE>(1234), NORMAL_PRIORITY_CLASS)) ++fails;
        if (GetPriorityClass(reinterpret_cast<HANDLE>(1234)) != 0) ++fails;
        stop = true;
        worker.join();
        // _exit leaves the child without running the test framework's teardown or atexit handlers
        // a second time.
        _exit(fails);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Levels run from -4 to 4, and the ends are held: -4 and -3 both give 19, and 3 and 4 both give
// -15.
TEST(PriorityTest, ThreadLevelsMapToNiceValues)
{
    struct Case {
        int level;
        int nice;
    } cases[] = {
        {-4, 19}, {-3, 19}, {-2, 10}, {-1, 5}, {0, 0}, {1, -5}, {2, -10}, {3, -15}, {4, -15},
    };
    for (auto& c : cases)
        EXPECT_EQ(Priority::NiceOfThreadLevel(c.level), c.nice) << "level " << c.level;
}

// Runs checks in a child process with a second thread; nice values cannot always be taken back.
// When unprivileged is set the child drops root and may never raise its priority. A failed check
// names its line on stderr and fails the child.
template <typename Checks>
void RunPriorityChild(bool unprivileged, Checks checks)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unprivileged) {
            // A nice limit of 0 takes away the right to raise priority. The group is changed
            // before the user, because once the user is no longer root the group can no longer be
            // changed.
            rlimit none{0, 0};
            // Exit code 100 marks a failed setup, which differs from the 1 that a failed check
            // gives.
            if (setrlimit(RLIMIT_NICE, &none) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(100);
        }
        bool ok = true;
        std::atomic<bool> stop{false};
        std::atomic<long> workerTid{0};
        std::thread worker([&] {
            workerTid = Priority::CurrentThreadId();
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (workerTid == 0)
            std::this_thread::yield();
        auto check = [&](bool good, int line) {
            if (!good) {
                fprintf(stderr, "priority check failed at line %d\n", line);
                ok = false;
            }
        };
        // niceOf(0) reads the calling thread, which is the main thread.
        auto niceOf = [](long tid) { return getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); };
        checks(check, workerTid.load(), niceOf);
        stop = true;
        worker.join();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PriorityTest, ThreadLevelsAndProcessNiceWithPrivilege)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "raising the priority needs privilege";
    RunPriorityChild(false, [](auto check, long worker, auto niceOf) {
        check(Priority::SetThreadNiceLevel(worker, 3), __LINE__);
        check(niceOf(worker) == -15, __LINE__);
        // The main thread stays at 0, so a thread level changes only the worker.
        check(niceOf(0) == 0, __LINE__); // only that thread
        check(Priority::SetThreadNiceLevel(worker, -3), __LINE__);
        check(niceOf(worker) == 19, __LINE__);
        // A process value reaches every thread, and the class is read from it again.
        check(SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS), __LINE__);
        // After the high class is set, a process nice of 4 reaches the worker too, and the class
        // is then read from nice 4 as below normal, not as the high class set before.
        check(Priority::SetProcessNice(4), __LINE__);
        check(Priority::GetProcessNice() == 4 && niceOf(worker) == 4, __LINE__);
        check(GetPriorityClass(GetCurrentProcess()) == BELOW_NORMAL_PRIORITY_CLASS, __LINE__);
        // Values beyond the range are held to it.
        check(Priority::SetProcessNice(-40), __LINE__);
        check(Priority::GetProcessNice() == -20 && niceOf(worker) == -20, __LINE__);
        check(Priority::SetProcessNice(40), __LINE__);
        check(Priority::GetProcessNice() == 19 && niceOf(worker) == 19, __LINE__);
    });
}

TEST(PriorityTest, WithoutPrivilegeRequestsAreHeldToTheBestAllowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "dropping to another user needs privilege";
    RunPriorityChild(true, [](auto check, long worker, auto niceOf) {
        // Only the current value or lower priorities are allowed.
        check(Priority::BestAllowedNice() == 0, __LINE__);
        // Asking for realtime succeeds but leaves nice at 0. The class is still reported as
        // realtime, the one requested.
        check(SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS), __LINE__);
        check(Priority::GetProcessNice() == 0 && niceOf(worker) == 0, __LINE__);
        check(GetPriorityClass(GetCurrentProcess()) == REALTIME_PRIORITY_CLASS, __LINE__);
        // Restoring a better value than allowed keeps the best allowed; the class is then read
        // from the value, not the one set before.
        check(Priority::SetProcessNice(-5), __LINE__);
        check(Priority::GetProcessNice() == 0, __LINE__);
        check(GetPriorityClass(GetCurrentProcess()) == NORMAL_PRIORITY_CLASS, __LINE__);
        // A time-critical thread gets the best allowed instead of a refusal.
        check(Priority::SetThreadNiceLevel(worker, 3), __LINE__);
        check(niceOf(worker) == 0, __LINE__);
        check(Priority::SetThreadNiceLevel(worker, -2), __LINE__);
        check(niceOf(worker) == 10, __LINE__);
        // Once lowered, the process may not come back; a class still gets the best left to it.
        check(SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS), __LINE__);
        check(Priority::BestAllowedNice() == 19, __LINE__);
        check(SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS), __LINE__);
        check(Priority::GetProcessNice() == 19 && niceOf(worker) == 19, __LINE__);
        check(GetPriorityClass(GetCurrentProcess()) == HIGH_PRIORITY_CLASS, __LINE__);
    });
}

TEST(ClockTest, FieldsOutOfRangeAreRefusedWithoutTouchingTheClock)
{
    // The fields are year, month, day of week, day, hour, minute, second and milliseconds. The
    // 29th of February 2024, 23:59:59.999, is valid.
    SYSTEMTIME ok{2024, 2, 4, 29, 23, 59, 59, 999};
    timespec ts{};
    EXPECT_TRUE(Clock::LocalTimeToTimespec(ok, ts));
    struct Case {
        SYSTEMTIME t;
    } bad[] = {
        {{2023, 2, 0, 29, 12, 0, 0, 0}}, {{2024, 13, 0, 1, 12, 0, 0, 0}}, {{2024, 0, 0, 1, 12, 0, 0, 0}},
        {{2024, 1, 0, 0, 12, 0, 0, 0}},  {{2024, 4, 0, 31, 12, 0, 0, 0}}, {{2024, 1, 0, 1, 24, 0, 0, 0}},
        {{2024, 1, 0, 1, 0, 60, 0, 0}},  {{2024, 1, 0, 1, 0, 0, 60, 0}},  {{2024, 1, 0, 1, 0, 0, 0, 1000}},
        {{1969, 12, 0, 31, 0, 0, 0, 0}},
    };
    for (auto& b : bad) {
        EXPECT_FALSE(Clock::LocalTimeToTimespec(b.t, ts)) << b.t.wYear << "-" << b.t.wMonth << "-" << b.t.wDay;
        // The real setter refuses these before it would call the system.
        EXPECT_FALSE(SetLocalTime(b.t));
    }
}

TEST(ClockTest, LocalFieldsNameTheRightInstant)
{
    EnvGuard env;
    struct Case {
        const char* tz;
        SYSTEMTIME t;
        time_t utc;
    } cases[] = {
        {"UTC0", {1970, 1, 4, 1, 0, 0, 0, 0}, 0},
        {"UTC0", {2024, 2, 4, 29, 12, 30, 15, 250}, 1709209815},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2024, 1, 1, 1, 1, 0, 0, 0}, 1704067200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2024, 7, 1, 1, 2, 0, 0, 0}, 1719792000},
    };
    for (auto& c : cases) {
        env.Set("TZ", c.tz);
        // tzset makes the C library read TZ again after setenv; without it the old zone would
        // remain in use.
        tzset();
        timespec ts{};
        ASSERT_TRUE(Clock::LocalTimeToTimespec(c.t, ts));
        EXPECT_EQ(ts.tv_sec, c.utc) << c.tz;
        EXPECT_EQ(ts.tv_nsec, c.t.wMilliseconds * 1000000L);
    }
    // Unsetting TZ and calling tzset again puts the process back on the system zone for later
    // tests.
    env.Unset("TZ");
    tzset();
}

TEST(ClockTest, TheStandInTakesTheCall)
{
    std::vector<SYSTEMTIME> seen;
    // The handler takes the call in place of the system clock and receives the fields unchanged.
    Clock::SetSetter([&](const SYSTEMTIME& t) {
        seen.push_back(t);
        return true;
    });
    EXPECT_TRUE(SetLocalTime({2030, 5, 0, 6, 7, 8, 9, 10}));
    Clock::SetSetter({});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wYear, 2030);
    EXPECT_EQ(seen[0].wSecond, 9);
}

} // namespace
