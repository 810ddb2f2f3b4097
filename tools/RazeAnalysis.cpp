/*
 * Two features share a session (requests, counters and measured values) and a view (controls by
 * name). The archive button sends function 01, and ArchiveCsv turns the reply into CSV. The start,
 * pause and timer handlers step through the bits of AnalysisState. The timer alternates a
 * function-30 request with a Modbus read, one at a time. AnalysisStep compares the measured values
 * with six limits, counting and logging each new extreme and each end of a violation. LogEvent
 * appends CSV lines to the log while LogOpen is set. The order of kChannels must match the Channel
 * enum, because event codes 1 + c and 31 + c and the value choice in LogEvent index by it.
 */
#include "tools/RazeAnalysis.h"

#include "engine/Routines.h"
#include "tools/RazeProtocol.h"

namespace {

// Bytes per archive record in the reply.
constexpr size_t RecordLength = 35;

struct ChannelText {
    const char* event; // logged as it is when a violation starts, with " ok" when it ends
    const char* limitLabel;
    const char* countLabel;
    const char* timeLabel;
    const char* limitField;
    const char* measured;
};
const ChannelText kChannels[RazeAnalysisCore::Channels] = {
    {"t-Min", "lbTMin", "lbTCMin", "lbTTMin", "edTMin", "lbTMess"},
    {"t-Max", "lbTMax", "lbTCMax", "lbTTMax", "edTMax", "lbTMess"},
    {"p-Min", "lbPMin", "lbPCMin", "lbTPMin", "edPMin", "lbPMess"},
    {"p-Max", "lbPMax", "lbPCMax", "lbTPMax", "edPMax", "lbPMess"},
    {"Q-Max", "lbQMax", "lbQCMax", "lbTQMax", "edQMax", "lbQMess"},
    {"I-Max", "lbIMax", "lbICMax", "lbTIMax", "edIMax", "lbIMess"},
};

constexpr const char* kZeroTime = "00.00.2000 00:00:00";

} // namespace

namespace raze {

// The area length is bytes 3–4, low byte first, and records start at byte 5. For example, n = 78
// and area = 70 give two records, at 5 and 40, because 40 + 35 = 75 equals end. Each byte is
// written as two hex digits.
std::string ArchiveCsv(const uint8_t* r, size_t n)
{
    std::string csv = "Archiv\r\nDatum;Zeit;Vn;Qn;Vb;Qb;p;t\r\n";
    // Below 8 bytes there is no room for the length and a record, and only the header is returned.
    if (n < 8)
        return csv;
    size_t area = size_t(r[3]) | size_t(r[4]) << 8;
    // The records lie between the length and the sum; a length beyond them is cut to them.
    const size_t end = n - 3;
    for (size_t at = 5; area >= RecordLength && at + RecordLength <= end; at += RecordLength, area -= RecordLength) {
        const uint8_t* d = r + at;
        csv += FormatText("%02x.%02x.%02x;", d[2], d[1], d[0]);
        csv += FormatText("%02x:%02x:%02x;", d[3], d[4], d[5]);
        csv += FormatText("%02x%02x%02x%02x%02x,%02x%02x;", d[6], d[7], d[8], d[9], d[10], d[11], d[12]);
        csv += FormatText("%02x%02x%02x,%02x;", d[13], d[14], d[15], d[16]);
        csv += FormatText("%02x%02x%02x%02x%02x,%02x%02x;", d[17], d[18], d[19], d[20], d[21], d[22], d[23]);
        csv += FormatText("%02x%02x%02x,%02x;", d[24], d[25], d[26], d[27]);
        csv += FormatText("%02x%02x%02x,%02x;", d[28], d[29], d[30], d[31]);
        // A zero byte 32 gives '+', any other value '-'.
        csv += FormatText("%c%02x,%02x\r\n", d[32] == 0 ? '+' : '-', d[33], d[34]);
    }
    return csv;
}

} // namespace raze

// ---- archive ----

void RazeAnalysisCore::btArchivClick()
{
    // Ignored while a request is still outstanding.
    if (session_.Outstanding())
        return;
    // The function text itself is kept (it is hex), so any function comes back as it was.
    session_.ArchivFunction = view_.Text("edFunction");
    session_.ArchivSaved = true;
    view_.SetText("edFunction", "01");
    try {
        session_.btSendClick(false);
    } catch (...) {
        view_.SetText("edFunction", session_.ArchivFunction);
        session_.ArchivSaved = false;
        throw;
    }
}

void RazeAnalysisCore::ArchiveReply(const uint8_t* reply, size_t n)
{
    const std::string file = view_.AskCsvFile();
    // With no file chosen, the reply is dropped.
    if (file.empty())
        return;
    // Made whole first and written in one go: a failure is reported by the writer and leaves
    // no half file behind unnoticed.
    view_.WriteFile(file, raze::ArchiveCsv(reply, n));
}

