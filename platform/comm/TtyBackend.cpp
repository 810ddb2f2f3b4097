// Real serial devices over termios2, which carries any baud rate (BOTHER) including the ones
// without a Bxxx constant. termios2 lives in the kernel's headers, which clash with <termios.h>,
// so this file uses the kernel's definitions only.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/comm/CommBackend.h"

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace comm {

namespace {

constexpr int kDTR = 0x002, kRTS = 0x004, kCTS = 0x020, kCAR = 0x040, kRNG = 0x080, kDSR = 0x100;

bool NoLines(int e) { return e == ENOTTY || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }
bool Gone(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EPIPE; }

DWORD MapErrno(int e)
{
    if (Gone(e))
        return ERROR_ACCESS_DENIED;
    if (e == EINVAL)
        return ERROR_INVALID_PARAMETER;
    if (e == EACCES || e == EPERM || e == EBUSY)
        return ERROR_ACCESS_DENIED;
    return ERROR_GEN_FAILURE;
}

void MakeRaw(termios2& t)
{
    t.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY | IMAXBEL | IUCLC);
    t.c_iflag |= IGNBRK;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

DCB FromTermios(const termios2& t)
{
    DCB d;
    d.BaudRate = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5: d.ByteSize = 5; break;
    case CS6: d.ByteSize = 6; break;
    case CS7: d.ByteSize = 7; break;
    default: d.ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        d.Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR)
        d.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        d.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    d.StopBits = (t.c_cflag & CSTOPB) ? (d.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS) : ONESTOPBIT;
    d.Flags = DCB_BINARY | DCB_DTR_ENABLE;
    if (t.c_iflag & INPCK) d.Flags |= DCB_PARITY;
    if (t.c_cflag & CRTSCTS)
        d.Flags |= DCB_OUTX_CTS | DCB_RTS_HANDSHAKE;
    else
        d.Flags |= DCB_RTS_ENABLE;
    if (t.c_iflag & IXON) d.Flags |= DCB_OUTX;
    if (t.c_iflag & IXOFF) d.Flags |= DCB_INX;
    d.XonChar = char(t.c_cc[VSTART]);
    d.XoffChar = char(t.c_cc[VSTOP]);
    return d;
}

// The exclusive mode belongs to the terminal, not to our descriptor: a pseudo-terminal whose
// other end stays open (a virtual port, a network bridge) would keep it after our close and
// refuse every later open by an ordinary user, ours included. It is released before each close.
void CloseExclusive(int fd)
{
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

class TtyBackend : public Backend {
public:
    TtyBackend(int fd, const DCB& dcb) : fd_(fd), shadow_(dcb)
    {
        int st = 0;
        hasLines_ = ::ioctl(fd_, TIOCMGET, &st) == 0;
        noLines_ = !hasLines_ && NoLines(errno);
        serial_icounter_struct ic{};
        hasCounters_ = ::ioctl(fd_, TIOCGICOUNT, &ic) == 0;
        if (hasCounters_)
            counters_ = ic;
    }
    ~TtyBackend() override { CloseExclusive(fd_); }

    int PollFd() const override { return fd_; }

    long ReadSome(unsigned char* buf, size_t n) override
    {
        ssize_t r = ::read(fd_, buf, n);
        if (r > 0)
            return long(r);
        if (r == 0)
            return -long(ERROR_ACCESS_DENIED); // hang-up
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        return -long(Gone(errno) ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    }

    long WriteSome(const unsigned char* buf, size_t n) override
    {
        ssize_t r = ::write(fd_, buf, n);
        if (r >= 0)
            return long(r);
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        return -long(Gone(errno) ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    }

    DWORD GetState(DCB& dcb) override
    {
        dcb = shadow_;
        return 0;
    }

    DWORD SetState(const DCB& d) override
    {
        if (d.BaudRate == 0 || d.ByteSize < 5 || d.ByteSize > 8 || d.Parity > SPACEPARITY ||
            d.StopBits > TWOSTOPBITS || (d.StopBits == ONE5STOPBITS && d.ByteSize != 5) ||
            ((d.Flags & (DCB_OUTX | DCB_INX)) && d.XonChar == d.XoffChar))
            return ERROR_INVALID_PARAMETER;
        termios2 t{};
        if (::ioctl(fd_, TCGETS2, &t) != 0)
            return MapErrno(errno);
        MakeRaw(t);
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        t.c_cflag |= sizes[d.ByteSize - 5];
        switch (d.Parity) {
        case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
        case EVENPARITY: t.c_cflag |= PARENB; break;
        case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
        default: break;
        }
        if (d.StopBits != ONESTOPBIT)
            t.c_cflag |= CSTOPB;
        if ((d.Flags & DCB_OUTX_CTS) || (d.Flags & DCB_RTS_MASK) == DCB_RTS_HANDSHAKE)
            t.c_cflag |= CRTSCTS;
        t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        t.c_ospeed = t.c_ispeed = d.BaudRate;
        t.c_iflag &= ~(IXON | IXOFF | INPCK);
        if (d.Flags & DCB_OUTX) t.c_iflag |= IXON;
        if (d.Flags & DCB_INX) t.c_iflag |= IXOFF;
        if (d.Flags & DCB_PARITY) t.c_iflag |= INPCK;
        t.c_cc[VSTART] = cc_t(d.XonChar);
        t.c_cc[VSTOP] = cc_t(d.XoffChar);
        if (::ioctl(fd_, TCSETS2, &t) != 0)
            return MapErrno(errno);
        DWORD dtr = d.Flags & DCB_DTR_MASK;
        SetLine(kDTR, dtr != 0);
        DWORD rts = d.Flags & DCB_RTS_MASK;
        if (rts != DCB_RTS_HANDSHAKE)
            SetLine(kRTS, rts != 0);
        shadow_ = d;
        // Read back what the driver made of the rate.
        if (::ioctl(fd_, TCGETS2, &t) == 0)
            shadow_.BaudRate = t.c_ospeed;
        return 0;
    }

    DWORD ModemStatus(DWORD& status) override
    {
        status = 0;
        // A tty without modem lines (a pseudo-terminal) reads 0 without asking the kernel each
        // time: the receive pump looks at the lines at every tick.
        if (noLines_)
            return 0;
        int st = 0;
        if (::ioctl(fd_, TIOCMGET, &st) != 0)
            return NoLines(errno) ? 0 : MapErrno(errno);
        if (st & kCTS) status |= MS_CTS_ON;
        if (st & kDSR) status |= MS_DSR_ON;
        if (st & kRNG) status |= MS_RING_ON;
        if (st & kCAR) status |= MS_RLSD_ON;
        return 0;
    }

    DWORD Escape(DWORD func) override
    {
        switch (func) {
        case SETDTR: return SetLine(kDTR, true);
        case CLRDTR: return SetLine(kDTR, false);
        case SETRTS: return SetLine(kRTS, true);
        case CLRRTS: return SetLine(kRTS, false);
        case SETXOFF:
        case SETXON:
            if (::ioctl(fd_, TCXONC, func == SETXON ? TCOON : TCOOFF) != 0 && !NoLines(errno))
                return MapErrno(errno);
            return 0;
        default: return 0; // RESETDEV: nothing to reset on this platform
        }
    }

    DWORD Break(bool on) override
    {
        if (::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0 && !NoLines(errno))
            return MapErrno(errno);
        return 0;
    }

    DWORD TakeErrors(DWORD& errors) override
    {
        errors = 0;
        if (!hasCounters_)
            return 0;
        serial_icounter_struct ic{};
        if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0)
            return 0;
        if (ic.frame != counters_.frame) errors |= CE_FRAME;
        if (ic.overrun != counters_.overrun) errors |= CE_OVERRUN;
        if (ic.parity != counters_.parity) errors |= CE_RXPARITY;
        if (ic.brk != counters_.brk) errors |= CE_BREAK;
        if (ic.buf_overrun != counters_.buf_overrun) errors |= CE_RXOVER;
        counters_ = ic;
        return 0;
    }

    DWORD OutQueue(DWORD& bytes) override
    {
        int n = 0;
        bytes = (::ioctl(fd_, TIOCOUTQ, &n) == 0 && n > 0) ? DWORD(n) : 0;
        return 0;
    }

    DWORD Flush(bool input, bool output) override
    {
        int what = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
        if (::ioctl(fd_, TCFLSH, what) != 0)
            return MapErrno(errno);
        return 0;
    }

    bool NeedsPolling() const override { return hasLines_ || hasCounters_; }

private:
    DWORD SetLine(int bit, bool on)
    {
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && !NoLines(errno))
            return MapErrno(errno);
        return 0;
    }

    int fd_;
    DCB shadow_;
    bool hasLines_ = false;
    bool noLines_ = false; // the driver has no modem lines at all
    bool hasCounters_ = false;
    serial_icounter_struct counters_{};
};

// Failures of open that pass by themselves: a signal, or the kernel short of memory or of
// descriptors for a moment (a machine under load).
bool Transient(int e)
{
    return e == EINTR || e == EAGAIN || e == ENOMEM || e == ENFILE || e == EMFILE || e == ENOBUFS;
}

// Opens the node as a tty; -1 with e the errno of the open, or ENOTTY when the node is no usable
// tty. A transient failure is tried again a few times.
int OpenTtyNode(const std::string& path, int& e)
{
    int fd = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        e = fd < 0 ? errno : 0;
        if (fd >= 0 || !Transient(e))
            break;
        ::usleep(1000u << attempt);
    }
    if (fd < 0)
        return -1;
    termios2 t{};
    bool tty = ::ioctl(fd, TCGETS2, &t) == 0;
    serial_struct ss{};
    if (tty && ::ioctl(fd, TIOCGSERIAL, &ss) == 0 && ss.type == PORT_UNKNOWN &&
        path.rfind("/dev/ttyS", 0) == 0)
        tty = false; // a ttyS node without a UART behind it
    if (!tty) {
        ::close(fd);
        e = ENOTTY;
        return -1;
    }
    return fd;
}

bool Missing(int e) { return e == ENOENT || e == ENOTDIR || e == ENOTTY || Gone(e); }

// Opens the node; maps the failures the way a port name is judged: absent (2) or refused (5).
int OpenNode(const std::string& path, DWORD& error, std::string& text)
{
    int e = 0;
    int fd = OpenTtyNode(path, e);
    if (fd >= 0)
        return fd;
    if (e == EACCES || e == EPERM) {
        error = ERROR_ACCESS_DENIED;
        text = DeniedText(path, GroupOf(path));
    } else if (e == EBUSY) {
        // Another opener holds the device in exclusive mode.
        error = ERROR_ACCESS_DENIED;
        text = BusyText(path, HolderOf(path));
    } else if (Missing(e)) {
        error = ERROR_FILE_NOT_FOUND;
    } else {
        error = ERROR_GEN_FAILURE;
    }
    return -1;
}

// One look at the node: whether it exists, and whether another opener holds it (its lock, or
// its exclusive mode for an ordinary user). Nothing of the device's state is changed.
TtyProbe ProbeOnce(const std::string& path)
{
    int e = 0;
    int fd = OpenTtyNode(path, e);
    if (fd < 0) {
        if (Missing(e))
            return TtyProbe::Absent;
        if (e == EBUSY)
            return TtyProbe::Held;
        return Transient(e) ? TtyProbe::Failed : TtyProbe::Refused;
    }
    TtyProbe result = TtyProbe::Free;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        result = errno == EWOULDBLOCK ? TtyProbe::Held : TtyProbe::Failed;
    ::close(fd); // drops the lock too
    return result;
}

} // namespace

