/*
 * Draws a lamp whose plastic, gap and two bevelled borders are rendered into FPaintBitmap by
 * GetPaintBitmap, from outlines that ialed::DefinePointArrays computes from FShape and the widget
 * size; paintEvent only copies that bitmap. Setters end in Geometry, which recomputes size and
 * outlines before redrawing, or in PaintChange, which only redraws and refreshes the glow. The
 * glow is a separate overlay widget in the lamp's parent, placed and shown or hidden by
 * RefreshHalo after every move, show, hide or relevant change. The widget mask follows the outer
 * outline, and resizes the lamp makes itself are flagged by FResizing so that resizeEvent does not
 * feed them back into WMSIZE.
 */
#include "components/IAgaloLED.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/gui/Exceptions.h"

namespace {

// Each channel is raised by 32 and capped, so (240, 10, 100) becomes (255, 42, 132).
QColor Lighter(const QColor& c)
{
    return QColor(std::min(255, c.red() + 32), std::min(255, c.green() + 32), std::min(255, c.blue() + 32));
}

QColor Darker(const QColor& c)
{
    return QColor(std::max(0, c.red() - 32), std::max(0, c.green() - 32), std::max(0, c.blue() - 32));
}

// Every byte of every pixel moved by delta and held within 0..255.
QImage Shifted(const QImage& src, int delta)
{
    // After the conversion each pixel is exactly three bytes, so width * 3 covers the pixels of a
    // row and leaves any row padding alone.
    QImage img = src.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y) {
        uchar* row = img.scanLine(y);
        for (int i = 0; i < img.width() * 3; ++i)
            row[i] = uchar(std::clamp(row[i] + delta, 0, 255));
    }
    return img;
}

// A texture over the rectangle (0, 0, w, h): stretched to it, or tiled at whole multiples of
// its size from (0, 0).
void DrawTexture(QPainter& p, const QImage& texture, TIAglSubstanceMode mode, int w, int h)
{
    if (mode == iasmStretch) {
        p.drawImage(QRect(0, 0, w, h), texture);
        return;
    }
    // The bounds include one extra tile to cover the remainder: with w = 24 and a texture 10 wide,
    // tiles start at x = 0, 10 and 20.
    for (int i = 0; i <= w / texture.width(); ++i)
        for (int j = 0; j <= h / texture.height(); ++j)
            p.drawImage(i * texture.width(), j * texture.height(), texture);
}

QPolygon Quad(const TIAglPoly& a, const TIAglPoly& b, size_t i)
{
    // The last edge wraps to point 0; both outlines must have the same number of points.
    const size_t j = (i + 1) % a.size();
    QPolygon q;
    q << QPoint(a[i].X, a[i].Y) << QPoint(b[i].X, b[i].Y) << QPoint(b[j].X, b[j].Y) << QPoint(a[j].X, a[j].Y);
    return q;
}

} // namespace

// The glow: a child of the lamp's parent, over the lamp and its surroundings, that adds the
// lamp's colour with a radial falloff to what lies beneath it.
class TIAgaloLED::GaloOverlay : public QWidget {
public:
    GaloOverlay(TIAgaloLED& led, QWidget* parent) : QWidget(parent), led_(led)
    {
        // The overlay takes no mouse input and paints no background, so clicks reach what lies
        // beneath and the parent's pixels stay under the added glow.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const int BW = width(), BH = height();
        QImage glow(BW, BH, QImage::Format_ARGB32_Premultiplied);
        const QColor c = led_.LedPlasticColor();
        for (int r = 0; r < BH; ++r) {
            auto* row = reinterpret_cast<QRgb*>(glow.scanLine(r));
            for (int col = 0; col < BW; ++col) {
                // Pixels with strength 0 stay fully transparent. Any other pixel carries the lamp
                // colour scaled by k / 255; for colour (200, 0, 0) and k = 128 that is (100, 0,
                // 0), which the Plus mode adds to what is beneath, so the glow can only brighten.
                const int k = ialed::HaloStrength(col, r, BW, BH, led_.GaloIntensity());
                row[col] = k == 0 ? qRgba(0, 0, 0, 0) : qRgba(c.red() * k / 255, c.green() * k / 255, c.blue() * k / 255, 255);
            }
        }
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.drawImage(0, 0, glow);
    }

private:
    TIAgaloLED& led_;
};