// ---- start, pause, cycle ----

void RazeAnalysisCore::ReadLimits()
{
    // All fields are read before any limit changes, so a failure on one field leaves all limits as
    // they were.
    double v[Channels];
    for (int c = 0; c < Channels; ++c)
        v[c] = view_.LimitValue(kChannels[c].limitField);
    for (int c = 0; c < Channels; ++c)
        Limit[c] = v[c];
}

// Three cases: not started (start), started and paused (end at once), or started and running (the
// end waits for the timer).
void RazeAnalysisCore::btStartClick()
{
    view_.SetAnaTimer(false);
    if (StartTag == 0) {
        // The limits are checked before anything starts: a field that is no number is reported
        // and leaves the window as it was.
        ReadLimits();
        ResetAnalysis();
        // Ends in btPauseClick. PauseTag is 0 there, and the state is Started alone, so Running is
        // added and the timer starts.
        StartTag = 1;
        PauseTag = 0;
        view_.SetCaption("btStart", "Stop");
        AnalysisState = Started;
        const std::string file = view_.AskCsvFile();
        if (!file.empty()) {
            LogFileName = file;
            const std::string header =
                "RAZe-Analyse;;;;;;\r\nEreignis;PC-Zeit;RAZe-Zeit;Messwert;Grenzwert;Anzahl;QVn;QVb;t;p;I-Soll;Alarm;";
            // Only a log that could be created is written to.
            if (view_.WriteFile(LogFileName, header))
                AnalysisState |= LogOpen | LogStart;
        }
        view_.SetText("lbStartTime", view_.PcDateTime());
        btPauseClick();
    } else if (AnalysisState & Paused) {
        StartTag = 0;
        view_.SetCaption("btPause", "Lauf");
        PauseTag = 0;
        view_.SetCaption("btStart", "Start");
        view_.SetText("lbStopTime", view_.PcDateTime());
        // Logged before the state is cleared, because LogEvent needs LogOpen.
        LogEvent(22);
        view_.EnableControl("gbCommand", true);
        AnalysisState = 0;
    } else {
        // The timer sees EndRequested at its next tick with no request pending, sets Paused and
        // calls back into btStartClick, which then takes the paused branch.
        AnalysisState |= EndRequested;
        view_.SetAnaTimer(true);
    }
}

void RazeAnalysisCore::btPauseClick()
{
    // A non-zero PauseTag means cycling is running, so this click stops it.
    if (PauseTag != 0) {
        view_.SetAnaTimer(false);
        AnaTimerTag = 0;
        view_.SetText("lbStopTime", view_.PcDateTime());
        PauseTag = 0;
        // After a start, stopping is a pause. Without a start (the "Lauf" mode), it ends the run
        // completely.
        if (StartTag != 0) {
            view_.SetCaption("btPause", "Weiter");
            LogEvent(20);
            AnalysisState |= Paused;
        } else {
            AnalysisState = 0;
            view_.SetCaption("btPause", "Lauf");
            view_.EnableControl("gbCommand", true);
        }
        view_.EnableControl("btStart", true);
        return;
    }
    ReadLimits();
    view_.SetAnaTimer(false);
    view_.EnableControl("gbCommand", false);
    if (StartTag != 0) {
        view_.SetCaption("btPause", "Pause");
        // Comparing only the low 17 bits, Started alone means the first run after a start. Any
        // other value is a resume, which clears Paused and is logged.
        if ((AnalysisState & 0x1FFFF) == Started) {
            AnalysisState |= Running;
        } else {
            AnalysisState &= ~Paused;
            LogEvent(21);
        }
    } else {
        view_.SetText("lbStartTime", view_.PcDateTime());
        view_.EnableControl("btStart", false);
        view_.SetCaption("btPause", "Stop");
        AnalysisState = Running;
    }
    // Holds the state, so a non-zero value marks a running cycle for the next click.
    PauseTag = int32_t(AnalysisState);
    AnaTimerTag = 0;
    view_.SetAnaTimer(true);
}

