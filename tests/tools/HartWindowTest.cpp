// The HART window driven as a user drives it, in the real main window on a pseudo-terminal with
// a field device answering on the far end: the scan, the selection, burst start and stop, and a
// command from the entry, checked byte for byte on the line.
#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/terminal/TermuCommandsFixture.h"
#include "tests/tools/HartDeviceStandIn.h"
#include "tools/Formhart.h"
#include "tools/Formhartinhalt.h"

namespace {

// The device on the far end of the pty: reads what the master sends, answers it, and sends a
// burst frame every 150 ms while its burst mode is on.
class DeviceOnPty {
public:
    explicit DeviceOnPty(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~DeviceOnPty()
    {
        stop_ = true;
        thread_.join();
    }
    std::string Heard()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }
    void ClearHeard()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        heard_.clear();
    }
    bool Bursting()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return device_.bursting;
    }

private:
    void Run()
    {
        auto lastBurst = std::chrono::steady_clock::now();
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            std::string out;
            if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = read(fd_, buf, sizeof buf);
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    heard_.append(buf, size_t(n));
                    out = device_.Receive(std::string(buf, size_t(n)));
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto now = std::chrono::steady_clock::now();
                if (device_.bursting && out.empty() && now - lastBurst > std::chrono::milliseconds(150)) {
                    out = device_.NextBurstFrame();
                    lastBurst = now;
                }
            }
            if (!out.empty() && write(fd_, out.data(), out.size()) < 0)
                return;
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    HartDeviceStandIn device_;
    std::string heard_;
    std::thread thread_;
};

std::string Frame(std::initializer_list<int> preambleAndFrame)
{
    std::string f;
    uint8_t x = 0;
    bool inPreamble = true;
    for (int b : preambleAndFrame) {
        f += char(b);
        if (inPreamble && b != 0xFF)
            inPreamble = false;
        if (!inPreamble)
            x ^= uint8_t(b);
    }
    return f + char(x);
}

std::string Preamble(int n) { return std::string(size_t(n), '\xFF'); }

// The terminal's HART ticks as they come (STimer2, on its own thread): when each tick came and
// whether a hold was running at it. From them, the time the machine kept the tick thread from
// running on time: every step between two ticks of one run beyond the run's period (9 ms while
// the transmitter is keyed, 20 ms after). A late tick counts once, a skipped tick with the
// whole stall; the step from an idle tick into a new hold holds the send and is not counted.
class TickLog {
public:
    using Clock = std::chrono::steady_clock;

    explicit TickLog(TFormComPort* window) : window_(window)
    {
        // The handler is swapped while the timer is off, as the timer asks.
        window_->STimer2->SetEnabled(false);
        inner_ = window_->STimer2->OnMMTimer;
        window_->STimer2->OnMMTimer = TNotifyEvent::Function(this, [this](TObject* sender) {
            const int32_t hold = window_->Hart().HoldCount();
            inner_(sender);
            std::lock_guard<std::mutex> lock(mutex_);
            ticks_.push_back({Clock::now(), hold});
        });
        window_->STimer2->SetEnabled(true);
    }
    ~TickLog()
    {
        window_->STimer2->SetEnabled(false);
        window_->STimer2->OnMMTimer = inner_;
        window_->STimer2->SetEnabled(true);
    }

    std::chrono::milliseconds Late(Clock::time_point from, Clock::time_point to)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Clock::duration late{};
        for (size_t i = 1; i < ticks_.size(); ++i) {
            const Tick& prev = ticks_[i - 1];
            const Tick& tick = ticks_[i];
            if (prev.at < from || tick.at > to)
                continue;
            std::chrono::milliseconds period;
            if (tick.hold > 0 && prev.hold > 1)
                period = std::chrono::milliseconds(HartLink::SendTickMs); // within one hold
            else if (tick.hold == 0)
                period = std::chrono::milliseconds(HartLink::IdleTickMs); // after the hold's last tick
            else
                continue; // a frame was sent in between
            late += std::max(Clock::duration{}, tick.at - prev.at - period);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(late);
    }

private:
    struct Tick {
        Clock::time_point at;
        int32_t hold; // hold ticks left before this tick
    };
    TFormComPort* window_;
    TNotifyEvent inner_;
    std::mutex mutex_;
    std::vector<Tick> ticks_;
};

