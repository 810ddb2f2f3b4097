// The device layer below TComPort: port names, comm-event edges, mask changes, configuration
// reads and error numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/comm/Comm.h"
#include "platform/comm/SimDevice.h"
#include "tests/support/Pty.h"
#include "tests/support/PtyHolder.h"

namespace {

using namespace comm;

TEST(CommNames, PortNamesMapByTheFixedTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},         {"COM32", "/dev/ttyS31"},       {"COM33", "/dev/ttyUSB0"},
        {"COM64", "/dev/ttyUSB31"},     {"COM65", "/dev/ttyACM0"},      {"COM96", "/dev/ttyACM31"},
        {"COM97", ""},                  {"COM255", ""},                 {"COM0", ""},
        {"COM01", ""},                  {"COM", ""},                    {"COM1x", ""},
        {"\\\\.\\COM3", "/dev/ttyS2"},  {"/dev/pts/5", "/dev/pts/5"},   {"\\\\.\\/dev/ttyUSB7", "/dev/ttyUSB7"},
        {"sim:a", "sim:a"},             {"LPT1", ""},                   {"ttyS0", ""},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(DevicePath(name), path) << name;
}

class Layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = SimDevice::Create("layer");
        h = CreateFile("sim:layer");
        ASSERT_TRUE(h);
    }
    void TearDown() override
    {
        if (h)
            CloseHandle(h);
        SimDevice::Remove("layer");
    }
    std::shared_ptr<SimDevice> sim;
    HANDLE h;
    Event ev{false, false};
    OVERLAPPED ov{&ev};
    DWORD mask = 0;
};