TIAgaloLED::TIAgaloLED(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(24, 14);
    FPaintBitmap = QImage(24, 14, QImage::Format_RGB888);
    FPaintBitmap.fill(Qt::black);
    // The generator is static inside the lambda, so all lamps share it; it returns a value from 0
    // up to bound - 1, or 0 when bound is not positive.
    Random = [](int bound) {
        static std::minstd_rand gen{std::random_device{}()};
        return bound > 0 ? int(gen() % unsigned(bound)) : 0;
    };
}

// The overlay is a child of the parent rather than of the lamp, and it reads the lamp through a
// reference, so it is deleted together with the lamp.
TIAgaloLED::~TIAgaloLED() { delete FHalo.data(); }

// ---- setters ----

void TIAgaloLED::Geometry()
{
    // The size comes first because GetPaintBitmap sizes the bitmap from the current width and
    // height.
    DefineWidthHeight();
    GetPaintBitmap();
    update();
}

void TIAgaloLED::PaintChange()
{
    GetPaintBitmap();
    update();
    RefreshHalo();
}

void TIAgaloLED::SetBorderSubstance(const QImage& Value)
{
    // The light and dark copies are made at once; an empty image clears all three, and Bevel then
    // falls back to the plain border colour.
    if (!Value.isNull() && Value.width() > 0 && Value.height() > 0) {
        FBorderSubstance = Value.convertToFormat(QImage::Format_RGB888);
        MakeBorderCopies();
    } else {
        FBorderSubstance = QImage();
        FBorderLight = QImage();
        FBorderDark = QImage();
    }
    PaintChange();
}

void TIAgaloLED::SetLedPlasticSubstance(const QImage& Value)
{
    if (!Value.isNull() && Value.width() > 0 && Value.height() > 0)
        FLedPlasticSubstance = Value.convertToFormat(QImage::Format_RGB888);
    else
        FLedPlasticSubstance = QImage();
    PaintChange();
}

void TIAgaloLED::SetWidth(int Value)
{
    // Only at an axis-aligned angle; WMSIZE then derives the lamp's own width and height from the
    // new outer size.
    if (!ialed::AxisAngle(FShape.Angle) || Value < 0)
        return;
    ResizeTo(Value, height());
    FTotalWidth = Value;
    WMSIZE(width(), height());
}

void TIAgaloLED::SetHeight(int Value)
{
    if (!ialed::AxisAngle(FShape.Angle) || Value < 0)
        return;
    ResizeTo(width(), Value);
    FTotalHeight = Value;
    WMSIZE(width(), height());
}

// An unchanged or invalid value is ignored; shape fields re-lay the lamp out, while paint fields
// only redraw it.
#define VT_SET_GEOMETRY(field, ok)                                                                                    \
    if (Value == field || !(ok))                                                                                      \
        return;                                                                                                       \
    field = Value;                                                                                                    \
    Geometry();

#define VT_SET_PAINT(field, ok)                                                                                       \
    if (Value == field || !(ok))                                                                                      \
        return;                                                                                                       \
    field = Value;                                                                                                    \
    PaintChange();

void TIAgaloLED::SetLedClass(TIALedClass Value) { VT_SET_GEOMETRY(FShape.LedClass, Value <= ialcTrapezium) }
void TIAgaloLED::SetLedPlasticDepth(int Value) { VT_SET_PAINT(FLedPlasticDepth, Value >= 1 && Value <= 10) }
void TIAgaloLED::SetGap(int Value) { VT_SET_GEOMETRY(FShape.Gap, Value >= 0) }
void TIAgaloLED::SetGapColor(const QColor& Value) { VT_SET_PAINT(FGapColor, Value.isValid()) }
void TIAgaloLED::SetInnerBorderStyle(TIABorderLedStyle Value) { VT_SET_GEOMETRY(FShape.InnerBorderStyle, Value <= iablsNone) }
void TIAgaloLED::SetOuterBorderStyle(TIABorderLedStyle Value) { VT_SET_GEOMETRY(FShape.OuterBorderStyle, Value <= iablsNone) }
void TIAgaloLED::SetInnerBorderDepth(int Value) { VT_SET_GEOMETRY(FShape.InnerBorderDepth, Value >= 0) }
void TIAgaloLED::SetOuterBorderDepth(int Value) { VT_SET_GEOMETRY(FShape.OuterBorderDepth, Value >= 0) }
void TIAgaloLED::SetBorderColor(const QColor& Value) { VT_SET_PAINT(FBorderColor, Value.isValid()) }
void TIAgaloLED::SetLedPlasticColor(const QColor& Value) { VT_SET_PAINT(FLedPlasticColor, Value.isValid()) }
void TIAgaloLED::SetLedOn(bool Value) { VT_SET_PAINT(FLedOn, true) }
void TIAgaloLED::SetLedWidth(int Value) { VT_SET_GEOMETRY(FShape.LedWidth, Value >= 0) }
void TIAgaloLED::SetLedHeight(int Value) { VT_SET_GEOMETRY(FShape.LedHeight, Value >= 0) }
void TIAgaloLED::SetLedPlasticSubsMode(TIAglSubstanceMode Value) { VT_SET_PAINT(FLedPlasticSubsMode, Value <= iasmStretch) }
void TIAgaloLED::SetBorderSubsMode(TIAglSubstanceMode Value) { VT_SET_PAINT(FBorderSubsMode, Value <= iasmStretch) }

