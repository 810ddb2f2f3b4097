/*
 * Simulated devices kept in a name-keyed registry of shared pointers, each a Backend whose state
 * mu_ guards. Test-side calls change input, stall, hang-up or modem lines, then wake the attached
 * sink or post events to it under sinkMu_. The driver side moves bytes through ReadSome and
 * WriteSome. OpenSim finds a device and claims it with TryOpen, and Detach releases it. A failure
 * set with FailNext is used up by the next TryOpen or Injected for that operation; both also count
 * the call.
 */
#include "platform/comm/SimDevice.h"

#include <chrono>

namespace comm {

namespace {

std::mutex registryMu;
std::map<std::string, std::shared_ptr<SimDevice>>& Registry()
{
    // A function-local static, built on first use; every access holds registryMu.
    static std::map<std::string, std::shared_ptr<SimDevice>> r;
    return r;
}

} // namespace

std::shared_ptr<SimDevice> SimDevice::Create(const std::string& name)
{
    auto d = std::make_shared<SimDevice>(name);
    std::lock_guard<std::mutex> lk(registryMu);
    // A device already under this name is replaced; a port that holds the old one keeps it through
    // its shared pointer.
    Registry()[name] = d;
    return d;
}

void SimDevice::Remove(const std::string& name)
{
    std::lock_guard<std::mutex> lk(registryMu);
    Registry().erase(name);
}

std::shared_ptr<SimDevice> SimDevice::Find(const std::string& name)
{
    std::lock_guard<std::mutex> lk(registryMu);
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

SimDevice::SimDevice(std::string name) : name_(std::move(name))
{
    // GetState reports this until a SetState or SetDeviceState changes it.
    dcb_.BaudRate = 9600;
    dcb_.Flags = DCB_BINARY | DCB_DTR_ENABLE | DCB_RTS_ENABLE;
}

SimDevice::~SimDevice() = default;

DWORD SimDevice::TryOpen()
{
    std::lock_guard<std::mutex> lk(mu_);
    // The call is counted even when it fails or the device is held.
    ++calls_[int(CommOp::Open)];
    auto it = fail_.find(CommOp::Open);
    if (it != fail_.end()) {
        DWORD code = it->second;
        fail_.erase(it);
        return code;
    }
    // A second opener gets 5; OpenSim tells this case apart by looking at IsOpen first.
    if (open_)
        return ERROR_ACCESS_DENIED;
    open_ = true;
    // A new open starts connected with no leftover input; bytes sent earlier and not yet taken
    // stay in sent_.
    hung_ = false;
    input_.clear();
    // A device raises DTR and RTS when it is opened, as a tty does.
    dtr_ = rts_ = true;
    return 0;
}

void SimDevice::Attach(BackendSink* sink)
{
    std::lock_guard<std::mutex> lk(sinkMu_);
    sink_ = sink;
}

void SimDevice::Detach()
{
    {
        // Taking sinkMu_ waits for a Wake or PostEvents in progress, so the sink is not called
        // after Detach returns.
        std::lock_guard<std::mutex> lk(sinkMu_);
        sink_ = nullptr;
    }
    std::lock_guard<std::mutex> lk(mu_);
    open_ = false;
    break_ = false;
}

void SimDevice::WakeSink()
{
    std::lock_guard<std::mutex> lk(sinkMu_);
    if (sink_)
        sink_->Wake();
}

void SimDevice::Post(DWORD events, DWORD errors)
{
    std::lock_guard<std::mutex> lk(sinkMu_);
    if (sink_)
        sink_->PostEvents(events, errors);
}

void SimDevice::Feed(const std::string& bytes)
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        input_ += bytes;
    }
    // mu_ is released before waking, so the sink can read from the device without blocking on it.
    WakeSink();
}

std::string SimDevice::TakeSent()
{
    std::lock_guard<std::mutex> lk(mu_);
    std::string s;
    s.swap(sent_);
    return s;
}

std::string SimDevice::WaitSent(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(mu_);
    // On timeout it returns whatever was sent, which may be fewer than n bytes.
    sentCv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return sent_.size() >= n; });
    std::string s;
    s.swap(sent_);
    return s;
}

void SimDevice::SetStalled(bool stalled)
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        stalled_ = stalled;
    }
    WakeSink();
}

void SimDevice::SetModemStatus(DWORD status)
{
    DWORD diff;
    {
        std::lock_guard<std::mutex> lk(mu_);
        // Only changed lines raise events: going from CTS and DSR to DSR alone gives diff
        // MS_CTS_ON and posts EV_CTS.
        diff = modem_ ^ status;
        modem_ = status;
    }
    DWORD ev = 0;
    if (diff & MS_CTS_ON) ev |= EV_CTS;
    if (diff & MS_DSR_ON) ev |= EV_DSR;
    if (diff & MS_RING_ON) ev |= EV_RING;
    if (diff & MS_RLSD_ON) ev |= EV_RLSD;
    if (ev)
        Post(ev, 0);
}

void SimDevice::SignalBreak() { Post(EV_BREAK, CE_BREAK); }

void SimDevice::SignalLineErrors(DWORD ce) { Post(EV_ERR, ce); }

void SimDevice::RaiseEvents(DWORD ev, DWORD ce) { Post(ev, ce); }