class HartWindowTest : public TermuCommandsFixture {
protected:
    void StartOnPty()
    {
        Start("[Verbindung]\nCOM=" + pty_.SlavePath() + "\n[Device]\nDevice=12\n");
        ASSERT_TRUE(FormComPort->ComPort->Active());
        device_ = std::make_unique<DeviceOnPty>(pty_.Master());
        HARTform->show();
    }
    void TearDown() override
    {
        if (HARTform)
            HARTform->close();
        device_.reset();
        TermuCommandsFixture::TearDown();
    }
    QStringList List() const
    {
        QStringList l;
        for (int i = 0; i < HARTform->lstHART->count(); ++i)
            l << HARTform->lstHART->item(i)->text();
        return l;
    }
    void DoubleClickLine(const QString& text)
    {
        const auto items = HARTform->lstHART->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        HARTform->lstHART->scrollToItem(items[0]);
        const QRect r = HARTform->lstHART->visualItemRect(items[0]);
        ASSERT_TRUE(HARTform->lstHART->viewport()->rect().contains(r.center()));
        QTest::mouseClick(HARTform->lstHART->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(HARTform->lstHART->viewport(), Qt::LeftButton, {}, r.center());
    }

    PtyPair pty_;
    std::unique_ptr<DeviceOnPty> device_;
};

TEST_F(HartWindowTest, ScanFindsTheDeviceAtItsAddressWithinTheLinesTime)
{
    StartOnPty();
    TickLog ticks(FormComPort);
    const auto start = std::chrono::steady_clock::now();
    HARTform->btAnalyse->click();
    const auto end = std::chrono::steady_clock::now();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
    // What a busy machine took from the tick thread is no waiting of the product's.
    const auto late = ticks.Late(start, end);

    // Sixteen polls, each 20 preamble bytes, the short frame for command 0 and its check byte.
    std::string polls;
    for (int p = 0; p < 16; ++p)
        polls += Preamble(20) + Frame({0x02, p, 0x00, 0x00});
    EXPECT_EQ(device_->Heard(), polls);
    const QStringList list = List();
    ASSERT_GE(list.size(), 4);
    EXPECT_EQ(list.front(), "Starte Bus-Analyse. Suche HART-Geräte.");
    EXPECT_EQ(list.mid(list.size() - 3),
              QStringList({"Gefundene Geräte (kurze-, lange-Adresse):", "03 1A2B3C4D5E",
                           "Doppelklick auf Eintrag wählt Gerät aus!"}));
    EXPECT_TRUE(HARTform->btAnalyse->isEnabled());
    EXPECT_FALSE(HARTform->btBurst->isEnabled());

    // The line's own time bounds the scan: each poll's 25 bytes at 1200 baud (11 bits a byte
    // with the parity) while the transmitter is keyed, then the 500 ms wait of 25 idle ticks of
    // 20 ms (the device answers within it), with two ticks of slack per address. The time the
    // ticks came late on a busy machine is the machine's; the main thread's part, from the
    // wait's last tick to the next poll, is the product's and stays within the slack.
    const int frameMs = 25 * 11 * 1000 / 1200;
    const int bound = 16 * (frameMs + 500 + 2 * 20);
    std::printf("HART scan of 16 addresses: %lld ms, %lld ms of it ticks came late (bound %d ms)\n",
                static_cast<long long>(took.count()), static_cast<long long>(late.count()), bound);
    EXPECT_LE((took - late).count(), bound) << "the scan waited beyond the line's time and its waits";
    EXPECT_GE(took.count(), 15 * 480);

    // Closing the window and Escape both end it, and the link layer stops listing for it.
    HARTform->close();
    EXPECT_FALSE(HARTform->isVisible());
    EXPECT_FALSE(TerminalPort->Hart().HartWindowVisible);
    HARTform->show();
    ASSERT_TRUE(TerminalPort->Hart().HartWindowVisible);
    QTest::keyClick(HARTform, Qt::Key_Escape);
    EXPECT_FALSE(HARTform->isVisible());
    EXPECT_FALSE(TerminalPort->Hart().HartWindowVisible);
}

TEST_F(HartWindowTest, SelectionBurstStartAndStopAndACommandFromTheEntry)
{
    StartOnPty();
    HARTform->btAnalyse->click();
    DoubleClickLine("03 1A2B3C4D5E");
    EXPECT_EQ(HARTform->lbAddress->text(), "Gerät 03 1A2B3C4D5E");
    ASSERT_TRUE(HARTform->btBurst->isEnabled());

    // Burst start: command 109 with data 1 to the long address, the master bit from the box.
    HARTform->cbMaster->setChecked(true);
    device_->ClearHeard();
    HARTform->btBurst->click();
    ASSERT_TRUE(WaitUntil([&] { return device_->Bursting(); }, 3000));
    EXPECT_EQ(device_->Heard(), Preamble(7) + Frame({0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x01}));
    ASSERT_TRUE(WaitUntil([&] { return HARTform->btBurst->text() == "Stop Burst"; }, 3000));
    // Burst frames are listed as they come.
    ASSERT_TRUE(WaitUntil([&] { return List().last().startsWith("81 "); }, 3000)) << List().last().toStdString();

    // Burst stop: the stop frame goes out in the gap behind a burst frame for the other master.
    device_->ClearHeard();
    HARTform->btBurst->click();
    ASSERT_TRUE(WaitUntil([&] { return !device_->Bursting(); }, 3000));
    const std::string heard = device_->Heard();
    EXPECT_NE(heard.find(Frame({0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x00})), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return HARTform->btBurst->text() == "Start Burst"; }, 3000));

    // A command from the entry: command 1 to the selected device, its answer listed.
    device_->ClearHeard();
    HARTform->edCom->setText("01");
    HARTform->btSendClick();
    ASSERT_TRUE(WaitUntil([&] { return !device_->Heard().empty(); }, 3000));
    ASSERT_TRUE(WaitUntil([&] { return List().last().startsWith("86 9A2B3C4D5E 01 07 0000 2741A00000"); }, 3000))
        << List().last().toStdString();
    EXPECT_EQ(device_->Heard(), Preamble(7) + Frame({0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01, 0x00}));
}

