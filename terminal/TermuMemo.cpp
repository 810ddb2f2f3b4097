#include "terminal/TermuMemo.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "platform/gui/Text.h"

namespace {

// The plain style fills a scroll bar's groove with a dotted pattern; the painter spreads a
// patterned fill of that height over helper threads, waking them at every redraw. A solid fill
// of the pattern's mean colour looks the same from a step away and is one plain rectangle.
class SolidGrooveStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element != CE_ScrollBarAddPage && element != CE_ScrollBarSubPage) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QPalette& pal = option->palette;
        const bool sunken = option->state & State_Sunken;
        const QColor dots = sunken ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
        const QColor ground = pal.color(QPalette::Window);
        painter->fillRect(option->rect, QColor((dots.red() + ground.red()) / 2, (dots.green() + ground.green()) / 2,
                                               (dots.blue() + ground.blue()) / 2));
    }
};

} // namespace

TReceiveMemo::TReceiveMemo(QWidget* parent) : QAbstractScrollArea(parent)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(10);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(font);
    QFontMetrics fm(font);
    lineHeight_ = std::max(1, fm.height());
    charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
    ascent_ = fm.ascent();
    rawFont_ = QRawFont::fromFont(font);
    for (int b = 0; b < 256; ++b) {
        const QList<quint32> g = rawFont_.glyphIndexesForString(QString(Text::ByteToChar(uint8_t(b))));
        glyphOf_[b] = g.isEmpty() ? 0 : g.front();
    }
    const QList<QPointF> adv = rawFont_.advancesForGlyphIndexes(QList<quint32>{glyphOf_[uint8_t('M')]});
    advance_ = adv.isEmpty() || adv.front().x() <= 0 ? qreal(charWidth_) : adv.front().x();
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll bar moves with every redraw under a flood: a plain style draws it cheaply.
    if (QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"))) {
        auto* plain = new SolidGrooveStyle(windows);
        plain->setParent(this);
        verticalScrollBar()->setStyle(plain);
    }
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    repaintTimer_.setSingleShot(true);
    connect(&repaintTimer_, &QTimer::timeout, this, [this] { Repaint(); });
}

TReceiveMemo::~TReceiveMemo() = default;

const char* TReceiveMemo::ChunkData(size_t index) const
{
    const Chunk& c = chunks_[index];
    if (c.plain)
        return c.plain.get();
    for (const Unpacked& u : unpacked_)
        if (u.index == index)
            return u.data.get();
    Unpacked& u = unpacked_[unpackedNext_];
    unpackedNext_ = (unpackedNext_ + 1) % std::size(unpacked_);
    if (!u.data)
        u.data = std::make_unique_for_overwrite<char[]>(ChunkSize);
    const QByteArray bytes = qUncompress(c.packed);
    std::memcpy(u.data.get(), bytes.constData(), std::min<size_t>(ChunkSize, size_t(bytes.size())));
    u.index = index;
    return u.data.get();
}

void TReceiveMemo::PackChunk(size_t index)
{
    Chunk& c = chunks_[index];
    QByteArray packed = qCompress(reinterpret_cast<const uchar*>(c.plain.get()), qsizetype(ChunkSize), 1);
    // Text that does not pack (or a failure to pack) stays plain.
    if (packed.isEmpty() || size_t(packed.size()) >= ChunkSize / 2)
        return;
    c.packed = std::move(packed);
    c.plain.reset();
}

void TReceiveMemo::PutBytes(const char* data, size_t n)
{
    while (n > 0) {
        const size_t offset = size_ & (ChunkSize - 1);
        if (offset == 0 && (size_ >> ChunkBits) == chunks_.size()) {
            if (!chunks_.empty())
                PackChunk(chunks_.size() - 1);
            chunks_.push_back({std::make_unique_for_overwrite<char[]>(ChunkSize), {}});
        }
        const size_t take = std::min(n, ChunkSize - offset);
        std::memcpy(chunks_[size_ >> ChunkBits].plain.get() + offset, data, take);
        size_ += take;
        data += take;
        n -= take;
    }
}

