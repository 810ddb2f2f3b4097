// The RAZe archive as CSV, and the analysis run: start, pause and end, its polling cycle, the
// channels against their limits and the event log with its summary, over a recording tool port.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <map>
#include <string>
#include <vector>

#include "tests/support/FakeToolPort.h"
#include "tests/tools/RazeBytes.h"
#include "tests/tools/RazeTextView.h"
#include "tools/RazeAnalysis.h"
#include "tools/RazeProtocol.h"

namespace {

using razetest::Bytes;
using razetest::Hex;

// An archive reply: the record area's length (low byte first), the records, the sum, the end.
Bytes Archive(const std::vector<Bytes>& records, int declared = -1)
{
    // Builds the record area as two length bytes, low byte first, then the records, and wraps it
    // in a reply frame for function 0x01. A non-negative `declared` replaces the summed length,
    // which lets a case claim more or fewer bytes than it carries. Only the low 16 bits of the
    // length are kept: 105 becomes 0x69 0x00.
    Bytes d;
    size_t area = 0;
    for (const Bytes& r : records)
        area += r.size();
    if (declared >= 0)
        area = size_t(declared);
    d.push_back(uint8_t(area));
    d.push_back(uint8_t(area >> 8));
    for (const Bytes& r : records)
        d.insert(d.end(), r.begin(), r.end());
    return razetest::RazeReplyFrame(0x01, d);
}

// A record of 35 bytes; `kRecordLine` is the CSV line the archive conversion must produce from it.
// Each case below counts whole records against this length.
const Bytes kRecord = Hex("24 12 07 13 45 30 00 00 01 23 45 67 89 00 12 34 56 00 00 00 98 76 54 32 00 01 23 45 00 10 13 25 01 05 50");
const std::string kRecordLine = "07.12.24;13:45:30;0000012345,6789;001234,56;0000009876,5432;000123,45;001013,25;-05,50\r\n";
const std::string kArchiveHeader = "Archiv\r\nDatum;Zeit;Vn;Qn;Vb;Qb;p;t\r\n";

// Cases that declare a length pass it in bytes. With 105 declared and only 55 carried, the 20
// trailing bytes are no whole record, so one line results. With 50 declared over 70 carried, only
// the first record fits.
TEST(RazeArchiveTest, RecordsBecomeCsvLines)
{
    Bytes plus = kRecord;
    // Clearing the byte at index 32 is the only change, and the expected line differs only in the
    // temperature's sign, from "-05,50" to "+05,50".
    plus[32] = 0;
    struct Case {
        const char* what;
        Bytes reply;
        std::string csv;
    } cases[] = {
        {"one record", Archive({kRecord}), kArchiveHeader + kRecordLine},
        {"a positive temperature", Archive({plus}),
         kArchiveHeader + "07.12.24;13:45:30;0000012345,6789;001234,56;0000009876,5432;000123,45;001013,25;+05,50\r\n"},
        {"no records", Archive({}), kArchiveHeader},
        {"two records", Archive({kRecord, kRecord}), kArchiveHeader + kRecordLine + kRecordLine},
        // A record area longer than the reply: only the whole records inside it.
        {"area beyond the reply", Archive({kRecord, Bytes(20, 0)}, 35 * 3), kArchiveHeader + kRecordLine},
        {"area shorter than the records", Archive({kRecord, kRecord}, 50), kArchiveHeader + kRecordLine},
        {"too short for a length", Hex("CC 02 01 CF 00 EE"), kArchiveHeader},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raze::ArchiveCsv(c.reply.data(), c.reply.size()), c.csv) << c.what;
}

// ---------------------------------------------------------------------------------------------

class Window : public razetest::TextView, public IRazeAnalysisView {
public:
    // Starts every field the analysis reads with a valid value, so each test changes only the
    // fields it is about.
    Window()
        : TextView({{"edFunction", "30"}, {"edData", std::string(28, '0')}, {"lbUhrzeit", "07.12.2024 13:45:30"},
                    {"lbError", "0000"}, {"edTMin", "+0,00"}, {"edTMax", "+25,00"}, {"edPMin", "100,00"},
                    {"edPMax", "105,00"}, {"edQMax", "650"}, {"edIMax", "20,00"}})
    {
    }

    // These members record what the analysis does to the window, so the tests can check captions,
    // enabled states, the timer and the written files.
    std::map<std::string, std::string> captions;
    std::map<std::string, bool> enabled;
    bool anaTimer = false;
    std::string now = "07.12.2024 13:45:31";
    int seconds = 31;
    // An empty name stands for the question being declined.
    std::string csvFile;                       // answer to the CSV question
    std::map<std::string, std::string> files;  // what was written
    bool failWrites = false;
    // Counts appends that were refused. An append is refused when writes fail or the file was
    // never created by `WriteFile`.
    int appendFailures = 0;

