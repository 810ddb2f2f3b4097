/*
 * Lets a test that must run as an ordinary user do so when the suite runs as root. For a non-root
 * process, Rerun does nothing. Under root, it copies the test program once into a folder every
 * user can enter, then starts that copy through setpriv as nobody with a gtest filter for just the
 * current test. It reads the child's merged output to tell whether the test ran, was skipped or
 * failed, and reports failures here. The copy and its folder are removed when the program ends.
 */
#include "tests/support/AsUser.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <pwd.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace asuser {
namespace {

// A copy of the running test program in a folder of its own that every user may enter: the
// build folder itself may lie under a folder that only root can reach.
class ProgramCopy {
public:
    ~ProgramCopy()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
        if (!dir_.empty())
            ::rmdir(dir_.c_str());
    }
    // The copy is made only on the first call. After a success or a failure, later calls return
    // the same path or reason without trying again, because a non-empty why_ stops Make.
    const std::string& Path(std::string& why)
    {
        if (path_.empty() && why_.empty())
            Make();
        why = why_;
        return path_;
    }

private:
    void Make()
    {
        char dir[] = "/tmp/vt-asuser-XXXXXX";
        // mkdtemp creates the folder with mode 0700, so the chmod below is what lets nobody enter
        // it.
        if (!::mkdtemp(dir)) {
            why_ = std::string("no folder for the copy: ") + std::strerror(errno);
            return;
        }
        dir_ = dir;
        ::chmod(dir, 0755);
        const std::string path = dir_ + "/test";
        // /proc/self/exe opens the running binary, whatever the working directory or argv[0].
        const int in = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        struct stat st {};
        bool ok = in >= 0 && out >= 0 && ::fstat(in, &st) == 0;
        // sendfile may copy fewer bytes than asked, so the loop repeats until st_size bytes are
        // out. A return of 0 or -1 sets ok false and ends the loop.
        for (off_t left = ok ? st.st_size : 0; ok && left > 0;) {
            const ssize_t n = ::sendfile(out, in, nullptr, size_t(left));
            ok = n > 0;
            left -= n;
        }
        if (in >= 0)
            ::close(in);
        // A failing close also counts as a failed copy.
        if (out >= 0 && ::close(out) != 0)
            ok = false;
        if (!ok) {
            why_ = std::string("cannot copy the test program: ") + std::strerror(errno);
            ::unlink(path.c_str());
            return;
        }
        ::chmod(path.c_str(), 0755);
        // path_ is set only after a complete copy, so an empty path together with why_ means
        // failure.
        path_ = path;
    }

    std::string dir_, path_, why_;
};

} // namespace

Where Rerun(std::string& why)
{
    // In the child the effective uid is nobody's, so there the same call returns Here and the body
    // runs.
    if (::geteuid() != 0)
        return Where::Here;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();

    // The static copy is shared by every test in this process and deleted at exit.
    static ProgramCopy copy;
    const std::string program = copy.Path(why);
    if (program.empty())
        return Where::Impossible;

    // These ids are the fallback when the user database has no entry for nobody.
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd* pw = ::getpwnam("nobody")) {
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Root's own folders are not the child's.
    env.remove("XDG_RUNTIME_DIR");
    env.remove("XDG_CONFIG_HOME");
    env.insert("HOME", "/tmp");
    env.insert("TMPDIR", "/tmp");
    child.setProcessEnvironment(env);
    child.setWorkingDirectory("/tmp");
    child.setProcessChannelMode(QProcess::MergedChannels);
    // --clear-groups drops root's supplementary groups, so group bits on a device grant the child
    // nothing extra.
    child.start("setpriv", {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                            "--clear-groups", "--", QString::fromStdString(program),
                            QString::fromStdString("--gtest_filter=" + name)});
    if (!child.waitForStarted(10000)) {
        why = "setpriv does not start (" + child.errorString().toStdString() + ")";
        return Where::Impossible;
    }
    // A hung child is killed and reported as a failure. Done keeps the parent test from running
    // the body as root.
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished(5000);
        ADD_FAILURE() << name << " as nobody did not end within 240 s:\n"
                      << child.readAll().toStdString();
        return Where::Done;
    }
    const std::string output = child.readAll().toStdString();
    // Without the RUN line the child never reached the test (for example the copy did not
    // execute), so the parent skips instead of failing.
    if (output.find("[ RUN      ] " + name) == std::string::npos) {
        why = "the test program did not run as nobody:\n" + output;
        return Where::Impossible;
    }
    if (output.find("[  SKIPPED ] " + name) != std::string::npos) {
        why = "skipped as nobody:\n" + output;
        return Where::Impossible;
    }
    // A failure needs only one of these: an abnormal exit, a non-zero code or a missing OK line.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        output.find("[       OK ] " + name) == std::string::npos)
        ADD_FAILURE() << name << " failed as nobody:\n" << output;
    return Where::Done;
}

} // namespace asuser