#undef VT_SET_GEOMETRY
#undef VT_SET_PAINT

void TIAgaloLED::SetAngle(int Value)
{
    // The angle is in tenths of a degree (1800 is half a turn) and is normalised before the
    // comparison, so an equivalent angle causes no new layout.
    Value = ialed::NormaliseAngle(Value);
    if (Value == FShape.Angle)
        return;
    FShape.Angle = Value;
    Geometry();
}

void TIAgaloLED::SetGaloON(bool Value)
{
    if (Value == FGaloON)
        return;
    // FHaloErase is set only when the glow goes from on to off.
    FHaloErase = FGaloON && !Value;
    FGaloON = Value;
    update();
    RefreshHalo();
}

void TIAgaloLED::SetGaloSize(int Value)
{
    // Size 0 is accepted, but RefreshHalo wants at least 1, so 0 hides the glow.
    if (Value == FGaloSize || Value < 0 || Value > 49)
        return;
    FGaloSize = Value;
    FHaloErase = false;
    update();
    RefreshHalo();
}

void TIAgaloLED::SetGaloIntensity(int Value)
{
    if (Value == FGaloIntensity || Value < 1 || Value > 10)
        return;
    FGaloIntensity = Value;
    FHaloErase = false;
    update();
    RefreshHalo();
}

// ---- geometry ----

void TIAgaloLED::CreateHandle()
{
    // Runs once; the outlines and bitmap need the lamp's real size, which exists by the first
    // show.
    if (FHandle)
        return;
    FHandle = true;
    DefinePointArrays();
    GetPaintBitmap();
    update();
}

void TIAgaloLED::Loaded()
{
    TComponent::Loaded();
    // The light and dark copies are derived data, so they are rebuilt from a substance that was
    // loaded.
    if (FBorderSubstance.height() != 0)
        MakeBorderCopies();
}

void TIAgaloLED::ResizeTo(int w, int h)
{
    // Our own resizes are handled here and now; the size event they cause (at once for a
    // visible widget, at the first show for a hidden one) finds nothing left to do.
    const bool was = FResizing;
    FResizing = true;
    resize(w, h);
    FResizing = was;
}

void TIAgaloLED::DefineWidthHeight()
{
    // Totals from the shape, then the widget size, then outlines computed for that size.
    ialed::TotalSize(FShape, FTotalWidth, FTotalHeight);
    ResizeTo(FTotalWidth, FTotalHeight);
    DefinePointArrays();
}

void TIAgaloLED::DefinePointArrays()
{
    FHandle = true;
    FOutlines = ialed::DefinePointArrays(FShape, GetWidth(), GetHeight());
    QPolygon outer;
    for (const TIAglPoint& p : FOutlines.IOuter)
        outer << QPoint(p.X, p.Y);
    // Only the outer outline receives paint and clicks.
    setMask(QRegion(outer, Qt::OddEvenFill));
}

