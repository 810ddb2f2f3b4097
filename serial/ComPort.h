#pragma once
// The serial-port component: one serial device with its settings, overlapped transfers, line
// functions and an event thread that delivers the device's events as notification events.
//
// Threads: settings, Open, Close and the dialogs belong to the main thread. With
// SynchronizeEvents True the notification handlers run on the main thread; with False they run
// on the port's event thread, which may then call Read and InputCount while the main thread
// writes. Close and the notification setters called on another thread are handed to the main
// thread and wait for it there.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm/Comm.h"
#include "platform/sys/Priority.h"
#include "platform/gui/Component.h"
#include "platform/gui/Event.h"
#include "platform/gui/Exceptions.h"

// A small set of enumeration values (at most 32).
template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values)
    {
        for (E v : values)
            bits_ |= Bit(v);
    }
    constexpr bool Contains(E v) const { return bits_ & Bit(v); }
    constexpr TSet& Include(E v) { bits_ |= Bit(v); return *this; }
    constexpr TSet& Exclude(E v) { bits_ &= ~Bit(v); return *this; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr uint32_t Bits() const { return bits_; }
    static constexpr TSet FromBits(uint32_t b) { TSet s; s.bits_ = b; return s; }
    friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }
    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }

private:
    static constexpr uint32_t Bit(E v) { return uint32_t(1) << unsigned(v); }
    uint32_t bits_ = 0;
};

enum TBaudRate : uint8_t {
    brDefault, br50, br75, br110, br150, br300, br600, br1200, br1800, br2000, br2400, br3600, br4800,
    br7200, br9600, br10400, br14400, br15625, br19200, br28800, br38400, br56000, br57600, br115200,
    br128000, br256000, brCustom
};
enum TDataBits : uint8_t { dbDefault, db4, db5, db6, db7, db8 };
enum TParity : uint8_t { paDefault, paNone, paOdd, paEven, paMark, paSpace };
enum TStopBits : uint8_t { sbDefault, sb1, sb1_5, sb2 };
enum TDTRControl : uint8_t { dcDefault, dcDisable, dcEnable, dcHandshake };
enum TRTSControl : uint8_t { rcDefault, rcDisable, rcEnable, rcHandshake, rcToggle };
enum TXOnXOffControl : uint8_t { xcDefault, xcDisable, xcInput, xcOutput, xcInputOutput };
enum TPriorityClass : uint8_t { pcDefault, pcIdle, pcNormal, pcHigh, pcRealTime };
enum TOption : uint8_t {
    opCheckParity, opOutputCTSFlow, opOutputDSRFlow, opDSRSensitivity, opTXContinueOnXOff,
    opUseErrorChar, opDiscardNullBytes, opAbortOnError
};
using TOptions = TSet<TOption>;
enum TModemStatusValue : uint8_t { msCTS, msDSR, msRing, msRLSD };
using TModemStatus = TSet<TModemStatusValue>;
enum TComAction : uint8_t { caFail, caAbort };
enum TLineError : uint8_t {
    leBreak, leDeviceNotSelected, leFrame, leIO, leMode, leOutOfPaper, leOverrun, leDeviceTimeOut,
    leRxOverflow, leParity, leTxFull
};
using TLineErrors = TSet<TLineError>;

// Device values of the enumerations (index: the enumeration value; the Default entries are
// never written).
inline constexpr uint32_t BaudRateValues[] = {0, 50, 75, 110, 150, 300, 600, 1200, 1800, 2000, 2400, 3600,
                                              4800, 7200, 9600, 10400, 14400, 15625, 19200, 28800, 38400,
                                              56000, 57600, 115200, 128000, 256000, 0};
