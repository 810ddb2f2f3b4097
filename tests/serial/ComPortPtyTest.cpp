// TComPort on pseudo-terminal pairs: data, settings, purges, timeouts, exclusivity, unplugging,
// and closing while the event thread is busy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Handover.h"
#include "serial/ComPort.h"
#include "tests/support/Pty.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns whole milliseconds elapsed since t on the monotonic clock, truncated, so the timing
// checks can use plain lower and upper bounds.
long MsSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Collects what OnRxChar reads, the way the terminal reads: InputCount bytes in one Read.
struct Receiver {
    TComPort* port = nullptr;
    std::mutex m;
    std::string data;
    std::atomic<int> events{0};
    std::atomic<bool> onMain{false};
    // Reads exactly InputCount bytes in one blocking Read, so each call takes what was queued when
    // it started. onMain records the thread of the latest call only.
    void RxChar(TObject*)
    {
        int n = port->InputCount();
        std::string buf(size_t(n), '\0');
        port->Read(buf.data(), n, true);
        onMain = Handover::IsMainThread();
        std::lock_guard<std::mutex> lk(m);
        data += buf;
        ++events;
    }
    // Locks because the handler may append on the event thread while the test polls from the main
    // thread.
    size_t Size()
    {
        std::lock_guard<std::mutex> lk(m);
        return data.size();
    }
};

// Copies the preset answer into the action for every error, so a test chooses the outcome before
// the port runs. The default caAbort keeps errors from reaching a dialog.
struct ErrorLog {
    std::vector<int> codes;
    TComAction answer = caAbort;
    void OnError(TCustomComPort*, EComError& e, TComAction& a)
    {
        codes.push_back(e.ErrorCode);
        a = answer;
    }
};

// pty is declared before port, so the port is destroyed, and closed, before the pseudo-terminal
// pair goes away. Each test starts from 9600 baud, 8 data bits, no parity and one stop bit.
class PtyPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        port.SetDeviceName(pty.SlavePath());
        port.SetBaudRate(br9600);
        port.SetDataBits(db8);
        port.SetParity(paNone);
        port.SetStopBits(sb1);
    }
    PtyPair pty;
    TComPort port;
    Dialogs::ScriptedResponder responder;
};

// Returns -1 when f throws no EComError. Any other exception, EAbort included, passes through to
// the test.
int ErrorCodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EComError& e) {
        return e.ErrorCode;
    }
    return -1;
}

TEST_F(PtyPort, DataArrivesWholeAndInOrderThroughRxChar)
{
    // Runs once per dispatch mode with a fresh pair and port, so nothing from the first pass is
    // still queued in the second.
    for (bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "events on the main thread" : "events on the event thread");
        PtyPair p;
        TComPort port2;
        port2.SetDeviceName(p.SlavePath());
        port2.SetSynchronizeEvents(sync);
        port2.BufferSizes().SetInput(16384);
        Receiver rx;
        rx.port = &port2;
        port2.SetOnRxChar(TNotifyEvent(&rx, &Receiver::RxChar));
        port2.Open();
        ASSERT_TRUE(port2.HasEventThread());
        // 300000 bytes from a generator seeded with 7 give the same content on every run while
        // covering all byte values.
        std::string payload(300000, '\0');
        std::mt19937 rng(7);
        for (char& c : payload)
            c = char(rng());
        // Sending from its own thread keeps the main thread free inside WaitUntil while the pty
        // fills and drains.
        std::thread feeder([&] { p.Send(payload); });
        EXPECT_TRUE(WaitUntil([&] { return rx.Size() >= payload.size(); }, 20000));
        feeder.join();
        port2.Close();
        // The port is already closed here, so no handler can still be appending while data is read
        // without the lock.
        EXPECT_EQ(rx.data.size(), payload.size());
        EXPECT_TRUE(rx.data == payload);
        EXPECT_EQ(rx.onMain.load(), sync);
    }
}

TEST_F(PtyPort, WritesReachTheFarEnd)
{
    port.Open();
    port.WriteString("hello");
    port.WriteByte(0x00);
    port.WriteChar('\xff');
    port.WriteWord(0x1234);
    port.WriteDWord(0x11223344);
    // 13 bytes in all: five of "hello", 0x00, 0xff, then the word as 34 12 and the double word as
    // 44 33 22 11, low byte first.
    EXPECT_EQ(pty.Receive(13, 2000), std::string("hello\0\xff\x34\x12\x44\x33\x22\x11", 13));

    // Two writes without waiting: the second completes the first before it starts.
    std::string a(3000, 'a'), b(3000, 'b');
    port.Write(a.data(), int(a.size()), false);
    port.Write(b.data(), int(b.size()), false);
    port.WaitForWriteCompletion();
    EXPECT_EQ(pty.Receive(6000, 3000), a + b);
}