void TIAgaloLED::WMSIZE(int cx, int cy)
{
    // At a slanted angle the size cannot be set from outside; any other size snaps back to the
    // stored totals.
    if (!ialed::AxisAngle(FShape.Angle)) {
        if (cx != FTotalWidth || cy != FTotalHeight) {
            ResizeTo(FTotalWidth, FTotalHeight);
            RefreshHalo();
            return;
        }
    } else {
        const double a = FShape.Angle * 3.14159265358979323846 / 1800;
        // Upright when the cosine is ±1 (angle 0 or 1800), otherwise width and height swap. With
        // cx = 30, cy = 20 and D = 3, upright gives LedWidth 24 and LedHeight 14, and angle 900
        // gives 14 and 24.
        const bool upright = std::fabs(std::fabs(std::cos(a)) - 1) < 0.0001;
        const int D = BorderAllowance();
        FShape.LedWidth = std::max(0, (upright ? cx : cy) - 2 * D);
        FShape.LedHeight = std::max(0, (upright ? cy : cx) - 2 * D);
    }
    DefineWidthHeight();
    GetPaintBitmap();
    update();
    RefreshHalo();
}

void TIAgaloLED::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A resize the lamp made itself was already handled in full.
    if (FResizing)
        return;
    Guarded([this] { WMSIZE(width(), height()); });
}

void TIAgaloLED::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    // The overlay is a sibling, so it has to be moved along with the lamp.
    RefreshHalo();
}

void TIAgaloLED::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    CreateHandle();
    RefreshHalo();
}

void TIAgaloLED::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    RefreshHalo();
}

// ---- rendering ----

void TIAgaloLED::MakeBorderCopies()
{
    FBorderLight = Shifted(FBorderSubstance, 64);
    FBorderDark = Shifted(FBorderSubstance, -64);
}

void TIAgaloLED::FillArea(QPainter& p, const QRegion& area, const QColor& colour, const QImage& texture,
                          TIAglSubstanceMode mode)
{
    const int W = FPaintBitmap.width(), H = FPaintBitmap.height();
    // An empty clip region would let the fill through everywhere.
    if (area.isEmpty())
        return;
    // Each fill gets a clip of its own; switching clipping off and setting a new region does
    // not clip reliably.
    p.save();
    p.setClipRegion(area);
    if (texture.isNull() || texture.height() == 0)
        p.fillRect(0, 0, W, H, colour);
    else
        DrawTexture(p, texture, mode, W, H);
    p.restore();
}

void TIAgaloLED::Bevel(QPainter& p, const TIAglPoly& in, const TIAglPoly& out, TIABorderLedStyle style)
{
    // A base of 1800 turns the edge angles half a turn, which swaps light and dark so the border
    // looks sunken.
    const int base = style == iablsDown ? 1800 : 0;
    QRegion light, dark;
    for (size_t i = 0; i < out.size(); ++i) {
        const QRegion quad(Quad(in, out, i), Qt::OddEvenFill);
        if (ialed::AngleIsDark(ialed::EdgeAngle(base, out[i], out[(i + 1) % out.size()])))
            dark += quad;
        else
            light += quad;
    }
    // Textures are used only when both copies exist, so both sides of a bevel come from the same
    // source.
    const bool textured = FBorderLight.height() != 0 && FBorderDark.height() != 0;
    FillArea(p, light, Lighter(FBorderColor), textured ? FBorderLight : QImage(), FBorderSubsMode);
    FillArea(p, dark, Darker(FBorderColor), textured ? FBorderDark : QImage(), FBorderSubsMode);
}

