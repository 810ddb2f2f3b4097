// TComPort on the simulated device: device state, modem lines, break, line errors, event
// dispatch, the event thread's life and its hard errors, priority.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/sys/Priority.h"
#include "platform/comm/SimDevice.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handover.h"
#include "serial/ComPort.h"
#include "tests/support/Pty.h"

namespace {

using comm::CommOp;
using comm::SimDevice;
using Clock = std::chrono::steady_clock;

// Returns whole milliseconds elapsed since t on the monotonic clock, truncated.
long MsSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Records handler calls by name, from any thread.
struct Recorder {
    // Each member function locks this mutex, because handlers may run on the event thread while
    // the test reads from the main thread; lineErrors is read without it only once all events have
    // arrived.
    std::mutex m;
    std::vector<std::string> calls;
    std::vector<TLineErrors> lineErrors;
    void Add(const std::string& s)
    {
        std::lock_guard<std::mutex> lk(m);
        calls.push_back(s);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lk(m);
        return calls;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lk(m);
        return calls.size();
    }
    void Break(TObject*) { Add("Break"); }
    void CTS(TObject*) { Add("CTS"); }
    void DSR(TObject*) { Add("DSR"); }
    // Records the name and the error set under one lock, so the two vectors stay in step.
    void LineError(TObject*, TLineErrors e)
    {
        std::lock_guard<std::mutex> lk(m);
        calls.push_back("LineError");
        lineErrors.push_back(e);
    }
    void Event1(TObject*) { Add("Event1"); }
    void Event2(TObject*) { Add("Event2"); }
    void PrinterError(TObject*) { Add("PrinterError"); }
    void Ring(TObject*) { Add("Ring"); }
    void RLSD(TObject*) { Add("RLSD"); }
    void Rx80(TObject*) { Add("Rx80PercFull"); }
    void RxChar(TObject*) { Add("RxChar"); }
    void RxFlag(TObject*) { Add("RxFlag"); }
    void TxEmpty(TObject*) { Add("TxEmpty"); }
};

// Copies the preset answer into the action under a lock, because hard errors are reported from the
// event thread.
struct ErrorLog {
    std::mutex m;
    std::vector<int> codes;
    TComAction answer = caAbort;
    void OnError(TCustomComPort*, EComError& e, TComAction& a)
    {
        std::lock_guard<std::mutex> lk(m);
        codes.push_back(e.ErrorCode);
        a = answer;
    }
    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> lk(m);
        return codes;
    }
};

int ErrorCodeOf(const std::function<void()>& f, std::string* text = nullptr)
{
    try {
        f();
    } catch (const EComError& e) {
        if (text)
            *text = e.what();
        return e.ErrorCode;
    }
    return -1;
}

class SimPort : public ::testing::Test {
protected:
    // Each test gets a simulated device named "port", reached through the name "sim:port".
    void SetUp() override
    {
        sim = SimDevice::Create("port");
        port.SetDeviceName("sim:port");
    }
    // Closing before Remove lets the port release the device before it is deleted.
    void TearDown() override
    {
        port.Close();
        SimDevice::Remove("port");
    }
    std::shared_ptr<SimDevice> sim;
    TComPort port;
    Dialogs::ScriptedResponder responder;
};

