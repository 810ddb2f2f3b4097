// A device that is unplugged and plugged in again, over and over, while the machine is busy: each
// loss closes the port with one message, the re-open timer probes until the device is back, and
// the port opens again with the threads and descriptors it had before.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "terminal/Formcom.h"
#include "terminal/Termu.h"
#include "tests/support/Pty.h"
#include "tests/terminal/TermuFixture.h"

namespace {

// The program's own threads; Qt's global pool starts and retires its workers as it likes.
int CountThreads()
{
    int n = 0;
    for (const QString& t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/self/task/") + t + QStringLiteral("/comm"));
        if (f.open(QIODevice::ReadOnly) && !f.readAll().startsWith("Thread (pooled)"))
            ++n;
    }
    return n;
}

int CountDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// n busy loops in child processes, for as long as the object lives.
class CpuHogs {
public:
    explicit CpuHogs(int n)
    {
        for (int i = 0; i < n; ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                // The child holds none of the test's descriptors: a pty end it kept would keep
                // the device from going away.
                ::close_range(3, ~0U, 0);
                for (;;) {
                }
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~CpuHogs()
    {
        for (pid_t pid : pids_)
            ::kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

class ReplugTest : public TermuFixture {
protected:
    static constexpr int kReadMs = 200;
    void SetUp() override
    {
        TermuFixture::SetUp();
        // A person reads the message a while before pressing OK; the program runs on meanwhile.
        Dialogs::SetResponder([this](const Dialogs::Request& r) {
            texts_.push_back(r.text);
            WaitUntil([] { return false; }, kReadMs);
            return Dialogs::Answer{mrOk, {}};
        });
    }
    void TearDown() override
    {
        Dialogs::SetResponder(nullptr);
        TermuFixture::TearDown();
    }
    QStringList texts_;
    std::string MemoText() const { return FormComPort->Memo->Text(); }

    // Unplugs and plugs in the device `cycles` times; each time one message, probing while it is
    // gone, and the port open again with reception going on.
    void Cycle(PluggablePty& device, int cycles)
    {
        int threads = 0, fds = 0;
        for (int i = 1; i <= cycles; ++i) {
            SCOPED_TRACE("cycle " + std::to_string(i));
            device.Unplug();
            ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Closed"); }, 10000))
                << "waited for the port to close after the device went; status "
                << ComForm->lbComStatus->text().toStdString();
            ASSERT_TRUE(WaitUntil([] { return ComForm->lbComError3->Tag >= 2; }, 10000))
                << "waited for the re-open timer to probe the gone device";
            EXPECT_FALSE(FormComPort->ComPort->Active());
            device.PlugIn();
            ASSERT_TRUE(WaitUntil([] { return FormComPort->ComPort->Active() && FormComPort->PortErrorText.empty(); },
                                  10000))
                << "waited for the port to open again; status " << ComForm->lbComStatus->text().toStdString()
                << ", pending error '" << FormComPort->PortErrorText << "'";
            EXPECT_EQ(ComForm->lbComStatus->text(), QStringLiteral("Opened"));
            EXPECT_EQ(texts_.size(), i) << "one message for each loss";
            const std::string mark = "<" + std::to_string(i) + ">";
            device.Pty()->Send(mark);
            ASSERT_TRUE(WaitUntil([&] { return MemoText().find(mark) != std::string::npos; }, 10000))
                << "waited for " << mark << " in the receive window: " << MemoText();
            // The first loss and return starts what the window keeps from then on; after that each
            // return leaves the program as the one before did.
            if (i == 1) {
                threads = CountThreads();
                fds = CountDescriptors();
                continue;
            }
            EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threads && CountDescriptors() == fds; }, 10000))
                << "waited for the threads and descriptors of the earlier cycles: threads " << CountThreads()
                << " (were " << threads << "), descriptors " << CountDescriptors() << " (were " << fds << ")";
        }
        EXPECT_EQ(ComForm->lbComError->Tag, cycles);
    }
};

TEST_F(ReplugTest, ADeviceUnpluggedAndPluggedInAgainComesBackEveryTimeOnABusyMachine)
{
    CpuHogs hogs(int(std::thread::hardware_concurrency()) + 1);
    PluggablePty device;
    WriteSettings("[Verbindung]\nCOM=" + device.Path() + "\n");
    ShowWindow();
    ASSERT_TRUE(FormComPort->ComPort->Active());
    Cycle(device, 20);
}

} // namespace
