// The receive window's text store: text read back whole, by line and by colour, across the
// borders of its storage chunks, for text that packs and text that does not, and after a clear;
// and the painted lines, which must look as if each run were drawn straight from the font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QScrollBar>

#include <cmath>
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


// Rows follow the window's width: a line wider than the window takes as many rows as it needs
// (a CR before the line end takes no room), a narrower window wraps more, a wider one less, and
// the view scrolls by rows to the last one. There is never a horizontal scroll bar.
TEST(ReceiveMemoRows, LinesWiderThanTheWindowWrapAtItsEdge)
{
    TReceiveMemo memo;
    memo.resize(500, 100);
    memo.show();
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const size_t columns = memo.Columns();
    ASSERT_GT(columns, 10u);
    struct Line {
        size_t length;
        size_t rows;
    } lines[] = {{0, 1}, {1, 1}, {columns, 1}, {columns + 1, 2}, {2 * columns, 2}, {2 * columns + 1, 3}};
    size_t rows = 0;
    for (const Line& l : lines) {
        memo.Append(std::string(l.length, 'x') + "\r\n", kBlue);
        rows += l.rows;
    }
    memo.Append(std::string(columns + 3, 'y'), kRed); // the last line, not yet ended
    rows += 2;
    EXPECT_EQ(memo.LineCount(), std::size(lines) + 1);
    EXPECT_EQ(memo.RowCount(), rows);
    memo.SetRedraw(true);
    QScrollBar* bar = memo.verticalScrollBar();
    // The view catches up at the next redraw, within a fifth of a second.
    QElapsedTimer waited;
    waited.start();
    while (bar->maximum() == 0 && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(size_t(bar->maximum()) + size_t(bar->pageStep()), rows) << "scrolled to the last row";
    EXPECT_EQ(bar->value(), bar->maximum());

    // Half as wide: each line takes about twice the rows. As wide as the longest line: one each.
    memo.resize(memo.width() - memo.viewport()->width() / 2, 100);
    EXPECT_LT(memo.Columns(), columns);
    EXPECT_GT(memo.RowCount(), rows);
    const int frame = memo.width() - memo.viewport()->width();
    const QRawFont raw = QRawFont::fromFont(memo.font());
    const qreal advance = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QStringLiteral("M"))).front().x();
    memo.resize(frame + 2 + int(std::ceil(advance * qreal(2 * columns + 1))) + 1, 100);
    EXPECT_EQ(memo.Columns(), 2 * columns + 1);
    EXPECT_EQ(memo.RowCount(), memo.LineCount());
    memo.Append("\n" + std::string(2 * columns + 2, 'z'), kBlue);
    EXPECT_EQ(memo.RowCount(), memo.LineCount() + 1);
    memo.Clear();
    EXPECT_EQ(memo.RowCount(), 1u);
}

// While the view stands at the last row it follows the text as it comes; a user who scrolled
// back keeps the place however much arrives, until scrolling to the end again. Rows count, not
// lines: every line here wraps onto two rows.
TEST(ReceiveMemoRows, TheViewFollowsTheEndUnlessTheUserScrolledBack)
{
    TReceiveMemo memo;
    memo.resize(500, 100);
    memo.show();
    memo.SetRedraw(true);
    QScrollBar* bar = memo.verticalScrollBar();
    const std::string line = std::string(memo.Columns() + 1, 'w') + "\n";
    // The scroll bar catches up at the next redraw, within a fifth of a second.
    auto appendAndSettle = [&](int lines) {
        for (int i = 0; i < lines; ++i)
            memo.Append(line, kBlue);
        QElapsedTimer waited;
        waited.start();
        while (size_t(bar->maximum() + bar->pageStep()) != memo.RowCount() && waited.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(size_t(bar->maximum() + bar->pageStep()), memo.RowCount());
    };

    appendAndSettle(20);
    EXPECT_EQ(memo.RowCount(), 41u);
    ASSERT_GT(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), bar->maximum()) << "follows the end";

    bar->setValue(7);
    const int before = bar->maximum();
    appendAndSettle(15);
    EXPECT_EQ(bar->maximum(), before + 30);
    EXPECT_EQ(bar->value(), 7) << "a user who scrolled back keeps the place";

    bar->setValue(bar->maximum());
    appendAndSettle(5);
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the end again, the view follows again";
}