void TReceiveMemo::Append(std::string_view text, DisplayColour colour)
{
    if (text.empty())
        return;
    if (colours_.empty() || !(colours_.back().colour == colour)) {
        if (!colours_.empty() && colours_.back().pos == size_)
            colours_.back().colour = colour;
        else
            colours_.push_back({size_, colour});
    }
    const size_t base = size_;
    const size_t linesBefore = lineStarts_.size();
    PutBytes(text.data(), text.size());
    const char* const first = text.data();
    const char* const last = first + text.size();
    for (const char* p = first; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(last - p)))); ++p) {
        const size_t end = base + size_t(p - first);
        longestLine_ = std::max(longestLine_, end - lineStarts_.back());
        lineStarts_.push_back(uint32_t(end + 1));
    }
    longestLine_ = std::max(longestLine_, size_ - lineStarts_.back());
    if (wrapping_)
        AddRows(linesBefore);
    else if (longestLine_ > columns_)
        Rewrap();
    dirty_ = true;
    if (redraw_)
        SetRedraw(true);
}

void TReceiveMemo::Clear()
{
    chunks_.clear();
    for (Unpacked& u : unpacked_)
        u = Unpacked();
    size_ = 0;
    lineStarts_.assign(1, 0);
    longestLine_ = 0;
    wrapping_ = false;
    rowStarts_.clear();
    // The colour in force stays, so the next text of another colour changes it again.
    if (!colours_.empty()) {
        const DisplayColour last = colours_.back().colour;
        colours_.assign(1, {0, last});
    }
    dirty_ = true;
    UpdateScroll(true);
    viewport()->update();
}

void TReceiveMemo::CopyRange(size_t begin, size_t end, std::string& out) const
{
    out.clear();
    out.reserve(end - begin);
    while (begin < end) {
        const size_t offset = begin & (ChunkSize - 1);
        const size_t take = std::min(end - begin, ChunkSize - offset);
        out.append(ChunkData(begin >> ChunkBits) + offset, take);
        begin += take;
    }
}

std::string TReceiveMemo::Text() const
{
    std::string s;
    CopyRange(0, size_, s);
    return s;
}

std::string TReceiveMemo::Line(size_t index) const
{
    std::string s;
    if (index >= lineStarts_.size())
        return s;
    const size_t begin = lineStarts_[index];
    size_t end = index + 1 < lineStarts_.size() ? lineStarts_[index + 1] - 1 : size_;
    CopyRange(begin, end, s);
    return s;
}

DisplayColour TReceiveMemo::ColourAt(size_t pos) const
{
    auto it = std::upper_bound(colours_.begin(), colours_.end(), pos,
                               [](size_t p, const ColourChange& c) { return p < c.pos; });
    if (it == colours_.begin())
        return {};
    return std::prev(it)->colour;
}

void TReceiveMemo::WriteRtf(RtfWriter& writer) const
{
    std::string run;
    for (size_t i = 0; i < colours_.size(); ++i) {
        const size_t begin = colours_[i].pos;
        const size_t end = i + 1 < colours_.size() ? colours_[i + 1].pos : size_;
        if (begin >= end)
            continue;
        CopyRange(begin, end, run);
        const DisplayColour c = colours_[i].colour;
        writer.Add(run, RtfColour{c.r, c.g, c.b});
    }
}

void TReceiveMemo::SetRedraw(bool on)
{
    redraw_ = on;
    if (on && dirty_) {
        dirty_ = false;
        ScheduleRepaint();
    }
}

void TReceiveMemo::Repaint()
{
    repaintTimer_.stop();
    pace_.Drawn();
    linesAtRepaint_ = lineStarts_.size();
    UpdateScroll(false);
    viewport()->update();
}

