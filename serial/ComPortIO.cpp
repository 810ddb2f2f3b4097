// TCustomComPort: transfers, counts, line functions, notification events and the event thread.
#include <cstring>

#include "platform/sys/Priority.h"
#include "platform/gui/Handover.h"
#include "serial/ComPort.h"

namespace {

thread_local TComThread* tlsThread = nullptr;

struct DispatchRow {
    comm::DWORD bit;
    int slot;
};

// Dispatch order of the notification events.
constexpr DispatchRow kRows[] = {
    {comm::EV_BREAK, 0},  {comm::EV_CTS, 1},      {comm::EV_DSR, 2},     {comm::EV_ERR, 3},
    {comm::EV_EVENT1, 4}, {comm::EV_EVENT2, 5},   {comm::EV_PERR, 6},    {comm::EV_RING, 7},
    {comm::EV_RLSD, 8},   {comm::EV_RX80FULL, 9}, {comm::EV_RXCHAR, 10}, {comm::EV_RXFLAG, 11},
    {comm::EV_TXEMPTY, 12},
};

// Marks the event thread as waiting in a transfer, so that stopping it can abort the transfer.
struct TransferMark {
    TransferMark() { if (tlsThread) tlsThread->MarkTransfer(true); }
    ~TransferMark() { if (tlsThread) tlsThread->MarkTransfer(false); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Transfers

void TCustomComPort::Read(void* Buffer, int Count, bool WaitOnCompletion)
{
    CheckActive();
    if (Count < 0)
        RaiseError(int(comm::ERROR_INVALID_PARAMETER), comm::SysErrorMessage(comm::ERROR_INVALID_PARAMETER));
    if (BeforeRead)
        BeforeRead(this, Buffer, Count, WaitOnCompletion);
    WaitForReadCompletion();
    readCount_ = Count;
    if (Count != 0) {
        comm::HANDLE h = Handle();
        readOv_ = comm::OVERLAPPED();
        readOv_.hEvent = readEvent_.get();
        readEvent_->Reset();
        comm::DWORD done = 0;
        bool ok = comm::ReadFile(h, Buffer, comm::DWORD(Count), &done, &readOv_);
        if (!ok && comm::GetLastError() != comm::ERROR_IO_PENDING)
            readEvent_->Set(); // nothing is in flight after a failed start
        Check(ok);
        // A read that completed at once but short is as much a timeout as a pending one.
        if (ok && int(done) != Count)
            RaiseError(0, "Timeout");
        if (WaitOnCompletion)
            WaitForReadCompletion();
    }
    if (AfterRead)
        AfterRead(this, Buffer, Count, WaitOnCompletion);
}

void TCustomComPort::Write(const void* Buffer, int Count, bool WaitOnCompletion)
{
    CheckActive();
    if (Count < 0)
        RaiseError(int(comm::ERROR_INVALID_PARAMETER), comm::SysErrorMessage(comm::ERROR_INVALID_PARAMETER));
    void* buf = const_cast<void*>(Buffer);
    if (BeforeWrite)
        BeforeWrite(this, buf, Count, WaitOnCompletion);
    WaitForWriteCompletion();
    writeCount_ = Count;
    if (Count != 0) {
        comm::HANDLE h = Handle();
        writeOv_ = comm::OVERLAPPED();
        writeOv_.hEvent = writeEvent_.get();
        writeEvent_->Reset();
        comm::DWORD done = 0;
        bool ok = comm::WriteFile(h, Buffer, comm::DWORD(Count), &done, &writeOv_);
        if (!ok && comm::GetLastError() != comm::ERROR_IO_PENDING)
            writeEvent_->Set();
        Check(ok);
        if (ok && int(done) != Count)
            RaiseError(0, "Timeout");
        if (WaitOnCompletion)
            WaitForWriteCompletion();
    }
    if (AfterWrite)
        AfterWrite(this, buf, Count, WaitOnCompletion);
}

void TCustomComPort::WaitForReadCompletion()
{
    if (ReadPending()) {
        comm::DWORD n = 0;
        bool ok;
        {
            TransferMark mark;
            ok = comm::GetOverlappedResult(Handle(), &readOv_, &n, true);
        }
        // A transfer aborted because the port is stopping its event thread ends silently.
        if (!ok && comm::GetLastError() == comm::ERROR_OPERATION_ABORTED && tlsThread && tlsThread->StopRequested())
            Abort();
        Check(ok);
        if (int(n) != readCount_)
            RaiseError(0, "Timeout");
    }
    CheckLineErrors();
}

void TCustomComPort::WaitForWriteCompletion()
{
    if (WritePending()) {
        comm::DWORD n = 0;
        bool ok;
        {
            TransferMark mark;
            ok = comm::GetOverlappedResult(Handle(), &writeOv_, &n, true);
        }
        if (!ok && comm::GetLastError() == comm::ERROR_OPERATION_ABORTED && tlsThread && tlsThread->StopRequested())
            Abort();
        Check(ok);
        if (int(n) != writeCount_)
            RaiseError(0, "Timeout");
    }
    CheckLineErrors();
}

bool TCustomComPort::ReadPending() { return readEvent_ && !readEvent_->Wait(0); }

bool TCustomComPort::WritePending() { return writeEvent_ && !writeEvent_->Wait(0); }

char TCustomComPort::ReadChar()
{
    char c = 0;
    Read(&c, 1, true);
    return c;
}

uint8_t TCustomComPort::ReadByte()
{
    uint8_t b = 0;
    Read(&b, 1, true);
    return b;
}

uint16_t TCustomComPort::ReadWord()
{
    uint8_t b[2] = {};
    Read(b, 2, true);
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TCustomComPort::ReadDWord()
{
    uint8_t b[4] = {};
    Read(b, 4, true);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void TCustomComPort::WriteChar(char c) { Write(&c, 1, true); }

void TCustomComPort::WriteByte(uint8_t b) { Write(&b, 1, true); }

void TCustomComPort::WriteWord(uint16_t w)
{
    uint8_t b[2] = {uint8_t(w), uint8_t(w >> 8)};
    Write(b, 2, true);
}

void TCustomComPort::WriteDWord(uint32_t d)
{
    uint8_t b[4] = {uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)};
    Write(b, 4, true);
}

std::string TCustomComPort::ReadString()
{
    WaitForReadCompletion();
    std::string s(size_t(InputCount()), '\0');
    Read(s.data(), int(s.size()), true);
    return s;
}

void TCustomComPort::WriteString(const std::string& s) { Write(s.data(), int(s.size()), true); }

std::string TCustomComPort::ReadUntil(char terminator)
{
    std::string s;
    for (;;) {
        char c = ReadChar();
        s += c;
        if (c == terminator)
            return s;
    }
}

std::string TCustomComPort::ReadLine() { return ReadUntil('\r'); }

// ---------------------------------------------------------------------------------------------
// Counts and line errors

// Clears the device's error state and reports the line errors it held to OnLineError; fills
// st with the queue counts when given.
void TCustomComPort::ReportLineErrors(comm::COMSTAT* st)
{
    CheckActive();
    comm::DWORD errors = 0;
    Check(comm::ClearCommError(Handle(), &errors, st));
    if (errors) {
        TLineErrorEvent e = OnLineError();
        if (e)
            e(this, GetLineErrors(errors));
    }
}

int TCustomComPort::InputCount()
{
    comm::COMSTAT st;
    ReportLineErrors(&st);
    return int(st.cbInQue);
}

int TCustomComPort::OutputCount()
{
    comm::COMSTAT st;
    ReportLineErrors(&st);
    return int(st.cbOutQue);
}

void TCustomComPort::CheckLineErrors() { ReportLineErrors(nullptr); }

void TCustomComPort::ClearLineErrors()
{
    CheckActive();
    comm::DWORD errors = 0;
    Check(comm::ClearCommError(Handle(), &errors, nullptr));
}

TLineErrors TCustomComPort::GetLineErrors(uint32_t errorWord)
{
    TLineErrors s;
    for (int i = 0; i < 11; ++i)
        if (errorWord & LineErrorBits[i])
            s.Include(TLineError(i));
    return s;
}

// ---------------------------------------------------------------------------------------------
// Purging and line functions

void TCustomComPort::Purge(uint32_t flags)
{
    comm::HANDLE h = Handle();
    if (!h)
        return;
    Check(comm::PurgeComm(h, flags));
}

void TCustomComPort::PurgeInput() { Purge(comm::PURGE_RXABORT | comm::PURGE_RXCLEAR); }
void TCustomComPort::PurgeOutput() { Purge(comm::PURGE_TXABORT | comm::PURGE_TXCLEAR); }
void TCustomComPort::ClearInput() { Purge(comm::PURGE_RXCLEAR); }
void TCustomComPort::ClearOutput() { Purge(comm::PURGE_TXCLEAR); }
void TCustomComPort::AbortInput() { Purge(comm::PURGE_RXABORT); }
void TCustomComPort::AbortOutput() { Purge(comm::PURGE_TXABORT); }

void TCustomComPort::Flush()
{
    comm::HANDLE h = Handle();
    if (!h)
        return;
    Check(comm::FlushFileBuffers(h));
}

void TCustomComPort::Escape(uint32_t func)
{
    CheckActive();
    Check(comm::EscapeCommFunction(Handle(), func));
}

void TCustomComPort::SetBreak()
{
    CheckActive();
    Check(comm::SetCommBreak(Handle()));
}

void TCustomComPort::ClearBreak()
{
    CheckActive();
    Check(comm::ClearCommBreak(Handle()));
}

void TCustomComPort::SetDTR() { Escape(comm::SETDTR); }
void TCustomComPort::ClearDTR() { Escape(comm::CLRDTR); }
void TCustomComPort::SetRTS() { Escape(comm::SETRTS); }
void TCustomComPort::ClearRTS() { Escape(comm::CLRRTS); }
void TCustomComPort::SetXOn() { Escape(comm::SETXON); }
void TCustomComPort::SetXOff() { Escape(comm::SETXOFF); }
void TCustomComPort::ResetDevice() { Escape(comm::RESETDEV); }

void TCustomComPort::TransmitChar(char c)
{
    CheckActive();
    Check(comm::TransmitCommChar(Handle(), c));
}

namespace {

TModemStatus ModemStatusSet(comm::DWORD st)
{
    TModemStatus s;
    for (int i = 0; i < 4; ++i)
        if (st & ModemStatusBits[i])
            s.Include(TModemStatusValue(i));
    return s;
}

} // namespace

TModemStatus TCustomComPort::GetModemStatus()
{
    CheckActive();
    comm::DWORD st = 0;
    Check(comm::GetCommModemStatus(Handle(), &st));
    return ModemStatusSet(st);
}

bool TCustomComPort::TryGetModemStatus(TModemStatus& s)
{
    CheckActive();
    comm::DWORD st = 0;
    if (!comm::TryGetCommModemStatus(Handle(), &st)) {
        if (comm::GetLastError() == comm::ERROR_BUSY)
            return false;
        Check(false);
    }
    s = ModemStatusSet(st);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Notification events

TNotifyEvent TCustomComPort::Notify(Slot s) const
{
    std::lock_guard<std::mutex> lk(eventsMu_);
    return notify_[s];
}

TLineErrorEvent TCustomComPort::OnLineError() const
{
    std::lock_guard<std::mutex> lk(eventsMu_);
    return onLineError_;
}

void TCustomComPort::SetNotify(Slot s, const TNotifyEvent& e)
{
    {
        std::lock_guard<std::mutex> lk(eventsMu_);
        // The binding is compared whole (object and method), so a handler bound to another
        // object replaces the old one instead of leaving the port calling the first object.
        if (notify_[s] == e)
            return;
        notify_[s] = e;
    }
    SetComEventMask();
    WaitForDispatch();
}

void TCustomComPort::SetOnLineError(const TLineErrorEvent& e)
{
    {
        std::lock_guard<std::mutex> lk(eventsMu_);
        if (onLineError_ == e)
            return;
        onLineError_ = e;
    }
    SetComEventMask();
    WaitForDispatch();
}

void TCustomComPort::WaitForDispatch()
{
    // A handler replaced on the main thread may still be running on the event thread; once the
    // setter returns, the old handler is neither running nor called again, so its object may go.
    if (!Handover::IsMainThread() || !thread_)
        return;
    TComThread* t = thread_.get();
    if (t->inHandover_.load() || std::this_thread::get_id() == t->Id())
        return;
    Handover::WaitServing([t] { return !t->dispatching_.load(); });
}

bool TCustomComPort::HandedToMainThread(const std::function<void()>& work)
{
    if (Handover::IsMainThread())
        return false;
    // The event thread hands over through its own Synchronize, so that the port knows it waits.
    if (TComThread* t = TComThread::Current())
        t->Synchronize(work);
    else
        Handover::Synchronize(work);
    return true;
}

void TCustomComPort::SetComEventMask()
{
    if (HandedToMainThread([this] { SetComEventMask(); }))
        return;
    comm::HANDLE h = Handle();
    if (!h)
        return;
    comm::DWORD mask = 0;
    {
        std::lock_guard<std::mutex> lk(eventsMu_);
        for (const auto& row : kRows) {
            bool assigned = row.slot == kLineError ? bool(onLineError_) : bool(notify_[row.slot]);
            if (assigned)
                mask |= row.bit;
        }
    }
    if (mask == 0)
        DestroyThread();
    Check(comm::SetCommMask(h, mask));
    if (mask != 0)
        CreateThread();
}

// ---------------------------------------------------------------------------------------------
// The event thread

bool TCustomComPort::HasEventThread() const { return static_cast<bool>(thread_); }

void TCustomComPort::ReapThreads(bool all)
{
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (all || (*it)->Finished()) {
            Handover::Join((*it)->thread_);
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

void TCustomComPort::CreateThread()
{
    if (thread_)
        return;
    ReapThreads(false);
    try {
        thread_ = std::make_unique<TComThread>(this);
    } catch (const std::system_error&) {
        thread_.reset();
    }
    if (!thread_)
        RaiseError(0, "Can't create thread");
}

void TCustomComPort::DestroyThread()
{
    if (!thread_)
        return;
    TComThread* t = thread_.get();
    t->stop_.store(true);
    comm::HANDLE h = Handle();
    if (h)
        comm::SetCommMask(h, 0);
    const bool self = std::this_thread::get_id() == t->Id();
    if (self || t->inHandover_.load() || !Handover::IsMainThread()) {
        // The thread waits for us (or is us): it leaves its loop once we return; collect it later.
        retired_.push_back(std::move(thread_));
        return;
    }
    Handover::WaitServing([&] {
        // A handler of the thread may wait in a transfer that will never complete.
        if (t->inTransfer_.load() && h)
            comm::PurgeComm(h, comm::PURGE_RXABORT | comm::PURGE_TXABORT);
        return t->Finished();
    });
    if (t->thread_.joinable())
        t->thread_.join();
    thread_.reset();
}

void TCustomComPort::ThreadProc(TComThread* t)
{
    const comm::HANDLE& h = t->handle_;
    if (comm::WaitCommEvent(h, &receivedMask_, &eventOv_)) {
        if (!t->StopRequested())
            Dispatch(t);
        return;
    }
    if (t->StopRequested())
        return;
    comm::DWORD code = comm::GetLastError();
    if (code == comm::ERROR_IO_PENDING) {
        // Waiting through the device lets this thread read a stream's bytes itself while it waits.
        // Whatever ended the wait (events, an empty mask, an abort) is dispatched as it stands.
        comm::DWORD unused = 0;
        comm::GetOverlappedResult(h, &eventOv_, &unused, true);
        if (!t->StopRequested())
            Dispatch(t);
        return;
    }
    // A hard error of the wait: report it once on the main thread, close the port after access
    // denied (the device has gone), and end the thread. Both happen in one hand-over, after which
    // this thread touches nothing of the port.
    std::string text = comm::SysErrorMessage(code);
    comm::SetLastError(0);
    t->ending_.store(true);
    t->Synchronize([this, t, code, text] {
        if (t->StopRequested() || thread_.get() != t)
            return; // the port has stopped this thread meanwhile
        retired_.push_back(std::move(thread_));
        threadErrorCode_.store(code);
        threadErrorText_ = text;
        Guarded([this] { RaiseThreadError(); });
        if (code == comm::ERROR_ACCESS_DENIED)
            Guarded([this] { Close(); });
    });
}

void TCustomComPort::RaiseThreadError()
{
    int code = int(threadErrorCode_.load());
    RaiseError(code, threadErrorText_.empty() ? comm::SysErrorMessage(comm::DWORD(code)) : threadErrorText_);
}

void TCustomComPort::Dispatch(TComThread* t)
{
    if (synchronizeEvents_) {
        t->Synchronize([this, t] { ThreadDoEvent(t); });
    } else {
        t->dispatching_.store(true);
        ThreadDoEvent(t);
        t->dispatching_.store(false);
    }
}

void TCustomComPort::ThreadDoEvent(TComThread* t)
{
    const comm::DWORD mask = receivedMask_;
    Guarded([&] {
        for (const auto& row : kRows) {
            // A handler that closed the port or removed the events ends the walk.
            if (t && t->StopRequested())
                break;
            if (!(mask & row.bit))
                continue;
            if (row.slot == kLineError) {
                if (OnLineError())
                    CheckLineErrors();
                continue;
            }
            TNotifyEvent e = Notify(Slot(row.slot));
            if (e)
                e(this);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// TComThread

TComThread::TComThread(TCustomComPort* port) : port_(port), handle_(port->Handle())
{
    thread_ = std::thread([this] { Execute(); });
    id_ = thread_.get_id();
}

TComThread::~TComThread()
{
    if (thread_.joinable())
        thread_.join();
}

TComThread* TComThread::Current() { return tlsThread; }

void TComThread::MarkTransfer(bool on) { inTransfer_.store(on); }

void TComThread::Synchronize(const std::function<void()>& work)
{
    Handover::Synchronize([&] {
        inHandover_.store(true);
        struct Clear {
            std::atomic<bool>& f;
            ~Clear() { f.store(false); }
        } clear{inHandover_};
        work();
    });
}

void TComThread::ApplyPriority(TThreadPriority p)
{
    long tid = tid_.load();
    if (tid)
        Priority::SetThreadNiceLevel(tid, int(p) - 3);
}

void TComThread::Execute()
{
    tlsThread = this;
    tid_.store(Priority::CurrentThreadId());
    ApplyPriority(port_->ThreadPriority());
    while (!stop_.load() && !ending_.load())
        port_->ThreadProc(this);
    handle_.reset();
    finished_.store(true);
}
