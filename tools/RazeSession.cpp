/*
 * Runs one request at a time. Send locks the request buttons, types the frame into the port's edit
 * line and starts the timer. Tick then counts quiet 10 ms ticks against the port's reply buffer,
 * and once the wait runs out it copies the buffer to Evaluate. Evaluate picks the Modbus or
 * own-protocol decoder from SendTag, and Close then unlocks the buttons, reports a setting that
 * got no echo and schedules the next parameter-read step. TimerTag holds either a deferred-action
 * marker or the quiet count, so Tick tests the markers first.
 */
#include "tools/RazeSession.h"

#include <vector>

using namespace raze;

// Labels are set in the iteration order of the texts.
void RazeSession::Show(const LabelTexts& texts)
{
    for (const auto& [name, text] : texts)
        view_.ShowLabel(name, text);
}

// The placeholder set depends on FirmwareVersion.
void RazeSession::ClearDisplay() { Show(DisplayPlaceholders(FirmwareVersion)); }

void RazeSession::ClearValueLabels() { Show(ValueLabelPlaceholders(FirmwareVersion)); }

// Fields() runs before Send, so a field that fails to convert throws before any state or label
// changes.
bool RazeSession::btSendClick(bool bySender)
{
    if (outstanding_ || !port_)
        return false;
    Send(view_.Fields(), bySender);
    return true;
}

bool RazeSession::ModbusRead(bool clearLabels)
{
    if (outstanding_ || !port_)
        return false;
    // The fields are read before the labels are cleared and SendTag is set, so a conversion error
    // leaves both untouched.
    const RazeRequestFields f = view_.Fields();
    if (clearLabels)
        ClearValueLabels();
    SendTag = ModbusMark;
    Send(f, false);
    return true;
}

void RazeSession::Defer(int32_t action)
{
    // The marker replaces the quiet count; Tick checks for it before looking at the reply buffer.
    TimerTag = action;
    view_.SetTimerEnabled(true);
}

void RazeSession::PageControlMouseDown()
{
    // Only the first click passes; ControlTag then stays 1 or 2.
    if (ControlTag != 0)
        return;
    ControlTag = 1;
    if (outstanding_)
        parameterReadWaiting_ = true; // runs when the request under way has ended
    else if (Settings)
        Settings->btParameterClick();
}

void RazeSession::Send(const RazeRequestFields& f, bool bySender)
{
    if (bySender)
        view_.ShowLabel("lbCMessage", Bullet);
    view_.ShowLabel("lbMessage", "");
    outstanding_ = true;
    view_.EnableRequests(false);
    view_.ShowLabel("lbRec", "0");
    view_.ShowLabel("lbRec2", "0");

    // Zeroing TimerTag drops any deferred marker and starts the quiet count. The ms fields become
    // ticks: Timeout 9999 gives 999 and RecTimeout 200 gives 20.
    TimerTag = 0;
    TimeoutTicks = f.Timeout / 10;
    // Fixed at the send, so the wait does not depend on the field being edited meanwhile.
    RecTimeoutTicks = f.RecTimeout / 10;
    LastRxCount = 0;
    // Emptying the buffer first means the count in Tick measures only this reply.
    port_->ResetRxBuffer();
    port_->ClearEditLine();

    // An address outside 0..255 falls back to 2, e.g. 300 is sent as 2.
    const uint8_t address = uint8_t(f.Address < 0 || f.Address > 255 ? 2 : f.Address);
    AddressTag = address;

    const bool modbus = SendTag == ModbusMark;
    Bytes frame;
    if (modbus) {
        frame = RazeModbusRequest(address, FirmwareVersion);
    } else {
        // LastFunction changes only for own frames, so a Modbus read keeps the previous function
        // for the timeout switch in Tick.
        const uint8_t function = FunctionOfText(f.FunctionText);
        LastFunction = function;
        frame = RazeRequestFrame(address, function, f.DataText);
    }
    for (uint8_t b : frame)
        port_->PutEditChar(b);
    if (modbus)
        ++ModbusRequestCount;
    // The wait starts before the send, so a reply cannot come ahead of it.
    view_.SetTimerEnabled(true);
    port_->btSendClick();
    if (!modbus)
        ++RequestCount;
}

void RazeSession::Tick()
{
    if (TimerTag == DeferredSend) {
        TimerTag = 0;
        // The timer is switched off before the send because Send switches it on again for its own
        // wait.
        view_.SetTimerEnabled(false);
        btSendClick(false);
        return;
    }
    if (TimerTag == DeferredParameterStep) {
        view_.SetTimerEnabled(false);
        TimerTag = 0;
        if (Settings)
            Settings->btParameterClick();
        return;
    }
    // A tick handed over before the timer was switched off finds no wait.
    if (!outstanding_ || !port_)
        return;

    const uint32_t count = port_->RxBufferCount();
    if (count != LastRxCount) {
        LastRxCount = count;
        view_.ShowLabel("lbRec", std::to_string(count));
        view_.ShowLabel("lbRec2", std::to_string(count));
        // Any new byte restarts the quiet count. After the first byte the long first-byte wait
        // gives way to the quiet limit, except for archive replies. With the defaults the first
        // byte may take about 999 ticks, and the reply then ends after 21 quiet ticks.
        TimerTag = 0;
        if (LastFunction != FnArchive)
            TimeoutTicks = RecTimeoutTicks;
        return;
    }
    // The wait ends on the first quiet tick past the limit, e.g. the 21st when TimeoutTicks is 20.
    if (++TimerTag <= TimeoutTicks)
        return;
    view_.SetTimerEnabled(false);
    // More bytes may have come since the count was taken: the copy is bounded by the buffer,
    // and the reply is what was copied.
    std::vector<uint8_t> buffer(size_t(count) + 10);
    const uint32_t n = port_->CopyRxBuffer(buffer.data(), buffer.size());
    Evaluate(buffer.data(), n);
}

