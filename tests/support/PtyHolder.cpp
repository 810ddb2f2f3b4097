#include "tests/support/PtyHolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

const char* const kScript = R"(
import fcntl, os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
if sys.argv[2] == "lock":
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
else:
    fcntl.ioctl(fd, termios.TIOCEXCL)
print("ready", flush=True)
sys.stdin.read()
)";

} // namespace

PtyHolder::PtyHolder(const std::string& path, const std::string& how)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        output_ = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        // A pipe end that already had the number 0 keeps its close-on-exec flag through dup2.
        for (int fd = 0; fd < 3; ++fd)
            ::fcntl(fd, F_SETFD, 0);
        // Debian's python3 where it is, else the first on the path.
        const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        const char* argv[] = {"python3", "-c", kScript, path.c_str(), how.c_str(), nullptr};
        ::execvp(python, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    if (pid_ < 0) {
        output_ = std::string("no process: ") + std::strerror(errno);
        ::close(out[0]);
        ::close(toChild_);
        toChild_ = -1;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output_.find("ready") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break; // the process ended
        output_.append(buf, size_t(n));
    }
    // The read end stays open while the process lives: it may still be writing its line.
    fromChild_ = out[0];
    ready_ = output_.find("ready") != std::string::npos;
}

PtyHolder::~PtyHolder() { Stop(); }

void PtyHolder::Stop()
{
    if (fromChild_ >= 0) {
        ::close(fromChild_);
        fromChild_ = -1;
    }
    if (pid_ <= 0)
        return;
    // The end of its input ends the process; a process that does not end is killed.
    ::close(toChild_);
    toChild_ = -1;
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        ::usleep(50000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}