void TIAgaloLED::GetPaintBitmap()
{
    // Copies missing while a substance is set are rebuilt before they are used.
    if (FBorderSubstance.height() != 0 && (FBorderLight.height() == 0 || FBorderDark.height() == 0))
        MakeBorderCopies();
    const int W = std::max(1, GetWidth()), H = std::max(1, GetHeight());
    if (FPaintBitmap.width() != W || FPaintBitmap.height() != H)
        FPaintBitmap = QImage(W, H, QImage::Format_RGB888);
    // An unlit lamp draws at half brightness: a byte of 200 at k = 255 becomes 200 when lit and
    // 100 when unlit.
    const int f = FLedOn ? 2 : 1;
    const int D = BorderAllowance();

    // Plastic: its colour or texture, shaded towards the rim, with a little noise.
    const bool textured = FLedPlasticSubstance.height() != 0;
    if (textured) {
        QPainter p(&FPaintBitmap);
        DrawTexture(p, FLedPlasticSubstance, FLedPlasticSubsMode, W, H);
    }
    const uchar plain[3] = {uchar(FLedPlasticColor.red()), uchar(FLedPlasticColor.green()),
                            uchar(FLedPlasticColor.blue())};
    for (int y = 0; y < H; ++y) {
        uchar* row = FPaintBitmap.scanLine(y);
        for (int x = 0; x < W; ++x) {
            int k = ialed::PlasticShade(x, y, W, H, D, FLedPlasticDepth);
            // Noise: with depth 5 the random part is 0 to 14, so k moves by +1 to +15 before it is
            // held within 0..255.
            k = std::clamp(k + 15 - Random(3 * FLedPlasticDepth), 0, 255);
            for (int c = 0; c < 3; ++c) {
                // A textured lamp shades the texture drawn into the bitmap just above, pixel by
                // pixel.
                const int byte = textured ? row[x * 3 + c] : plain[c];
                row[x * 3 + c] = uchar((byte * f / 2) * k / 255);
            }
        }
    }

    const TIAglPoly& led = FOutlines.ILed;
    if (led.empty())
        return; // no outlines before the window exists
    QPainter p(&FPaintBitmap);
    // Hard edges, so the regions meet without blended seams.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (FShape.Gap != 0) {
        QRegion gap;
        for (size_t i = 0; i < led.size(); ++i)
            gap += QRegion(Quad(led, FOutlines.IGap, i), Qt::OddEvenFill);
        // The gap lies between the lamp outline and IGap and takes the border texture when there
        // is one.
        FillArea(p, gap, FGapColor, FBorderSubstance, FBorderSubsMode);
    }
    // The outer border lies between IInner and IOuter and the inner border between IGap and
    // IInner; the outer one is drawn first.
    if (FShape.OuterBorderStyle != iablsNone)
        Bevel(p, FOutlines.IInner, FOutlines.IOuter, FShape.OuterBorderStyle);
    if (FShape.InnerBorderStyle != iablsNone)
        Bevel(p, FOutlines.IGap, FOutlines.IInner, FShape.InnerBorderStyle);
}

void TIAgaloLED::paintEvent(QPaintEvent*)
{
    // The glow lives in its own child of the parent, which the parent's repaints restore
    // beneath it; nothing is left to wipe here. (Touching the glow from here would repaint the
    // lamp beneath it again, without end.)
    FHaloErase = false;
    QPainter p(this);
    p.drawImage(0, 0, FPaintBitmap);
}

QWidget* TIAgaloLED::Halo() const { return FHalo && FHalo->isVisible() ? FHalo.data() : nullptr; }

// Shows the glow where it belongs, or hides it; the parent repaints what lay beneath.
void TIAgaloLED::RefreshHalo()
{
    QWidget* parent = parentWidget();
    // A glow needs a parent to live in, a lit and visible lamp, glow switched on and a size of at
    // least 1.
    const bool wanted = parent && FLedOn && FGaloON && FGaloSize >= 1 && isVisible();
    if (!wanted) {
        if (FHalo && !FHalo->isHidden())
            FHalo->hide();
        return;
    }
    // The overlay must be a child of the lamp's current parent, so it is rebuilt after a reparent.
    if (!FHalo || FHalo->parentWidget() != parent) {
        delete FHalo.data();
        FHalo = new GaloOverlay(*this, parent);
    }
    const int G = FGaloSize;
    // The glow extends G pixels on every side: a 24 × 14 lamp at (100, 50) with G = 10 gets (90,
    // 40, 44, 34).
    const QRect area(x() - G, y() - G, width() + 2 * G, height() + 2 * G);
    if (FHalo->geometry() != area)
        FHalo->setGeometry(area);
    // Raised so it stays above siblings created later.
    FHalo->raise();
    if (FHalo->isHidden())
        FHalo->show();
    FHalo->update();
}

// ---- mouse ----

void TIAgaloLED::mousePressEvent(QMouseEvent* e)
{
    // Only a left press can become a click; any button reaches OnMouseDown, and buttons other than
    // right and middle count as left.
    FPressed = e->button() == Qt::LeftButton;
    if (OnMouseDown) {
        const TMouseButton b = e->button() == Qt::RightButton ? mbRight : e->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
        const QPoint at = e->position().toPoint();
        Guarded([&] { OnMouseDown(this, b, ShiftOf(*e), at.x(), at.y()); });
    }
}

void TIAgaloLED::mouseReleaseEvent(QMouseEvent* e)
{
    // A click needs a left press that also ends, with the left button, inside the lamp's
    // rectangle.
    const bool click = FPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    FPressed = false;
    if (click && OnClick)
        Guarded([this] { OnClick(this); });
}

void TIAgaloLED::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && OnDblClick)
        Guarded([this] { OnDblClick(this); });
}