// Not a fixture test: it only reads names back from a port that is never opened.
TEST(ComPortNames, DeviceNameKeepsTheFourCharacterRule)
{
    struct Case {
        const char* given;
        const char* read;
        const char* shortName;
    };
    const Case cases[] = {
        {"COM1", "COM1", "COM1"},
        {"COM10", "COM10", "COM10"},
        {"\\\\.\\COM10", "COM10", "COM10"}, // the prefix is not doubled
        {"/dev/pts/7", "/dev/pts/7", "/dev/pts/7"},
        {"sim:x", "sim:x", "sim:x"},
        {"", "\\\\.\\", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        TComPort p;
        p.SetDeviceName(c.given);
        EXPECT_EQ(p.DeviceName(), c.read);
        EXPECT_EQ(p.ShortDeviceName(), c.shortName);
    }
}

TEST(ComPortNames, CustomBaudRateReadsTheTableValue)
{
    TComPort p;
    // A new port reads 0; after a table rate it reads that rate, and only a custom rate makes
    // StoreCustomBaudRate true.
    EXPECT_EQ(p.CustomBaudRate(), 0);
    p.SetBaudRate(br9600);
    EXPECT_EQ(p.CustomBaudRate(), 9600);
    EXPECT_FALSE(p.StoreCustomBaudRate());
    p.SetCustomBaudRate(10000);
    EXPECT_EQ(p.BaudRate(), brCustom);
    EXPECT_EQ(p.CustomBaudRate(), 10000);
    EXPECT_TRUE(p.StoreCustomBaudRate());
}

TEST_F(SimPort, DefaultSettingsKeepTheDeviceFieldsButWriteCharactersLimitsAndOptions)
{
    comm::DCB start;
    start.BaudRate = 4800;
    start.ByteSize = 7;
    start.Parity = 2;
    start.StopBits = 2;
    // Two extra bits are set on top of 0x1011 to show that Open clears them.
    start.Flags = 0x1011 | 0x4 | 0x400;
    start.XonChar = 1;
    start.XoffChar = 2;
    start.ErrorChar = 3;
    start.EofChar = 4;
    start.EvtChar = 5;
    start.XonLim = 7;
    start.XoffLim = 8;
    sim->SetDeviceState(start);
    port.Open();
    comm::DCB d = sim->State();
    // Open keeps the device's rate, size, parity and stop bits; of the flags only 0x1011 is left.
    // The characters become 17, 19 and 0, and both limits become 0.
    EXPECT_EQ(d.BaudRate, 4800u);
    EXPECT_EQ(d.ByteSize, 7);
    EXPECT_EQ(d.Parity, 2);
    EXPECT_EQ(d.StopBits, 2);
    EXPECT_EQ(d.Flags, 0x1011u);
    EXPECT_EQ(d.XonChar, 17);
    EXPECT_EQ(d.XoffChar, 19);
    EXPECT_EQ(d.ErrorChar, 0);
    EXPECT_EQ(d.EofChar, 0);
    EXPECT_EQ(d.EvtChar, 0);
    EXPECT_EQ(d.XonLim, 0);
    EXPECT_EQ(d.XoffLim, 0);
}

TEST_F(SimPort, EachSettingWritesItsDeviceValue)
{
    struct Case {
        const char* name;
        std::function<void(TComPort&)> set;
        std::function<bool(const comm::DCB&)> check;
    };
    // Each case pairs a setter with a check of only the fields or flag bits that the setter owns.
    const Case cases[] = {
        {"br56000", [](TComPort& p) { p.SetBaudRate(br56000); }, [](const comm::DCB& d) { return d.BaudRate == 56000; }},
        {"custom 187500", [](TComPort& p) { p.SetCustomBaudRate(187500); }, [](const comm::DCB& d) { return d.BaudRate == 187500; }},
        {"db4", [](TComPort& p) { p.SetDataBits(db4); }, [](const comm::DCB& d) { return d.ByteSize == 4; }},
        {"paNone", [](TComPort& p) { p.SetParity(paNone); }, [](const comm::DCB& d) { return d.Parity == 0; }},
        {"paMark", [](TComPort& p) { p.SetParity(paMark); }, [](const comm::DCB& d) { return d.Parity == 3; }},
        {"sb1_5", [](TComPort& p) { p.SetStopBits(sb1_5); }, [](const comm::DCB& d) { return d.StopBits == 1; }},
        {"dcHandshake", [](TComPort& p) { p.FlowControl().SetDTR(dcHandshake); }, [](const comm::DCB& d) { return (d.Flags & 0x30) == 0x20; }},
        {"dcDisable", [](TComPort& p) { p.FlowControl().SetDTR(dcDisable); }, [](const comm::DCB& d) { return (d.Flags & 0x30) == 0; }},
        {"rcToggle", [](TComPort& p) { p.FlowControl().SetRTS(rcToggle); }, [](const comm::DCB& d) { return (d.Flags & 0x3000) == 0x3000; }},
        {"xcInput", [](TComPort& p) { p.FlowControl().SetXOnXOff(xcInput); }, [](const comm::DCB& d) { return (d.Flags & 0x300) == 0x200; }},
        {"xcOutput", [](TComPort& p) { p.FlowControl().SetXOnXOff(xcOutput); }, [](const comm::DCB& d) { return (d.Flags & 0x300) == 0x100; }},
        {"limits", [](TComPort& p) { p.FlowControl().SetXOnLimit(100); p.FlowControl().SetXOffLimit(200); },
         [](const comm::DCB& d) { return d.XonLim == 100 && d.XoffLim == 200; }},
        {"options", [](TComPort& p) { p.SetOptions({opCheckParity, opOutputCTSFlow, opAbortOnError}); },
         [](const comm::DCB& d) { return (d.Flags & 0x4cce) == 0x4006; }},
        {"event character", [](TComPort& p) { p.Characters().SetEvent('\n'); }, [](const comm::DCB& d) { return d.EvtChar == '\n'; }},
    };
    // Every case runs twice: set before Open, and set on an open port, where the later Open
    // changes nothing.
    for (bool openFirst : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (openFirst ? " on an open port" : " before open"));
            // The device state is reset before each case, so an earlier case's values cannot make
            // a later check pass.
            comm::DCB fresh;
            fresh.BaudRate = 9600;
            sim->SetDeviceState(fresh);
            TComPort p;
            p.SetDeviceName("sim:port");
            if (openFirst)
                p.Open();
            c.set(p);
            p.Open();
            EXPECT_TRUE(c.check(sim->State()));
            p.Close();
        }
    }
}

