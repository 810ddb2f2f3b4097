// The device core: one driver thread per open device, the user-space input queue, pending
// transfers with their timeouts, and comm events.
#include "platform/comm/Comm.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/comm/CommBackend.h"
#include "platform/sys/Priority.h"

namespace comm {

namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD STATUS_PENDING = 0x103;
constexpr int kPollMs = 10; // modem lines, error counters and the output queue on real ports
// A stream: after a read of at least kBulkBytes, with no read transfer waiting, the driver looks
// at the device again only kBulkPauseMs later and takes everything that gathered meanwhile, reading
// until the device is empty. The device buffers that much: the kernel's line discipline holds
// 4 KiB (kPauseHolds; a real port's driver holds more in front of it) and throttles the line only
// when that is nearly full. So under a steady flood the driver and the event thread wake about 30
// times a second instead of at every chunk the line delivers. Sparse traffic and any pending read
// transfer (with its interval timeout) are served at once.
constexpr size_t kBulkBytes = 256;
constexpr int kBulkPauseMs = 35;
// A line that brings more than the device holds per pause (above about 117 KB/s: a burst on a
// pseudo-terminal, a fast adapter) would be held back by the kernel, or overrun it, while the
// driver sleeps. A round that finds kPauseHolds bytes or more shows such a line: the driver then
// follows it, reading whenever the device has data, until a span of a pause's length brings less
// than the device would hold (or the input queue's back-pressure holds the line).
constexpr size_t kPauseHolds = 4096;
// During a stream, the thread that waits in GetOverlappedResult for a comm event with EV_RXCHAR
// does the timed read itself (see Device::AwaitEvent): it has to wake for the bytes anyway, and
// the driver sleeps on. The driver takes the reading back once that thread has not come to wait
// for kReaderGraceMs (its handler is busy, or the port stops waiting).
constexpr int kReaderGraceMs = 250;

thread_local DWORD tlsError = 0;
thread_local DWORD tlsDetailCode = 0;
thread_local std::string tlsDetail;

bool Fail(DWORD code, const std::string& detail = {})
{
    tlsError = code;
    tlsDetailCode = detail.empty() ? 0 : code;
    tlsDetail = detail;
    return false;
}

DWORD Sat(uint64_t v) { return v > MAXDWORD ? MAXDWORD : DWORD(v); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Event

struct Event::Impl {
    std::mutex m;
    std::condition_variable cv;
    bool manual;
    bool set;
};

Event::Event(bool manualReset, bool initialState) : d_(new Impl)
{
    d_->manual = manualReset;
    d_->set = initialState;
}

Event::~Event() = default;

void Event::Set()
{
    std::lock_guard<std::mutex> lk(d_->m);
    d_->set = true;
    if (d_->manual)
        d_->cv.notify_all();
    else
        d_->cv.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lk(d_->m);
    d_->set = false;
}

bool Event::Wait(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lk(d_->m);
    auto ready = [this] { return d_->set; };
    bool ok;
    if (timeoutMs == INFINITE) {
        d_->cv.wait(lk, ready);
        ok = true;
    } else {
        ok = d_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready);
    }
    if (ok && !d_->manual)
        d_->set = false;
    return ok;
}

DWORD WaitForSingleObject(Event* e, DWORD timeoutMs)
{
    if (!e) {
        Fail(ERROR_INVALID_HANDLE);
        return MAXDWORD;
    }
    return e->Wait(timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// ---------------------------------------------------------------------------------------------
// Errors

DWORD GetLastError() { return tlsError; }

void SetLastError(DWORD code)
{
    tlsError = code;
    if (code != tlsDetailCode) {
        tlsDetailCode = 0;
        tlsDetail.clear();
    }
}

std::string SysErrorMessage(DWORD code)
{
    if (code != 0 && code == tlsDetailCode && !tlsDetail.empty())
        return tlsDetail;
    switch (code) {
    case 0: return "Der Vorgang wurde erfolgreich beendet.";
    case ERROR_FILE_NOT_FOUND: return "Das Gerät ist nicht vorhanden.";
    case ERROR_ACCESS_DENIED: return "Zugriff verweigert.";
    case ERROR_INVALID_HANDLE: return "Das Handle ist ungültig.";
    case ERROR_GEN_FAILURE: return "Ein an das System angeschlossenes Gerät funktioniert nicht.";
    case ERROR_NOT_SUPPORTED: return "Die Anforderung wird nicht unterstützt.";
    case ERROR_INVALID_PARAMETER: return "Falscher Parameter.";
    case ERROR_BUSY: return "Die angeforderte Ressource ist in Verwendung.";
    case ERROR_OPERATION_ABORTED:
        return "Der E/A-Vorgang wurde wegen eines Threadendes oder einer Anwendungsanforderung abgebrochen.";
    case ERROR_IO_INCOMPLETE: return "Das überlappende E/A-Ereignis ist nicht im signalisierten Zustand.";
    case ERROR_IO_PENDING: return "Ein überlappender E/A-Vorgang wird verarbeitet.";
    default: return "Systemfehler " + std::to_string(code) + ".";
    }
}

// ---------------------------------------------------------------------------------------------
// Device

class Device : public BackendSink {
public:
    Device(std::shared_ptr<Backend> b, std::string devicePath);
    ~Device() override;

    void Wake() override;
    void PostEvents(DWORD events, DWORD errors) override;
    void Close();

    std::mutex m;
    std::shared_ptr<Backend> backend;
    const std::string path; // the device as opened, for the texts of its failures
    bool closed = false;
    bool gone = false;

    std::vector<unsigned char> ring;
    size_t head = 0, count = 0;
    bool fullStall = false;
    Clock::time_point lastBulk; // the last read that brought a stream's worth of bytes
    bool following = false;     // the line is faster than pausing can take: read at its pace
    Clock::time_point spanStart; // the bytes taken since then judge the line's pace
    size_t spanBytes = 0;
    bool spanHeld = false;      // the full input queue held the line back during the span
    Clock::time_point readerSeen; // the last time a waiter for comm events offered to read

    COMMTIMEOUTS timeouts;
    DWORD baud = 9600;
    char evtChar = 0;

    DWORD mask = 0, history = 0, errors = 0;
    DWORD lastModem = 0;
    OVERLAPPED* waitOv = nullptr;
    DWORD* waitOut = nullptr;

    struct {
        bool active = false;
        OVERLAPPED* ov = nullptr;
        unsigned char* buf = nullptr;
        DWORD want = 0, got = 0;
        bool hasTotal = false, firstByte = false;
        Clock::time_point total, last;
        DWORD interval = 0;
    } rd;
    struct {
        bool active = false;
        OVERLAPPED* ov = nullptr;
        const unsigned char* buf = nullptr;
        DWORD want = 0, done = 0;
        Clock::time_point deadline;
    } wr;
    bool txWatch = false;

    // Called with m held.
    void Raise(DWORD events);
    void Complete(OVERLAPPED* ov, DWORD code, DWORD n);
    void SetGone();
    size_t TakeFromRing(unsigned char* dst, size_t n);
    void ServeRead(Clock::time_point now);
    // Reads what the device holds into the queue; true when there may be more to read now.
    bool DoRead(Clock::time_point now);
    // Reads until the device is empty (or the queue full); returns the bytes taken.
    size_t ReadRound(Clock::time_point now);
    // After a round that took this many bytes: whether the driver pauses or follows the line.
    void JudgePace(Clock::time_point now, size_t taken);
    // True while a stream's pause runs: the driver leaves the device alone until it ends.
    bool Pausing(Clock::time_point now) const;
    bool DoWrite(Clock::time_point now);
    void PollLines();
    void WakeLocked();
    // Waits until the comm-event wait ov completes; reads a stream meanwhile (without m held).
    void AwaitEvent(OVERLAPPED* ov);

private:
    void Run();
    int wakeFd_ = -1;
    bool stop_ = false;
    std::thread driver_;
};

Device::Device(std::shared_ptr<Backend> b, std::string devicePath)
    : backend(std::move(b)), path(std::move(devicePath)), ring(4096)
{
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    DCB dcb;
    if (backend->GetState(dcb) == 0) {
        baud = dcb.BaudRate;
        evtChar = dcb.EvtChar;
    }
    backend->Attach(this);
    driver_ = std::thread([this] { Run(); });
}

Device::~Device()
{
    Close();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void Device::Close()
{
    {
        std::lock_guard<std::mutex> lk(m);
        if (closed)
            return;
        closed = true;
        if (rd.active) {
            rd.active = false;
            Complete(rd.ov, ERROR_OPERATION_ABORTED, rd.got);
        }
        if (wr.active) {
            wr.active = false;
            Complete(wr.ov, ERROR_OPERATION_ABORTED, wr.done);
        }
        if (waitOv) {
            *waitOut = 0;
            OVERLAPPED* ov = waitOv;
            waitOv = nullptr;
            Complete(ov, ERROR_OPERATION_ABORTED, 0);
        }
        stop_ = true;
        WakeLocked();
    }
    if (driver_.joinable())
        driver_.join();
    // Without the lock: a simulated device may be posting events to us, with its own lock held.
    backend->Detach();
    std::lock_guard<std::mutex> lk(m);
    backend.reset();
}

void Device::WakeLocked()
{
    uint64_t one = 1;
    ssize_t n = ::write(wakeFd_, &one, sizeof one);
    (void)n;
}

void Device::Wake() { WakeLocked(); }

void Device::PostEvents(DWORD events, DWORD errs)
{
    std::lock_guard<std::mutex> lk(m);
    if (closed)
        return;
    errors |= errs;
    Raise(events);
}

void Device::Complete(OVERLAPPED* ov, DWORD code, DWORD n)
{
    ov->Internal = code;
    ov->InternalHigh = n;
    if (ov->hEvent)
        ov->hEvent->Set();
}

void Device::Raise(DWORD events)
{
    history |= events & mask;
    if (waitOv && (history & mask)) {
        *waitOut = history & mask;
        history = 0;
        OVERLAPPED* ov = waitOv;
        waitOv = nullptr;
        Complete(ov, 0, 0);
    }
}

void Device::SetGone()
{
    if (gone)
        return;
    gone = true;
    if (rd.active) {
        rd.active = false;
        Complete(rd.ov, ERROR_ACCESS_DENIED, rd.got);
    }
    if (wr.active) {
        wr.active = false;
        Complete(wr.ov, ERROR_ACCESS_DENIED, wr.done);
    }
    // The pending wait ends without events; the next wait fails with 5.
    if (waitOv) {
        *waitOut = 0;
        OVERLAPPED* ov = waitOv;
        waitOv = nullptr;
        Complete(ov, ERROR_ACCESS_DENIED, 0);
    }
}

size_t Device::TakeFromRing(unsigned char* dst, size_t n)
{
    size_t take = std::min(n, count);
    size_t first = std::min(take, ring.size() - head);
    std::memcpy(dst, ring.data() + head, first);
    if (take > first)
        std::memcpy(dst + first, ring.data(), take - first);
    head = (head + take) % ring.size();
    count -= take;
    if (count == 0)
        head = 0;
    if (take && fullStall) {
        fullStall = false;
        WakeLocked();
    }
    return take;
}

void Device::ServeRead(Clock::time_point now)
{
    if (!rd.active)
        return;
    size_t n = TakeFromRing(rd.buf + rd.got, rd.want - rd.got);
    if (n) {
        rd.got += DWORD(n);
        rd.last = now;
    }
    bool done = rd.got == rd.want || (rd.firstByte && rd.got > 0);
    if (!done && rd.hasTotal && now >= rd.total)
        done = true;
    if (!done && rd.interval && rd.got > 0 && now - rd.last >= std::chrono::milliseconds(rd.interval))
        done = true;
    if (done) {
        rd.active = false;
        Complete(rd.ov, 0, rd.got);
    }
}

bool Device::DoRead(Clock::time_point now)
{
    size_t space = ring.size() - count;
    if (space == 0) {
        fullStall = true;
        spanHeld = true;
        return false;
    }
    size_t tail = (head + count) % ring.size();
    size_t chunk = std::min(space, ring.size() - tail);
    long n = backend->ReadSome(ring.data() + tail, chunk);
    if (n < 0) {
        SetGone();
        return false;
    }
    if (n == 0)
        return false;
    size_t before = count;
    count += size_t(n);
    spanBytes += size_t(n);
    if (size_t(n) >= kBulkBytes)
        lastBulk = now;
    DWORD ev = EV_RXCHAR;
    if ((mask & EV_RXFLAG) && std::memchr(ring.data() + tail, evtChar, size_t(n)))
        ev |= EV_RXFLAG;
    size_t limit = ring.size() * 8 / 10;
    if (before < limit && count >= limit)
        ev |= EV_RX80FULL;
    Raise(ev);
    ServeRead(now);
    // A read that filled what was asked, or brought a stream's worth, may have left more behind:
    // the kernel hands over at most its line discipline's buffer per read and refills it from
    // what it holds in front. A small read has drained a polled device for now: the next poll
    // tells when more comes (or the line hangs up), without a read that finds nothing while a
    // woken reader waits for the lock. A device that wakes the driver itself is read until empty.
    return size_t(n) == chunk || size_t(n) >= kBulkBytes || backend->PollFd() < 0;
}

size_t Device::ReadRound(Clock::time_point now)
{
    const size_t before = spanBytes;
    for (int i = 0; i < 64 && !gone && DoRead(now); ++i) {
    }
    return spanBytes - before;
}

void Device::JudgePace(Clock::time_point now, size_t taken)
{
    if (taken >= kPauseHolds) {
        // The device was full, or nearly: waiting for the next pause would hold the line back.
        following = true;
        return;
    }
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now - spanStart).count();
    if (span < kBulkPauseMs)
        return;
    // A line that brings at least what the device holds per pause keeps being followed; one held
    // back by the full input queue is followed on, so that it is read as soon as there is room.
    if (following && !spanHeld)
        following = spanBytes * size_t(kBulkPauseMs) >= kPauseHolds * size_t(span);
    spanStart = now;
    spanBytes = 0;
    spanHeld = fullStall;
}

bool Device::Pausing(Clock::time_point now) const
{
    return backend->PollFd() >= 0 && !rd.active && !following &&
           now < lastBulk + std::chrono::milliseconds(kBulkPauseMs);
}

bool Device::DoWrite(Clock::time_point now)
{
    if (!wr.active)
        return false;
    long n = backend->WriteSome(wr.buf + wr.done, wr.want - wr.done);
    if (n < 0) {
        SetGone();
        return false;
    }
    wr.done += DWORD(n);
    if (wr.done == wr.want || now >= wr.deadline) {
        wr.active = false;
        Complete(wr.ov, 0, wr.done);
        if (mask & EV_TXEMPTY)
            txWatch = true;
    }
    return n > 0;
}

void Device::PollLines()
{
    DWORD ev = 0;
    if (mask & (EV_CTS | EV_DSR | EV_RING | EV_RLSD)) {
        DWORD st = 0;
        if (backend->ModemStatus(st) == 0) {
            DWORD diff = st ^ lastModem;
            lastModem = st;
            if (diff & MS_CTS_ON) ev |= EV_CTS;
            if (diff & MS_DSR_ON) ev |= EV_DSR;
            if (diff & MS_RLSD_ON) ev |= EV_RLSD;
            if ((diff & MS_RING_ON) && !(st & MS_RING_ON)) ev |= EV_RING; // end of a ring
        }
    }
    DWORD e = 0;
    if (backend->TakeErrors(e) == 0 && e) {
        errors |= e;
        if (e & CE_BREAK) ev |= EV_BREAK;
        if (e & (CE_FRAME | CE_OVERRUN | CE_RXPARITY | CE_RXOVER)) ev |= EV_ERR;
    }
    Raise(ev);
}

void Device::Run()
{
    // The driver stands in for the kernel's serial driver: it runs at the best priority allowed.
    Priority::SetThreadNiceLevel(Priority::CurrentThreadId(), 3);
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
        if (stop_)
            return;
        auto now = Clock::now();
        if (!gone) {
            const size_t before = spanBytes;
            bool moved = true;
            for (int i = 0; moved && i < 64; ++i) {
                moved = DoRead(now);
                moved = DoWrite(now) || moved;
            }
            JudgePace(now, spanBytes - before);
        }
        ServeRead(now);
        if (wr.active && now >= wr.deadline)
            DoWrite(now);
        if (txWatch && !wr.active) {
            DWORD q = 0;
            if (gone || (backend->OutQueue(q) == 0 && q == 0)) {
                txWatch = false;
                if (!gone)
                    Raise(EV_TXEMPTY);
            }
        }
        bool polling = !gone && backend->NeedsPolling() &&
                       (mask & (EV_CTS | EV_DSR | EV_RING | EV_RLSD | EV_ERR | EV_BREAK));
        if (polling)
            PollLines();

        // How long to sleep.
        Clock::time_point until = Clock::time_point::max();
        if (rd.active) {
            if (rd.hasTotal) until = std::min(until, rd.total);
            if (rd.interval && rd.got > 0) until = std::min(until, rd.last + std::chrono::milliseconds(rd.interval));
        }
        if (wr.active) until = std::min(until, wr.deadline);
        if (polling || txWatch) until = std::min(until, now + std::chrono::milliseconds(kPollMs));
        // In a stream, a polled device is looked at again after a pause (see kBulkPauseMs), by
        // the waiter for comm events while it keeps coming (see kReaderGraceMs); a line faster
        // than that is followed at its own pace (see kPauseHolds).
        const int fd = backend->PollFd();
        const Clock::time_point bulkUntil = lastBulk + std::chrono::milliseconds(kBulkPauseMs);
        const bool pausing = Pausing(now);
        const Clock::time_point readerUntil = readerSeen + std::chrono::milliseconds(kReaderGraceMs);
        if (pausing) until = std::min(until, now < readerUntil ? readerUntil : bulkUntil);
        int timeout = -1;
        if (until != Clock::time_point::max()) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count() + 1;
            timeout = int(std::max<long long>(0, std::min<long long>(ms, 60000)));
        }

        pollfd fds[2];
        fds[0] = {wakeFd_, POLLIN, 0};
        short want = 0;
        if (!gone && fd >= 0) {
            if (count < ring.size() && !pausing) want |= POLLIN;
            if (wr.active) want |= POLLOUT;
        }
        if (count == ring.size())
            fullStall = true;
        fds[1] = {want ? fd : -1, want, 0};
        lk.unlock();
        ::poll(fds, 2, timeout);
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            ssize_t n = ::read(wakeFd_, &v, sizeof v);
            (void)n;
        }
        lk.lock();
    }
}

