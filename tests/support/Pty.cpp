/*
 * Provides raw pseudo-terminal pairs for serial tests, a pty reachable under a private symlink
 * that can be swapped, and a wait loop that serves events. Send writes until all bytes are out.
 * Receive polls the master against a single deadline. PluggablePty's PlugIn and Unplug keep the
 * link and the pair behind it in step.
 */
#include "tests/support/Pty.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/gui/Handover.h"

namespace {

void Raw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        throw std::runtime_error("tcgetattr");
    // cfmakeraw turns off echo, line editing and byte translation, so bytes pass unchanged. CLOCAL
    // ignores modem lines and CREAD enables receiving.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
}

} // namespace

PtyPair::PtyPair()
{
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty");
    slavePath_ = name;
    Raw(master_);
    Raw(slave_);
    // Close-on-exec keeps these ends out of programs started later, such as a setpriv or python3
    // child.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

void PtyPair::Send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            throw std::runtime_error("pty write");
        done += size_t(n);
    }
}

std::string PtyPair::Receive(size_t n, int timeoutMs)
{
    std::string out;
    // The deadline is fixed once and each poll waits only for what is left. With timeoutMs 100 and
    // data at 40 ms, the next poll waits at most about 60 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            break;
        char buf[4096];
        ssize_t r = ::read(master_, buf, sizeof buf);
        // On a read error or end of file it returns what arrived so far.
        if (r <= 0)
            break;
        out.append(buf, size_t(r));
    }
    return out;
}

// SIZE_MAX is never reached, so Drain ends only on timeout or when poll or read stops.
std::string PtyPair::Drain(int timeoutMs) { return Receive(SIZE_MAX, timeoutMs); }

void PtyPair::CloseMaster()
{
    if (master_ >= 0)
        ::close(master_);
    // -1 makes the destructor and later calls skip the close.
    master_ = -1;
}

PluggablePty::PluggablePty()
{
    char dir[] = "/tmp/vt-pty-XXXXXX";
    if (!::mkdtemp(dir))
        throw std::runtime_error("mkdtemp");
    dir_ = dir;
    ::chmod(dir, 0755);
    link_ = dir_ + "/tty";
    PlugIn();
}

PluggablePty::~PluggablePty()
{
    ::unlink(link_.c_str());
    ::rmdir(dir_.c_str());
}

void PluggablePty::Unplug()
{
    ::unlink(link_.c_str());
    if (pty_)
        pty_->CloseMaster();
    pty_.reset();
}

void PluggablePty::PlugIn()
{
    // PlugIn on a plugged-in pty replaces it. Removing the old link first keeps symlink from
    // failing on an existing name.
    Unplug();
    pty_ = std::make_unique<PtyPair>();
    if (::symlink(pty_->SlavePath().c_str(), link_.c_str()) != 0)
        throw std::runtime_error("symlink " + link_);
}

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Events and hand-overs are served before each check so pred sees their effects. A timeout
        // of 0 still checks once.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        Handover::Serve();
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