TEST_F(HartWindowTest, TypedEntryClickedFramesAndRightClicks)
{
    StartOnPty();

    // Typed keys pass the entry's filter: lower-case hex becomes upper-case, other letters are
    // dropped, braces open and close a packed group with a blank outside each, and inside the
    // group only 0x20 to 0x5F is taken.
    HARTform->edCom->clear();
    QTest::keyClicks(HARTform->edCom, "82xz{AB~cD}1");
    EXPECT_EQ(HARTform->edCom->text().toStdString(), "82 {ABD} 1");
    EXPECT_FALSE(HARTform->HartPackedEntryOpen);
    // A right click clears the entry but leaves an open group open.
    QTest::keyClicks(HARTform->edCom, "{");
    ASSERT_TRUE(HARTform->HartPackedEntryOpen);
    QTest::mouseClick(HARTform->edCom, Qt::RightButton);
    EXPECT_EQ(HARTform->edCom->text().toStdString(), "");
    EXPECT_TRUE(HARTform->HartPackedEntryOpen);
    QTest::keyClicks(HARTform->edCom, "a}");
    EXPECT_EQ(HARTform->edCom->text().toStdString(), "} ");
    EXPECT_FALSE(HARTform->HartPackedEntryOpen);

    // Clicking a frame line appends its breakdown to the viewer and shows it; a second click
    // appends it again; a line that is no frame adds nothing.
    HARTform->lstHART->clear();
    HARTinhalt->Memo->clear();
    HARTform->AddListLine("Kein Gerät gefunden!");
    HARTform->AddListLine("86 9A2B3C4D5E 01 07 0000 2741A00000 5C");
    auto click = [&](int row) {
        QListWidgetItem* item = HARTform->lstHART->item(row);
        HARTform->lstHART->scrollToItem(item);
        QTest::mouseClick(HARTform->lstHART->viewport(), Qt::LeftButton, {},
                          HARTform->lstHART->visualItemRect(item).center());
    };
    click(0);
    EXPECT_EQ(HARTinhalt->Memo->toPlainText().toStdString(), "");
    EXPECT_FALSE(HARTinhalt->isVisible());
    click(1);
    ASSERT_TRUE(HARTinhalt->isVisible());
    const QString once = HARTinhalt->Memo->toPlainText();
    EXPECT_TRUE(once.startsWith("Telegramm 86 9A2B3C4D5E 01 07 0000 2741A00000 5C\n")) << once.toStdString();
    EXPECT_TRUE(once.contains("\nBefehl    0x01, #1: Read primary variable\n")) << once.toStdString();
    EXPECT_TRUE(once.contains("\n          PV units code: 39, PV: 20\n")) << once.toStdString();
    EXPECT_EQ(HARTform->ByteCount, 7);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    click(1);
    EXPECT_EQ(HARTinhalt->Memo->toPlainText().toStdString(), (once + "\n" + once).toStdString());

    // Right clicks clear the viewer's memo and the frame list; a left click on the list clears
    // nothing.
    QTest::mouseClick(HARTinhalt->Memo->viewport(), Qt::RightButton);
    EXPECT_EQ(HARTinhalt->Memo->toPlainText().toStdString(), "");
    QTest::mouseClick(HARTform->lstHART->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(HARTform->lstHART->count(), 2);
    QTest::mouseClick(HARTform->lstHART->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(HARTform->lstHART->count(), 0);
    HARTinhalt->close();
}

} // namespace
