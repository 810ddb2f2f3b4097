#pragma once
// The RAZe window's request and reply cycle without widgets: one request at a time is typed into
// the terminal's edit line and sent, the 10 ms ticks of the window's timer watch the terminal's
// reply buffer until the line has been quiet long enough, and the reply is checked, shown as
// label texts and handed on (setting echo, archive, analysis) through plain hooks. The window
// keeps the controls and calls Tick() from its timer; everything runs on the main thread.
#include <cstdint>
#include <string>

#include "tools/RazeProtocol.h"
#include "tools/ToolPort.h"

// What a request takes from the window's fields. Converting the texts is the window's: a
// text that is no number is reported there, before anything is sent.
struct RazeRequestFields {
    int32_t Address = 2;
    std::string FunctionText = "30";
    std::string DataText;
    int32_t Timeout = 9999;   // ms until the first byte
    int32_t RecTimeout = 200; // ms of quiet that end a reply
};

// The window as the cycle sees it.
class IRazeView {
public:
    virtual ~IRazeView() = default;
    // The request fields now; may raise the conversion error of a field that is no number.
    virtual RazeRequestFields Fields() = 0;
    // A label's text (code page 1252).
    virtual void ShowLabel(const std::string& name, const std::string& text) = 0;
    // The request buttons (send, parameter read, archive, setting send) usable or not.
    virtual void EnableRequests(bool on) = 0;
    virtual void SetTimerEnabled(bool on) = 0;
    // The hidden test group is shown.
    virtual bool TestGroupShown() = 0;
    virtual void SetFunctionText(const std::string& text) = 0;
};

// Writing settings and reading the parameters: the window's settings page fills these.
class IRazeSettingHooks {
public:
    virtual ~IRazeSettingHooks() = default;
    // A 10-byte reply whose function is the code of the setting awaiting its echo. True when
    // the setting goes on with a further request (the save command): the wait has ended, but
    // the closing steps are left to that request.
    virtual bool SettingEcho(const uint8_t* reply, size_t n) = 0;
    // A setting awaiting its echo got none: the entry goes back with this text.
    virtual void ResetSettingEntry(const std::string& text) = 0;
    // The next step of the parameter read (the parameter button's handler).
    virtual void btParameterClick() = 0;
};

// The archive read and the analysis: the window's analysis page fills these.
class IRazeAnalysisHooks {
public:
    virtual ~IRazeAnalysisHooks() = default;
    virtual void ArchiveReply(const uint8_t* reply, size_t n) = 0;
    virtual bool AnalysisRunning() = 0;
    // After each valid Modbus reply while an analysis runs.
    virtual void AnalysisStep() = 0;
    // The system data were shown (the current scale follows from lbVmax and lbIFaktor).
    virtual void SystemDataShown() = 0;
    // A wait has ended: the analysis's request-pending flag goes.
    virtual void ClearRequestPending() = 0;
};

class RazeSession {
public:
    // Timer tag markers: send the request in the fields, run the next parameter-read step.
    static constexpr int32_t DeferredSend = 23205;
    static constexpr int32_t DeferredParameterStep = 34952;
    static constexpr int32_t ModbusMark = 77;

    static constexpr const char* NoAnswerText = "Keine Antwort!";
    static constexpr const char* BadSumText = "BCC falsch!";
    static constexpr const char* ShortReplyText = "Antwort zu kurz!";
    static constexpr const char* SettingFailedText = "Da lief was schief!";
    static constexpr const char* Bullet = "\x95";

    // port: where the terminal's port is found when needed (the window passes TerminalPort);
    // without a port nothing is sent and the timer's ticks do nothing.
    RazeSession(IToolPort* const& port, IRazeView& view) : port_(port), view_(view) {}

    IRazeSettingHooks* Settings = nullptr;
    IRazeAnalysisHooks* Analysis = nullptr;

    // ---- the window's state ----
    int32_t TimeoutTicks = 0;
    int32_t RecTimeoutTicks = 0;
    uint32_t LastRxCount = 0;
    int32_t LastFunction = 0;
    int32_t FirmwareVersion = 0;
    double VnTotal = 0, VbTotal = 0;
    float QVn = 0, QVb = 0, MeasT = 0, MeasP = 0;
    uint32_t RequestCount = 0, AnswerCount = 0, NoAnswerCount = 0, UnbekanntCount = 0, BccErrorCount = 0,
             SettingErrorCount = 0, ModbusRequestCount = 0, ModbusResponseCount = 0;

    // The tags that carry state.
    int32_t TimerTag = 0;     // quiet ticks while waiting, or a deferred action
    int32_t SendTag = 0;      // ModbusMark: the request under way is a Modbus read
    int32_t AddressTag = 0;   // the address of the last request
    int32_t TransmitTag = 0;  // the code of a setting awaiting its echo
    int32_t ParameterTag = 0; // the step of the parameter read
    // The function text saved during an archive read, given back when its reply has ended.
    std::string ArchivFunction;
    bool ArchivSaved = false;
    int32_t ControlTag = 0;   // 0 before the first click on the pages, 1 after, 2 with system data

    // ---- operations ----

    // Sends one request from the fields: the own frame, or a Modbus read while SendTag is
    // ModbusMark. bySender: the user pressed the button. Refused (false) while a request is
    // outstanding; a field that is no number raises before anything changes.
    bool btSendClick(bool bySender);
    // The right button on the send button: one Modbus read (the value labels cleared first
    // when clearLabels). Refused while a request is outstanding.
    bool ModbusRead(bool clearLabels = true);
    // A deferred action (DeferredSend, DeferredParameterStep) at the next tick.
    void Defer(int32_t action);
    // The first click on the pages starts the parameter read, once the request under way has
    // ended.
    void PageControlMouseDown();
    // The timer's tick: a deferred action, or a step of the reply wait.
    void Tick();

    void ClearDisplay();
    void ClearValueLabels();

    // Between a send and the end of its wait.
    bool Outstanding() const { return outstanding_; }

private:
    void Send(const RazeRequestFields& f, bool bySender);
    void Evaluate(const uint8_t* reply, size_t n);
    void EvaluateModbus(const uint8_t* reply, size_t n);
    void EvaluateOwn(const uint8_t* reply, size_t n);
    void Close();
    void Show(const raze::LabelTexts& texts);

    IToolPort* const& port_;
    IRazeView& view_;
    bool outstanding_ = false;
    bool parameterReadWaiting_ = false;
    bool settingGoesOn_ = false;
};