void Device::AwaitEvent(OVERLAPPED* ov)
{
    Event* done = ov->hEvent;
    for (;;) {
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> lk(m);
            const Clock::time_point now = Clock::now();
            const Clock::time_point bulkUntil = lastBulk + std::chrono::milliseconds(kBulkPauseMs);
            // A stream is running when its last bulk read is at most one more pause ago.
            // A line that the driver follows at its own pace is left to the driver.
            const bool stream = waitOv == ov && (mask & EV_RXCHAR) && !closed && !gone && backend &&
                                backend->PollFd() >= 0 && !rd.active && !following &&
                                now < bulkUntil + std::chrono::milliseconds(kBulkPauseMs);
            bool reading = stream;
            if (stream && now >= bulkUntil) {
                // The pause is over: take what gathered, as the driver would. A read that brings
                // less than a stream's worth ends the stream: the driver watches the device again;
                // so does a round that shows the line faster than pausing can take.
                JudgePace(now, ReadRound(now));
                reading = !following && now < lastBulk + std::chrono::milliseconds(kBulkPauseMs);
            }
            if (reading && waitOv == ov) {
                readerSeen = now;
                const Clock::time_point next = lastBulk + std::chrono::milliseconds(kBulkPauseMs);
                timeoutMs = int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
            } else if (!reading && readerSeen != Clock::time_point{}) {
                // The driver may sleep on this thread's behalf: it takes the device back now.
                readerSeen = {};
                WakeLocked();
            }
        }
        if (timeoutMs < 0) {
            done->Wait(INFINITE);
            return;
        }
        if (done->Wait(DWORD(timeoutMs)))
            return;
    }
}