std::unique_ptr<Backend> OpenTty(const std::string& path, DWORD& error, std::string& text)
{
    int fd = OpenNode(path, error, text);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        error = ERROR_ACCESS_DENIED;
        text = BusyText(path, HolderOf(path));
        return nullptr;
    }
    ::ioctl(fd, TIOCEXCL);
    termios2 t{};
    ::ioctl(fd, TCGETS2, &t);
    MakeRaw(t);
    if (::ioctl(fd, TCSETS2, &t) != 0) {
        error = MapErrno(errno);
        CloseExclusive(fd);
        return nullptr;
    }
    return std::make_unique<TtyBackend>(fd, FromTermios(t));
}

TtyProbe ProbeTty(const std::string& path)
{
    // A holder that lets go within moments is another program's probe of the same name, not a
    // holder; a failure of the moment is not one either. Both are looked at again for a short
    // while before the answer stands.
    TtyProbe result = ProbeOnce(path);
    for (unsigned waitMs = 1; waitMs <= 16 && (result == TtyProbe::Held || result == TtyProbe::Failed); waitMs *= 2) {
        ::usleep(waitMs * 1000u);
        result = ProbeOnce(path);
    }
    return result;
}

DWORD ReadTtyConfig(const std::string& path, DCB& dcb)
{
    DWORD error = 0;
    std::string text;
    int fd = OpenNode(path, error, text);
    if (fd < 0) {
        if (error == ERROR_ACCESS_DENIED) {
            // It exists but we may not look: the open itself will tell why.
            dcb = DCB();
            dcb.BaudRate = 9600;
            return 0;
        }
        return error;
    }
    termios2 t{};
    ::ioctl(fd, TCGETS2, &t);
    dcb = FromTermios(t);
    ::close(fd);
    return 0;
}

} // namespace comm
