// The port list of the interface dialog: from a probe stand-in, and from real pseudo-terminals
// probed the way the main window probes a port (free, held by a second opener, absent).
#include <gtest/gtest.h>

#include <QDialog>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm/Comm.h"
#include "terminal/Formscan.h"
#include "terminal/PortScan.h"
#include "tests/support/Pty.h"

namespace {

using List = std::vector<std::string>;

TEST(PortScan, ListsFreePortsByNameAndBusyOnesMarkedInProbeOrder)
{
    const std::map<std::string, int> ports = {
        {"COM1", PortFree}, {"COM3", PortBusy}, {"COM12", PortBusy},
        {"COM100", PortBusy}, {"COM254", PortFree}, {"COM255", PortFree},
    };
    List asked;
    const List list = ScanComPorts([&](const std::string& name) {
        asked.push_back(name);
        const auto it = ports.find(name);
        return it == ports.end() ? PortAbsent : it->second;
    });
    EXPECT_EQ(list, (List{"COM1", "COM3    *", "COM12   *", "COM100  *", "COM254", "COM255"}));
    ASSERT_EQ(asked.size(), 255u);
    for (size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(asked[i], "COM" + std::to_string(i + 1));
}

TEST(PortScan, EntriesGiveBackTheirPortAndDevice)
{
    struct Case {
        std::string entry, name, device;
    };
    const Case cases[] = {
        {"COM1", "COM1", "/dev/ttyS0"},
        {"COM3    *", "COM3", "/dev/ttyS2"},
        {"COM12   *", "COM12", "/dev/ttyS11"},
        {"COM40", "COM40", "/dev/ttyUSB7"},
        {"COM66   *", "COM66", "/dev/ttyACM1"},
        {"COM200", "COM200", ""},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0",
         "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"},
        {"/dev/pts/7  *", "/dev/pts/7", "/dev/pts/7"},
        {"*", "", ""},   // a mark with no port before it
        {"abc*", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(PortNameOfEntry(c.entry), c.name);
        EXPECT_EQ(PortDevice(c.entry), c.device);
    }
    // A name of 8 characters or more gets the mark without padding.
    EXPECT_EQ(PortListEntry("/dev/pts/3", PortBusy), "/dev/pts/3*");
    EXPECT_EQ(PortListEntry("COM9", PortAbsent), "");
}

TEST(PortScan, RealPortsFreeBusyAndAbsent)
{
    PtyPair free, held;
    // Three COM names stand for the two terminals and a device that does not exist; the rest
    // are absent. The probe is the main window's own.
    const std::map<std::string, std::string> devices = {
        {"COM4", free.SlavePath()}, {"COM7", held.SlavePath()}, {"COM9", "/dev/pts/999999"}};
    const TPortProbe probe = [&](const std::string& name) {
        const auto it = devices.find(name);
        return CheckComPort(it == devices.end() ? "/nonexistent/tty" : it->second);
    };

    comm::HANDLE other = comm::CreateFile(held.SlavePath());
    ASSERT_TRUE(other) << "a second opener";
    EXPECT_EQ(ScanComPorts(probe), (List{"COM4", "COM7    *"}));

    // The probe let go of the free port: it opens exclusively now.
    comm::HANDLE mine = comm::CreateFile(free.SlavePath());
    EXPECT_TRUE(mine);
    comm::CloseHandle(mine);

    comm::CloseHandle(other);
    EXPECT_EQ(ScanComPorts(probe), (List{"COM4", "COM7"}));
}

// Another program probing the same device holds its lock only for a moment; that is no holder.
// A lock that lasts is one, and the probe says so without waiting long for it.
TEST(PortScan, AMomentaryLockIsLookedThroughALastingOneIsBusy)
{
    using Clock = std::chrono::steady_clock;
    PtyPair pty;
    const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    std::atomic<Clock::time_point::rep> releasedAt{0};
    const auto probed = Clock::now();
    std::thread release([fd, &releasedAt] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ::flock(fd, LOCK_UN);
        releasedAt.store(Clock::now().time_since_epoch().count());
    });
    const int momentary = CheckComPort(pty.SlavePath());
    release.join();
    // The probe looks again for about 30 ms. A busy machine may run the releasing thread later
    // than that, and then the lock was no momentary one: only a lock let go well inside that
    // time must be looked through.
    const auto heldFor = Clock::time_point(Clock::duration(releasedAt.load())) - probed;
    if (heldFor <= std::chrono::milliseconds(15)) {
        EXPECT_EQ(momentary, PortFree) << "a lock let go after "
                                       << std::chrono::duration_cast<std::chrono::microseconds>(heldFor).count()
                                       << " us counted as a holder";
    }

    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto start = Clock::now();
    EXPECT_EQ(CheckComPort(pty.SlavePath()), PortBusy);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    ::close(fd);
    EXPECT_EQ(CheckComPort(pty.SlavePath()), PortFree);
}

TEST(PortScan, TheWaitWindowStandsOverTheDialogWhileThePortsAreProbed)
{
    QDialog dialog;
    dialog.move(120, 80);
    TFormSearch search;
    int shownDuringProbe = 0;
    QPoint at;
    const List list = search.Scan(&dialog, [&](const std::string& name) {
        shownDuringProbe += search.isVisible();
        at = search.pos();
        return name == "COM2" ? PortFree : PortAbsent;
    });
    EXPECT_EQ(list, (List{"COM2"}));
    EXPECT_EQ(shownDuringProbe, 255);
    EXPECT_EQ(at, QPoint(120, 80));
    EXPECT_FALSE(search.isVisible());
}

} // namespace