TEST_F(Layer, RxCharIsRaisedByNewArrivalsOnly)
{
    ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
    sim->Feed("ab");
    if (!WaitCommEvent(h, &mask, &ov)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        ASSERT_TRUE(ev.Wait(2000));
    }
    EXPECT_EQ(mask, EV_RXCHAR);
    // Nothing read: the bytes still wait, but no new event comes for them.
    ASSERT_FALSE(WaitCommEvent(h, &mask, &ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(ev.Wait(100));
    sim->Feed("c");
    ASSERT_TRUE(ev.Wait(2000));
    EXPECT_EQ(mask, EV_RXCHAR);
    COMSTAT st;
    DWORD errors = 0;
    ASSERT_TRUE(ClearCommError(h, &errors, &st));
    EXPECT_EQ(st.cbInQue, 3u);
}

TEST_F(Layer, EventsBetweenWaitsAreKeptForTheNextWait)
{
    ASSERT_TRUE(SetCommMask(h, EV_CTS | EV_BREAK));
    sim->SetModemStatus(MS_CTS_ON);
    sim->SignalBreak();
    sim->RaiseEvents(EV_RING); // not in the mask
    ASSERT_TRUE(WaitCommEvent(h, &mask, &ov));
    EXPECT_EQ(mask, EV_CTS | EV_BREAK);
    // A new mask keeps the events already seen that it still asks for.
    sim->SetModemStatus(0);
    ASSERT_TRUE(SetCommMask(h, EV_CTS | EV_DSR));
    ASSERT_TRUE(WaitCommEvent(h, &mask, &ov));
    EXPECT_EQ(mask, EV_CTS);
}

TEST_F(Layer, SetCommMaskEndsAPendingWaitAndAnEmptyMaskNeverWaits)
{
    ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
    ASSERT_FALSE(WaitCommEvent(h, &mask, &ov));
    mask = 0xffff;
    ASSERT_TRUE(SetCommMask(h, 0));
    ASSERT_TRUE(ev.Wait(1000));
    EXPECT_EQ(mask, 0u);
    // A wait that starts after the mask was emptied returns at once.
    mask = 0xffff;
    EXPECT_TRUE(WaitCommEvent(h, &mask, &ov));
    EXPECT_EQ(mask, 0u);
}

TEST_F(Layer, FailuresCarryTheirNumbers)
{
    sim->FailNext(CommOp::SetState, 31);
    DCB dcb;
    ASSERT_TRUE(GetCommState(h, &dcb));
    EXPECT_FALSE(SetCommState(h, &dcb));
    EXPECT_EQ(GetLastError(), 31u);
    dcb.BaudRate = 0; // would hang up the line
    EXPECT_FALSE(SetCommState(h, &dcb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A second opener of a held device is refused as busy.
    EXPECT_FALSE(CreateFile("sim:layer"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE copy = h;
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_FALSE(PurgeComm(copy, PURGE_RXCLEAR));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CreateFile("sim:unknown"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Error 5 stands for three causes; its text tells which: a second opener of a held device is
// told it is busy, a device that hung up is gone, a call the device refuses is a refusal.
TEST_F(Layer, TheTextOfError5SaysWhatHappened)
{
    EXPECT_FALSE(CreateFile("sim:layer"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SysErrorMessage(GetLastError()), "Das Gerät sim:layer ist von einem anderen Programm belegt.");

    sim->FailNext(CommOp::Escape, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(EscapeCommFunction(h, SETDTR));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SysErrorMessage(GetLastError()), "Zugriff verweigert.");

    // A pending comm-event wait ends with the hang-up; every later call tells that it is gone.
    ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
    ASSERT_FALSE(WaitCommEvent(h, &mask, &ov));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    sim->Hangup();
    DWORD n = 0;
    EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, true));
    const std::string gone = "Das Gerät sim:layer ist nicht mehr da (abgezogen oder aufgelegt).";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SysErrorMessage(GetLastError()), gone);
    char buf[4];
    Event rev(true, false);
    OVERLAPPED rov{&rev};
    EXPECT_FALSE(ReadFile(h, buf, sizeof buf, nullptr, &rov));
    EXPECT_EQ(SysErrorMessage(GetLastError()), gone);
    EXPECT_FALSE(WaitCommEvent(h, &mask, &ov));
    EXPECT_EQ(SysErrorMessage(GetLastError()), gone);
    EXPECT_FALSE(TransmitCommChar(h, 'x'));
    EXPECT_EQ(SysErrorMessage(GetLastError()), gone);
}

// A hang-up met first by a line setting or the modem status, before the driver has read it, is
// the same loss in the same words: the port's error handling tells a repeat by its text.
TEST_F(Layer, AHangUpReadsTheSameWhicheverCallMeetsItFirst)
{
    const std::string gone = "Das Gerät sim:layer ist nicht mehr da (abgezogen oder aufgelegt).";
    using Call = std::function<bool()>;
    DWORD status = 0;
    const std::pair<const char*, Call> calls[] = {
        {"line setting", [&] { return EscapeCommFunction(h, SETDTR); }},
        {"modem status", [&] { return GetCommModemStatus(h, &status); }},
    };
    for (const auto& [what, first] : calls) {
        SCOPED_TRACE(what);
        sim->Hangup();
        EXPECT_FALSE(first());
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(SysErrorMessage(GetLastError()), gone);
        EXPECT_FALSE(TransmitCommChar(h, 'x'));
        EXPECT_EQ(SysErrorMessage(GetLastError()), gone);
        CloseHandle(h);
        sim->Reconnect();
        h = CreateFile("sim:layer");
        ASSERT_TRUE(h);
    }
}

// Another program that holds a pty by its lock: the refusal names it.
TEST(CommTexts, ABusyPtyNamesTheProgramThatHoldsIt)
{
    PtyPair pty;
    PtyHolder holder(pty.SlavePath(), "lock");
    ASSERT_TRUE(holder.Ready()) << holder.Output();
    HANDLE h = CreateFile(pty.SlavePath());
    EXPECT_FALSE(h);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SysErrorMessage(GetLastError()), "Das Gerät " + pty.SlavePath() + " ist belegt von python3 (PID " +
                                                   std::to_string(holder.Pid()) + ").");
    holder.Stop();
    h = CreateFile(pty.SlavePath());
    EXPECT_TRUE(h) << "free again once the holder has ended";
    CloseHandle(h);
}

// The far end of an open pty closes: transfers fail with 5, whose text says the device has gone.
TEST(CommTexts, AHungUpPtyIsGone)
{
    PtyPair pty;
    HANDLE h = CreateFile(pty.SlavePath());
    ASSERT_TRUE(h);
    pty.CloseMaster();
    Event wev(true, false);
    OVERLAPPED wov{&wev};
    char c = 'x';
    std::string text;
    for (int i = 0; i < 200 && text.empty(); ++i) {
        if (!WriteFile(h, &c, 1, nullptr, &wov)) {
            DWORD n = 0;
            if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(h, &wov, &n, true)) {
                EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
                text = SysErrorMessage(GetLastError());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(text, "Das Gerät " + pty.SlavePath() + " ist nicht mehr da (abgezogen oder aufgelegt).");
    CloseHandle(h);
}

TEST(CommConfig, DefaultConfigurationAnswersForBusyDevicesAndFailsForAbsentOnes)
{
    PtyPair pty;
    COMMCONFIG cc;
    DWORD size = sizeof cc;
    HANDLE h = CreateFile(pty.SlavePath());
    ASSERT_TRUE(h);
    EXPECT_TRUE(GetDefaultCommConfig(pty.SlavePath(), &cc, &size));
    EXPECT_FALSE(GetDefaultCommConfig("/dev/no-such-tty", &cc, &size));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(GetDefaultCommConfig("COM200", &cc, &size));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(GetDefaultCommConfig("/dev/null", &cc, &size));
    CloseHandle(h);
}

TEST(CommModem, PtyWithoutModemLinesReadsStatusZero)
{
    PtyPair pty;
    HANDLE h = CreateFile(pty.SlavePath());
    ASSERT_TRUE(h);
    DWORD st = 0xff;
    EXPECT_TRUE(GetCommModemStatus(h, &st));
    EXPECT_EQ(st, 0u);
    EXPECT_TRUE(EscapeCommFunction(h, SETDTR));
    EXPECT_TRUE(EscapeCommFunction(h, CLRRTS));
    pty.CloseMaster();
    // After the hang-up the device is gone: transfers fail with 5, never with 0.
    Event wev(true, true);
    OVERLAPPED wov{&wev};
    char c = 'x';
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i) {
        if (!WriteFile(h, &c, 1, nullptr, &wov)) {
            DWORD e = GetLastError();
            if (e == ERROR_IO_PENDING) {
                DWORD n;
                if (!GetOverlappedResult(h, &wov, &n, true)) {
                    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
                    failed = true;
                }
            } else {
                EXPECT_EQ(e, ERROR_ACCESS_DENIED);
                failed = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(failed);
    CloseHandle(h);
}

// Reads a pty the way the port's event thread does: wait for EV_RXCHAR through
// GetOverlappedResult, then take what the queue holds.
class PtyReader {
public:
    explicit PtyReader(PtyPair& pty, DWORD queue = 0) : h(CreateFile(pty.SlavePath()))
    {
        if (h && queue)
            SetupComm(h, queue, queue);
        if (h)
            SetCommMask(h, EV_RXCHAR);
    }
    ~PtyReader()
    {
        if (h)
            CloseHandle(h);
    }
    // Waits for the next EV_RXCHAR and takes what the queue holds. A wait that sees no event
    // within 10 s fails the test; the event is then still pending and the reader unusable.
    bool TakeNext()
    {
        DWORD mask = 0;
        if (!WaitCommEvent(h, &mask, &ov)) {
            if (GetLastError() != ERROR_IO_PENDING)
                return false;
            if (WaitForSingleObject(&ev, 10'000) != WAIT_OBJECT_0) {
                ADD_FAILURE() << "no EV_RXCHAR within 10 s (" << got.size() << " bytes read so far)";
                return false;
            }
            DWORD n = 0;
            GetOverlappedResult(h, &ov, &n, true);
        }
        DWORD errors = 0;
        COMSTAT st{};
        ClearCommError(h, &errors, &st);
        std::string buf(st.cbInQue, '\0');
        DWORD n = 0;
        if (st.cbInQue && ReadFile(h, buf.data(), st.cbInQue, &n, &rov))
            got.append(buf.data(), n);
        return true;
    }

    HANDLE h;
    std::string got;

private:
    Event ev{true, false}, rev{true, false};
    OVERLAPPED ov{&ev}, rov{&rev};
};

// Numbered lines, so that order shows.
std::string Lines(size_t size)
{
    std::string s;
    for (int i = 0; s.size() < size; ++i)
        s += "line " + std::to_string(i) + " of the stream\n";
    return s;
}

// Sends text in pieces of 1000 bytes every 11 ms (about 90,000 bytes a second); half is set
// once half the text has gone.
void SendPaced(PtyPair& pty, const std::string& text, std::atomic<bool>* half = nullptr)
{
    auto next = std::chrono::steady_clock::now();
    for (size_t pos = 0; pos < text.size(); pos += 1000) {
        pty.Send(text.substr(pos, 1000));
        if (half && pos >= text.size() / 2)
            half->store(true);
        next += std::chrono::microseconds(11'000);
        std::this_thread::sleep_until(next);
    }
}

// A stream slower than the device holds per pause is gathered, and the waiting thread reads the
// device itself during it; the bytes must come whole and in order all the same, the driver must
// take the reading back while the waiter stays away, and a byte that comes after the stream has
// ended must be seen at once.
TEST(CommStream, AStreamComesWholeWhoeverReadsIt)
{
    using Clock = std::chrono::steady_clock;
    PtyPair pty;
    PtyReader reader(pty);
    ASSERT_TRUE(reader.h);
    const std::string sent = Lines(200'000);
    std::atomic<bool> half{false};
    std::thread feeder([&] { SendPaced(pty, sent, &half); });
    // Half the stream through the waiting thread's own reads, gathered: a line this slow is
    // looked at about once a pause, not at every piece it delivers...
    int wakes = 0;
    while (!half.load() && reader.TakeNext())
        ++wakes;
    const size_t pieces = sent.size() / 2 / 1000;
    // About one wake in three pieces on a quiet machine; a busy one that holds the feeder back
    // makes the line look sparse now and then, and sparse bytes are served at once. A wake for
    // every piece is what gathering must never come to.
    EXPECT_LE(size_t(wakes), pieces * 3 / 4) << "the waiter woke " << wakes << " times for " << pieces << " pieces";
    // ... then the waiter stays away: the driver fills its queue meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    {
        DWORD errors = 0;
        COMSTAT st{};
        ASSERT_TRUE(ClearCommError(reader.h, &errors, &st));
        EXPECT_GT(st.cbInQue, 0u) << "nobody read the device while the waiter stayed away";
    }
    while (reader.got.size() < sent.size() && reader.TakeNext()) {
    }
    feeder.join();
    EXPECT_EQ(reader.got.size(), sent.size());
    EXPECT_TRUE(reader.got == sent) << "bytes lost or out of order";
    // The stream has ended; a byte that comes now is seen without waiting for the driver.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // An EV_RXCHAR raised for stream bytes that a read had already taken may still be pending:
    // its wake brings nothing, and the byte comes with the next one.
    const auto before = Clock::now();
    std::thread late([&] { pty.Send("Z"); });
    int emptyWakes = 0;
    while (reader.got.size() == sent.size() && emptyWakes < 3 && reader.TakeNext())
        emptyWakes += reader.got.size() == sent.size();
    const auto took = Clock::now() - before;
    late.join();
    ASSERT_EQ(reader.got.size(), sent.size() + 1) << emptyWakes << " wakes brought nothing";
    EXPECT_EQ(reader.got.back(), 'Z');
    EXPECT_LT(took, std::chrono::milliseconds(100));
}

// A burst faster than the device holds per pause is read at the line's pace, through a queue
// far smaller than the burst; a slow stream that follows it is gathered again.
TEST(CommStream, ABurstIsFollowedAtItsPaceAndASlowStreamAfterItIsGathered)
{
    using Clock = std::chrono::steady_clock;
    PtyPair pty;
    PtyReader reader(pty, 16384);
    ASSERT_TRUE(reader.h);
    const std::string burst = Lines(2 << 20);
    const auto start = Clock::now();
    std::thread writer([&] { pty.Send(burst); });
    while (reader.got.size() < burst.size() && reader.TakeNext()) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
    ASSERT_TRUE(reader.got == burst) << "bytes lost or out of order";
    // Paced by pauses, 2 MiB would take some 18 s; at the line's pace well under one.
    EXPECT_LT(seconds, 3.0);

    reader.got.clear();
    const std::string stream = Lines(100'000);
    std::thread feeder([&] { SendPaced(pty, stream); });
    int wakes = 0;
    while (reader.got.size() < stream.size() && reader.TakeNext())
        ++wakes;
    feeder.join();
    EXPECT_TRUE(reader.got == stream) << "bytes lost or out of order";
    const size_t pieces = stream.size() / 1000;
    EXPECT_LE(size_t(wakes), pieces / 2) << "the waiter woke " << wakes << " times for " << pieces << " pieces";
}

} // namespace