// While text streams in, the window is redrawn a few times a second rather than after every
// batch: nobody reads a flood at a hundred frames a second, and the processor is spared.
void TReceiveMemo::ScheduleRepaint()
{
    const size_t newLines = lineStarts_.size() - std::min(linesAtRepaint_, lineStarts_.size());
    const int period = newLines >= StreamLines ? SlowRepaintMs : FastRepaintMs;
    // A stream appends at every pump tick, and the append that finds a new slot begun makes the
    // redraw; the timer, set a little later, only draws the last text once the stream has
    // stopped. So the timer does not wake the program between the ticks of a stream.
    if (pace_.Due(period))
        Repaint();
    else if (!repaintTimer_.isActive())
        repaintTimer_.start(RedrawPace::MsToNextSlot(period) + LateMs);
}

int TReceiveMemo::VisibleLines() const { return std::max(1, viewport()->height() / lineHeight_); }

size_t TReceiveMemo::DrawnEnd(size_t line) const
{
    const size_t begin = lineStarts_[line];
    size_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] - 1 : size_;
    // A CR of a CR LF pair is not drawn.
    while (end > begin && At(end - 1) == '\r')
        --end;
    return end;
}

size_t TReceiveMemo::RowsOf(size_t line) const
{
    if (!wrapping_)
        return 1;
    const size_t length = DrawnEnd(line) - lineStarts_[line];
    return std::max<size_t>(1, (length + columns_ - 1) / columns_);
}

size_t TReceiveMemo::RowCount() const
{
    if (!wrapping_)
        return lineStarts_.size();
    return size_t(rowStarts_.back()) + RowsOf(lineStarts_.size() - 1);
}

// The rows of the lines from firstNewLine on; the line before it has just been ended.
void TReceiveMemo::AddRows(size_t firstNewLine)
{
    for (size_t line = std::max<size_t>(firstNewLine, 1); line < lineStarts_.size(); ++line)
        rowStarts_.push_back(rowStarts_[line - 1] + RowsOf(line - 1));
}

// Rows are laid out afresh for the window's width: a row holds what fits between the left margin
// and the right edge.
void TReceiveMemo::Rewrap()
{
    const qreal room = qreal(viewport()->width() - TextLeft);
    columns_ = size_t(std::max<qreal>(1, std::floor(room / advance_)));
    rowStarts_.clear();
    wrapping_ = longestLine_ > columns_;
    if (!wrapping_)
        return;
    rowStarts_.reserve(lineStarts_.size());
    rowStarts_.push_back(0);
    AddRows(1);
}

void TReceiveMemo::UpdateScroll(bool follow)
{
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = follow || bar->value() >= bar->maximum();
    const int rows = int(std::min<size_t>(RowCount(), size_t(INT32_MAX)));
    const int max = std::max(0, rows - VisibleLines());
    bar->setRange(0, max);
    bar->setPageStep(VisibleLines());
    if (atEnd)
        bar->setValue(max);
}

void TReceiveMemo::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // A row that was at the top stays in view: its line is found again after the re-layout.
    const size_t topRow = size_t(verticalScrollBar()->value());
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    size_t topLine = topRow;
    if (wrapping_)
        topLine = size_t(std::upper_bound(rowStarts_.begin(), rowStarts_.end(), uint64_t(topRow)) -
                         rowStarts_.begin()) - 1;
    Rewrap();
    UpdateScroll(atEnd);
    if (!atEnd)
        verticalScrollBar()->setValue(int(std::min<uint64_t>(wrapping_ ? rowStarts_[topLine] : topLine, INT32_MAX)));
}