void SimDevice::Hangup()
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        hung_ = true;
    }
    WakeSink();
}

void SimDevice::Reconnect()
{
    std::lock_guard<std::mutex> lk(mu_);
    hung_ = false;
}

void SimDevice::FailNext(CommOp op, DWORD code)
{
    std::lock_guard<std::mutex> lk(mu_);
    if (code)
        fail_[op] = code;
    else
        fail_.erase(op);
}

bool SimDevice::IsOpen() const { std::lock_guard<std::mutex> lk(mu_); return open_; }
bool SimDevice::DTR() const { std::lock_guard<std::mutex> lk(mu_); return dtr_; }
bool SimDevice::RTS() const { std::lock_guard<std::mutex> lk(mu_); return rts_; }
bool SimDevice::BreakOn() const { std::lock_guard<std::mutex> lk(mu_); return break_; }
bool SimDevice::XOffSent() const { std::lock_guard<std::mutex> lk(mu_); return xoff_; }
DCB SimDevice::State() const { std::lock_guard<std::mutex> lk(mu_); return dcb_; }
int SimDevice::Calls(CommOp op) const { std::lock_guard<std::mutex> lk(mu_); return calls_[int(op)]; }

void SimDevice::ResetCalls()
{
    std::lock_guard<std::mutex> lk(mu_);
    for (int& c : calls_)
        c = 0;
}

long SimDevice::ReadSome(unsigned char* buf, size_t n)
{
    std::lock_guard<std::mutex> lk(mu_);
    if (input_.empty())
        return hung_ ? -long(ERROR_ACCESS_DENIED) : 0;
    size_t take = std::min(n, input_.size());
    input_.copy(reinterpret_cast<char*>(buf), take);
    input_.erase(0, take);
    return long(take);
}

long SimDevice::WriteSome(const unsigned char* buf, size_t n)
{
    std::lock_guard<std::mutex> lk(mu_);
    if (hung_)
        return -long(ERROR_ACCESS_DENIED);
    // A hang-up wins over a stall; a stalled device accepts nothing and reports 0.
    if (stalled_)
        return 0;
    // The whole buffer is accepted at once.
    sent_.append(reinterpret_cast<const char*>(buf), n);
    sentCv_.notify_all();
    return long(n);
}

DWORD SimDevice::GetState(DCB& dcb)
{
    std::lock_guard<std::mutex> lk(mu_);
    dcb = dcb_;
    return 0;
}

DWORD SimDevice::SetState(const DCB& d)
{
    // Byte sizes 4 to 8 are accepted; nothing is stored when the check fails.
    if (d.BaudRate == 0 || d.ByteSize < 4 || d.ByteSize > 8 || d.Parity > SPACEPARITY || d.StopBits > TWOSTOPBITS)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lk(mu_);
    dcb_ = d;
    DWORD dtr = d.Flags & DCB_DTR_MASK;
    dtr_ = dtr != 0;
    DWORD rts = d.Flags & DCB_RTS_MASK;
    // Under RTS handshake the RTS line stays as it was.
    if (rts != DCB_RTS_HANDSHAKE)
        rts_ = rts != 0;
    return 0;
}

DWORD SimDevice::ModemStatus(DWORD& status)
{
    std::lock_guard<std::mutex> lk(mu_);
    status = modem_;
    // The last modem bits are still filled in when the device has hung up.
    return hung_ ? ERROR_ACCESS_DENIED : 0;
}

DWORD SimDevice::Escape(DWORD func)
{
    std::lock_guard<std::mutex> lk(mu_);
    if (hung_)
        return ERROR_ACCESS_DENIED;
    switch (func) {
    case SETDTR: dtr_ = true; break;
    case CLRDTR: dtr_ = false; break;
    case SETRTS: rts_ = true; break;
    case CLRRTS: rts_ = false; break;
    case SETXOFF: xoff_ = true; break;
    case SETXON: xoff_ = false; break;
    default: break;
    }
    return 0;
}

DWORD SimDevice::Break(bool on)
{
    std::lock_guard<std::mutex> lk(mu_);
    if (hung_)
        return ERROR_ACCESS_DENIED;
    break_ = on;
    return 0;
}

// Nothing is queued on the output side, so neither flush has anything to drop.
DWORD SimDevice::Flush(bool, bool) { return 0; }

DWORD SimDevice::Injected(CommOp op)
{
    std::lock_guard<std::mutex> lk(mu_);
    ++calls_[int(op)];
    auto it = fail_.find(op);
    if (it == fail_.end())
        return 0;
    DWORD code = it->second;
    fail_.erase(it);
    return code;
}

std::shared_ptr<Backend> OpenSim(const std::string& name, DWORD& error, std::string& errorText)
{
    auto d = SimDevice::Find(name);
    if (!d) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    const bool held = d->IsOpen();
    error = d->TryOpen();
    // The busy text is set only when another opener held the device before this attempt; the
    // holder is not named.
    if (error == ERROR_ACCESS_DENIED && held)
        errorText = BusyText("sim:" + name, {});
    if (error)
        return nullptr;
    return d;
}

DWORD ReadSimConfig(const std::string& name, DCB& dcb)
{
    auto d = SimDevice::Find(name);
    if (!d)
        return ERROR_FILE_NOT_FOUND;
    dcb = d->State();
    return 0;
}

} // namespace comm
