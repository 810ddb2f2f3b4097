#pragma once
// The interface below an open device: a real tty or the simulated device. The device core (the
// driver thread, the input queue, pending transfers and comm events) is the same for both.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/comm/Comm.h"

namespace comm {

// Operations that a simulated device can be told to fail.
enum class CommOp {
    Open, GetState, SetState, Setup, SetTimeouts, SetMask, WaitEvent, Read, Write, Purge, Escape,
    Break, ModemStatus, ClearError, Count
};

// Where a backend that raises its own events (the simulated device) reports them.
class BackendSink {
public:
    virtual ~BackendSink() = default;
    // New data, a cleared stall or a changed line: the driver looks again.
    virtual void Wake() = 0;
    // Comm events (EV_*) and communication errors (CE_*) that happened on the device.
    virtual void PostEvents(DWORD events, DWORD errors) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // A descriptor to poll for input, output and hang-up; -1 when the backend wakes the driver
    // through its sink instead.
    virtual int PollFd() const = 0;
    // Non-blocking transfers: bytes moved (0 when nothing can move now), or a negative Win32
    // error number (-5 when the device has gone).
    virtual long ReadSome(unsigned char* buf, size_t n) = 0;
    virtual long WriteSome(const unsigned char* buf, size_t n) = 0;
    // The rest return 0 or a Win32 error number.
    virtual DWORD GetState(DCB& dcb) = 0;
    virtual DWORD SetState(const DCB& dcb) = 0;
    // A device without modem lines reads 0.
    virtual DWORD ModemStatus(DWORD& status) = 0;
    virtual DWORD Escape(DWORD func) = 0;
    virtual DWORD Break(bool on) = 0;
    // Communication errors (CE_*) since the last call; events too are posted for the simulated
    // device, so its answer here is always 0.
    virtual DWORD TakeErrors(DWORD& errors) = 0;
    virtual DWORD OutQueue(DWORD& bytes) = 0;
    virtual DWORD Flush(bool input, bool output) = 0;
    // True when the driver must poll modem lines and error counters (a real port with lines).
    virtual bool NeedsPolling() const = 0;
    // A failure the test set for this operation (simulated device), else 0.
    virtual DWORD Injected(CommOp) { return 0; }
    virtual void Attach(BackendSink*) {}
    virtual void Detach() {}
};

// Opens a real tty by path with exclusivity. On failure returns null and sets the error number
// (and a text naming the device where it helps).
std::unique_ptr<Backend> OpenTty(const std::string& path, DWORD& error, std::string& errorText);
// What a look at a tty by path found: free to open, no such tty, held by another opener,
// refused to this user, or failing for a reason that did not pass.
enum class TtyProbe { Free, Absent, Held, Refused, Failed };
// Looks at a tty without holding it or changing it; a hold or a failure that passes within
// moments (another program's probe, a machine under load) does not count.
TtyProbe ProbeTty(const std::string& path);
// Reads a tty's configuration without holding it.
DWORD ReadTtyConfig(const std::string& path, DCB& dcb);

// Simulated devices (SimDevice.cpp). A device another opener holds fails with 5 and a text.
std::shared_ptr<Backend> OpenSim(const std::string& name, DWORD& error, std::string& errorText);

// The texts that tell apart the causes of error 5 (PortTexts.cpp).
std::string GoneText(const std::string& path);
// holder: who has the device open, as HolderOf finds it; empty when nobody can be named.
std::string BusyText(const std::string& path, const std::string& holder);
// group: the group that the device belongs to; empty when unknown.
std::string DeniedText(const std::string& path, const std::string& group);
// The program that holds the device (by its lock, else by an open descriptor this user may see),
// as "name (PID n)"; empty when none can be found.
std::string HolderOf(const std::string& path);
std::string GroupOf(const std::string& path);
DWORD ReadSimConfig(const std::string& name, DCB& dcb);

} // namespace comm
