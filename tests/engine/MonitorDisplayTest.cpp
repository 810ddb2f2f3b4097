/*
 * Tests for MonitorDisplay, which turns received and echoed bytes into coloured text runs for a
 * terminal view. The monitor mode (0 to 4) decides how line ends and control bytes appear. Typed
 * bytes show only with LocalEcho on, in the echo colours. Text wraps at 80 columns. Line ends
 * write out at once, other text on the second idle flush, and TakeRuns hands over what was
 * written. The last test checks that the batch entry ReceivedBytes gives the same runs and
 * counters as feeding one byte at a time.
 */
#include "engine/MonitorDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Renders runs as text with a colour letter in front of each run: B blue, M magenta,
// G green, L lime.
std::string Render(const std::vector<DisplayRun>& runs)
{
    std::string s;
    for (const auto& r : runs) {
        // A '?' tag marks a run whose colour matches none of the four, so an unexpected colour
        // shows in the failure text.
        char tag = '?';
        if (r.colour == DisplayColours::Received) tag = 'B';
        else if (r.colour == DisplayColours::Control) tag = 'M';
        else if (r.colour == DisplayColours::Echo) tag = 'G';
        else if (r.colour == DisplayColours::EchoControl) tag = 'L';
        s += '{';
        s += tag;
        s += '}';
        s += r.text;
    }
    return s;
}

// Feeds received bytes first and typed bytes second, forces a flush, then takes the runs, so each
// call returns only what appeared since the last take.
std::string Show(MonitorDisplay& d, const std::string& received, const std::string& typed = {})
{
    for (char c : received)
        d.ReceivedByte(static_cast<uint8_t>(c));
    for (char c : typed)
        d.EchoByte(static_cast<uint8_t>(c));
    d.Flush();
    return Render(d.TakeRuns());
}

struct ModeCase {
    int mode;
    bool echo;        // the bytes are typed (LocalEcho on) rather than received
    std::string bytes;
    std::string shown;
};

TEST(MonitorDisplay, BytesByModeAndKind)
{
    // Mode 0 drops CR and LF and passes other bytes unchanged, even 0xE4 and 0x7F. Mode 1 turns CR
    // and LF into line breaks. Mode 2 shows a control byte as its letter (0x01 + 0x40 gives 'A',
    // ESC gives '['). Mode 3 shows control bytes as mnemonics. Mode 4 shows every byte as hex.
    // Echoed text uses green, and echoed control codes use lime.
    const ModeCase cases[] = {
        {0, false, "AB\r\nC", "{B}ABC"},
        {1, false, "AB\r\nC", "{B}AB\n\nC"},
        {2, false, "\x01", "{M}A"},
        {2, false, "A\x1b" "B", "{B}A{M}[{B}B"},
        {3, false, "\x01", "{M}<SOH>"},
        {3, false, "\x11\x13", "{M}<XON><XOFF>"},
        {3, false, "\x02" "12\x03", "{M}<STX>{B}12{M}<ETX>"},
        {4, false, "\x01" "A", "{B}<01><41>"},
        {4, false, "\xff", "{B}<FF>"},
        {4, false, "\x9a\x0f\xe0", "{B}<9A><0F><E0>"},
        {0, false, "\xe4\x7f", "{B}\xe4\x7f"},
        {0, true, "ab\r", "{G}ab"},
        {1, true, "a\rb", "{G}a\nb"},
        {2, true, "a\x01", "{G}a{L}A"},
        {3, true, "\r", "{L}<CR>"},
        {4, true, "\r", "{G}<0D>"},
    };
    for (const auto& c : cases) {
        MonitorDisplay d;
        d.SetMonitorMode(c.mode);
        d.LocalEcho = c.echo;
        // Echo cases go through EchoByte and the rest through ReceivedByte.
        EXPECT_EQ(c.echo ? Show(d, {}, c.bytes) : Show(d, c.bytes), c.shown) << "mode " << c.mode;
    }
}