TEST_F(PtyPort, TypedReadsTakeLeastSignificantByteFirst)
{
    port.Open();
    pty.Send(std::string("\xcd\xab\x44\x33\x22\x11\x7f", 7));
    // The bytes cd ab give 0xABCD; the next four, 44 33 22 11, give 0x11223344, leaving 0x7f for
    // ReadByte.
    EXPECT_EQ(port.ReadWord(), 0xABCD);
    EXPECT_EQ(port.ReadDWord(), 0x11223344u);
    EXPECT_EQ(port.ReadByte(), 0x7f);
}

TEST_F(PtyPort, ReadLineWaitsForCarriageReturn)
{
    port.Open();
    pty.Send("AB");
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        pty.Send("\rCD");
    });
    auto t0 = Clock::now();
    // The returned line keeps the carriage return. It cannot return before the second send, so it
    // takes at least the 150 ms sleep, less 10 ms of tolerance.
    EXPECT_EQ(port.ReadLine(), "AB\r");
    EXPECT_GE(MsSince(t0), 140);
    later.join();
    // "CD" comes in the same send as the carriage return but stays queued until it is read here.
    EXPECT_TRUE(WaitUntil([&] { return port.InputCount() == 2; }, 2000));
    // The first ReadString returns what is queued; the second, on an empty queue, returns an empty
    // string.
    EXPECT_EQ(port.ReadString(), "CD");
    EXPECT_EQ(port.ReadString(), "");
}