// One glyph drawn by the font at a pen position of (phaseX, phaseY) 64ths of a device pixel,
// on a transparent image with a margin for antialiasing and hinting; left and top are where the
// image's corner lies from the pen's pixel, in device pixels.
QImage TReceiveMemo::DrawGlyph(quint32 glyph, const QColor& colour, int phaseX, int phaseY, int& left, int& top) const
{
    const qreal ratio = cacheRatio_;
    const QRectF ink = rawFont_.boundingRect(glyph);
    left = int(std::floor(ink.left() * ratio)) - 3;
    top = int(std::floor(ink.top() * ratio)) - 3;
    const int right = int(std::ceil(ink.right() * ratio)) + 4;
    const int bottom = int(std::ceil(ink.bottom() * ratio)) + 4;
    if (right <= left || bottom <= top)
        return {};
    QImage image(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(QList<quint32>{glyph});
    run.setPositions(QList<QPointF>{QPointF((qreal(-left) + phaseX / 64.0) / ratio, (qreal(-top) + phaseY / 64.0) / ratio)});
    p.setPen(colour);
    p.drawGlyphRun(QPointF(0, 0), run);
    return image;
}

// The font engine places glyphs at a coarser step than a 64th of a pixel (a quarter pixel is
// common). Pen positions that it draws alike share one cached image: a few glyphs of different
// shapes are drawn at every 64th, and each 64th is mapped to the first one that looks the same.
// A font drawn at full precision keeps all 64.
void TReceiveMemo::MapPhases()
{
    static const char probes[] = "MOag/";
    for (int axis = 0; axis < 2; ++axis) {
        uint8_t* map = axis == 0 ? phaseOfX_ : phaseOfY_;
        std::vector<std::vector<QImage>> drawn(64);
        for (int phase = 0; phase < 64; ++phase) {
            for (const char* c = probes; *c; ++c) {
                int left = 0, top = 0;
                drawn[phase].push_back(DrawGlyph(glyphOf_[uint8_t(*c)], Qt::black, axis == 0 ? phase : 0,
                                                 axis == 1 ? phase : 0, left, top));
            }
            map[phase] = uint8_t(phase);
            for (int earlier = 0; earlier < phase; ++earlier)
                if (map[earlier] == earlier && drawn[earlier] == drawn[phase]) {
                    map[phase] = uint8_t(earlier);
                    break;
                }
        }
    }
}

const TReceiveMemo::CachedGlyph& TReceiveMemo::GlyphImage(uint8_t byte, DisplayColour colour, int phaseX,
                                                           int phaseY)
{
    const uint64_t key = uint64_t(byte) | uint64_t(colour.r) << 8 | uint64_t(colour.g) << 16
                         | uint64_t(colour.b) << 24 | uint64_t(phaseX) << 32 | uint64_t(phaseY) << 40;
    // Most look-ups hit a small table indexed by the key's hash before the map is asked.
    RecentGlyph& recent = recentGlyphs_[(key * 0x9E3779B97F4A7C15ull) >> (64 - RecentBits)];
    if (recent.key == key)
        return *recent.glyph;
    auto [it, added] = glyphCache_.try_emplace(key);
    recent = {key, &it->second};
    if (!added)
        return it->second;
    CachedGlyph& cached = it->second;
    int left = 0, top = 0;
    const QImage image = DrawGlyph(glyphOf_[byte], QColor(colour.r, colour.g, colour.b), phaseX, phaseY, left, top);
    if (image.isNull())
        return cached;
    // Only the inked rows and columns are kept: composing skips nothing cheaper than a pixel.
    int inkLeft = image.width(), inkRight = -1, inkTop = image.height(), inkBottom = -1;
    for (int row = 0; row < image.height(); ++row) {
        const QRgb* px = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int col = 0; col < image.width(); ++col)
            if (qAlpha(px[col]) != 0) {
                inkLeft = std::min(inkLeft, col);
                inkRight = std::max(inkRight, col);
                inkTop = std::min(inkTop, row);
                inkBottom = std::max(inkBottom, row);
            }
    }
    if (inkRight >= 0) {
        cached.image = image.copy(inkLeft, inkTop, inkRight - inkLeft + 1, inkBottom - inkTop + 1);
        cached.dx = left + inkLeft;
        cached.dy = top + inkTop;
    }
    return cached;
}

void TReceiveMemo::ClearRowsTo(int bottom)
{
    const size_t bytes = size_t(area_.width()) * sizeof(QRgb);
    for (; clearedTo_ < bottom; ++clearedTo_)
        std::memset(frameBits_ + clearedTo_ * frameStride_ + area_.left() * qsizetype(sizeof(QRgb)), 0xff, bytes);
}