// The visible rows drawn the plain way: each colour run as one glyph run from the window's
// font, glyph by glyph at its fixed advance, on white; a line wraps onto the next row where the
// next glyph would pass the window's right edge.
QImage Reference(const TReceiveMemo& memo, const std::vector<std::pair<std::string, DisplayColour>>& runs,
                 qreal ratio)
{
    const QWidget* view = memo.viewport();
    QImage image(view->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    const QRawFont raw = QRawFont::fromFont(memo.font());
    const QFontMetrics fm(memo.font());
    const qreal advance = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QStringLiteral("M"))).front().x();
    QPainter p(&image);
    const qreal x0 = 2;
    const size_t first = size_t(memo.verticalScrollBar()->value());
    size_t row = 0, column = 0;
    for (const auto& [text, colour] : runs) {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        for (char ch : text) {
            if (ch == '\n') {
                ++row;
                column = 0;
                continue;
            }
            if (ch == '\r')
                continue; // only ever before a line feed here
            if (x0 + qreal(column + 1) * advance > qreal(view->width())) {
                ++row;
                column = 0;
            }
            if (row >= first) {
                glyphs.append(raw.glyphIndexesForString(QString(QChar(uchar(ch)))).front());
                positions.append(QPointF(x0 + qreal(column) * advance, qreal(int(row - first) * fm.height() + fm.ascent())));
            }
            ++column;
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        p.setPen(QColor(colour.r, colour.g, colour.b));
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    return image;
}

// How many pixels of two images of one size differ (all of them when the sizes differ).
int Differ(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixel(x, y) != b.pixel(x, y);
    return differ;
}

// Mixed colours, colour changes inside a line and CR LF ends, scrolled to the end and not, at
// one and two device pixels per pixel: the window paints exactly what the font draws.
TEST(ReceiveMemoPaint, LinesLookAsDrawnStraightFromTheFont)
{
    constexpr DisplayColour kGreen{0, 128, 0}, kBlack{0, 0, 0};
    std::vector<std::pair<std::string, DisplayColour>> runs = {
        {"Hello, world! 0123456789 {}[]()<>\r\n", kBlack},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz", kBlue},
        {" red in the middle ", kRed},
        {"and green \"quoted\" @#$%^&*_+=~|\\/?\n", kGreen},
        {"gjpqy WMW iIl1 ", kRed},
        {"mixed", kBlue},
        {"\n", kBlack},
    };
    for (int n = 0; n < 40; ++n)
        runs.push_back({"line " + std::to_string(n) + " the quick brown fox jumps over the lazy dog\r\n",
                        n % 3 == 0 ? kRed : n % 3 == 1 ? kGreen : kBlue});
    for (bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd ? "at the end" : "at the top");
        TReceiveMemo memo;
        memo.resize(500, 300);
        memo.show();
        for (const auto& [text, colour] : runs)
            memo.Append(text, colour);
        memo.SetRedraw(true);
        memo.verticalScrollBar()->setValue(atEnd ? memo.verticalScrollBar()->maximum() : 0);
        // The same window at one pixel ratio, then another, then the first again; painted into
        // 32-bit images (which it writes straight into) and into a pixmap (which gets a frame of
        // its own), whole or only a part of it.
        const QRect part(30, 40, 250, 120);
        const QRegion twoParts = QRegion(part) + QRegion(300, 10, 60, 200);
        struct Way {
            const char* name;
            QImage::Format format; // of the image painted into; Invalid: a pixmap
            QRegion region;        // empty: the whole viewport
        };
        const Way ways[] = {
            {"32-bit image", QImage::Format_RGB32, {}},
            {"premultiplied image", QImage::Format_ARGB32_Premultiplied, {}},
            {"pixmap", QImage::Format_Invalid, {}},
            {"a rectangle of it", QImage::Format_RGB32, QRegion(part)},
            {"two rectangles of it", QImage::Format_RGB32, twoParts},
            {"a rectangle of it into a pixmap", QImage::Format_Invalid, QRegion(part)},
        };
        for (qreal ratio : {1.0, 2.0, 1.0}) {
            SCOPED_TRACE(ratio);
            const QSize size = memo.viewport()->size() * ratio;
            for (const Way& way : ways) {
                SCOPED_TRACE(way.name);
                // Twice: the second paint comes from the cached glyphs only.
                for (int pass = 0; pass < 2; ++pass) {
                    SCOPED_TRACE(pass);
                    QImage shown;
                    if (way.format == QImage::Format_Invalid) {
                        QPixmap pixmap(size);
                        pixmap.setDevicePixelRatio(ratio);
                        pixmap.fill(Qt::black);
                        memo.viewport()->render(&pixmap, way.region.boundingRect().topLeft(), way.region);
                        shown = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
                    } else {
                        QImage image(size, way.format);
                        image.setDevicePixelRatio(ratio);
                        image.fill(Qt::black);
                        memo.viewport()->render(&image, way.region.boundingRect().topLeft(), way.region);
                        shown = image.convertToFormat(QImage::Format_RGB32);
                    }
                    // Outside the part painted, the target keeps its black.
                    QImage expected(size, QImage::Format_RGB32);
                    expected.setDevicePixelRatio(ratio);
                    expected.fill(Qt::black);
                    {
                        QPainter p(&expected);
                        if (!way.region.isEmpty())
                            p.setClipRegion(way.region);
                        p.drawImage(QPointF(0, 0), Reference(memo, runs, ratio));
                    }
                    EXPECT_EQ(Differ(shown, expected), 0) << "pixels that differ";
                }
            }
        }
        // The whole window painted: the viewport lies inside the window's frame, as it lies
        // inside the main window on the screen.
        for (qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(ratio);
            QImage whole(memo.size() * ratio, QImage::Format_RGB32);
            whole.setDevicePixelRatio(ratio);
            whole.fill(Qt::black);
            memo.render(&whole);
            const QRect at(memo.viewport()->mapTo(&memo, QPoint(0, 0)) * ratio, memo.viewport()->size() * ratio);
            ASSERT_GT(at.left(), 0);
            EXPECT_EQ(Differ(whole.copy(at), Reference(memo, runs, ratio)), 0) << "pixels that differ in the window";
        }
    }
}

} // namespace
