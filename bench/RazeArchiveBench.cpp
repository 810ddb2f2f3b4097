// The RAZe archive read: a reply of whole records taken through the reply path (the wait's
// ticks, the copy out of the reply buffer, the check) and written as CSV. The line brings
// 960 bytes a second (9600 baud, 8N1); the counter line_rate_multiple says how many times
// faster than that the program takes them (shown as a rate: "33k/s" is 33000 times), and must
// stay at 10 or more.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/support/FakeToolPort.h"
#include "tests/tools/RazeBytes.h"
#include "tools/RazeAnalysis.h"

namespace {

constexpr double LineBytesPerSecond = 960.0;

std::vector<uint8_t> ArchiveReply(int records)
{
    const uint8_t record[35] = {0x24, 0x12, 0x07, 0x13, 0x45, 0x30, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67,
                                0x89, 0x00, 0x12, 0x34, 0x56, 0x00, 0x00, 0x00, 0x98, 0x76, 0x54, 0x32,
                                0x00, 0x01, 0x23, 0x45, 0x00, 0x10, 0x13, 0x25, 0x01, 0x05, 0x50};
    const size_t area = size_t(records) * sizeof record;
    std::vector<uint8_t> data{uint8_t(area), uint8_t(area >> 8)};
    for (int i = 0; i < records; ++i)
        data.insert(data.end(), record, record + sizeof record);
    return razetest::RazeReplyFrame(0x01, data);
}

// The window around the request cycle: fields, labels and a file kept in memory.
class Window : public IRazeView, public IRazeAnalysisView {
public:
    std::string csv;
    RazeRequestFields Fields() override
    {
        RazeRequestFields f;
        f.FunctionText = "01";
        f.Timeout = 100;
        f.RecTimeout = 100;
        return f;
    }
    void ShowLabel(const std::string&, const std::string&) override {}
    void EnableRequests(bool) override {}
    void SetTimerEnabled(bool) override {}
    bool TestGroupShown() override { return false; }
    void SetFunctionText(const std::string&) override {}
    std::string Text(const std::string&) override { return {}; }
    void SetText(const std::string&, const std::string&) override {}
    double LimitValue(const std::string&) override { return 0; }
    void SetCaption(const std::string&, const std::string&) override {}
    void EnableControl(const std::string&, bool) override {}
    void SetAnaTimer(bool) override {}
    std::string PcDateTime() override { return "07.12.2024 13:45:31"; }
    int ReadClockSeconds() override { return 0; }
    std::string AskCsvFile() override { return "archiv.csv"; }
    bool WriteFile(const std::string&, const std::string& bytes) override
    {
        csv = bytes;
        return true;
    }
    bool AppendFile(const std::string&, const std::string&) override { return true; }
};

void ArchiveRead(benchmark::State& state)
{
    const std::vector<uint8_t> reply = ArchiveReply(int(state.range(0)));
    FakeToolPort port;
    IToolPort* portPtr = &port;
    Window window;
    RazeSession session(portPtr, window);
    RazeAnalysisCore analysis(session, window);
    session.Analysis = &analysis;
    for (auto _ : state) {
        session.btSendClick(false);
        port.Reply = reply;
        while (session.Outstanding())
            session.Tick();
        benchmark::DoNotOptimize(window.csv.data());
    }
    const double bytes = double(state.iterations()) * double(reply.size());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["line_rate_multiple"] =
        benchmark::Counter(bytes / LineBytesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(ArchiveRead)->Arg(1)->Arg(300)->Arg(1872);

} // namespace

BENCHMARK_MAIN();