inline constexpr uint8_t DataBitsValues[] = {0, 4, 5, 6, 7, 8};
inline constexpr uint8_t ParityValues[] = {0, 0, 1, 2, 3, 4};
inline constexpr uint8_t StopBitsValues[] = {0, 0, 1, 2};
inline constexpr uint32_t DTRControlValues[] = {0, 0x00, 0x10, 0x20};
inline constexpr uint32_t RTSControlValues[] = {0, 0x0000, 0x1000, 0x2000, 0x3000};
inline constexpr uint32_t XOnXOffValues[] = {0, 0x000, 0x200, 0x100, 0x300};
inline constexpr uint32_t PriorityClassValues[] = {0, 0x40, 0x20, 0x80, 0x100};
inline constexpr uint32_t OptionFlags[] = {0x2, 0x4, 0x8, 0x40, 0x80, 0x400, 0x800, 0x4000};
inline constexpr uint32_t LineErrorBits[] = {0x10, 0x800, 0x8, 0x400, 0x8000, 0x1000, 0x2, 0x200, 0x1, 0x4, 0x100};
inline constexpr uint32_t ModemStatusBits[] = {0x10, 0x20, 0x40, 0x80};

// The serial-port exception: a message and an error code (0 for the library's own errors, else
// the system error number).
class EComError : public Exception {
public:
    EComError(int code, const std::string& msg) : Exception(msg), ErrorCode(code) {}
    int ErrorCode;
};

class TCustomComPort;
class TComThread;

using TOpenCloseEvent = TEvent<void(TCustomComPort* ComPort)>;
using TReadWriteEvent = TEvent<void(TObject* Sender, void* Buffer, int Length, bool WaitOnCompletion)>;
using TComErrorEvent = TEvent<void(TCustomComPort* ComPort, EComError& E, TComAction& Action)>;
using TLineErrorEvent = TEvent<void(TObject* Sender, TLineErrors LineErrors)>;

class TFlowControl : public TPersistent {
public:
    explicit TFlowControl(TCustomComPort* port) : port_(port) {}
    TDTRControl DTR() const { return dtr_; }
    TRTSControl RTS() const { return rts_; }
    TXOnXOffControl XOnXOff() const { return xonxoff_; }
    uint16_t XOnLimit() const { return xonLimit_; }
    uint16_t XOffLimit() const { return xoffLimit_; }
    void SetDTR(TDTRControl v);
    void SetRTS(TRTSControl v);
    void SetXOnXOff(TXOnXOffControl v);
    void SetXOnLimit(uint16_t v);
    void SetXOffLimit(uint16_t v);

private:
    friend class TCustomComPort;
    TCustomComPort* port_;
    TDTRControl dtr_ = dcDefault;
    TRTSControl rts_ = rcDefault;
    TXOnXOffControl xonxoff_ = xcDefault;
    uint16_t xonLimit_ = 0, xoffLimit_ = 0;
};

class TCharacters : public TPersistent {
public:
    explicit TCharacters(TCustomComPort* port) : port_(port) {}
    char XOn() const { return xon_; }
    char XOff() const { return xoff_; }
    char Error() const { return error_; }
    char Eof() const { return eof_; }
    char Event() const { return event_; }
    void SetXOn(char v);
    void SetXOff(char v);
    void SetError(char v);
    void SetEof(char v);
    void SetEvent(char v);

private:
    void Set(char& field, char v);
    TCustomComPort* port_;
    char xon_ = 17, xoff_ = 19, error_ = 0, eof_ = 0, event_ = 0;
};

class TBufferSizes : public TPersistent {
public:
    explicit TBufferSizes(TCustomComPort* port) : port_(port) {}
    int32_t Input() const { return input_; }
    int32_t Output() const { return output_; }
    void SetInput(int32_t v);
    void SetOutput(int32_t v);

private:
    TCustomComPort* port_;
    int32_t input_ = 4096, output_ = 2048;
};