void RazeAnalysisCore::AnaTimerTimer()
{
    // Each path that continues switches the timer back on, so no tick runs while another is being
    // handled.
    view_.SetAnaTimer(false);
    ++AnaTimerTag;
    const int s = view_.ReadClockSeconds();
    // RunSeconds counts changes of the clock second. LastSecond starts at 100, so the first tick
    // always counts. For example, 3725 s shows as "1:02:05".
    if (s != LastSecond) {
        ++RunSeconds;
        LastSecond = s;
        view_.SetText("lbRunTime", FormatText("%d:%02d:%02d", RunSeconds / 3600, RunSeconds / 60 % 60, RunSeconds % 60));
    }
    // A request is still in flight; the tick only re-arms the timer.
    if (AnalysisState & Pending) {
        view_.SetAnaTimer(true);
        return;
    }
    if (AnalysisState & EndRequested) {
        AnalysisState |= Paused;
        btStartClick();
        return;
    }
    const uint32_t phase = AnalysisState & 0xFFFF;
    // Keeps only the bits in 0xFF0000, so only the phase is dropped.
    AnalysisState &= 0xFF0000;
    bool sent;
    // A request that cannot be sent (a field that is no number) ends the cycling after its one
    // report, rather than reporting it every tick.
    if (phase == Running) {
        AnalysisState |= Pending | Running | CurrentSent;
        view_.SetText("edFunction", "30");
        sent = session_.btSendClick(false);
    } else if (phase == (Running | CurrentSent)) {
        AnalysisState |= Pending | Running;
        sent = session_.ModbusRead(false);
    } else {
        AnalysisState = 0;
        AnaTimerTag = 0;
        return;
    }
    if (!sent)
        AnalysisState &= ~Pending; // another request is under way: this one follows later
    view_.SetAnaTimer(true);
}

// ---- the step after each Modbus reply ----

void RazeAnalysisCore::SystemDataShown()
{
    // Vmax divided by 16 times the current factor. For example, 160 and 1 give 10. A scale of 0
    // switches the current calculation off.
    CurrentScale = raze::TextToFloat(view_.Text("lbVmax")) * 0.0625 * raze::TextToFloat(view_.Text("lbIFaktor"));
    IMessTag = CurrentScale != 0 ? 1 : 0;
    const std::string source = view_.Text("lbModIaus");
    CurrentSource = source == "QVn" ? Source::QVn : source == "QVb" ? Source::QVb : Source::Other;
}