// A pty keeps 8 data bits without parity whatever it is told, so these cases show the rate and
// the stop bits; the simulated device shows the whole device state.
TEST_F(PtyPort, LineSettingsReachTheDevice)
{
    struct Case {
        const char* name;
        TBaudRate baud;
        int custom; // used with brCustom
        TStopBits stop;
        uint32_t wantBaud;
        bool twoStop;
    };
    const Case cases[] = {
        {"9600, one stop bit", br9600, 0, sb1, 9600, false},
        {"2000 (no standard constant), two stop bits", br2000, 0, sb2, 2000, true},
        {"256000", br256000, 0, sb1, 256000, false},
        {"custom 187500", brCustom, 187500, sb1, 187500, false},
        {"custom 10000", brCustom, 10000, sb2, 10000, true},
        {"115200", br115200, 0, sb1, 115200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair p;
        TComPort port2;
        port2.SetDeviceName(p.SlavePath());
        if (c.baud == brCustom)
            port2.SetCustomBaudRate(c.custom);
        else
            port2.SetBaudRate(c.baud);
        port2.SetStopBits(c.stop);
        port2.Open();
        EXPECT_EQ(p.Baud(), c.wantBaud);
        EXPECT_EQ(p.TwoStopBits(), c.twoStop);
        // CustomBaudRate reports the rate that was applied, whether it came from the table or from
        // a custom value.
        EXPECT_EQ(port2.CustomBaudRate(), int(c.wantBaud));
    }
}

TEST_F(PtyPort, SettersApplyToAnOpenDeviceAtOnce)
{
    port.Open();
    EXPECT_EQ(pty.Baud(), 9600u);
    port.SetBaudRate(br19200);
    EXPECT_EQ(pty.Baud(), 19200u);
    // A custom rate also switches BaudRate to brCustom.
    port.SetCustomBaudRate(10000);
    EXPECT_EQ(port.BaudRate(), brCustom);
    EXPECT_EQ(pty.Baud(), 10000u);
    port.SetStopBits(sb2);
    EXPECT_TRUE(pty.TwoStopBits());
    port.FlowControl().SetRTS(rcHandshake);
    EXPECT_TRUE(pty.RtsCts());
    port.FlowControl().SetRTS(rcEnable);
    EXPECT_FALSE(pty.RtsCts());
    // A value the device refuses is reported by the call that applies it.
    EXPECT_EQ(ErrorCodeOf([&] { port.SetDataBits(db4); }), 87);
}

// A port whose rate was never set leaves the device at 4800, and CustomBaudRate stays 0 for it.
TEST_F(PtyPort, DefaultSettingsKeepTheDevicesOwnRate)
{
    TComPort plain;
    plain.SetDeviceName(pty.SlavePath());
    pty.SetBaud(4800);
    plain.Open();
    EXPECT_EQ(pty.Baud(), 4800u);
    EXPECT_EQ(plain.CustomBaudRate(), 0);
}

TEST_F(PtyPort, PurgeInputEmptiesTheQueue)
{
    port.Open();
    pty.Send("0123456789");
    // Waits until all ten bytes are queued, so the purge cannot miss bytes that were still in
    // transit.
    ASSERT_TRUE(WaitUntil([&] { return port.InputCount() == 10; }, 2000));
    port.PurgeInput();
    EXPECT_EQ(port.InputCount(), 0);
    pty.Send("x");
    // After the purge the queue still takes new data.
    EXPECT_EQ(port.ReadChar(), 'x');
    port.Close();
    // Purging a closed port does nothing.
    port.PurgeInput();
    port.PurgeOutput();
    port.ClearInput();
    port.AbortOutput();
    port.Flush();
}

TEST_F(PtyPort, ReadTimeoutsEndShortReadsWithTimeout)
{
    struct Case {
        const char* name;
        int interval, multiplier, constant;
        long minMs, maxMs;
    };
    const Case cases[] = {
        {"total constant 150", 0, 0, 150, 140, 1500},
        {"total multiplier 20 x 10", 0, 20, 0, 190, 1500},
        {"interval 100 after the first byte", 100, 0, 0, 90, 1500},
        {"return at once", -1, 0, 0, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair p;
        TComPort port2;
        port2.SetDeviceName(p.SlavePath());
        port2.Timeouts().SetReadInterval(c.interval);
        port2.Timeouts().SetReadMultiplier(c.multiplier);
        port2.Timeouts().SetReadConstant(c.constant);
        port2.Open();
        p.Send("abc");
        ASSERT_TRUE(WaitUntil([&] { return port2.InputCount() == 3; }, 2000));
        char buf[10];
        auto t0 = Clock::now();
        try {
            port2.Read(buf, 10, true);
            ADD_FAILURE() << "no timeout";
        } catch (const EComError& e) {
            // A timeout carries code 0 and the text "Timeout", and the three bytes that did arrive
            // are still copied to buf.
            EXPECT_EQ(e.ErrorCode, 0);
            EXPECT_STREQ(e.what(), "Timeout");
        }
        long ms = MsSince(t0);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
        EXPECT_EQ(std::string(buf, 3), "abc");
    }
}

TEST_F(PtyPort, ASecondOpenerIsRefusedWithAccessDenied)
{
    port.Open();
    TComPort second;
    second.SetDeviceName(pty.SlavePath());
    // The second opener fails with code 5 while the first keeps working, and it can open once the
    // first has closed.
    EXPECT_EQ(ErrorCodeOf([&] { second.Open(); }), 5);
    EXPECT_FALSE(second.Active());
    port.WriteString("ok");
    EXPECT_EQ(pty.Receive(2, 2000), "ok");
    port.Close();
    second.Open();
    EXPECT_TRUE(second.Active());
}

TEST_F(PtyPort, UnpluggingReportsOneAccessDeniedAndClosesThePort)
{
    ErrorLog log;
    Receiver rx;
    rx.port = &port;
    int afterClose = 0;
    port.SetSynchronizeEvents(false);
    port.OnError = TComErrorEvent(&log, &ErrorLog::OnError);
    port.AfterClose = TOpenCloseEvent::Function(&afterClose, [&](TCustomComPort*) { ++afterClose; });
    port.SetOnRxChar(TNotifyEvent(&rx, &Receiver::RxChar));
    port.Open();
    pty.Send("last words");
    // Waiting for the ten bytes first shows that the event thread is running and reading before
    // the far end goes away.
    ASSERT_TRUE(WaitUntil([&] { return rx.Size() == 10; }, 2000));
    pty.CloseMaster();
    EXPECT_TRUE(WaitUntil([&] { return !port.Active(); }, 5000));
    // The predicate never holds, so this is a fixed 100 ms pause that lets any late second report
    // or second close show up.
    WaitUntil([] { return false; }, 100);
    // The unplug produces exactly one code 5. AfterClose runs once, the event thread is gone, and
    // since the handler answered caAbort no dialog was asked for.
    EXPECT_EQ(log.codes, std::vector<int>{5});
    EXPECT_EQ(afterClose, 1);
    EXPECT_FALSE(port.HasEventThread());
    EXPECT_TRUE(responder.Requests().empty());
}

TEST_F(PtyPort, OpenFailuresLeaveThePortClosed)
{
    int afterOpen = 0;
    port.AfterOpen = TOpenCloseEvent::Function(&afterOpen, [&](TCustomComPort*) { ++afterOpen; });
    // None of the three names can be opened; each fails with code 2 and AfterOpen never runs.
    port.SetDeviceName("/dev/no-such-serial-device");
    EXPECT_EQ(ErrorCodeOf([&] { port.Open(); }), 2);
    EXPECT_FALSE(port.Active());
    port.SetDeviceName("COM200");
    EXPECT_EQ(ErrorCodeOf([&] { port.Open(); }), 2);
    port.SetDeviceName("/dev/null"); // exists, but is no tty
    EXPECT_EQ(ErrorCodeOf([&] { port.Open(); }), 2);
    EXPECT_EQ(afterOpen, 0);

    // caAbort turns the failure into a silent abort.
    ErrorLog log;
    port.OnError = TComErrorEvent(&log, &ErrorLog::OnError);
    // With OnError answering caAbort, Open throws EAbort instead of EComError, and the code is
    // still logged.
    EXPECT_THROW(port.Open(), EAbort);
    EXPECT_EQ(log.codes, std::vector<int>{2});
    EXPECT_FALSE(Guarded([&] { port.Open(); }));
    EXPECT_TRUE(responder.Requests().empty());
}

TEST_F(PtyPort, CloseDoesNotHangOnAHandlerWaitingInARead)
{
    std::atomic<bool> inRead{false};
    std::atomic<bool> unwound{false};
    auto handler = TNotifyEvent::Function(&inRead, [&](TObject*) {
        char buf[100];
        inRead = true;
        try {
            // The read waits for 100 bytes, so the handler stays blocked until Close ends the
            // transfer; the catch records that it unwound and rethrows.
            port.Read(buf, 100, true); // only one byte will ever come
        } catch (...) {
            unwound = true;
            throw;
        }
    });
    port.SetSynchronizeEvents(false);
    port.SetOnRxChar(handler);
    port.Open();
    pty.Send("x");
    ASSERT_TRUE(WaitUntil([&] { return inRead.load(); }, 2000));
    auto t0 = Clock::now();
    port.Close();
    // Close finishes well inside two seconds, even though the handler was blocked in a read.
    EXPECT_LT(MsSince(t0), 2000);
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(port.Active());
    WaitUntil([] { return false; }, 50);
    EXPECT_TRUE(responder.Requests().empty()) << "an aborted transfer of a stopping thread is silent";
}

TEST_F(PtyPort, AHandlerMayCloseThePortOnEitherThread)
{
    for (bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "synchronized" : "on the event thread");
        PtyPair p;
        TComPort port2;
        port2.SetDeviceName(p.SlavePath());
        port2.SetSynchronizeEvents(sync);
        std::atomic<int> calls{0};
        std::atomic<bool> closedOnMain{false};
        // BeforeClose runs on the main thread in both modes, even when the close is asked for from
        // a handler on the event thread.
        port2.BeforeClose = TOpenCloseEvent::Function(&calls, [&](TCustomComPort*) {
            closedOnMain = Handover::IsMainThread();
        });
        port2.SetOnRxChar(TNotifyEvent::Function(&calls, [&](TObject*) {
            ++calls;
            port2.Close();
        }));
        port2.Open();
        p.Send("x");
        EXPECT_TRUE(WaitUntil([&] { return !port2.Active(); }, 3000));
        // The handler runs only once, because its own Close stops further dispatch.
        EXPECT_EQ(calls.load(), 1);
        EXPECT_TRUE(closedOnMain.load());
        EXPECT_FALSE(port2.HasEventThread());
    }
}

TEST_F(PtyPort, ClosedPortOperationsRaiseClosedPortError)
{
    char buf[4];
    const std::pair<const char*, std::function<void()>> ops[] = {
        {"Read", [&] { port.Read(buf, 1, true); }},
        {"Write", [&] { port.Write(buf, 1, true); }},
        {"InputCount", [&] { port.InputCount(); }},
        {"OutputCount", [&] { port.OutputCount(); }},
        {"CheckLineErrors", [&] { port.CheckLineErrors(); }},
        {"SetDTR", [&] { port.SetDTR(); }},
        {"SetBreak", [&] { port.SetBreak(); }},
        {"ModemStatus", [&] { port.ModemStatus(); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        try {
            op();
            ADD_FAILURE() << "no error";
        } catch (const EComError& e) {
            // Every operation on a closed port fails the same way, with code 0 and one fixed text.
            EXPECT_EQ(e.ErrorCode, 0);
            EXPECT_STREQ(e.what(), "Can't perform this operation on a closed port");
        }
    }
}

TEST_F(PtyPort, TxEmptyFollowsAWrite)
{
    std::atomic<int> empties{0};
    port.SetOnTxEmpty(TNotifyEvent::Function(&empties, [&](TObject*) { ++empties; }));
    port.Open();
    port.WriteString("data");
    EXPECT_EQ(pty.Receive(4, 2000), "data");
    // Only one or more TxEmpty events are required, since a write may drain in several steps.
    EXPECT_TRUE(WaitUntil([&] { return empties.load() >= 1; }, 2000));
    port.Close();
}

TEST_F(PtyPort, PtyHasNoModemLinesButLineFunctionsSucceed)
{
    port.Open();
    // A pty reports no modem lines, yet the line functions below must not throw, and data must
    // still pass afterwards.
    EXPECT_TRUE(port.ModemStatus().Empty());
    port.SetDTR();
    port.ClearRTS();
    port.SetBreak();
    port.ClearBreak();
    port.ResetDevice();
    port.WriteString("z");
    EXPECT_EQ(pty.Receive(1, 2000), "z");
}

} // namespace