TEST(MonitorDisplay, EchoOffShowsNothing)
{
    // LocalEcho is left off, so typed bytes, control byte included, leave no text and the column
    // stays at 0.
    MonitorDisplay d;
    d.SetMonitorMode(3);
    EXPECT_EQ(Show(d, {}, "typed\x01"), "");
    EXPECT_EQ(d.DisplayColumn(), 0);
}

TEST(MonitorDisplay, EchoEntryCodes)
{
    MonitorDisplay d;
    // 256 plus a character writes it in the echo-control colour, and -1 adds a line break to the
    // current run.
    d.AppendToDisplay('x');
    d.AppendToDisplay(256 + 'A');
    d.AppendToDisplay(-1);
    d.AppendToDisplay('y');
    d.Flush();
    EXPECT_EQ(Render(d.TakeRuns()), "{G}x{L}A\n{G}y");
}

TEST(MonitorDisplay, LinesWrapAfterEightyCharacters)
{
    MonitorDisplay d;
    d.SetMonitorMode(4);
    std::string line;
    for (int i = 0; i < 20; ++i)
        line += "<41>";
    // Twenty "<41>" fill exactly 80 columns, so the line breaks and the column returns to 0. The
    // next byte starts the new line at column 4.
    EXPECT_EQ(Show(d, std::string(20, 'A')), "{B}" + line + "\n");
    EXPECT_EQ(d.DisplayColumn(), 0);
    EXPECT_EQ(d.DisplayTextLength(), 79 + 3);
    EXPECT_EQ(Show(d, "A"), "{B}<41>");
    EXPECT_EQ(d.DisplayColumn(), 4);

    // A mnemonic that reaches the end of a line is split there.
    MonitorDisplay m;
    m.SetMonitorMode(3);
    // 79 characters leave room for only the "<" of "<STX>", so the rest moves to the next line and
    // the column ends at 4.
    EXPECT_EQ(Show(m, std::string(79, 'x') + "\x02"), "{B}" + std::string(79, 'x') + "{M}<\nSTX>");
    EXPECT_EQ(m.DisplayColumn(), 4);
}

TEST(MonitorDisplay, LineEndsFlushAtOnceOtherTextOnTheSecondIdleTick)
{
    MonitorDisplay d;
    d.SetMonitorMode(1);
    for (char c : std::string("AB\r"))
        d.ReceivedByte(static_cast<uint8_t>(c));
    // In mode 1 the CR is written out at once, without waiting for an idle tick.
    EXPECT_TRUE(d.HasRuns()); // the line end wrote at once
    EXPECT_EQ(Render(d.TakeRuns()), "{B}AB\n");

    d.ReceivedByte('C');
    // Text that came after the last tick waits one more. With nothing pending, the third call
    // reports false.
    EXPECT_FALSE(d.IdleFlush()); // text came since the last tick: it waits one more
    EXPECT_TRUE(d.IdleFlush());
    EXPECT_EQ(Render(d.TakeRuns()), "{B}C");
    EXPECT_FALSE(d.IdleFlush());
}

TEST(MonitorDisplay, OneRunPerColourAndColourChangesOnlyOnChange)
{
    MonitorDisplay d;
    d.SetMonitorMode(2);
    // 0x01 and 0x02 are neighbouring control bytes, so they join into one "AB" run. Three runs
    // result, and the current colour ends back on Received.
    for (char c : std::string("ab\x01\x02" "cd"))
        d.ReceivedByte(static_cast<uint8_t>(c));
    d.IdleFlush();
    d.IdleFlush();
    const auto runs = d.TakeRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "ab");
    EXPECT_EQ(runs[1].text, "AB");
    EXPECT_EQ(runs[2].text, "cd");
    EXPECT_EQ(d.CurrentColour(), DisplayColours::Received);
}