// Source-over of a premultiplied glyph image onto the opaque frame, with the painter's own
// rounding (x * a / 255 as (t + (t >> 8)) >> 8 with t = x * a + 128), so the result is the
// same as drawing the image with the painter.
void TReceiveMemo::Compose(const CachedGlyph& glyph, int x, int y)
{
    const QImage& src = glyph.image;
    const int left = std::max(0, area_.left() - x), top = std::max(0, area_.top() - y);
    const int right = std::min(src.width(), area_.right() + 1 - x);
    const int bottom = std::min(src.height(), area_.bottom() + 1 - y);
    if (left >= right || top >= bottom)
        return;
    // Rows are made white just before the first glyph reaches them, while they are in the cache.
    if (y + bottom > clearedTo_)
        ClearRowsTo(y + bottom);
    const uchar* srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    for (int row = top; row < bottom; ++row) {
        const QRgb* s = reinterpret_cast<const QRgb*>(srcBits + row * srcStride);
        QRgb* d = reinterpret_cast<QRgb*>(frameBits_ + (y + row) * frameStride_) + x;
        for (int col = left; col < right; ++col) {
            // No branches (the rounding leaves a pixel under alpha 0 as it was): the loop vectorises.
            const QRgb sp = s[col];
            const uint inv = 255 - qAlpha(sp);
            const QRgb dp = d[col];
            uint rb = (dp & 0xff00ff) * inv;
            rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
            uint ag = ((dp >> 8) & 0xff00ff) * inv;
            ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
            d[col] = sp + (rb | ag);
        }
    }
}

namespace {

// The window's own pixels, when the painter writes straight into a 32-bit image of opaque
// pixels (the window's backing store): the image, and the part of the viewport (given in the
// image's pixels) that is to be painted. Anything else (a grab into a pixmap, a clip that is
// no plain rectangle, a rotated painter) gets nullptr.
QImage* WindowPixels(QPainter& p, const QRect& viewport, QRect& area)
{
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || p.deviceTransform().type() > QTransform::TxScale)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    QRect allowed = viewport & QRect(QPoint(0, 0), image->size());
    const QRegion clip = engine->systemClip();
    if (!clip.isEmpty()) {
        if (clip.rectCount() != 1)
            return nullptr;
        allowed &= clip.boundingRect();
    }
    area = allowed;
    return image;
}

} // namespace