namespace {

// A failure of a device: error 5 of an open device means that it has gone. Whichever operation
// meets it first (the driver's read, a line setting, the modem status) marks the device gone, so
// that every report of the loss says so in the same words (it would read as a refusal).
// Called with the device's lock held.
bool FailOn(Device& d, DWORD code)
{
    if (code == ERROR_ACCESS_DENIED) {
        d.SetGone();
        return Fail(code, GoneText(d.path));
    }
    return Fail(code);
}

// Runs f on an open device with its lock held; fails with 6 when the handle is closed. With
// tryOnly set it fails with ERROR_BUSY when the lock is held elsewhere.
template <class F>
bool WithDevice(const HANDLE& h, CommOp op, F&& f, bool tryOnly = false)
{
    if (!h)
        return Fail(ERROR_INVALID_HANDLE);
    std::unique_lock<std::mutex> lk(h->m, std::defer_lock);
    if (!tryOnly)
        lk.lock();
    else if (!lk.try_lock())
        return Fail(ERROR_BUSY);
    if (h->closed)
        return Fail(ERROR_INVALID_HANDLE);
    if (op != CommOp::Count) {
        if (DWORD code = h->backend->Injected(op))
            return Fail(code);
    }
    DWORD code = f(*h);
    if (code)
        return FailOn(*h, code);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

namespace {

std::mutex deviceFolderMu;
std::string deviceFolder = "/dev";

std::string DeviceFolder()
{
    std::lock_guard<std::mutex> lk(deviceFolderMu);
    return deviceFolder;
}

} // namespace

void SetDeviceFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lk(deviceFolderMu);
    deviceFolder = folder;
}

std::string DevicePath(const std::string& nameIn)
{
    std::string name = nameIn;
    if (name.rfind("\\\\.\\", 0) == 0)
        name = name.substr(4);
    if (name.rfind("sim:", 0) == 0)
        return name;
    if (!name.empty() && name[0] == '/')
        return name;
    if (name.size() > 3 && name.compare(0, 3, "COM") == 0) {
        int n = 0;
        for (size_t i = 3; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9' || n > 1000)
                return {};
            n = n * 10 + (name[i] - '0');
        }
        if (name[3] == '0')
            return {};
        const std::string dev = DeviceFolder();
        if (n >= 1 && n <= 32) return dev + "/ttyS" + std::to_string(n - 1);
        if (n >= 33 && n <= 64) return dev + "/ttyUSB" + std::to_string(n - 33);
        if (n >= 65 && n <= 96) return dev + "/ttyACM" + std::to_string(n - 65);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Open and close

HANDLE CreateFile(const std::string& name)
{
    std::string path = DevicePath(name);
    if (path.empty()) {
        Fail(ERROR_FILE_NOT_FOUND);
        return {};
    }
    std::shared_ptr<Backend> b;
    DWORD err = 0;
    std::string text;
    if (path.rfind("sim:", 0) == 0)
        b = OpenSim(path.substr(4), err, text);
    else
        b = OpenTty(path, err, text);
    if (!b) {
        Fail(err ? err : ERROR_GEN_FAILURE, text);
        return {};
    }
    return std::make_shared<Device>(std::move(b), path);
}

bool CloseHandle(HANDLE& h)
{
    if (!h)
        return Fail(ERROR_INVALID_HANDLE);
    {
        std::lock_guard<std::mutex> lk(h->m);
        if (h->closed)
            return Fail(ERROR_INVALID_HANDLE);
    }
    h->Close();
    h.reset();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Settings

bool GetCommState(const HANDLE& h, DCB* dcb)
{
    return WithDevice(h, CommOp::GetState, [&](Device& d) { return d.backend->GetState(*dcb); });
}

bool SetCommState(const HANDLE& h, const DCB* dcb)
{
    return WithDevice(h, CommOp::SetState, [&](Device& d) {
        DWORD code = d.backend->SetState(*dcb);
        if (code == 0) {
            d.baud = dcb->BaudRate;
            d.evtChar = dcb->EvtChar;
        }
        return code;
    });
}

bool SetupComm(const HANDLE& h, DWORD inQueue, DWORD)
{
    return WithDevice(h, CommOp::Setup, [&](Device& d) -> DWORD {
        if (inQueue > (64u << 20))
            return ERROR_INVALID_PARAMETER; // no input queue of that size (or a negative size)
        size_t cap = std::max<size_t>({size_t(inQueue), d.count, 64});
        if (inQueue == 0 || cap == d.ring.size())
            return 0;
        std::vector<unsigned char> next(cap);
        size_t n = d.count;
        bool stall = d.fullStall;
        d.fullStall = false;
        d.TakeFromRing(next.data(), n);
        d.ring.swap(next);
        d.head = 0;
        d.count = n;
        if (stall || d.count < d.ring.size())
            d.WakeLocked();
        return 0;
    });
}

bool GetCommTimeouts(const HANDLE& h, COMMTIMEOUTS* t)
{
    return WithDevice(h, CommOp::Count, [&](Device& d) {
        *t = d.timeouts;
        return DWORD(0);
    });
}

bool SetCommTimeouts(const HANDLE& h, const COMMTIMEOUTS* t)
{
    return WithDevice(h, CommOp::SetTimeouts, [&](Device& d) {
        d.timeouts = *t;
        return DWORD(0);
    });
}

// ---------------------------------------------------------------------------------------------
// Transfers

bool ReadFile(const HANDLE& h, void* buffer, DWORD n, DWORD* done, OVERLAPPED* ov)
{
    if (done)
        *done = 0;
    bool pending = false;
    bool ok = WithDevice(h, CommOp::Read, [&](Device& d) -> DWORD {
        if (d.rd.active)
            return ERROR_BUSY;
        if (ov->hEvent)
            ov->hEvent->Reset();
        ov->Internal = STATUS_PENDING;
        ov->InternalHigh = 0;
        auto now = Clock::now();
        auto* buf = static_cast<unsigned char*>(buffer);
        DWORD got = DWORD(d.TakeFromRing(buf, n));
        const COMMTIMEOUTS& t = d.timeouts;
        bool immediate = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                         t.ReadTotalTimeoutConstant == 0;
        bool firstByte = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                         t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD;
        if (got == n || immediate || (firstByte && got > 0)) {
            d.Complete(ov, 0, got);
            if (done)
                *done = got;
            return 0;
        }
        if (d.gone) {
            d.Complete(ov, ERROR_ACCESS_DENIED, got);
            return ERROR_ACCESS_DENIED;
        }
        auto& r = d.rd;
        r.active = true;
        r.ov = ov;
        r.buf = buf;
        r.want = n;
        r.got = got;
        r.last = now;
        r.firstByte = firstByte;
        r.interval = (t.ReadIntervalTimeout != MAXDWORD) ? t.ReadIntervalTimeout : 0;
        uint64_t total = 0;
        if (firstByte) {
            total = t.ReadTotalTimeoutConstant;
        } else {
            uint64_t mul = t.ReadTotalTimeoutMultiplier == MAXDWORD ? 0 : t.ReadTotalTimeoutMultiplier;
            total = mul * n + t.ReadTotalTimeoutConstant;
        }
        r.hasTotal = total != 0;
        r.total = now + std::chrono::milliseconds(Sat(total));
        d.WakeLocked();
        pending = true;
        return ERROR_IO_PENDING;
    });
    (void)pending;
    return ok;
}

bool WriteFile(const HANDLE& h, const void* buffer, DWORD n, DWORD* done, OVERLAPPED* ov)
{
    if (done)
        *done = 0;
    return WithDevice(h, CommOp::Write, [&](Device& d) -> DWORD {
        if (d.wr.active)
            return ERROR_BUSY;
        if (ov->hEvent)
            ov->hEvent->Reset();
        ov->Internal = STATUS_PENDING;
        ov->InternalHigh = 0;
        if (d.gone) {
            d.Complete(ov, ERROR_ACCESS_DENIED, 0);
            return ERROR_ACCESS_DENIED;
        }
        auto* buf = static_cast<const unsigned char*>(buffer);
        long w = n ? d.backend->WriteSome(buf, n) : 0;
        if (w < 0) {
            d.SetGone();
            d.Complete(ov, DWORD(-w), 0);
            return DWORD(-w);
        }
        if (DWORD(w) == n) {
            d.Complete(ov, 0, n);
            if (done)
                *done = n;
            if (d.mask & EV_TXEMPTY) {
                d.txWatch = true;
                d.WakeLocked();
            }
            return 0;
        }
        const COMMTIMEOUTS& t = d.timeouts;
        uint64_t total = uint64_t(t.WriteTotalTimeoutMultiplier) * n + t.WriteTotalTimeoutConstant;
        if (total == 0) {
            // No timeout asked for: a stalled line still must not hold the writer for ever.
            // Allow twice the line time of the data plus five seconds.
            uint64_t lineMs = uint64_t(n) * 10 * 1000 / std::max<DWORD>(d.baud, 50);
            total = 5000 + 2 * lineMs;
        }
        d.wr.active = true;
        d.wr.ov = ov;
        d.wr.buf = buf;
        d.wr.want = n;
        d.wr.done = DWORD(w);
        d.wr.deadline = Clock::now() + std::chrono::milliseconds(Sat(total));
        d.WakeLocked();
        return ERROR_IO_PENDING;
    });
}

bool GetOverlappedResult(const HANDLE& h, OVERLAPPED* ov, DWORD* done, bool wait)
{
    if (!ov)
        return Fail(ERROR_INVALID_PARAMETER);
    if (wait && ov->hEvent) {
        if (h)
            h->AwaitEvent(ov);
        else
            ov->hEvent->Wait(INFINITE);
    }
    DWORD internal, high;
    if (h) {
        std::lock_guard<std::mutex> lk(h->m);
        internal = ov->Internal;
        high = ov->InternalHigh;
        if (done)
            *done = high;
        if (internal != 0 && internal != STATUS_PENDING)
            return FailOn(*h, internal);
    } else {
        internal = ov->Internal;
        high = ov->InternalHigh;
    }
    if (done)
        *done = high;
    if (internal == STATUS_PENDING)
        return Fail(ERROR_IO_INCOMPLETE);
    if (internal != 0)
        return Fail(internal);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Events and errors

bool SetCommMask(const HANDLE& h, DWORD mask)
{
    return WithDevice(h, CommOp::SetMask, [&](Device& d) -> DWORD {
        DWORD before = d.mask;
        d.mask = mask & EV_ALL;
        // Events already seen that the new mask still asks for are kept, so that changing the
        // mask never loses an arrival that no wait has reported yet.
        d.history &= d.mask;
        if ((mask & ~before) & (EV_CTS | EV_DSR | EV_RING | EV_RLSD)) {
            DWORD st = 0;
            if (d.backend->ModemStatus(st) == 0)
                d.lastModem = st;
        }
        if (d.waitOv) {
            *d.waitOut = 0;
            OVERLAPPED* ov = d.waitOv;
            d.waitOv = nullptr;
            d.Complete(ov, 0, 0);
        }
        d.WakeLocked();
        return 0;
    });
}

bool GetCommMask(const HANDLE& h, DWORD* mask)
{
    return WithDevice(h, CommOp::Count, [&](Device& d) {
        *mask = d.mask;
        return DWORD(0);
    });
}

bool WaitCommEvent(const HANDLE& h, DWORD* mask, OVERLAPPED* ov)
{
    return WithDevice(h, CommOp::WaitEvent, [&](Device& d) -> DWORD {
        if (d.waitOv)
            return ERROR_INVALID_PARAMETER;
        if (d.gone)
            return ERROR_ACCESS_DENIED;
        if (ov->hEvent)
            ov->hEvent->Reset();
        ov->InternalHigh = 0;
        if (d.mask == 0 || (d.history & d.mask)) {
            *mask = d.history & d.mask;
            d.history = 0;
            d.Complete(ov, 0, 0);
            return 0;
        }
        ov->Internal = STATUS_PENDING;
        d.waitOv = ov;
        d.waitOut = mask;
        return ERROR_IO_PENDING;
    });
}

bool ClearCommError(const HANDLE& h, DWORD* errors, COMSTAT* stat)
{
    return WithDevice(h, CommOp::ClearError, [&](Device& d) -> DWORD {
        if (!d.gone && d.backend->NeedsPolling()) {
            DWORD e = 0;
            if (d.backend->TakeErrors(e) == 0)
                d.errors |= e;
        }
        if (errors)
            *errors = d.errors;
        d.errors = 0;
        if (stat) {
            stat->Flags = 0;
            stat->cbInQue = DWORD(d.count);
            DWORD q = 0;
            if (!d.gone)
                d.backend->OutQueue(q);
            stat->cbOutQue = q + (d.wr.active ? d.wr.want - d.wr.done : 0);
        }
        return 0;
    });
}

bool PurgeComm(const HANDLE& h, DWORD flags)
{
    return WithDevice(h, CommOp::Purge, [&](Device& d) -> DWORD {
        if ((flags & PURGE_RXABORT) && d.rd.active) {
            d.rd.active = false;
            d.Complete(d.rd.ov, ERROR_OPERATION_ABORTED, d.rd.got);
        }
        if ((flags & PURGE_TXABORT) && d.wr.active) {
            d.wr.active = false;
            d.Complete(d.wr.ov, ERROR_OPERATION_ABORTED, d.wr.done);
        }
        if (flags & PURGE_RXCLEAR) {
            d.head = d.count = 0;
            if (d.fullStall) {
                d.fullStall = false;
                d.WakeLocked();
            }
        }
        if (!d.gone && (flags & (PURGE_RXCLEAR | PURGE_TXCLEAR)))
            d.backend->Flush(flags & PURGE_RXCLEAR, flags & PURGE_TXCLEAR);
        return 0;
    });
}

bool EscapeCommFunction(const HANDLE& h, DWORD func)
{
    return WithDevice(h, CommOp::Escape, [&](Device& d) -> DWORD {
        if (func == SETBREAK || func == CLRBREAK)
            return d.backend->Break(func == SETBREAK);
        if (func < SETXOFF || func > RESETDEV)
            return ERROR_INVALID_PARAMETER;
        return d.backend->Escape(func);
    });
}

bool SetCommBreak(const HANDLE& h)
{
    return WithDevice(h, CommOp::Break, [&](Device& d) { return d.backend->Break(true); });
}

bool ClearCommBreak(const HANDLE& h)
{
    return WithDevice(h, CommOp::Break, [&](Device& d) { return d.backend->Break(false); });
}

namespace {

bool ModemStatusOf(const HANDLE& h, DWORD* status, bool tryOnly)
{
    return WithDevice(
        h, CommOp::ModemStatus,
        [&](Device& d) {
            DWORD st = 0;
            DWORD code = d.backend->ModemStatus(st);
            *status = code ? 0 : st;
            return code;
        },
        tryOnly);
}

} // namespace

bool GetCommModemStatus(const HANDLE& h, DWORD* status) { return ModemStatusOf(h, status, false); }

bool TryGetCommModemStatus(const HANDLE& h, DWORD* status) { return ModemStatusOf(h, status, true); }

bool TransmitCommChar(const HANDLE& h, char c)
{
    return WithDevice(h, CommOp::Write, [&](Device& d) -> DWORD {
        if (d.gone)
            return ERROR_ACCESS_DENIED;
        unsigned char b = static_cast<unsigned char>(c);
        long w = d.backend->WriteSome(&b, 1);
        if (w < 0) {
            d.SetGone();
            return DWORD(-w);
        }
        return w == 1 ? 0 : ERROR_BUSY;
    });
}

bool FlushFileBuffers(const HANDLE& h)
{
    for (;;) {
        bool done = false;
        bool ok = WithDevice(h, CommOp::Count, [&](Device& d) -> DWORD {
            if (d.gone)
                return ERROR_ACCESS_DENIED;
            DWORD q = 0;
            if (!d.wr.active && d.backend->OutQueue(q) == 0 && q == 0)
                done = true;
            return 0;
        });
        if (!ok || done)
            return ok;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// ---------------------------------------------------------------------------------------------
// Configuration and names

bool GetDefaultCommConfig(const std::string& name, COMMCONFIG* cc, DWORD* size)
{
    if (!cc || (size && *size < sizeof(COMMCONFIG))) {
        if (size)
            *size = sizeof(COMMCONFIG);
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::string path = DevicePath(name);
    if (path.empty())
        return Fail(ERROR_FILE_NOT_FOUND);
    DCB dcb;
    DWORD code = path.rfind("sim:", 0) == 0 ? ReadSimConfig(path.substr(4), dcb) : ReadTtyConfig(path, dcb);
    if (code)
        return Fail(code);
    cc->dwSize = sizeof(COMMCONFIG);
    cc->wVersion = 1;
    cc->dcb = dcb;
    if (size)
        *size = sizeof(COMMCONFIG);
    return true;
}

bool SetDefaultCommConfig(const std::string&, const COMMCONFIG*, DWORD) { return Fail(ERROR_NOT_SUPPORTED); }

void QueryDevices(std::vector<std::string>& names)
{
    for (int n = 1; n <= 96; ++n) {
        std::string com = "COM" + std::to_string(n);
        COMMCONFIG cc;
        DWORD size = sizeof cc;
        if (GetDefaultCommConfig(com, &cc, &size))
            names.push_back(com);
    }
}

} // namespace comm
