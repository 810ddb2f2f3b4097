// The slave's line settings through termios2, which shows any baud rate. Kept apart from
// Pty.cpp because the kernel's termios2 header clashes with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "tests/support/Pty.h"

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace {
termios2 Get(int fd)
{
    termios2 t{};
    ioctl(fd, TCGETS2, &t);
    return t;
}
} // namespace

uint32_t PtyPair::Baud() const { return Get(slave_).c_ospeed; }

bool PtyPair::TwoStopBits() const { return Get(slave_).c_cflag & CSTOPB; }
bool PtyPair::RtsCts() const { return Get(slave_).c_cflag & CRTSCTS; }

void PtyPair::SetBaud(uint32_t baud)
{
    termios2 t = Get(slave_);
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ospeed = t.c_ispeed = baud;
    ioctl(slave_, TCSETS2, &t);
}
