#pragma once
// A simulated serial device with the same interface as a real one, for tests (and for any window
// test that needs a port with modem lines). Create one under a name; a port then opens it as
// "sim:NAME" (through CreateFile, so TComPort's DeviceName "sim:NAME" selects it). The test plays
// the far end: it feeds received bytes, takes what the port sent, sets modem lines, signals
// breaks, line errors and hang-ups, stalls the output, and makes chosen calls fail with a given
// error number. It also shows what the port did: DTR, RTS, break, the device state and how often
// each call was made.
//
// Only one opener at a time: a second open fails with 5, as a busy port does. A hung-up device
// stays gone until it is closed; Reconnect() lets the next open succeed again.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/comm/CommBackend.h"

namespace comm {

class SimDevice : public Backend {
public:
    // Registers a device under name (replacing one of the same name) and returns it.
    static std::shared_ptr<SimDevice> Create(const std::string& name);
    // Removes the name from the registry; an open port keeps its device until it closes.
    static void Remove(const std::string& name);
    static std::shared_ptr<SimDevice> Find(const std::string& name);

    explicit SimDevice(std::string name);
    ~SimDevice() override;

    // The far end.
    void Feed(const std::string& bytes);
    std::string TakeSent();
    // Waits until at least n bytes were sent (not yet taken); returns them all, taken.
    std::string WaitSent(size_t n, int timeoutMs);
    void SetStalled(bool stalled);
    void SetModemStatus(DWORD status); // MS_* bits; changes raise EV_CTS, EV_DSR, EV_RING, EV_RLSD
    void SignalBreak();                // CE_BREAK and EV_BREAK
    void SignalLineErrors(DWORD ce);   // CE_* bits and EV_ERR
    void RaiseEvents(DWORD ev, DWORD ce = 0); // any comm events, with errors, in one report
    void Hangup();                     // the device goes away while open
    void Reconnect();
    // The next call of op fails with code (0 clears).
    void FailNext(CommOp op, DWORD code);

    // What the port did.
    bool IsOpen() const;
    bool DTR() const;
    bool RTS() const;
    bool BreakOn() const;
    bool XOffSent() const;
    DCB State() const;
    void SetDeviceState(const DCB& dcb) { std::lock_guard<std::mutex> lk(mu_); dcb_ = dcb; }
    int Calls(CommOp op) const;
    void ResetCalls();

    // Backend.
    int PollFd() const override { return -1; }
    long ReadSome(unsigned char* buf, size_t n) override;
    long WriteSome(const unsigned char* buf, size_t n) override;
    DWORD GetState(DCB& dcb) override;
    DWORD SetState(const DCB& dcb) override;
    DWORD ModemStatus(DWORD& status) override;
    DWORD Escape(DWORD func) override;
    DWORD Break(bool on) override;
    DWORD TakeErrors(DWORD& errors) override { errors = 0; return 0; }
    DWORD OutQueue(DWORD& bytes) override { bytes = 0; return 0; }
    DWORD Flush(bool input, bool output) override;
    bool NeedsPolling() const override { return false; }
    DWORD Injected(CommOp op) override;
    void Attach(BackendSink* sink) override;
    void Detach() override;

    // Used by the layer's open.
    DWORD TryOpen();

private:
    void Post(DWORD events, DWORD errors);
    void WakeSink();

    const std::string name_;
    mutable std::mutex mu_;
    std::condition_variable sentCv_;
    std::string input_;
    std::string sent_;
    bool stalled_ = false;
    bool open_ = false;
    bool hung_ = false;
    DWORD modem_ = 0;
    bool dtr_ = false, rts_ = false, break_ = false, xoff_ = false;
    DCB dcb_;
    std::map<CommOp, DWORD> fail_;
    int calls_[int(CommOp::Count) + 1] = {};

    std::mutex sinkMu_; // held while calling the sink, so Detach waits for a call in progress
    BackendSink* sink_ = nullptr;
};

} // namespace comm