// No device is involved: CopyDCB fills the properties from a hand-built DCB.
TEST(ComPortSettings, ReadingBackFromADcbUsesTheLastMatchingEntry)
{
    TComPort p;
    p.FlowControl().SetDTR(dcHandshake);
    comm::DCB d;
    d.BaudRate = 9600;
    d.ByteSize = 8;
    d.Parity = 0;
    d.StopBits = 0;
    d.Flags = 0x2015;
    d.XonLim = 5;
    p.CopyDCB(d, false);
    // A standard rate of 9600 read from a DCB is kept as brCustom with a custom value of 9600.
    EXPECT_EQ(p.BaudRate(), brCustom);
    EXPECT_EQ(p.CustomBaudRate(), 9600);
    EXPECT_EQ(p.DataBits(), db8);
    EXPECT_EQ(p.Parity(), paNone);
    EXPECT_EQ(p.StopBits(), sb1);
    // DTR was set to dcHandshake before the copy, and the flags in the DCB turn it into dcEnable.
    EXPECT_EQ(p.FlowControl().DTR(), dcEnable);
    EXPECT_EQ(p.FlowControl().RTS(), rcHandshake);
    EXPECT_EQ(p.FlowControl().XOnXOff(), xcDisable);
    EXPECT_EQ(p.FlowControl().XOnLimit(), 5);
    EXPECT_TRUE(p.Options() == TOptions({opOutputCTSFlow}));
    d.Flags = 0x30; // matches no DTR entry: DTR control stays
    p.CopyDCB(d, false);
    EXPECT_EQ(p.FlowControl().DTR(), dcEnable);
}

TEST_F(SimPort, SettingTheCurrentValueMakesNoDeviceCall)
{
    port.SetBaudRate(br9600);
    port.FlowControl().SetRTS(rcHandshake);
    port.Open();
    // Counts cover only the setters below, not the calls made by Open.
    sim->ResetCalls();
    // Each setter here repeats a value the port already holds, so the test expects no SetState,
    // Setup or SetTimeouts call from any of them.
    port.SetBaudRate(br9600);
    port.FlowControl().SetRTS(rcHandshake);
    port.Characters().SetXOn(17);
    port.BufferSizes().SetInput(4096);
    port.Timeouts().SetReadConstant(0);
    port.SetDeviceName("sim:port");
    port.SetSynchronizeEvents(true);
    EXPECT_EQ(sim->Calls(CommOp::SetState), 0);
    EXPECT_EQ(sim->Calls(CommOp::Setup), 0);
    EXPECT_EQ(sim->Calls(CommOp::SetTimeouts), 0);
    port.SetBaudRate(br19200);
    // A real change makes exactly one SetState call and reaches the device.
    EXPECT_EQ(sim->Calls(CommOp::SetState), 1);
    EXPECT_EQ(sim->State().BaudRate, 19200u);
}

