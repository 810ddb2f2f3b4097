// The receive window's text store: text read back whole, by line and by colour, across the
// borders of its storage chunks, for text that packs and text that does not, and after a clear.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/TermuMemo.h"

namespace {

constexpr DisplayColour kBlue{0, 0, 255}, kRed{255, 0, 0};

// About 3.5 MiB of lines: a hex dump (packs well) or random printable bytes (packs poorly).
std::string Stream(bool random, unsigned seed)
{
    std::string s;
    std::mt19937 gen(seed);
    while (s.size() < 3'500'000) {
        std::string line;
        for (int i = 0; i < 20; ++i) {
            const unsigned b = gen() & 0xFF;
            if (random) {
                line += char(0x21 + b % 94);
            } else {
                static const char digits[] = "0123456789ABCDEF";
                line += {'<', digits[b >> 4], digits[b & 15], '>'};
            }
        }
        s += line + "\n";
    }
    return s;
}

// Appends in uneven pieces, alternating the colour every few pieces.
void Fill(TReceiveMemo& memo, const std::string& text)
{
    size_t pos = 0, piece = 0;
    while (pos < text.size()) {
        const size_t n = std::min(text.size() - pos, size_t(700 + 37 * (piece % 50)));
        memo.Append(std::string_view(text).substr(pos, n), (piece / 7) % 2 ? kRed : kBlue);
        pos += n;
        ++piece;
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

TEST(ReceiveMemoStore, TextReadsBackAcrossChunkBordersWhetherItPacksOrNot)
{
    for (bool random : {false, true}) {
        SCOPED_TRACE(random ? "random bytes" : "hex dump");
        TReceiveMemo memo;
        const std::string text = Stream(random, 7);
        Fill(memo, text);
        ASSERT_EQ(memo.Size(), text.size());
        EXPECT_TRUE(memo.Text() == text) << "the whole text";
        const std::vector<std::string> lines = Lines(text);
        ASSERT_EQ(memo.LineCount(), lines.size());
        // Lines in the first, middle and last chunks, read out of order (old chunks are
        // unpacked on demand, two at a time).
        for (size_t i : {lines.size() - 2, size_t(3), lines.size() / 2, size_t(0), lines.size() / 3 * 2,
                         size_t(1), lines.size() / 2 + 1})
            EXPECT_EQ(memo.Line(i), lines[i]) << "line " << i;
        // Every line that crosses a 1 MiB border.
        size_t begin = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const size_t end = begin + lines[i].size();
            if ((begin >> 20) != (end >> 20)) {
                EXPECT_EQ(memo.Line(i), lines[i]) << "line " << i << " at " << begin;
            }
            begin = end + 1;
        }
    }
}

TEST(ReceiveMemoStore, AClearedWindowShowsOnlyItsNewText)
{
    TReceiveMemo memo;
    const std::string first = Stream(false, 1);
    Fill(memo, first);
    EXPECT_EQ(memo.Line(0), Lines(first)[0]); // the first chunk is unpacked now
    memo.Clear();
    const std::string second = Stream(false, 2);
    Fill(memo, second);
    EXPECT_EQ(memo.Line(0), Lines(second)[0]);
    EXPECT_TRUE(memo.Text() == second) << "the whole text";
    EXPECT_EQ(memo.ColourAt(0), kBlue);
    size_t seventh = 0; // where the eighth piece, the first red one, starts
    for (size_t k = 0; k < 7; ++k)
        seventh += 700 + 37 * k;
    EXPECT_EQ(memo.ColourAt(seventh - 1), kBlue);
    EXPECT_EQ(memo.ColourAt(seventh), kRed);
}

} // namespace
