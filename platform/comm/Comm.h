#pragma once
// Serial devices in the shapes the serial-port component calls: open with exclusivity, device
// control block, timeouts, overlapped transfers, comm events and line functions, over termios.
//
// Every open device has one driver thread. It reads the device into a user-space input queue
// (the queue's size is the SetupComm input size; when it is full the driver stops reading, so the
// kernel's flow control acts), completes pending reads, writes and comm-event waits, and watches
// modem lines and line errors. Comm events are edges: EV_RXCHAR is raised when new bytes arrive,
// not while old ones wait, and events that happen while no wait is pending are kept until the next
// WaitCommEvent, which then completes at once.
//
// Failures carry Win32 error numbers through GetLastError, never errno as such and never 0:
// 2 the device is absent, 5 access denied, busy, or the device has gone (hang-up, EIO, ENXIO,
// ENODEV), told apart by the failure's text (SysErrorMessage), 6 the handle is closed, 87 a setting the device cannot take, 995 a transfer aborted by
// PurgeComm or by closing, 997 a transfer is pending (no failure), 996 not yet complete.
//
// Device names: "COMn" maps by a fixed table (COM1-COM32 /dev/ttyS0-31, COM33-COM64
// /dev/ttyUSB0-31, COM65-COM96 /dev/ttyACM0-31; higher numbers are absent); an absolute path is
// used as it stands; "sim:NAME" selects the simulated device registered as NAME (see
// SimDevice.h). A leading "\\.\" is ignored.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace comm {

using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;

constexpr DWORD MAXDWORD = 0xFFFFFFFFu;
constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Error numbers.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;

// Comm events.
constexpr DWORD EV_RXCHAR = 0x0001, EV_RXFLAG = 0x0002, EV_TXEMPTY = 0x0004, EV_CTS = 0x0008,
                EV_DSR = 0x0010, EV_RLSD = 0x0020, EV_BREAK = 0x0040, EV_ERR = 0x0080,
                EV_RING = 0x0100, EV_PERR = 0x0200, EV_RX80FULL = 0x0400, EV_EVENT1 = 0x0800,
                EV_EVENT2 = 0x1000;
constexpr DWORD EV_ALL = 0x1FFF;

// Communication error bits (ClearCommError).
constexpr DWORD CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004, CE_FRAME = 0x0008,
                CE_BREAK = 0x0010, CE_TXFULL = 0x0100, CE_PTO = 0x0200, CE_IOE = 0x0400,
                CE_DNS = 0x0800, CE_OOP = 0x1000, CE_MODE = 0x8000;

// Modem status bits.
constexpr DWORD MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80;

// PurgeComm flags.
constexpr DWORD PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2, PURGE_TXCLEAR = 0x4, PURGE_RXCLEAR = 0x8;

// EscapeCommFunction codes.
constexpr DWORD SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6, RESETDEV = 7,
                SETBREAK = 8, CLRBREAK = 9;

// DCB flag bits (the Flags word holds what the platform keeps as bit fields).
constexpr DWORD DCB_BINARY = 0x1, DCB_PARITY = 0x2, DCB_OUTX_CTS = 0x4, DCB_OUTX_DSR = 0x8,
                DCB_DTR_MASK = 0x30, DCB_DTR_ENABLE = 0x10, DCB_DTR_HANDSHAKE = 0x20,
                DCB_DSR_SENSITIVITY = 0x40, DCB_TX_CONTINUE = 0x80, DCB_OUTX = 0x100, DCB_INX = 0x200,
                DCB_ERROR_CHAR = 0x400, DCB_NULL = 0x800, DCB_RTS_MASK = 0x3000,
                DCB_RTS_ENABLE = 0x1000, DCB_RTS_HANDSHAKE = 0x2000, DCB_RTS_TOGGLE = 0x3000,
                DCB_ABORT_ON_ERROR = 0x4000;

constexpr BYTE NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

struct DCB {
    DWORD DCBlength = sizeof(DCB);
    DWORD BaudRate = 0;
    DWORD Flags = DCB_BINARY;
    WORD XonLim = 0;
    WORD XoffLim = 0;
    BYTE ByteSize = 8;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    char XonChar = 17;
    char XoffChar = 19;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    friend bool operator==(const DCB&, const DCB&) = default;
};

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

struct COMSTAT {
    DWORD Flags = 0;
    DWORD cbInQue = 0;
    DWORD cbOutQue = 0;
};