void RazeSession::Evaluate(const uint8_t* reply, size_t n)
{
    // The flag is reset for each reply, so only this reply's setting echo can hold back Close.
    settingGoesOn_ = false;
    if (SendTag == ModbusMark)
        EvaluateModbus(reply, n);
    else
        EvaluateOwn(reply, n);
    if (settingGoesOn_) {
        // The echo's handler has queued the save command; the buttons stay locked for it.
        outstanding_ = false;
        // Close is skipped because TransmitTag now holds the save code, and Close would report
        // that code as a failed setting.
        return;
    }
    Close();
}

void RazeSession::EvaluateModbus(const uint8_t* reply, size_t n)
{
    // Every reply counts, valid or not. Clearing SendTag makes the next send from the fields an
    // own frame again.
    ++ModbusResponseCount;
    SendTag = 0;
    ModbusValues v;
    switch (DecodeModbusReply(reply, n, uint8_t(AddressTag), v)) {
    case ModbusCheck::Invalid:
        return;
    case ModbusCheck::TooShort:
        view_.ShowLabel("lbMessage", ShortReplyText);
        return;
    case ModbusCheck::Ok:
        break;
    }
    VnTotal = v.VnTotal;
    QVn = v.QVn;
    QVb = v.QVb;
    MeasT = v.MeasT;
    MeasP = v.MeasP;
    // Without a Vb total in the reply the previous VbTotal is kept.
    if (v.HasVbTotal)
        VbTotal = v.VbTotal;
    Show(ModbusLabels(v));
    if (Analysis && Analysis->AnalysisRunning())
        Analysis->AnalysisStep();
}

void RazeSession::EvaluateOwn(const uint8_t* reply, size_t n)
{
    switch (CheckReply(reply, n)) {
    case ReplyCheck::NoAnswer:
        view_.ShowLabel("lbMessage", NoAnswerText);
        ++NoAnswerCount;
        return;
    case ReplyCheck::BadSum:
        // A bad sum counts both as an answer and as a BCC error.
        ++AnswerCount;
        view_.ShowLabel("lbMessage", BadSumText);
        ++BccErrorCount;
        return;
    case ReplyCheck::Ok:
        ++AnswerCount;
        break;
    }
    const uint8_t function = reply[2];
    // A 10-byte reply that matches the pending setting code is its echo. Any other reply falls
    // through, TransmitTag stays set, and Close then reports the setting as failed.
    if (TransmitTag != 0 && function == TransmitTag && n == 10) {
        if (Settings)
            settingGoesOn_ = Settings->SettingEcho(reply, n);
        return;
    }
    switch (function) {
    case FnArchive:
        if (Analysis)
            Analysis->ArchiveReply(reply, n);
        break;
    case FnCurrentData:
        if (n < CurrentDataLength) {
            view_.ShowLabel("lbMessage", ShortReplyText);
            break;
        }
        // The flag is true only while the test group is hidden and no analysis runs.
        Show(CurrentDataLabels(reply, n, !view_.TestGroupShown() && !(Analysis && Analysis->AnalysisRunning())));
        break;
    case FnSystemData:
        if (n < SystemDataLength) {
            view_.ShowLabel("lbMessage", ShortReplyText);
            break;
        }
        Show(SystemDataLabels(reply, n, FirmwareVersion));
        ControlTag = 2;
        if (Analysis)
            Analysis->SystemDataShown();
        break;
    default:
        // Replies with an unknown function are counted and nothing is shown.
        ++UnbekanntCount;
        break;
    }
}

void RazeSession::Close()
{
    // A TransmitTag still set here means that no echo closed the setting.
    if (TransmitTag != 0) {
        if (Settings)
            Settings->ResetSettingEntry(SettingFailedText);
        ++SettingErrorCount;
    }
    // The parameter read advances one step per ended request, whether the reply was valid or not.
    // A first page click that waited here starts the read at step 0.
    if (ParameterTag != 0 || parameterReadWaiting_) {
        if (ParameterTag != 0)
            ++ParameterTag;
        parameterReadWaiting_ = false;
        Defer(DeferredParameterStep);
    }
    outstanding_ = false;
    view_.EnableRequests(true);
    if (ArchivSaved) {
        view_.SetFunctionText(ArchivFunction);
        ArchivSaved = false;
    }
    if (Analysis)
        Analysis->ClearRequestPending();
}
