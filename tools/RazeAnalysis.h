#pragma once
// The RAZe window's longer jobs without widgets: the archive read into a CSV file, and the
// analysis run, which polls the device in cycles (current data, then the Modbus values), watches
// temperature, pressure, flow and the target current against limits, counts and time-stamps
// each violation and its end, and logs the events into a CSV file with a summary.
//
// Texts are code page 1252.
#include <cstdint>
#include <limits>
#include <string>

#include "tools/RazeSession.h"

namespace raze {
// The archive reply as a CSV file: two header lines, then one line per whole record of the
// record area that lies inside the reply.
std::string ArchiveCsv(const uint8_t* reply, size_t n);
} // namespace raze

// The analysis page and what the analysis asks of the user and of the disk.
class IRazeAnalysisView {
public:
    virtual ~IRazeAnalysisView() = default;
    // Labels and fields by their names (edFunction, lbUhrzeit, lbTMin, ...).
    virtual std::string Text(const std::string& name) = 0;
    virtual void SetText(const std::string& name, const std::string& text) = 0;
    // A limit field's value; raises the conversion error of a field that is no number.
    virtual double LimitValue(const std::string& field) = 0;
    virtual void SetCaption(const std::string& button, const std::string& caption) = 0;
    virtual void EnableControl(const std::string& name, bool on) = 0;
    virtual void SetAnaTimer(bool on) = 0;
    // The PC time as "dd.mm.20yy hh:mm:ss", and its seconds.
    virtual std::string PcDateTime() = 0;
    virtual int ReadClockSeconds() = 0;
    // "Sollen die Daten als CSV gespeichert werden?" answered Yes, then a file chosen; empty
    // when the user said No or cancelled.
    virtual std::string AskCsvFile() = 0;
    // Creates the file with the bytes, or appends them; false after the failure was reported.
    virtual bool WriteFile(const std::string& file, const std::string& bytes) = 0;
    virtual bool AppendFile(const std::string& file, const std::string& bytes) = 0;
};

class RazeAnalysisCore : public IRazeAnalysisHooks {
public:
    // AnalysisState bits.
    static constexpr uint32_t Pending = 1u << 0;
    static constexpr uint32_t Running = 1u << 8;
    static constexpr uint32_t CurrentSent = 1u << 12;
    static constexpr uint32_t Started = 1u << 16;
    static constexpr uint32_t LogOpen = 1u << 20;
    static constexpr uint32_t Paused = 1u << 21;
    static constexpr uint32_t EndRequested = 1u << 22;
    static constexpr uint32_t LogStart = 1u << 23;

    enum Channel { TMin, TMax, PMin, PMax, QMax, IMax, Channels };
    enum class Source { QVb, QVn, Other };

    RazeAnalysisCore(RazeSession& session, IRazeAnalysisView& view) : session_(session), view_(view) {}

    uint32_t AnalysisState = 0;
    double Limit[Channels] = {};
    float Record[Channels] = {};
    int32_t Active[Channels] = {}; // the limit labels' Tags
    int32_t Kommt[Channels] = {}, Geht[Channels] = {};
    float TargetCurrent = 0;
    float QValue = 0;
    double CurrentScale = 0;
    Source CurrentSource = Source::QVb;
    int32_t IMessTag = 0;
    int32_t RunSeconds = 0, LastSecond = 100;
    int32_t StartTag = 0, PauseTag = 0, AnaTimerTag = 0;
    std::string LogFileName;

    // The archive button: reads the archive; the function field comes back afterwards.
    void btArchivClick();
    void btStartClick();
    void btPauseClick();
    void AnaTimerTimer();
    void ResetAnalysis();
    void LogEvent(int code);

    // IRazeAnalysisHooks
    void ArchiveReply(const uint8_t* reply, size_t n) override;
    bool AnalysisRunning() override { return AnalysisState != 0; }
    void AnalysisStep() override;
    void SystemDataShown() override;
    void ClearRequestPending() override { AnalysisState &= ~Pending; }

private:
    void ReadLimits();
    void Violation(Channel c, float value, const std::string& now);
    void End(Channel c);
    float StartRecord(Channel c) const;

    RazeSession& session_;
    IRazeAnalysisView& view_;
};