struct COMMCONFIG {
    DWORD dwSize = sizeof(COMMCONFIG);
    WORD wVersion = 1;
    DCB dcb;
};

// A waitable event, manual-reset or auto-reset.
class Event {
public:
    Event(bool manualReset, bool initialState);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void Set();
    void Reset();
    // Waits up to timeoutMs (INFINITE: without limit); true when signalled. An auto-reset event
    // is reset by a successful wait.
    bool Wait(DWORD timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
DWORD WaitForSingleObject(Event* e, DWORD timeoutMs);

// The state of an overlapped transfer. Zero it (keeping hEvent) before each start.
struct OVERLAPPED {
    Event* hEvent = nullptr;
    // Set by the layer: the transfer's result code (pending while it runs) and its byte count.
    DWORD Internal = 0;
    DWORD InternalHigh = 0;
};

class Device;
using HANDLE = std::shared_ptr<Device>; // empty: no device

// Thread-local error number of the last failing call.
DWORD GetLastError();
void SetLastError(DWORD code);
// The text for an error number. For the code that the calling thread's last failure set, a text
// naming the device (for instance the group that may open it) when the layer recorded one.
std::string SysErrorMessage(DWORD code);

// Maps a port name to a device path ("" when the name maps to nothing); "sim:NAME" stays as is.
std::string DevicePath(const std::string& name);
// The folder that COMn names map into, "/dev" unless changed. Tests point it at a folder of
// their own, so that a window that starts on its default COM1 never reaches the machine's ports.
void SetDeviceFolder(const std::string& folder);

// Opens the device for reading and writing with no sharing: a device that another opener holds
// fails with 5. Returns an empty handle on failure.
HANDLE CreateFile(const std::string& name);
bool CloseHandle(HANDLE& h);

bool GetCommState(const HANDLE& h, DCB* dcb);
bool SetCommState(const HANDLE& h, const DCB* dcb);
bool SetupComm(const HANDLE& h, DWORD inQueue, DWORD outQueue);
bool GetCommTimeouts(const HANDLE& h, COMMTIMEOUTS* t);
bool SetCommTimeouts(const HANDLE& h, const COMMTIMEOUTS* t);

// Overlapped transfers: true when complete at once (the event is set), false with 997 when
// pending, false with another code on failure. The buffer belongs to the transfer until it
// completes.
bool ReadFile(const HANDLE& h, void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov);
bool WriteFile(const HANDLE& h, const void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov);
// With wait set, a thread waiting for a comm event that includes EV_RXCHAR reads a stream's
// bytes into the input queue itself at the driver's pace, so the driver thread need not wake
// for them; the event completes as it would from the driver.
bool GetOverlappedResult(const HANDLE& h, OVERLAPPED* ov, DWORD* done, bool wait);

bool SetCommMask(const HANDLE& h, DWORD mask);
bool GetCommMask(const HANDLE& h, DWORD* mask);
// Waits for one of the masked events; *mask receives the events that occurred. A new SetCommMask
// completes a pending wait with no events. A wait with an empty mask completes at once with none,
// so a stop request given by SetCommMask(0) cannot be missed by a wait that starts later.
bool WaitCommEvent(const HANDLE& h, DWORD* mask, OVERLAPPED* ov);

bool ClearCommError(const HANDLE& h, DWORD* errors, COMSTAT* stat);
bool PurgeComm(const HANDLE& h, DWORD flags);
bool EscapeCommFunction(const HANDLE& h, DWORD func);
bool SetCommBreak(const HANDLE& h);
bool ClearCommBreak(const HANDLE& h);
bool GetCommModemStatus(const HANDLE& h, DWORD* status);
// The same for a periodic look that can skip a turn: fails at once with ERROR_BUSY while another
// thread (the driver reading, above all) holds the device, instead of waiting for it.
bool TryGetCommModemStatus(const HANDLE& h, DWORD* status);
bool TransmitCommChar(const HANDLE& h, char c);
bool FlushFileBuffers(const HANDLE& h);

// Reads the device's configuration without holding it (a busy device answers too); fails with 2
// when the name maps to nothing or the node is not a usable tty.
bool GetDefaultCommConfig(const std::string& name, COMMCONFIG* cc, DWORD* size);
// There is no stored default configuration on this platform: fails with 50.
bool SetDefaultCommConfig(const std::string& name, const COMMCONFIG* cc, DWORD size);

// Device names the system offers: the COMn names whose device exists, then other serial nodes
// (/dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* with hardware) by path.
void QueryDevices(std::vector<std::string>& names);

} // namespace comm