    // `operator[]` inserts an empty text for a name not set yet, so an unknown field reads as
    // empty rather than failing.
    std::string Text(const std::string& name) override { return text[name]; }
    void SetText(const std::string& name, const std::string& t) override { text[name] = t; }
    // Turns the decimal comma into a point and requires `stod` to use the whole text. For example,
    // "+25,00" reads as 25, while "2x" parses only its "2" and throws `std::runtime_error`. Text
    // with no digits at all makes `stod` throw `std::invalid_argument` instead.
    double LimitValue(const std::string& field) override
    {
        std::string s = text[field];
        for (char& c : s)
            if (c == ',')
                c = '.';
        size_t used = 0;
        const double v = std::stod(s, &used);
        if (used != s.size())
            throw std::runtime_error("no number");
        return v;
    }
    void SetCaption(const std::string& b, const std::string& c) override { captions[b] = c; }
    void EnableControl(const std::string& n, bool on) override { enabled[n] = on; }
    void SetAnaTimer(bool on) override { anaTimer = on; }
    std::string PcDateTime() override { return now; }
    int ReadClockSeconds() override { return seconds; }
    std::string AskCsvFile() override { return csvFile; }
    // Replaces any earlier content, so a second write starts the file over.
    bool WriteFile(const std::string& f, const std::string& b) override
    {
        if (failWrites)
            return false;
        files[f] = b;
        return true;
    }
    // Only extends a file that `WriteFile` created. This is how a log that could not be created
    // shows up as counted failures.
    bool AppendFile(const std::string& f, const std::string& b) override
    {
        if (failWrites || !files.count(f)) {
            ++appendFailures;
            return false;
        }
        files[f] += b;
        return true;
    }
};

// The device: current data and Modbus values with the temperature, pressure and flow a test
// sets.
struct Device {
    // Only `Modbus()` uses these values; the current-data reply never changes.
    float t = 10, p = 102, qvb = 100, qvn = 110;

    Bytes Current() const
    {
        return razetest::WithSum(Hex("CC 02 30 00 00 20 24 12 07 13 45 30 04 50 00 00 00 12 00 40 00 00 04 78 00 00 07 65 80 00 01 80 C0"));
    }
    // Values go out most significant byte first. A `double` takes 8 bytes and a `float` takes 4,
    // chosen by `sizeof` in `put`. 1000.0 gives 8 bytes, the four floats give 16 and the padding
    // gives 6, which makes the 30 data bytes the third byte announces, that is, 15 two-byte
    // registers. `WithCrc` then appends the check.
    Bytes Modbus() const
    {
        Bytes r{2, 3, 30};
        auto put = [&](auto v) {
            auto u = std::bit_cast<std::conditional_t<sizeof(v) == 8, uint64_t, uint32_t>>(v);
            for (int i = int(sizeof(v)) - 1; i >= 0; --i)
                r.push_back(uint8_t(u >> (8 * i)));
        };
        put(1000.0);
        put(qvn);
        put(qvb);
        put(t);
        put(p);
        r.insert(r.end(), 6, 0); // 15 registers in all
        return razetest::WithCrc(r);
    }
};

// The members are built in the order they are declared. `session_` takes `portPtr_` and `view_`,
// and `analysis_` takes both, so that order must stay.
class RazeAnalysisTest : public ::testing::Test {
protected:
    RazeAnalysisTest()
    {
        // The session is given the analysis before it is reset, so a fresh test starts from a
        // reset analysis.
        session_.Analysis = &analysis_;
        analysis_.ResetAnalysis();
    }

