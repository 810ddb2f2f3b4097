#pragma once
// The receive window's control: a read-only, scrolling view of coloured 8-bit text.
//
// Text is only ever appended at the end, in runs of one colour, and kept as the bytes it came
// as (shown through the cp1252 table), in fixed-size chunks so that a long session costs about
// one byte per character and growing never copies what is there. Only the visible lines are
// painted, and a stream of text is redrawn a few times a second (a little text, such as typing,
// within a few hundredths of a second). The view follows the end of the text while
// it is scrolled to the end; a user who scrolled back keeps the place until scrolling down again.
//
// Lines longer than the window wraps at its right edge onto further rows, as a rich edit does;
// the window scrolls by rows and has no horizontal scroll bar.
//
// The control edits nothing by itself: keys and mouse clicks go to the owner's handlers.
#include <QAbstractScrollArea>
#include <QByteArray>
#include <QImage>
#include <QRawFont>
#include <QTimer>

#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gui/RedrawPace.h"
#include "platform/gui/RtfWriter.h"
#include "engine/MonitorDisplay.h"

class TReceiveMemo : public QAbstractScrollArea {
public:
    explicit TReceiveMemo(QWidget* parent = nullptr);
    ~TReceiveMemo() override;

    // Appends text in a colour; '\n' ends a line.
    void Append(std::string_view text, DisplayColour colour);
    void Clear();

    // The whole text (lines end in '\n') and its size in bytes.
    std::string Text() const;
    size_t Size() const { return size_; }
    size_t LineCount() const { return lineStarts_.size(); }
    // Rows on the screen: a line wider than the window takes several.
    size_t RowCount() const;
    // Characters that one row holds.
    size_t Columns() const { return columns_; }
    // The text of one line, without its line end.
    std::string Line(size_t index) const;
    // The colour of the character at a position of Text().
    DisplayColour ColourAt(size_t pos) const;
    // The text as coloured runs, oldest first.
    void WriteRtf(RtfWriter& writer) const;

    // Redrawing is held off while false (one redraw after a batch of appends).
    void SetRedraw(bool on);

    // The owner's handlers. Key codes are Qt keys; text is the typed text.
    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void()> OnDblClick;
    std::function<void(QKeyEvent*)> OnKeyDown;
    std::function<void(QKeyEvent*)> OnKeyUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    static constexpr size_t ChunkBits = 20;
    static constexpr size_t ChunkSize = size_t(1) << ChunkBits;

    struct ColourChange {
        size_t pos;
        DisplayColour colour;
    };

    // A filled chunk is kept packed (a received stream, a hex dump above all, packs several
    // times), the one being written stays plain. Reading a packed chunk unpacks it into one of
    // two cache slots, so a view that spans a chunk border unpacks each chunk once.
    struct Chunk {
        std::unique_ptr<char[]> plain;
        QByteArray packed;
    };
    const char* ChunkData(size_t index) const;
    void PackChunk(size_t index);
    char At(size_t pos) const { return ChunkData(pos >> ChunkBits)[pos & (ChunkSize - 1)]; }
    void CopyRange(size_t begin, size_t end, std::string& out) const;
    void PutBytes(const char* data, size_t n);
    int VisibleLines() const;
    void UpdateScroll(bool follow);

    // Wrapping. As long as no line is wider than the window, a row is a line and nothing is kept
    // for it; otherwise rowStarts_ holds the first row of each line.
    size_t DrawnEnd(size_t line) const; // the line's end, without its line end and trailing CRs
    size_t RowsOf(size_t line) const;
    void Rewrap();
    void AddRows(size_t firstNewLine);
    // Text starts this many pixels from the window's left edge.
    static constexpr int TextLeft = 2;
    size_t columns_ = 80;
    size_t longestLine_ = 0; // bytes of the longest line, line end not counted
    bool wrapping_ = false;
    std::vector<uint64_t> rowStarts_;

    // Redraws come at most this often: a few typed or received characters soon, a stream
    // that fills lines faster than anyone reads a few times a second.
    static constexpr int FastRepaintMs = 40;
    static constexpr int SlowRepaintMs = 200;
    static constexpr size_t StreamLines = 8;
    static constexpr int LateMs = 15;
    size_t linesAtRepaint_ = 0;
    void ScheduleRepaint();
    void Repaint();

    // The font's glyph of every byte, through the cp1252 table: lines are drawn glyph by
    // glyph at fixed advances, without shaping text at every paint.
    QRawFont rawFont_;
    quint32 glyphOf_[256] = {};
    qreal advance_ = 1;
    // Drawing an antialiased glyph through the painter costs thousands of instructions, and a
    // flood repaints the same few hundred glyphs again and again: each (byte, colour, sub-pixel
    // offset) is drawn once into a small transparent image at the device pixel ratio, the lines
    // are composed from these images in the window's pixels (or in frame_, drawn in one call). The
    // images belong to rawFont_ and to one pixel ratio.
    struct CachedGlyph {
        QImage image; // premultiplied; null for a glyph that leaves no ink (a space)
        int dx = 0;     // device pixels from the pen's pixel to the image's corner
        int dy = 0;
    };
    const CachedGlyph& GlyphImage(uint8_t byte, DisplayColour colour, int phaseX, int phaseY);
    QImage DrawGlyph(quint32 glyph, const QColor& colour, int phaseX, int phaseY, int& left, int& top) const;
    void MapPhases();
    // Each 64th of a pixel to the first 64th that the font draws alike, across and down.
    uint8_t phaseOfX_[64] = {};
    uint8_t phaseOfY_[64] = {};
    // Elements of the map keep their place when it grows, so the table may point into it.
    std::unordered_map<uint64_t, CachedGlyph> glyphCache_;
    struct RecentGlyph {
        uint64_t key = UINT64_MAX;
        const CachedGlyph* glyph = nullptr;
    };
    static constexpr int RecentBits = 10;
    RecentGlyph recentGlyphs_[1 << RecentBits];
    qreal cacheRatio_ = 0;
    // Where a paint composes (the window's pixels or frame_), the part of it to be painted, and
    // how far down that part's rows are white already.
    QImage frame_;
    uchar* frameBits_ = nullptr;
    qsizetype frameStride_ = 0;
    QRect area_;
    int clearedTo_ = 0;
    void ClearRowsTo(int bottom);
    void Compose(const CachedGlyph& glyph, int x, int y);
    RedrawPace pace_;
    QTimer repaintTimer_;

    std::vector<Chunk> chunks_;
    struct Unpacked {
        size_t index = SIZE_MAX;
        std::unique_ptr<char[]> data;
    };
    mutable Unpacked unpacked_[2];
    mutable size_t unpackedNext_ = 0;
    size_t size_ = 0;
    std::vector<uint32_t> lineStarts_{0};
    std::vector<ColourChange> colours_;
    bool redraw_ = true;
    bool dirty_ = false;
    int lineHeight_ = 1;
    int charWidth_ = 1;
    int ascent_ = 0;
};