TEST_F(SimPort, OpenPortRefusesNameSynchronizationAndPriorityChanges)
{
    port.Open();
    const std::pair<const char*, std::function<void()>> ops[] = {
        {"DeviceName", [&] { port.SetDeviceName("sim:other"); }},
        {"SynchronizeEvents", [&] { port.SetSynchronizeEvents(false); }},
        {"PriorityClass", [&] { port.SetPriorityClass(pcHigh); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        std::string text;
        // Each refused setter throws code 0 with the open-port text and leaves its value
        // unchanged, as the checks below show.
        EXPECT_EQ(ErrorCodeOf(op, &text), 0);
        EXPECT_EQ(text, "Can't perform this operation on an open port");
    }
    EXPECT_EQ(port.DeviceName(), "sim:port");
    EXPECT_TRUE(port.SynchronizeEvents());
    EXPECT_EQ(port.PriorityClass(), pcDefault);
}

TEST_F(SimPort, OpenAndCloseRunTheirEventsOnce)
{
    std::vector<std::string> log;
    // s is captured by value, so each handler pushes its own name.
    auto rec = [&](const char* s) { return TOpenCloseEvent::Function(&log, [&log, s](TCustomComPort*) { log.push_back(s); }, unsigned(s[0] * 256 + s[5])); };
    port.BeforeOpen = rec("BeforeOpen");
    port.AfterOpen = rec("AfterOpen");
    port.BeforeClose = rec("BeforeClose");
    port.AfterClose = rec("AfterClose");
    port.Open();
    port.Open();
    port.SetActive(true);
    port.Close();
    port.Close();
    port.SetActive(false);
    // The second Open, the SetActive(true), the second Close and the SetActive(false) add nothing:
    // each event runs exactly once.
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
}

TEST_F(SimPort, LineFunctionsReachTheDevice)
{
    port.Open();
    struct Case {
        const char* name;
        std::function<void()> op;
        std::function<bool()> state;
    };
    const Case cases[] = {
        {"ClearDTR", [&] { port.ClearDTR(); }, [&] { return !sim->DTR(); }},
        {"SetDTR", [&] { port.SetDTR(); }, [&] { return sim->DTR(); }},
        {"ClearRTS", [&] { port.ClearRTS(); }, [&] { return !sim->RTS(); }},
        {"SetRTS", [&] { port.SetRTS(); }, [&] { return sim->RTS(); }},
        {"SetBreak", [&] { port.SetBreak(); }, [&] { return sim->BreakOn(); }},
        {"ClearBreak", [&] { port.ClearBreak(); }, [&] { return !sim->BreakOn(); }},
        {"SetXOff", [&] { port.SetXOff(); }, [&] { return sim->XOffSent(); }},
        {"SetXOn", [&] { port.SetXOn(); }, [&] { return !sim->XOffSent(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.op();
        EXPECT_TRUE(c.state());
    }
    // SetRTS goes through the Escape operation, so the failure code 31 reaches the caller.
    sim->FailNext(CommOp::Escape, 31);
    EXPECT_EQ(ErrorCodeOf([&] { port.SetRTS(); }), 31);
}

TEST_F(SimPort, ModemStatusShowsTheLines)
{
    port.Open();
    EXPECT_TRUE(port.ModemStatus().Empty());
    sim->SetModemStatus(comm::MS_CTS_ON | comm::MS_RLSD_ON);
    EXPECT_TRUE(port.ModemStatus() == TModemStatus({msCTS, msRLSD}));
    sim->SetModemStatus(comm::MS_DSR_ON | comm::MS_RING_ON);
    EXPECT_TRUE(port.ModemStatus() == TModemStatus({msDSR, msRing}));
    // The look that may skip a turn reads the same lines when the device is free, and a real
    // failure is still raised rather than taken for a busy device.
    TModemStatus lines;
    // On a free device the try form succeeds and gives the same lines as ModemStatus.
    ASSERT_TRUE(port.TryGetModemStatus(lines));
    EXPECT_TRUE(lines == TModemStatus({msDSR, msRing}));
    sim->FailNext(CommOp::ModemStatus, 31);
    EXPECT_EQ(ErrorCodeOf([&] { port.TryGetModemStatus(lines); }), 31);
}

TEST(ComPortLineErrors, ErrorWordsMapToTheirSet)
{
    EXPECT_TRUE(TCustomComPort::GetLineErrors(0x0A) == TLineErrors({leFrame, leOverrun}));
    // All eleven set bits are on: (1 << 11) - 1 is 2047.
    EXPECT_EQ(TCustomComPort::GetLineErrors(0x9F1F).Bits(), (1u << 11) - 1);
    EXPECT_TRUE(TCustomComPort::GetLineErrors(0x60E0).Empty());
}

// Runs each event test twice, once synchronized to the main thread and once on the event thread.
class SimEvents : public SimPort, public ::testing::WithParamInterface<bool> {
protected:
    void Bind(Recorder& r)
    {
        port.SetOnBreak(TNotifyEvent(&r, &Recorder::Break));
        port.SetOnCTSChange(TNotifyEvent(&r, &Recorder::CTS));
        port.SetOnDSRChange(TNotifyEvent(&r, &Recorder::DSR));
        port.SetOnLineError(TLineErrorEvent(&r, &Recorder::LineError));
        port.SetOnEvent1(TNotifyEvent(&r, &Recorder::Event1));
        port.SetOnEvent2(TNotifyEvent(&r, &Recorder::Event2));
        port.SetOnPrinterError(TNotifyEvent(&r, &Recorder::PrinterError));
        port.SetOnRing(TNotifyEvent(&r, &Recorder::Ring));
        port.SetOnRLSDChange(TNotifyEvent(&r, &Recorder::RLSD));
        port.SetOnRx80PercFull(TNotifyEvent(&r, &Recorder::Rx80));
        port.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
        port.SetOnRxFlag(TNotifyEvent(&r, &Recorder::RxFlag));
        port.SetOnTxEmpty(TNotifyEvent(&r, &Recorder::TxEmpty));
    }
};

TEST_P(SimEvents, EventsAreDispatchedInTableOrder)
{
    port.SetSynchronizeEvents(GetParam());
    Recorder r;
    Bind(r);
    port.Open();
    // All events at once, with an overrun so that LineError also fires: 13 handlers in all.
    sim->RaiseEvents(comm::EV_ALL, comm::CE_OVERRUN);
    ASSERT_TRUE(WaitUntil([&] { return r.Count() >= 13; }, 3000));
    EXPECT_EQ(r.Calls(), (std::vector<std::string>{"Break", "CTS", "DSR", "LineError", "Event1", "Event2",
                                                  "PrinterError", "Ring", "RLSD", "Rx80PercFull", "RxChar",
                                                  "RxFlag", "TxEmpty"}));
}

TEST_P(SimEvents, LinesBreakAndErrorsRaiseTheirEvents)
{
    port.SetSynchronizeEvents(GetParam());
    Recorder r;
    Bind(r);
    port.Open();
    sim->SetModemStatus(comm::MS_CTS_ON);
    ASSERT_TRUE(WaitUntil([&] { return r.Count() == 1; }, 3000));
    // CTS was already on, so only DSR and RLSD change, and the count goes from 1 to 3.
    sim->SetModemStatus(comm::MS_CTS_ON | comm::MS_DSR_ON | comm::MS_RLSD_ON);
    ASSERT_TRUE(WaitUntil([&] { return r.Count() == 3; }, 3000));
    sim->SignalBreak();
    ASSERT_TRUE(WaitUntil([&] { return r.Count() == 4; }, 3000));
    sim->SignalLineErrors(comm::CE_OVERRUN | comm::CE_FRAME);
    ASSERT_TRUE(WaitUntil([&] { return r.Count() == 5; }, 3000));
    EXPECT_EQ(r.Calls(), (std::vector<std::string>{"CTS", "DSR", "RLSD", "Break", "LineError"}));
    // A break raises no error event of its own: its error bit comes with the next report, and
    // errors that arrive together are reported together.
    ASSERT_EQ(r.lineErrors.size(), 1u);
    EXPECT_TRUE(r.lineErrors[0] == TLineErrors({leBreak, leOverrun, leFrame}));
    // Each error is reported once.
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_EQ(r.Count(), 5u);
}

TEST_P(SimEvents, DataArrivesThroughRxCharAndRxFlag)
{
    port.SetSynchronizeEvents(GetParam());
    port.Characters().SetEvent('\n');
    Recorder r;
    std::mutex m;
    std::string got;
    // The handler drains the queue with ReadString inside RxChar and appends under its own mutex.
    port.SetOnRxChar(TNotifyEvent::Function(&r, [&](TObject*) {
        std::string s = port.ReadString();
        std::lock_guard<std::mutex> lk(m);
        got += s;
        r.Add("RxChar");
    }));
    port.SetOnRxFlag(TNotifyEvent(&r, &Recorder::RxFlag));
    port.Open();
    sim->Feed("abc");
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> lk(m); return got == "abc"; }, 3000));
    sim->Feed("line\n");
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> lk(m); return got == "abcline\n"; }, 3000));
    // A fixed 30 ms pause, since the predicate never holds, so a late second RxFlag would be
    // counted.
    WaitUntil([] { return false; }, 30);
    auto calls = r.Calls();
    // Only the feed that holds the event character '\n' raises RxFlag.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "RxFlag"), 1);
}