    // One analysis cycle: the timer's tick sends current data, the device answers, the next
    // tick sends the Modbus read, the device answers.
    void Cycle()
    {
        // Each phase needs the analysis timer running and a request outstanding after the tick.
        // The reply is chosen from the tag of the request just sent. The session is then ticked up
        // to 100 times, so a request that is never answered fails the assertion instead of hanging
        // the test.
        for (int phase = 0; phase < 2; ++phase) {
            ASSERT_TRUE(view_.anaTimer);
            analysis_.AnaTimerTimer();
            ASSERT_TRUE(session_.Outstanding());
            port_.Reply = session_.SendTag == RazeSession::ModbusMark ? device_.Modbus() : device_.Current();
            for (int i = 0; i < 100 && session_.Outstanding(); ++i)
                session_.Tick();
            ASSERT_FALSE(session_.Outstanding());
        }
    }
    // Splits the log at each CRLF. Because the log ends in CRLF, the last entry is empty. `at`
    // throws if no log was written.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        const std::string& log = view_.files.at("log.csv");
        size_t at = 0;
        for (;;) {
            const size_t next = log.find("\r\n", at);
            lines.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next - at));
            if (next == std::string::npos)
                break;
            at = next + 2;
        }
        return lines;
    }
    // Keeps the first column of every line that has a semicolon, skipping the two header lines.
    // The summary lines, such as "Anfragen;2", count as events too.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> e;
        for (const std::string& l : LogLines())
            if (!l.empty() && l.find(';') != std::string::npos && l.rfind("Ereignis", 0) != 0 && l.rfind("RAZe-Analyse", 0) != 0)
                e.push_back(l.substr(0, l.find(';')));
        return e;
    }

    FakeToolPort port_;
    IToolPort* portPtr_ = &port_;
    Window view_;
    RazeSession session_{portPtr_, view_};
    RazeAnalysisCore analysis_{session_, view_};
    Device device_;
};

TEST_F(RazeAnalysisTest, AStartedAnalysisLogsItsEventsAndItsSummary)
{
    view_.csvFile = "log.csv";
    analysis_.btStartClick();
    EXPECT_EQ(view_.captions["btStart"], "Stop");
    EXPECT_EQ(view_.captions["btPause"], "Pause");
    EXPECT_FALSE(view_.enabled["gbCommand"]);
    EXPECT_EQ(view_.files["log.csv"],
              "RAZe-Analyse;;;;;;\r\nEreignis;PC-Zeit;RAZe-Zeit;Messwert;Grenzwert;Anzahl;QVn;QVb;t;p;I-Soll;Alarm;");
    Cycle();
    analysis_.btPauseClick();
    EXPECT_EQ(view_.captions["btPause"], "Weiter");
    analysis_.btPauseClick();
    Cycle();
    // Stop while running ends at the next tick without a pending request.
    analysis_.btStartClick();
    // Stopping only asks for the end; the state stays non-zero until the next timer tick finishes
    // the run.
    EXPECT_NE(analysis_.AnalysisState, 0u);
    analysis_.AnaTimerTimer();
    EXPECT_EQ(analysis_.AnalysisState, 0u);
    EXPECT_EQ(view_.captions["btStart"], "Start");
    EXPECT_TRUE(view_.enabled["gbCommand"]);

    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(Events(), (std::vector<std::string>{"Analyse Start", "Pause", "Weiter", "Analyse Ende", "t-min kommt",
                                                  "t-min geht", "t-max kommt", "t-max geht", "p-min kommt", "p-min geht",
                                                  "p-max kommt", "p-max geht", "Q-max kommt", "Q-max geht", "Imax kommt",
                                                  "Imax geht", "Anfragen", "Antworten", "Timeouts", "Unbekannt",
                                                  "BCC falsch", "Einstell falsch", "MB-Requests", "MB-Responses"}));
    EXPECT_EQ(lines[2], "Analyse Start;07.12.2024 13:45:31;07.12.2024 13:45:30;;;;110,00;100,00;10,00;102,00;3,98;8001;");
    EXPECT_EQ(lines[4], "Weiter;07.12.2024 13:45:31;") << "the line ends after the PC time";
    const std::string log = view_.files["log.csv"];
    EXPECT_NE(log.find("\r\nAnalyse Ende;07.12.2024 13:45:31;07.12.2024 13:45:30;;;;"), std::string::npos);
    // A blank line separates the events from the summary, which lists each channel's "kommt" and
    // "geht" counts.
    EXPECT_NE(log.find("\r\n\r\nt-min kommt;0\r\nt-min geht;0\r\n"), std::string::npos);
    EXPECT_NE(log.find("Imax geht;0\r\n\r\nAnfragen;2\r\nAntworten;2\r\nTimeouts;0\r\nUnbekannt;0\r\nBCC falsch;0\r\n"
                       "Einstell falsch;0\r\nMB-Requests;2\r\nMB-Responses;2\r\n"),
              std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(RazeAnalysisTest, ChannelsCountEachViolationAndItsEnd)
{
    view_.csvFile = "log.csv";
    // Sets the minimum to exactly 0, so any negative temperature violates it.
    view_.text["edTMin"] = "0";
    analysis_.btStartClick();
    struct Step {
        float t;
        std::vector<std::string> events;
    } steps[] = {
        {10, {"Analyse Start"}},
        {-1, {"t-Min"}},
        {-2, {"t-Min"}},  // a new lowest value counts again
        {-1.5f, {}},      // between the record and the limit: nothing
        {5, {"t-Min ok"}},
        {-3, {"t-Min"}},
        {30, {"t-Max"}},  // straight above the maximum: no "t-Min ok" yet
        {10, {"t-Min ok", "t-Max ok"}},
    };
    // `seen` holds how many events earlier steps logged, so each step checks only what its own
    // cycle added.
    size_t seen = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        device_.t = s.t;
        Cycle();
        const std::vector<std::string> all = Events();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(seen), all.end()), s.events);
        seen = all.size();
    }
    // Three violations (-1, -2, -3) and two ends (5 and 10) of the minimum.
    EXPECT_EQ(analysis_.Kommt[RazeAnalysisCore::TMin], 3);
    EXPECT_EQ(analysis_.Geht[RazeAnalysisCore::TMin], 2);
    EXPECT_EQ(analysis_.Kommt[RazeAnalysisCore::TMax], 1);
    EXPECT_EQ(view_.text["lbTCMin"], "3");
    // The window shows the lowest value with a decimal point, while the log uses a comma.
    EXPECT_EQ(view_.text["lbTMin"], "-3.00");
    // The event line: value, limit and count, decimal commas after the time columns.
    const std::string log = view_.files["log.csv"];
    // At -2 the count is already 2, so the event line carries the running count, not 1.
    EXPECT_NE(log.find("\r\nt-Min;07.12.2024 13:45:31;07.12.2024 13:45:30;-2,00;0,00;2;110,00;100,00;-2,00;102,00;3,98;8001;"),
              std::string::npos)
        << log;
}

