// The device layer as an ordinary user, for whom a terminal's exclusive mode and the device's
// file modes hold (root passes both).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/comm/Comm.h"
#include "tests/support/AsUser.h"
#include "tests/support/Pty.h"
#include "tests/support/PtyHolder.h"

namespace {

using namespace comm;

// A virtual port: the far end (a socat pty, a network-to-serial bridge) stays open while the
// program probes the port, closes it and opens it again.
TEST(CommExclusive, APortThatWeClosedOpensAgainWhileItsFarEndStaysOpen)
{
    RUN_AS_ORDINARY_USER();
    PtyPair pty;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HANDLE h = CreateFile(pty.SlavePath());
        ASSERT_TRUE(h) << "error " << GetLastError();
        // While it is ours, nobody else gets it.
        HANDLE second = CreateFile(pty.SlavePath());
        EXPECT_FALSE(second);
        CloseHandle(second);
        const int other = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_LT(other, 0);
        if (other >= 0)
            ::close(other);
        CloseHandle(h);
    }
    // After our close another program opens it too.
    const int other = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(other, 0) << "the port stays locked after our close";
    if (other >= 0)
        ::close(other);
}

// A device the user may not open: the refusal names the group that may. A device another
// program holds in the terminal's exclusive mode: the refusal names that program.
TEST(CommExclusive, RefusalsSayWhyAndWhoHoldsTheDevice)
{
    RUN_AS_ORDINARY_USER();
    {
        PtyPair pty;
        struct stat st {};
        ASSERT_EQ(::stat(pty.SlavePath().c_str(), &st), 0);
        const group* g = ::getgrgid(st.st_gid);
        ASSERT_TRUE(g);
        ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
        EXPECT_FALSE(CreateFile(pty.SlavePath()));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(SysErrorMessage(GetLastError()), "Zugriff auf " + pty.SlavePath() +
                                                       " verweigert: nur Mitglieder der Gruppe " + g->gr_name +
                                                       " dürfen es öffnen (Benutzer in die Gruppe aufnehmen "
                                                       "und neu anmelden).");
    }
    PtyPair pty;
    PtyHolder holder(pty.SlavePath(), "exclusive");
    ASSERT_TRUE(holder.Ready()) << holder.Output();
    EXPECT_FALSE(CreateFile(pty.SlavePath()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SysErrorMessage(GetLastError()), "Das Gerät " + pty.SlavePath() + " ist belegt von python3 (PID " +
                                                   std::to_string(holder.Pid()) + ").");
}

} // namespace
