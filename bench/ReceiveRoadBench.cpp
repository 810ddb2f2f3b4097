// The receive road on one core: bytes into the receive ring, one pump batch of at most 1024
// bytes out of it, each byte through the per-byte processing into the display formatter, the
// finished runs appended to the receive window's control, and the visible part of the window
// painted (after every batch, the worst case, and after every fourth; under a flood the window
// redraws far less often). Reported as bytes per second for each monitor mode; the pump itself
// takes at most 102,400 bytes per second, so the road must be many times faster than that.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "engine/ReceiveEngine.h"
#include "engine/RxRing.h"
#include "terminal/TermuMemo.h"

namespace {

class NoEvents : public IReceiveEvents {
public:
    void ShowFrameState(const std::string&) override {}
    void StartAutoSendTimer(int32_t) override {}
    void SendEditLine() override {}
    void HartByte(uint8_t) override {}
};

class NoLines : public ILineControl {
public:
    void SetRTS() override {}
    void ClearRTS() override {}
    void SetDTR() override {}
    void ClearDTR() override {}
};

// What a flooded line carries: numbered 80-byte lines ending in CR LF.
std::vector<uint8_t> Pattern(size_t size)
{
    std::string s;
    for (int n = 0; s.size() < size; ++n) {
        char head[32];
        snprintf(head, sizeof head, "line %06d ", n);
        std::string line = head;
        while (line.size() < 78)
            line += char('A' + (n + line.size()) % 26);
        s += line + "\r\n";
    }
    return std::vector<uint8_t>(s.begin(), s.begin() + long(size));
}

void ReceiveRoad(benchmark::State& state)
{
    const int mode = int(state.range(0));
    NoEvents events;
    NoLines lines;
    ReceiveEngine engine(events, lines);
    engine.Display.SetMonitorMode(mode);
    static RxRing ring;
    TReceiveMemo memo;
    memo.resize(660, 460);
    QImage canvas(memo.viewport()->size(), QImage::Format_RGB32);
    const std::vector<uint8_t> input = Pattern(64 * 1024);
    size_t offset = 0;
    uint8_t batch[1024];
    size_t total = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        // One pump tick: the producer's bytes, the batch, the display, one repaint.
        ring.Append(input.data() + offset, sizeof batch);
        offset = (offset + sizeof batch) % (input.size() - sizeof batch);
        const size_t n = ring.Take(batch, sizeof batch);
        engine.ProcessRxBytes(batch, n);
        engine.Display.IdleFlush();
        for (const DisplayRun& run : engine.Display.TakeRuns())
            memo.Append(run.text, run.colour);
        // A repaint after every n-th batch.
        if (state.range(1) && ++ticks % state.range(1) == 0)
            memo.viewport()->render(&canvas);
        total += n;
        // Keep the window's text at a session's size, not the benchmark's.
        if (memo.Size() > (size_t(32) << 20))
            memo.Clear();
    }
    state.SetBytesProcessed(int64_t(total));
}

} // namespace

BENCHMARK(ReceiveRoad)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 4}})->ArgNames({"mode", "ticks_per_paint"})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