TEST_F(RazeAnalysisTest, AScriptedSeriesCrossesEveryLimit)
{
    view_.csvFile = "log.csv";
    view_.text["lbVmax"] = "650";
    view_.text["lbIFaktor"] = "1,0000";
    view_.text["lbModIaus"] = "QVb";
    // The scale is 650 / 16 = 40.625 m³/h per mA over the 4 to 20 mA span. For example, 325 m³/h
    // gives 4 + 8 = 12.00 mA.
    analysis_.SystemDataShown(); // 40.625 m³/h per mA
    analysis_.btStartClick();
    // While the temperature goes from -1 to 26 the minimum channel stays open. Both channels end
    // together at the step back to 10.
    struct Step {
        float t, p, qvb;
        std::vector<std::string> events;
    } steps[] = {
        {10, 102, 100, {"Analyse Start"}},
        {-1, 102, 100, {"t-Min"}},
        {26, 102, 100, {"t-Max"}},
        // Back within both limits: both channels end, the minimum first.
        {10, 99, 100, {"t-Min ok", "t-Max ok", "p-Min"}},
        {10, 106, 100, {"p-Max"}},
        {10, 102, 100, {"p-Min ok", "p-Max ok"}},
        // 660 m³/h is above the flow limit and, at 40.625 m³/h per mA, 20.25 mA.
        {10, 102, 660, {"Q-Max", "I-Max"}},
        {10, 102, 600, {"Q-Max ok", "I-Max ok"}},
        {10, 102, 655, {"Q-Max", "I-Max"}},
        {10, 102, 100, {"Q-Max ok", "I-Max ok"}},
    };
    size_t seen = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.t) + " " + std::to_string(st.p) + " " + std::to_string(st.qvb));
        device_.t = st.t;
        device_.p = st.p;
        device_.qvb = st.qvb;
        Cycle();
        const std::vector<std::string> all = Events();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(seen), all.end()), st.events);
        seen = all.size();
    }
}

TEST_F(RazeAnalysisTest, AMinimumAboveTheOldStartRecordIsStillCounted)
{
    // Pressure lines above 10 bar: a minimum limit above 1000 kPa.
    view_.text["edPMin"] = "1500";
    // A maximum above the minimum keeps the pressure of 1200 below the minimum only.
    view_.text["edPMax"] = "2000";
    device_.p = 1200;
    // A plain run starts the cycle without asking for a log file.
    analysis_.btPauseClick(); // a plain run
    Cycle();
    EXPECT_EQ(analysis_.Kommt[RazeAnalysisCore::PMin], 1);
}

