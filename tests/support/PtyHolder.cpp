#include "tests/support/PtyHolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        output_ = "no pipe for python3";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        execlp("python3", "python3", "-c", kScript, path.c_str(), how.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (pid_ < 0) {
        output_ = "python3 does not start";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output_.find("ready") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fromChild_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = read(fromChild_, buf, sizeof buf);
        if (n <= 0)
            break; // the process ended
        output_.append(buf, size_t(n));
    }
    ready_ = output_.find("ready") != std::string::npos;
}

PtyHolder::~PtyHolder() { Stop(); }

void PtyHolder::Stop()
{
    if (pid_ <= 0)
        return;
    // End of its input ends the script; a script that hangs is killed.
    close(toChild_);
    toChild_ = -1;
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    close(fromChild_);
    fromChild_ = -1;
    pid_ = -1;
}