INSTANTIATE_TEST_SUITE_P(Both, SimEvents, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Synchronized" : "OnEventThread"; });

TEST_F(SimPort, TheEventThreadRunsWhileANotificationEventIsAssigned)
{
    port.Open();
    // Open alone starts no event thread; the first handler starts one on the open port.
    EXPECT_FALSE(port.HasEventThread());
    Recorder r;
    port.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
    EXPECT_TRUE(port.HasEventThread());
    port.SetOnCTSChange(TNotifyEvent(&r, &Recorder::CTS));
    port.SetOnRxChar(nullptr);
    // The CTS handler keeps the thread alive after RxChar is cleared; clearing the last handler
    // stops it.
    EXPECT_TRUE(port.HasEventThread());
    port.SetOnCTSChange(nullptr);
    EXPECT_FALSE(port.HasEventThread());
    port.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
    port.Close();
    EXPECT_FALSE(port.HasEventThread());
    port.Open();
    // Close stops the thread, and reopening with a handler assigned starts it again.
    EXPECT_TRUE(port.HasEventThread());
}

TEST_F(SimPort, AHandlerBoundToAnotherObjectReplacesTheFirst)
{
    Recorder a, b;
    port.SetOnRxChar(TNotifyEvent(&a, &Recorder::RxChar));
    port.SetOnRxChar(TNotifyEvent(&b, &Recorder::RxChar));
    port.Open();
    sim->Feed("x");
    ASSERT_TRUE(WaitUntil([&] { return b.Count() == 1; }, 3000));
    // The handler bound to the first recorder is never called.
    EXPECT_EQ(a.Count(), 0u);
}

TEST_F(SimPort, AHandlerExceptionEndsTheWalkAndIsShownOnce)
{
    Recorder r;
    port.SetSynchronizeEvents(false);
    port.SetOnBreak(TNotifyEvent::Function(&r, [](TObject*) { throw Exception("boom"); }));
    port.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
    port.Open();
    // Break and RxChar arrive in the same batch, so the exception in Break stops RxChar from
    // running.
    sim->RaiseEvents(comm::EV_BREAK | comm::EV_RXCHAR);
    ASSERT_TRUE(WaitUntil([&] { return responder.Requests().size() == 1; }, 3000));
    // The exception is shown once with its message, and RxChar is not reached for that batch.
    EXPECT_EQ(responder.Texts(), QStringList{QStringLiteral("boom")});
    EXPECT_EQ(r.Count(), 0u);
    sim->Feed("x");
    // The thread survives the exception: a later feed reaches RxChar.
    ASSERT_TRUE(WaitUntil([&] { return r.Count() == 1; }, 3000));
}

TEST_F(SimPort, HardWaitErrorsReportOnceAndEndTheThread)
{
    struct Case {
        const char* name;
        comm::DWORD code;
        bool closes;
    };
    // Code 5 closes the port and runs AfterClose once. Code 31 leaves it open, but either way the
    // event thread ends.
    const Case cases[] = {{"access denied closes the port", 5, true}, {"another error leaves it open", 31, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TComPort p;
        p.SetDeviceName("sim:port");
        ErrorLog log;
        int afterClose = 0;
        p.OnError = TComErrorEvent(&log, &ErrorLog::OnError);
        p.AfterClose = TOpenCloseEvent::Function(&afterClose, [&](TCustomComPort*) { ++afterClose; });
        Recorder r;
        p.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
        p.Open();
        sim->FailNext(CommOp::WaitEvent, c.code);
        sim->RaiseEvents(comm::EV_RXCHAR); // ends the pending wait; the next one fails
        ASSERT_TRUE(WaitUntil([&] { return !log.Codes().empty(); }, 3000));
        // A fixed 50 ms pause, so a repeated report or a second close would be seen.
        WaitUntil([] { return false; }, 50);
        EXPECT_EQ(log.Codes(), std::vector<int>{int(c.code)});
        EXPECT_FALSE(p.HasEventThread());
        EXPECT_EQ(p.Active(), !c.closes);
        EXPECT_EQ(afterClose, c.closes ? 1 : 0);
        // Closes the case's port before the next case opens the same simulated device.
        p.Close();
    }
    // Without an abort the error is shown.
    TComPort p;
    p.SetDeviceName("sim:port");
    Recorder r;
    p.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
    p.Open();
    sim->FailNext(CommOp::WaitEvent, 31);
    sim->RaiseEvents(comm::EV_RXCHAR);
    ASSERT_TRUE(WaitUntil([&] { return responder.Requests().size() == 1; }, 3000));
    EXPECT_TRUE(p.Active());
}

TEST_F(SimPort, AnErrorHandlerThatClosesThePortEndsItOnce)
{
    int afterClose = 0;
    Recorder r;
    port.AfterClose = TOpenCloseEvent::Function(&afterClose, [&](TCustomComPort*) { ++afterClose; });
    port.OnError = TComErrorEvent::Function(&r, [&](TCustomComPort* p, EComError& e, TComAction& a) {
        r.Add("error " + std::to_string(e.ErrorCode));
        // Closing inside the error handler must not lead to a second close or a second report.
        p->Close();
        a = caAbort;
    });
    port.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
    port.Open();
    sim->Hangup();
    ASSERT_TRUE(WaitUntil([&] { return !port.Active(); }, 3000));
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(r.Calls(), std::vector<std::string>{"error 5"});
    EXPECT_EQ(afterClose, 1);
    // The hang-up gives exactly one error 5 and one AfterClose, and the abort keeps the dialog
    // away.
    EXPECT_TRUE(responder.Requests().empty());
}

TEST_F(SimPort, AHandlerThatClosesThePortEndsTheWalk)
{
    Recorder r;
    port.SetOnBreak(TNotifyEvent::Function(&r, [&](TObject*) {
        r.Add("Break");
        port.Close();
    }));
    port.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
    port.Open();
    sim->RaiseEvents(comm::EV_BREAK | comm::EV_RXCHAR);
    ASSERT_TRUE(WaitUntil([&] { return !port.Active(); }, 3000));
    WaitUntil([] { return false; }, 50);
    // RxChar came in the same batch as Break, but the close inside Break ends the walk before it.
    EXPECT_EQ(r.Calls(), std::vector<std::string>{"Break"});
    EXPECT_TRUE(responder.Requests().empty());
}

TEST_F(SimPort, OutputCountShowsWhatWaitsToBeSent)
{
    port.Open();
    // While the device is stalled, the 100 written bytes stay counted as output and the write
    // stays pending.
    sim->SetStalled(true);
    std::string data(100, 'q');
    port.Write(data.data(), int(data.size()), false);
    EXPECT_TRUE(port.WritePending());
    EXPECT_EQ(port.OutputCount(), 100);
    sim->SetStalled(false);
    port.WaitForWriteCompletion();
    EXPECT_EQ(port.OutputCount(), 0);
    EXPECT_EQ(sim->TakeSent(), data);
}

TEST_F(SimPort, ConfigDialogReadsBackWhatTheUserChose)
{
    port.SetBaudRate(br9600);
    port.Open();
    std::string shownFor;
    // The dialog hook receives the device name and a DCB that holds the current settings.
    TCustomComPort::SetConfigDialogFunc([&](const std::string& name, comm::DCB& dcb) {
        shownFor = name;
        EXPECT_EQ(dcb.BaudRate, 9600u);
        dcb.BaudRate = 38400;
        dcb.Parity = comm::EVENPARITY;
        return true;
    });
    // Returning true applies the changed DCB: 38400 reads back as brCustom and reaches the device
    // together with the parity.
    EXPECT_TRUE(port.ConfigDialog());
    EXPECT_EQ(shownFor, "sim:port");
    EXPECT_EQ(port.BaudRate(), brCustom);
    EXPECT_EQ(port.CustomBaudRate(), 38400);
    EXPECT_EQ(port.Parity(), paEven);
    EXPECT_EQ(sim->State().BaudRate, 38400u);
    EXPECT_EQ(sim->State().Parity, comm::EVENPARITY);
    TCustomComPort::SetConfigDialogFunc([](const std::string&, comm::DCB& dcb) {
        dcb.BaudRate = 50;
        return false;
    });
    // Returning false discards the hook's edit, so the rate stays 38400.
    EXPECT_FALSE(port.ConfigDialog());
    EXPECT_EQ(port.CustomBaudRate(), 38400);
    // The hook is set through the class, not a port, so it is reset to keep it away from later
    // tests.
    TCustomComPort::SetConfigDialogFunc(nullptr);
}

TEST_F(SimPort, ReplacingAHandlerWaitsUntilItHasFinished)
{
    std::atomic<bool> entered{false}, finished{false};
    Recorder r;
    port.SetSynchronizeEvents(false);
    // The CTS handler is assigned as well, so the thread would keep running even without RxChar.
    port.SetOnCTSChange(TNotifyEvent(&r, &Recorder::CTS));
    port.SetOnRxChar(TNotifyEvent::Function(&entered, [&](TObject*) {
        entered = true;
        // The handler is still sleeping when the main thread replaces it; the setter must wait
        // until it finishes.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        finished = true;
    }));
    port.Open();
    sim->Feed("x");
    auto t0 = Clock::now();
    while (!entered && MsSince(t0) < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(entered);
    port.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
    EXPECT_TRUE(finished) << "the setter returned while the old handler still ran";
    EXPECT_TRUE(port.HasEventThread());
}

TEST_F(SimPort, CloseServesAHandlerWaitingInAHandover)
{
    std::atomic<bool> entered{false}, served{false};
    port.SetSynchronizeEvents(false);
    port.SetOnRxChar(TNotifyEvent::Function(&entered, [&](TObject*) {
        entered = true;
        // The handler waits on the event thread for the main thread to run this. Close, called
        // from the main thread, must run it, or the two threads would wait on each other.
        Handover::Synchronize([&] { served = true; });
    }));
    port.Open();
    sim->Feed("x");
    auto t0 = Clock::now();
    while (!entered && MsSince(t0) < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(entered);
    // Gives the handler time to get from entered into Synchronize before Close starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port.Close();
    EXPECT_TRUE(served);
    EXPECT_FALSE(port.Active());
}

TEST_F(SimPort, ReadOfZeroBytesCompletesAnEarlierReadAndCallsBothEvents)
{
    Recorder r;
    int before = 0, after = 0;
    port.BeforeRead = TReadWriteEvent::Function(&before, [&](TObject*, void*, int, bool) { ++before; });
    port.AfterRead = TReadWriteEvent::Function(&after, [&](TObject*, void*, int, bool) { ++after; });
    port.SetOnLineError(TLineErrorEvent(&r, &Recorder::LineError));
    port.Open();
    char buf[5] = {};
    // A non-waiting read of five bytes stays pending until data arrives and the read is completed.
    port.Read(buf, 5, false);
    EXPECT_TRUE(port.ReadPending());
    sim->Feed("hello");
    sim->SignalLineErrors(comm::CE_RXPARITY);
    WaitUntil([&] { return r.Count() == 1; }, 3000); // the event thread may report it first
    // A zero-byte waiting read completes the earlier read. Both reads run BeforeRead and
    // AfterRead, hence 2 and 2.
    port.Read(nullptr, 0, true);
    EXPECT_FALSE(port.ReadPending());
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
    // The parity error is reported once, whether the event thread or the read sees it first.
    ASSERT_EQ(r.lineErrors.size(), 1u);
    EXPECT_TRUE(r.lineErrors[0] == TLineErrors({leParity}));
}

TEST_F(SimPort, FailedOrInvalidTransfersLeaveNothingInFlight)
{
    port.Open();
    char buf[4];
    sim->FailNext(CommOp::Read, 31);
    EXPECT_EQ(ErrorCodeOf([&] { port.Read(buf, 4, true); }), 31);
    EXPECT_FALSE(port.ReadPending());
    sim->FailNext(CommOp::Write, 31);
    EXPECT_EQ(ErrorCodeOf([&] { port.Write(buf, 4, true); }), 31);
    EXPECT_FALSE(port.WritePending());
    // Negative sizes are refused with code 87 before any transfer starts.
    EXPECT_EQ(ErrorCodeOf([&] { port.BufferSizes().SetInput(-1); }), 87);
    EXPECT_EQ(ErrorCodeOf([&] { port.Read(buf, -1, true); }), 87);
    EXPECT_EQ(ErrorCodeOf([&] { port.Write(buf, -1, true); }), 87);
    sim->Feed("abcd");
    // The port still works after the failures: "abcd" reads low byte first as 0x64636261.
    EXPECT_EQ(port.ReadDWord(), 0x64636261u);
    port.WriteString("ok");
    EXPECT_EQ(sim->WaitSent(2, 2000), "ok");
}

TEST_F(SimPort, AStalledWriteEndsWithTimeout)
{
    struct Case {
        const char* name;
        int constant;
        long minMs, maxMs;
    };
    // Without write timeouts a stalled line is still bounded, by five seconds and the line time.
    const Case cases[] = {{"write constant 100", 100, 90, 2000}, {"no write timeout", 0, 4900, 8000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TComPort p;
        p.SetDeviceName("sim:port");
        p.SetBaudRate(br9600);
        p.Timeouts().SetWriteConstant(c.constant);
        p.Open();
        sim->SetStalled(true);
        auto t0 = Clock::now();
        std::string text;
        EXPECT_EQ(ErrorCodeOf([&] { p.WriteString("stalled"); }, &text), 0);
        EXPECT_EQ(text, "Timeout");
        long ms = MsSince(t0);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
        sim->SetStalled(false);
        // Once the device is no longer stalled, the same port writes normally.
        p.WriteString("free");
        EXPECT_EQ(sim->WaitSent(4, 2000), "free");
    }
}

TEST_F(SimPort, HangUpOfTheDeviceClosesThePort)
{
    ErrorLog log;
    Recorder r;
    port.OnError = TComErrorEvent(&log, &ErrorLog::OnError);
    port.SetOnRxChar(TNotifyEvent(&r, &Recorder::RxChar));
    port.Open();
    sim->Hangup();
    EXPECT_TRUE(WaitUntil([&] { return !port.Active(); }, 3000));
    EXPECT_EQ(log.Codes(), std::vector<int>{5});
    // The hang-up closes the device as well as the port.
    EXPECT_FALSE(sim->IsOpen());
    // The simulated device still exists, so reopening throws no EComError.
    EXPECT_EQ(ErrorCodeOf([&] { port.Open(); }), -1);
}

TEST_F(SimPort, PriorityClassHoldsFromOpenToCloseAndIsRestored)
{
    // Raising the priority needs root, so without it the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "raising the priority needs privilege";
    const int before = Priority::GetProcessNice();
    port.SetPriorityClass(pcRealTime);
    port.Open();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), REALTIME_PRIORITY_CLASS);
    port.Close();
    // Close restores the nice value the process had before Open.
    EXPECT_EQ(Priority::GetProcessNice(), before);
    // Also when the open fails.
    sim->FailNext(CommOp::Open, 2);
    // A failed Open also leaves the nice value unchanged.
    EXPECT_EQ(ErrorCodeOf([&] { port.Open(); }), 2);
    EXPECT_EQ(Priority::GetProcessNice(), before);
}

} // namespace