float RazeAnalysisCore::StartRecord(Channel c) const
{
    // A minimum is recorded below any value, a maximum above any: the first violation always
    // counts, whatever the limit.
    const bool minimum = c == TMin || c == PMin;
    // The first violation always counts: a minimum record starts at +inf, so any value is below
    // it, and a maximum record starts at −inf.
    return minimum ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void RazeAnalysisCore::Violation(Channel c, float value, const std::string& now)
{
    const bool minimum = c == TMin || c == PMin;
    // Only a new extreme counts, and a NaN value fails both tests. For example, with a maximum
    // limit of 50, the values 51, 53, 52 count at 51 and 53.
    if (minimum ? !(value < Record[c]) : !(value > Record[c]))
        return;
    Record[c] = value;
    const ChannelText& t = kChannels[c];
    view_.SetText(t.limitLabel, view_.Text(t.measured));
    ++Active[c];
    ++Kommt[c];
    view_.SetText(t.countLabel, std::to_string(Kommt[c]));
    view_.SetText(t.timeLabel, now);
    LogEvent(1 + c);
}

void RazeAnalysisCore::End(Channel c)
{
    if (Active[c] == 0)
        return;
    Active[c] = 0;
    ++Geht[c];
    // The record is reset, so the next violation counts from its first value.
    Record[c] = StartRecord(c);
    LogEvent(31 + c);
}

void RazeAnalysisCore::AnalysisStep()
{
    // The current output follows QVn when the device says so, QVb otherwise; the Q channel
    // watches the same flow.
    QValue = CurrentSource == Source::QVn ? session_.QVn : session_.QVb;
    // With a scale of 10 and QValue = 80, the result is 80 / 10 + 4 = 12. Without a scale, it is
    // 3.98.
    TargetCurrent = IMessTag != 0 ? float(QValue / CurrentScale + 4.0) : 3.98f;
    view_.SetText("lbIMess", raze::FixedText(TargetCurrent, 2));
    view_.SetText("lbQMess", raze::FixedText(QValue, 2));
    if (AnalysisState & LogStart) {
        AnalysisState &= ~LogStart;
        LogEvent(0);
    }
    const std::string now = view_.PcDateTime();
    const float t = session_.MeasT, p = session_.MeasP;
    if (t < Limit[TMin])
        Violation(TMin, t, now);
    else if (t > Limit[TMax])
        Violation(TMax, t, now);
    else {
        // Inside both limits, ending both channels is harmless, because End does nothing for a
        // channel that is not active.
        End(TMin);
        End(TMax);
    }
    if (p < Limit[PMin])
        Violation(PMin, p, now);
    else if (p > Limit[PMax])
        Violation(PMax, p, now);
    else {
        End(PMin);
        End(PMax);
    }
    if (QValue > Limit[QMax])
        Violation(QMax, QValue, now);
    else
        End(QMax);
    if (TargetCurrent > Limit[IMax])
        Violation(IMax, TargetCurrent, now);
    else
        End(IMax);
}

// ---- log ----

void RazeAnalysisCore::LogEvent(int code)
{
    if (!(AnalysisState & LogOpen))
        return;
    std::string text;
    switch (code) {
    case 0: text = "Analyse Start"; break;
    case 20: text = "Pause"; break;
    case 21: text = "Weiter"; break;
    case 22: text = "Analyse Ende"; break;
    default:
        if (code >= 1 && code <= 6)
            text = kChannels[code - 1].event;
        else if (code >= 31 && code <= 36)
            text = std::string(kChannels[code - 31].event) + " ok";
        else
            return;
    }
    std::string line = "\r\n" + text + ";" + view_.PcDateTime() + ";";
    // The resume line carries only the event and the PC time.
    if (code != 21) {
        line += view_.Text("lbUhrzeit") + ";";
        // Only the columns after the two times take a decimal comma.
        std::string rest;
        if (code == 0 || code == 20 || code == 22) {
            // Start, pause and end leave the value, limit and count columns empty.
            rest = ";;;";
        } else {
            const int c = code < 30 ? code - 1 : code - 31;
            // Channels up to TMax take the temperature, up to PMax the pressure, then the Q value
            // and the target current.
            const float value = c <= TMax ? session_.MeasT : c <= PMax ? session_.MeasP : c == QMax ? QValue : TargetCurrent;
            rest = raze::FixedText(value, 2) + ";" + raze::FixedText(Limit[c], 2) + ";" +
                   std::to_string(code < 30 ? Kommt[c] : Geht[c]) + ";";
        }
        for (const char* label : {"lbQVnMess", "lbQVbMess", "lbTMess", "lbPMess", "lbIMess", "lbError"})
            rest += view_.Text(label) + ";";
        for (char& ch : rest)
            if (ch == '.')
                ch = ',';
        line += rest;
    }
    // The end line is followed by the counts for each channel and the session counters.
    if (code == 22) {
        static const char* const names[] = {"t-min", "t-max", "p-min", "p-max", "Q-max", "Imax"};
        line += "\r\n\r\n";
        for (int c = 0; c < Channels; ++c) {
            line += FormatText("%s kommt;%d\r\n", names[c], Kommt[c]);
            line += FormatText("%s geht;%d\r\n", names[c], Geht[c]);
        }
        line += "\r\n";
        line += FormatText("Anfragen;%u\r\n", session_.RequestCount);
        line += FormatText("Antworten;%u\r\n", session_.AnswerCount);
        line += FormatText("Timeouts;%u\r\n", session_.NoAnswerCount);
        line += FormatText("Unbekannt;%u\r\n", session_.UnbekanntCount);
        line += FormatText("BCC falsch;%u\r\n", session_.BccErrorCount);
        line += FormatText("Einstell falsch;%u\r\n", session_.SettingErrorCount);
        line += FormatText("MB-Requests;%u\r\n", session_.ModbusRequestCount);
        line += FormatText("MB-Responses;%u\r\n", session_.ModbusResponseCount);
    }
    // A log that can no longer be written to is closed after the one report.
    if (!view_.AppendFile(LogFileName, line))
        AnalysisState &= ~LogOpen;
}

void RazeAnalysisCore::ResetAnalysis()
{
    for (int c = 0; c < Channels; ++c) {
        Limit[c] = 0;
        Record[c] = StartRecord(Channel(c));
        Active[c] = 0;
        Kommt[c] = Geht[c] = 0;
        const ChannelText& t = kChannels[c];
        // The Q limit shows "0"; the other limits show a comma-decimal zero.
        view_.SetText(t.limitLabel, c == QMax ? "0" : "00,00");
        view_.SetText(t.timeLabel, kZeroTime);
        view_.SetText(t.countLabel, "0");
    }
    session_.MeasT = session_.MeasP = session_.QVn = session_.QVb = 0;
    TargetCurrent = QValue = 0;
    RunSeconds = 0;
    // No real clock second is 100, so the first timer tick counts a second.
    LastSecond = 100;
    view_.SetText("lbStartTime", kZeroTime);
    view_.SetText("lbStopTime", kZeroTime);
    for (const char* l : {"lbTMess", "lbPMess", "lbQMess", "lbIMess", "lbQVnMess", "lbQVbMess", "lbRunTime"})
        view_.SetText(l, "0");
    session_.RequestCount = session_.AnswerCount = session_.NoAnswerCount = session_.UnbekanntCount = 0;
    session_.BccErrorCount = session_.SettingErrorCount = session_.ModbusRequestCount = session_.ModbusResponseCount = 0;
}