class TTimeouts : public TPersistent {
public:
    explicit TTimeouts(TCustomComPort* port) : port_(port) {}
    int32_t ReadInterval() const { return values_[0]; }
    int32_t ReadMultiplier() const { return values_[1]; }
    int32_t ReadConstant() const { return values_[2]; }
    int32_t WriteMultiplier() const { return values_[3]; }
    int32_t WriteConstant() const { return values_[4]; }
    void SetReadInterval(int32_t v) { Set(0, v); }
    void SetReadMultiplier(int32_t v) { Set(1, v); }
    void SetReadConstant(int32_t v) { Set(2, v); }
    void SetWriteMultiplier(int32_t v) { Set(3, v); }
    void SetWriteConstant(int32_t v) { Set(4, v); }

private:
    void Set(int i, int32_t v);
    TCustomComPort* port_;
    int32_t values_[5] = {};
};

class TCustomComPort : public TComponent {
public:
    explicit TCustomComPort(TComponent* AOwner = nullptr);
    ~TCustomComPort() override;

    void Loaded() override;

    // Device: open and close.
    void Open();
    void Close();
    bool Active() const { return GetActive(); }
    bool GetActive() const;
    void SetActive(bool value);
    void CheckActive();
    void CheckInactive();

    // Settings.
    std::string About() const;
    void SetAbout(const std::string&) {}
    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate v);
    int32_t CustomBaudRate() const { return GetCustomBaudRate(); }
    int32_t GetCustomBaudRate() const;
    void SetCustomBaudRate(int32_t v);
    bool StoreCustomBaudRate() const { return baudRate_ == brCustom; }
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits v);
    TParity Parity() const { return parity_; }
    void SetParity(TParity v);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits v);
    TOptions Options() const { return options_; }
    void SetOptions(TOptions v);
    std::string DeviceName() const { return GetDeviceName(); }
    std::string GetDeviceName() const;
    void SetDeviceName(const std::string& name);
    std::string ShortDeviceName() const;
    TPriorityClass PriorityClass() const { return priorityClass_; }
    void SetPriorityClass(TPriorityClass v);
    bool SynchronizeEvents() const { return synchronizeEvents_; }
    void SetSynchronizeEvents(bool v);
    TThreadPriority ThreadPriority() const { return threadPriority_.load(); }
    void SetThreadPriority(TThreadPriority v);
    TFlowControl& FlowControl() { return *flowControl_; }
    TCharacters& Characters() { return *characters_; }
    TBufferSizes& BufferSizes() { return *bufferSizes_; }
    TTimeouts& Timeouts() { return *timeouts_; }
    void SetFlowControl(const TFlowControl& v);
    void SetCharacters(const TCharacters& v);
    void SetBufferSizes(const TBufferSizes& v);
    void SetTimeouts(const TTimeouts& v);

    // Applying settings to an open device.
    void SetComDCB();
    void SetComBufferSizes();
    void SetComTimeouts();
    void CopyDCB(comm::DCB& dcb, bool toDcb);

    // The platform's port settings dialog on the component's settings, and on the device's
    // stored default configuration. Tests and callers may replace how it is shown.
    bool ConfigDialog();
    bool DefaultConfigDialog();
    using TConfigDialogFunc = std::function<bool(const std::string& name, comm::DCB& dcb)>;
    static void SetConfigDialogFunc(TConfigDialogFunc f);

    // Port names the system offers; none of them empties the list first.
    static void EnumDevices(std::vector<std::string>& list);
    static void EnumComDevices(std::vector<std::string>& list);
    static void EnumComDevicesFromRegistry(std::vector<std::string>& list);

    // Transfers.
    void Read(void* Buffer, int Count, bool WaitOnCompletion);
    void Write(const void* Buffer, int Count, bool WaitOnCompletion);
    void WaitForReadCompletion();
    void WaitForWriteCompletion();
    bool ReadPending();
    bool WritePending();
    char ReadChar();
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDWord();
    void WriteChar(char c);
    void WriteByte(uint8_t b);
    void WriteWord(uint16_t w);
    void WriteDWord(uint32_t d);
    std::string ReadString();
    void WriteString(const std::string& s);
    std::string ReadUntil(char terminator);
    std::string ReadLine();

    // Queue counts and line errors.
    int InputCount();
    int OutputCount();
    void CheckLineErrors();
    void ClearLineErrors();
    static TLineErrors GetLineErrors(uint32_t errorWord);

    // Purging (nothing when closed).
    void PurgeInput();
    void PurgeOutput();
    void ClearInput();
    void ClearOutput();
    void AbortInput();
    void AbortOutput();
    void Flush();

    // Line functions.
    void SetBreak();
    void ClearBreak();
    void SetDTR();
    void ClearDTR();
    void SetRTS();
    void ClearRTS();
    void SetXOn();
    void SetXOff();
    void ResetDevice();
    void TransmitChar(char c);
    TModemStatus ModemStatus() { return GetModemStatus(); }
    TModemStatus GetModemStatus();
    // For a periodic look that can skip a turn: false (and s unchanged) while the driver is busy
    // with the device, instead of waiting for it.
    bool TryGetModemStatus(TModemStatus& s);

    // Plain events.
    TOpenCloseEvent AfterClose, AfterOpen, BeforeClose, BeforeOpen;
    TReadWriteEvent AfterRead, AfterWrite, BeforeRead, BeforeWrite;
    TComErrorEvent OnError;

    // Notification events: setting one runs the event mask, which starts or stops the thread.
    // On the main thread a setter returns once a dispatch running on the event thread has ended,
    // so the handler it replaced is no longer in use.
    TNotifyEvent OnBreak() const { return Notify(kBreak); }
    TNotifyEvent OnCTSChange() const { return Notify(kCTS); }
    TNotifyEvent OnDSRChange() const { return Notify(kDSR); }
    TLineErrorEvent OnLineError() const;
    TNotifyEvent OnEvent1() const { return Notify(kEvent1); }
    TNotifyEvent OnEvent2() const { return Notify(kEvent2); }
    TNotifyEvent OnPrinterError() const { return Notify(kPrinterError); }
    TNotifyEvent OnRing() const { return Notify(kRing); }
    TNotifyEvent OnRLSDChange() const { return Notify(kRLSD); }
    TNotifyEvent OnRx80PercFull() const { return Notify(kRx80); }
    TNotifyEvent OnRxChar() const { return Notify(kRxChar); }
    TNotifyEvent OnRxFlag() const { return Notify(kRxFlag); }
    TNotifyEvent OnTxEmpty() const { return Notify(kTxEmpty); }
    void SetOnBreak(const TNotifyEvent& e) { SetNotify(kBreak, e); }
    void SetOnCTSChange(const TNotifyEvent& e) { SetNotify(kCTS, e); }
    void SetOnDSRChange(const TNotifyEvent& e) { SetNotify(kDSR, e); }
    void SetOnLineError(const TLineErrorEvent& e);
    void SetOnEvent1(const TNotifyEvent& e) { SetNotify(kEvent1, e); }
    void SetOnEvent2(const TNotifyEvent& e) { SetNotify(kEvent2, e); }
    void SetOnPrinterError(const TNotifyEvent& e) { SetNotify(kPrinterError, e); }
    void SetOnRing(const TNotifyEvent& e) { SetNotify(kRing, e); }
    void SetOnRLSDChange(const TNotifyEvent& e) { SetNotify(kRLSD, e); }
    void SetOnRx80PercFull(const TNotifyEvent& e) { SetNotify(kRx80, e); }
    void SetOnRxChar(const TNotifyEvent& e) { SetNotify(kRxChar, e); }
    void SetOnRxFlag(const TNotifyEvent& e) { SetNotify(kRxFlag, e); }
    void SetOnTxEmpty(const TNotifyEvent& e) { SetNotify(kTxEmpty, e); }

    // Event mask and thread.
    void SetComEventMask();
    void CreateThread();
    void DestroyThread();
    bool HasEventThread() const; // whether an event thread runs for this port (main thread)

    // Errors.
    void Check(bool ok);
    [[noreturn]] void RaiseError(int code, const std::string& text);