TEST_F(RazeAnalysisTest, TheTargetCurrentFollowsTheFlowAndTheScale)
{
    analysis_.btPauseClick();
    device_.qvb = 325;
    Cycle();
    // With no scale set, the target current does not follow the flow, and the current channel
    // stays quiet.
    EXPECT_EQ(view_.text["lbIMess"], "3.98") << "no scale known yet";
    EXPECT_EQ(analysis_.Kommt[RazeAnalysisCore::IMax], 0);

    view_.text["lbVmax"] = "650";
    view_.text["lbIFaktor"] = "1,0000";
    view_.text["lbModIaus"] = "QVb";
    analysis_.SystemDataShown();
    EXPECT_DOUBLE_EQ(analysis_.CurrentScale, 40.625);
    Cycle();
    EXPECT_EQ(view_.text["lbIMess"], "12.00");
    device_.qvb = 700;
    Cycle();
    // 4 + 700 / 40.625 = 21.23 mA, above the 20,00 mA limit, while 700 m³/h also exceeds the flow
    // limit of 650.
    EXPECT_EQ(view_.text["lbIMess"], "21.23");
    EXPECT_EQ(analysis_.Kommt[RazeAnalysisCore::IMax], 1);
    EXPECT_EQ(analysis_.Kommt[RazeAnalysisCore::QMax], 1);
    view_.text["lbModIaus"] = "QVn";
    analysis_.SystemDataShown();
    Cycle();
    // With QVn as the source, the flow shown is qvn, which defaults to 110.
    EXPECT_EQ(view_.text["lbQMess"], "110.00");
}

TEST_F(RazeAnalysisTest, PlainRunsAndFailures)
{
    // A plain run writes nothing and gives the request fields back when it stops.
    analysis_.btPauseClick();
    // While a plain run is going, its button becomes the stop button and the logged start is
    // disabled.
    EXPECT_EQ(view_.captions["btPause"], "Stop");
    EXPECT_FALSE(view_.enabled["btStart"]);
    Cycle();
    analysis_.btPauseClick();
    EXPECT_EQ(analysis_.AnalysisState, 0u);
    EXPECT_EQ(view_.captions["btPause"], "Lauf");
    EXPECT_TRUE(view_.enabled["gbCommand"]);
    EXPECT_TRUE(view_.files.empty());

    // A limit that is no number: reported, nothing starts, the fields stay usable.
    view_.text["edTMax"] = "2x";
    // Enabling the fields by hand first means the check proves a failed start does not disable
    // them.
    view_.enabled["gbCommand"] = true;
    EXPECT_THROW(analysis_.btPauseClick(), std::runtime_error);
    EXPECT_EQ(analysis_.AnalysisState, 0u);
    EXPECT_TRUE(view_.enabled["gbCommand"]);
    EXPECT_FALSE(view_.anaTimer);
    EXPECT_THROW(analysis_.btStartClick(), std::runtime_error);
    EXPECT_EQ(analysis_.StartTag, 0);
    view_.text["edTMax"] = "+25,00";

    // A log that cannot be created is not written to.
    view_.csvFile = "log.csv";
    // Starting now asks for "log.csv" but cannot create it. No log-open bit is set, so the cycle
    // tries no appends, which leaves `appendFailures` at 0.
    view_.failWrites = true;
    analysis_.btStartClick();
    EXPECT_FALSE(analysis_.AnalysisState & RazeAnalysisCore::LogOpen);
    Cycle();
    EXPECT_EQ(view_.appendFailures, 0);
}

TEST_F(RazeAnalysisTest, StopWhilePausedEndsAtOnce)
{
    view_.csvFile = "log.csv";
    analysis_.btStartClick();
    Cycle();
    analysis_.btPauseClick();
    // Stop while paused needs no timer tick: the end and the summary are written at once, right
    // after the pause.
    analysis_.btStartClick();
    EXPECT_EQ(analysis_.AnalysisState, 0u);
    EXPECT_EQ(Events().back(), "MB-Responses");
    EXPECT_EQ(Events()[1], "Pause");
    EXPECT_EQ(Events()[2], "Analyse Ende");
}

TEST_F(RazeAnalysisTest, TheArchiveFunctionComesBack)
{
    // The function field is set to something other than the archive function, so the check below
    // proves the archive request puts it back.
    view_.text["edFunction"] = "9A";
    view_.csvFile = "archive.csv";
    analysis_.btArchivClick();
    // The third sent byte is the function code, 0x01 for the archive.
    EXPECT_EQ(port_.Sent[2], 0x01);
    port_.Reply = Archive({kRecord});
    // Up to 2000 ticks are allowed for the archive reply to be taken and written before the
    // checks.
    for (int i = 0; i < 2000 && session_.Outstanding(); ++i)
        session_.Tick();
    EXPECT_EQ(view_.text["edFunction"], "9A");
    EXPECT_EQ(view_.files["archive.csv"], kArchiveHeader + kRecordLine);
}

} // namespace