TEST(MonitorDisplay, ClearRestartsTheCountsAndKeepsTheColour)
{
    MonitorDisplay d;
    d.SetMonitorMode(2);
    for (char c : std::string("abc\x01"))
        d.ReceivedByte(static_cast<uint8_t>(c));
    // Clear drops the pending text and the counts but not the colour. The last byte was a control
    // code, so the colour stays Control until "z" switches it back to blue.
    d.Clear();
    EXPECT_EQ(d.DisplayColumn(), 0);
    EXPECT_EQ(d.DisplayTextLength(), 0);
    EXPECT_FALSE(d.HasRuns());
    d.IdleFlush();
    EXPECT_FALSE(d.IdleFlush()); // the pending text went with the window
    EXPECT_EQ(d.CurrentColour(), DisplayColours::Control);
    EXPECT_EQ(Show(d, "z"), "{B}z");
}

TEST(MonitorDisplay, ModesAndLamp)
{
    MonitorDisplay d;
    const std::pair<int, DisplayColour> lamp[] = {
        {0, {128, 0, 0}}, {1, {0, 128, 0}}, {2, {0, 255, 0}}, {3, {255, 255, 0}}, {4, {255, 255, 255}},
    };
    // StepMonitorMode cycles 0 to 4 and then back to 0, and each mode has its own lamp colour.
    for (const auto& [mode, colour] : lamp) {
        EXPECT_EQ(d.MonitorMode(), mode);
        EXPECT_EQ(MonitorDisplay::LampColour(mode), colour);
        d.StepMonitorMode();
    }
    EXPECT_EQ(d.MonitorMode(), 0);
    // An out-of-range mode falls back to 0, where the control byte is dropped and only "a" shows.
    d.SetMonitorMode(7); // from a damaged settings file
    EXPECT_EQ(d.MonitorMode(), 0);
    EXPECT_EQ(Show(d, "a\x01"), "{B}a");
}

} // namespace

namespace {

// The batch entry must give exactly what byte-by-byte entry gives: the same runs, colours and
// counts, through line wraps, control codes, echo and idle flushes between batches.
TEST(MonitorDisplayBatch, SameOutputAsByteByByte)
{
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so any failing round repeats exactly.
    // Bytes are printable in 7 of 10 draws, control codes in 2, and any value in 1.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int mode = 0; mode <= 4; ++mode) {
        for (int round = 0; round < 300; ++round) {
            MonitorDisplay single, batch;
            single.SetMonitorMode(mode);
            batch.SetMonitorMode(mode);
            single.LocalEcho = batch.LocalEcho = (round % 3 == 0);
            std::string outSingle, outBatch;
            for (int step = 0; step < 8; ++step) {
                std::vector<uint8_t> bytes(next() % 200);
                for (auto& b : bytes) {
                    const unsigned r = next() % 10;
                    b = r < 7 ? uint8_t(0x20 + next() % 0x5F) : r < 9 ? uint8_t(next() % 0x20) : uint8_t(next() % 256);
                }
                for (uint8_t b : bytes)
                    single.ReceivedByte(b);
                batch.ReceivedBytes(bytes.data(), bytes.size());
                // Echo goes in on steps 1, 4 and 7 and idle flushes on even steps, so batch
                // borders land between echo and flush timings that vary.
                if (step % 3 == 1) {
                    const uint8_t typed = uint8_t(next() % 128);
                    single.EchoByte(typed);
                    batch.EchoByte(typed);
                }
                if (step % 2 == 0) {
                    single.IdleFlush();
                    batch.IdleFlush();
                }
                outSingle += Render(single.TakeRuns());
                outBatch += Render(batch.TakeRuns());
                // Column, text length and pending flag are compared after every step, so a drift
                // inside a batch is caught before the final text is compared.
                ASSERT_EQ(single.DisplayColumn(), batch.DisplayColumn()) << "mode " << mode;
                ASSERT_EQ(single.DisplayTextLength(), batch.DisplayTextLength()) << "mode " << mode;
                ASSERT_EQ(single.PendingFlag(), batch.PendingFlag()) << "mode " << mode;
            }
            single.Flush();
            batch.Flush();
            outSingle += Render(single.TakeRuns());
            outBatch += Render(batch.TakeRuns());
            ASSERT_EQ(outSingle, outBatch) << "mode " << mode << " round " << round;
        }
    }
}

} // namespace