void TReceiveMemo::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    // The painter's scale is the pixel ratio of what it draws on (the screen's, or an image's
    // when the window is grabbed); its offset places the viewport within the window.
    const QTransform device = p.deviceTransform();
    const qreal ratio = device.m11() > 0 ? device.m11() : 1;
    if (ratio != cacheRatio_) {
        glyphCache_.clear();
        std::fill(std::begin(recentGlyphs_), std::end(recentGlyphs_), RecentGlyph{});
        cacheRatio_ = ratio;
        MapPhases();
    }
    // A pen position in device pixels: the whole pixel and the remainder in 64ths.
    const auto split = [ratio](qreal logical, qreal offset, int& whole, int& phase) {
        const qreal pixels = logical * ratio + offset;
        const qreal floor = std::floor(pixels);
        whole = int(floor);
        phase = int(std::lround((pixels - floor) * 64));
        if (phase == 64) {
            ++whole;
            phase = 0;
        }
    };
    const qreal offsetX = device.dx(), offsetY = device.dy();
    const int originX = int(std::lround(offsetX)), originY = int(std::lround(offsetY));
    const QSize frameSize = viewport()->size() * ratio;
    // The glyphs go straight into the window's pixels where the painter allows it; otherwise
    // into a frame of their own, which is then drawn in one call.
    QImage* window = WindowPixels(p, QRect(QPoint(originX, originY), frameSize), area_);
    // Pen positions are in the painter's device pixels; a frame of its own starts at the viewport.
    const int frameX = window ? 0 : originX, frameY = window ? 0 : originY;
    if (window) {
        frameStride_ = window->bytesPerLine();
        frameBits_ = window->bits();
    } else {
        if (frame_.size() != frameSize || frame_.devicePixelRatio() != ratio) {
            frame_ = QImage(frameSize, QImage::Format_RGB32);
            frame_.setDevicePixelRatio(ratio);
        }
        frameBits_ = frame_.bits();
        frameStride_ = frame_.bytesPerLine();
        area_ = QRect(QPoint(0, 0), frameSize);
    }
    // White in these formats is all bits set, so rows are cleared with memset.
    clearedTo_ = area_.top();
    if (!area_.isEmpty()) {
        // The first row shown, as a line and the row within it.
        const size_t firstRow = size_t(verticalScrollBar()->value());
        size_t line = firstRow, rowInLine = 0;
        if (wrapping_) {
            line = size_t(std::upper_bound(rowStarts_.begin(), rowStarts_.end(), uint64_t(firstRow)) -
                          rowStarts_.begin()) - 1;
            rowInLine = firstRow - size_t(rowStarts_[line]);
        }
        const qreal x0 = TextLeft;
        const int rowsShown = VisibleLines() + 1;
        for (int row = 0; row < rowsShown && line < lineStarts_.size(); ++row) {
            const size_t lineEnd = DrawnEnd(line);
            size_t begin = lineStarts_[line];
            size_t end = lineEnd;
            if (wrapping_) {
                begin = std::min(lineEnd, begin + rowInLine * columns_);
                end = std::min(lineEnd, begin + columns_);
            }
            if (!wrapping_ || end >= lineEnd) {
                ++line;
                rowInLine = 0;
            } else {
                ++rowInLine;
            }
            int yWhole = 0, yPhase = 0;
            split(qreal(row * lineHeight_ + ascent_), offsetY, yWhole, yPhase);
            yPhase = phaseOfY_[yPhase];
            // Runs of one colour within the line.
            auto it = std::upper_bound(colours_.begin(), colours_.end(), begin,
                                       [](size_t pos, const ColourChange& c) { return pos < c.pos; });
            size_t pos = begin;
            while (pos < end) {
                const DisplayColour c = it == colours_.begin() ? DisplayColour{} : std::prev(it)->colour;
                const size_t runEnd = it == colours_.end() ? end : std::min(end, it->pos);
                for (size_t i = pos; i < runEnd;) {
                    // The run's bytes, a chunk's stretch at a time.
                    const size_t offset = i & (ChunkSize - 1);
                    const size_t take = std::min(runEnd - i, ChunkSize - offset);
                    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(ChunkData(i >> ChunkBits)) + offset;
                    for (size_t k = 0; k < take; ++k, ++i) {
                        int xWhole = 0, xPhase = 0;
                        split(x0 + qreal(i - begin) * advance_, offsetX, xWhole, xPhase);
                        const CachedGlyph& g = GlyphImage(bytes[k], c, phaseOfX_[xPhase], yPhase);
                        if (!g.image.isNull())
                            Compose(g, xWhole + g.dx - frameX, yWhole + g.dy - frameY);
                    }
                }
                pos = runEnd;
                if (it != colours_.end() && it->pos <= pos)
                    ++it;
            }
        }
        ClearRowsTo(area_.bottom() + 1);
    }
    if (!window)
        p.drawImage(QPointF(0, 0), frame_);
}

void TReceiveMemo::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    if (OnMouseDown)
        OnMouseDown(e);
    e->accept();
}

void TReceiveMemo::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (OnDblClick)
        OnDblClick();
    e->accept();
}

void TReceiveMemo::keyPressEvent(QKeyEvent* e)
{
    // Scrolling keys move the view; every other key belongs to the owner.
    switch (e->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    default:
        break;
    }
    if (OnKeyDown)
        OnKeyDown(e);
    e->accept();
}

void TReceiveMemo::keyReleaseEvent(QKeyEvent* e)
{
    if (OnKeyUp)
        OnKeyUp(e);
    e->accept();
}