protected:
    virtual void CreateHandle();
    void FreeHandle();

private:
    friend class TComThread;
    enum Slot {
        kBreak, kCTS, kDSR, kLineError, kEvent1, kEvent2, kPrinterError, kRing, kRLSD, kRx80, kRxChar,
        kRxFlag, kTxEmpty, kSlots
    };
    TNotifyEvent Notify(Slot s) const;
    void SetNotify(Slot s, const TNotifyEvent& e);
    comm::HANDLE Handle() const;
    void ThreadProc(TComThread* thread);
    void ThreadDoEvent(TComThread* thread);
    void Dispatch(TComThread* thread);
    void RaiseThreadError();
    void Escape(uint32_t func);
    void Purge(uint32_t flags);
    void ReportLineErrors(comm::COMSTAT* st);
    void ReapThreads(bool all);
    void WaitForDispatch();
    // Off the main thread: runs work on the main thread, waits for it and returns true. On the
    // main thread: returns false, and the caller does its work itself.
    static bool HandedToMainThread(const std::function<void()>& work);

    bool storedActive_ = false;
    mutable std::mutex handleMu_;
    comm::HANDLE handle_;
    std::unique_ptr<comm::Event> readEvent_, writeEvent_, eventEvent_;
    comm::OVERLAPPED eventOv_, readOv_, writeOv_;
    std::unique_ptr<TComThread> thread_;
    std::vector<std::unique_ptr<TComThread>> retired_;
    uint32_t receivedMask_ = 0;
    int32_t readCount_ = 0, writeCount_ = 0;
    bool prioritySaved_ = false;
    int savedNice_ = 0;
    std::atomic<uint32_t> threadErrorCode_{0};
    std::string threadErrorText_;
    std::atomic<TThreadPriority> threadPriority_{tpTimeCritical};
    int32_t customBaudRate_ = 0;
    TBaudRate baudRate_ = brDefault;
    std::unique_ptr<TBufferSizes> bufferSizes_;
    std::unique_ptr<TCharacters> characters_;
    TDataBits dataBits_ = dbDefault;
    std::string deviceName_ = "COM1";
    std::unique_ptr<TFlowControl> flowControl_;
    TParity parity_ = paDefault;
    TPriorityClass priorityClass_ = pcDefault;
    TOptions options_;
    TStopBits stopBits_ = sbDefault;
    bool synchronizeEvents_ = true;
    std::unique_ptr<TTimeouts> timeouts_;

    mutable std::mutex eventsMu_;
    TNotifyEvent notify_[kSlots];
    TLineErrorEvent onLineError_;
};

class TComPort : public TCustomComPort {
public:
    using TCustomComPort::TCustomComPort;
};

// The event thread of an open port: waits for the device's events and dispatches them. The
// port ends it (DestroyThread) and collects it once it has left its loop.
class TComThread {
public:
    explicit TComThread(TCustomComPort* port);
    ~TComThread();
    TComThread(const TComThread&) = delete;
    TComThread& operator=(const TComThread&) = delete;

    // Runs work on the main thread and waits; while it runs the port knows this thread waits
    // for the main thread, so a Close inside it does not wait for this thread.
    void Synchronize(const std::function<void()>& work);
    bool StopRequested() const { return stop_.load(); }
    bool Finished() const { return finished_.load(); }
    std::thread::id Id() const { return id_; }
    void ApplyPriority(TThreadPriority p);
    void MarkTransfer(bool on);
    // The event thread running on the calling thread, if any.
    static TComThread* Current();

private:
    friend class TCustomComPort;
    void Execute();

    TCustomComPort* port_;
    comm::HANDLE handle_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ending_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> inHandover_{false};
    std::atomic<bool> inTransfer_{false};
    std::atomic<bool> dispatching_{false};
    std::atomic<long> tid_{0};
    std::thread::id id_;
    std::thread thread_;
};
