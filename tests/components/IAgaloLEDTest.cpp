// The painted LED: its outlines on a table of shapes, the setters' ranges, the size rules at
// axis and slanted angles, the rendered bitmap against reference pictures that the test draws
// itself from the outlines (its own point-in-polygon and shading arithmetic), the glow in the
// parent, and clicks within the lamp's outline.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QtTest/QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "components/IAgaloLED.h"

namespace {

using Poly = std::vector<TIAglPoint>;

ialed::Shape ShapeOf(TIALedClass c, int w, int h, int gap, TIABorderLedStyle inner, int innerDepth,
                     TIABorderLedStyle outer, int outerDepth, int angle = 0)
{
    ialed::Shape s;
    s.LedClass = c;
    s.LedWidth = w;
    s.LedHeight = h;
    s.Gap = gap;
    s.InnerBorderStyle = inner;
    s.InnerBorderDepth = innerDepth;
    s.OuterBorderStyle = outer;
    s.OuterBorderDepth = outerDepth;
    s.Angle = angle;
    return s;
}

// The lamp of the password window: round, 10 x 10, a sunken outer border of 2, nothing else.
std::unique_ptr<TIAgaloLED> PasswordLamp(QWidget* parent = nullptr)
{
    auto led = std::make_unique<TIAgaloLED>(parent);
    led->SetLedClass(ialcRound);
    led->SetLedWidth(10);
    led->SetLedHeight(10);
    led->SetLedPlasticColor(QColor(0, 255, 0));
    return led;
}

QColor Pixel(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

TEST(IAgaloLedGeometry, OutlinesOfThePasswordLamp)
{
    const ialed::Shape s = ShapeOf(ialcRound, 10, 10, 0, iablsNone, 0, iablsDown, 2);
    EXPECT_EQ(ialed::BorderAllowance(s), 2);
    int w = 0, h = 0;
    ialed::TotalSize(s, w, h);
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 14);
    const ialed::Outlines o = ialed::DefinePointArrays(s, 14, 14);
    for (const Poly* p : {&o.ILed, &o.IGap, &o.IInner, &o.IOuter})
        EXPECT_EQ(p->size(), 20u);
    EXPECT_EQ(o.IOuter, (Poly{{7, 0}, {9, 0}, {11, 1}, {13, 3}, {14, 5}, {14, 7}, {14, 9}, {13, 11}, {11, 13}, {9, 14},
                              {7, 14}, {5, 14}, {3, 13}, {1, 11}, {0, 9}, {0, 7}, {0, 5}, {1, 3}, {3, 1}, {5, 0}}));
    EXPECT_EQ(Poly(o.ILed.begin(), o.ILed.begin() + 6), (Poly{{7, 2}, {9, 2}, {10, 3}, {11, 4}, {12, 5}, {12, 7}}));
    // No gap and no inner border: those outlines lie on the LED's.
    EXPECT_EQ(o.IGap, o.ILed);
    EXPECT_EQ(o.IInner, o.ILed);
}

TEST(IAgaloLedGeometry, FirstPointsAndCountsOfEveryShape)
{
    // LED 10 x 6 with a gap of 1, an inner border of 1 and an outer border of 1: D = 3, frame
    // 16 x 12, each outline one step further out than the one inside it.
    struct Case {
        TIALedClass shape;
        size_t points;
        TIAglPoint led, gap, inner, outer;
    } cases[] = {
        {ialcRect, 4, {3, 3}, {2, 2}, {1, 1}, {0, 0}},
        {ialcRound, 20, {8, 3}, {8, 2}, {8, 1}, {8, 0}},
        {ialcRomb, 4, {8, 3}, {8, 2}, {8, 1}, {8, 0}},
        {ialcHalfCircle, 22, {3, 3}, {3, 2}, {3, 1}, {3, 0}},
        {ialcTriangle, 3, {8, 3}, {8, 2}, {8, 1}, {8, 0}},
        // Half the growth sideways at the top edge: 1 div 2 is 0.
        {ialcTrapezium, 4, {5, 3}, {5, 2}, {5, 1}, {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.shape));
        const ialed::Shape s = ShapeOf(c.shape, 10, 6, 1, iablsUp, 1, iablsDown, 1);
        int w = 0, h = 0;
        ialed::TotalSize(s, w, h);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 12);
        const ialed::Outlines o = ialed::DefinePointArrays(s, w, h);
        for (const Poly* p : {&o.ILed, &o.IGap, &o.IInner, &o.IOuter})
            EXPECT_EQ(p->size(), c.points);
        EXPECT_EQ(o.ILed[0], c.led);
        EXPECT_EQ(o.IGap[0], c.gap);
        EXPECT_EQ(o.IInner[0], c.inner);
        EXPECT_EQ(o.IOuter[0], c.outer);
    }
}

TEST(IAgaloLedGeometry, HalfCircleClosesAlongItsFlatSideAndRoundingGoesToEven)
{
    const ialed::Outlines half =
        ialed::DefinePointArrays(ShapeOf(ialcHalfCircle, 10, 10, 0, iablsNone, 0, iablsDown, 2), 14, 14);
    ASSERT_EQ(half.ILed.size(), 22u);
    EXPECT_EQ(Poly(half.ILed.end() - 3, half.ILed.end()), (Poly{{2, 12}, {2, 12}, {2, 2}}));
    // The arc reaches the full width on the right: x0 + w at its middle.
    EXPECT_EQ(half.ILed[10].X, 12);

    // A 5 x 5 round lamp without borders starts at (2.5, 0), which rounds to (2, 0).
    const ialed::Outlines small = ialed::DefinePointArrays(ShapeOf(ialcRound, 5, 5, 0, iablsNone, 0, iablsNone, 0), 5, 5);
    EXPECT_DOUBLE_EQ(small.Led[0].X, 2.5);
    EXPECT_EQ(small.ILed[0], (TIAglPoint{2, 0}));
}

TEST(IAgaloLedGeometry, RotationTurnsCounterClockwiseAboutTheControlsCentre)
{
    // A 10 x 4 rectangle without borders turned by 90 degrees stands 4 x 10; its first corner
    // (top left) goes to the bottom left.
    const ialed::Shape s = ShapeOf(ialcRect, 10, 4, 0, iablsNone, 0, iablsNone, 0, 900);
    int w = 0, h = 0;
    ialed::TotalSize(s, w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 10);
    const ialed::Outlines o = ialed::DefinePointArrays(s, w, h);
    EXPECT_EQ(o.ILed, (Poly{{0, 10}, {0, 0}, {4, 0}, {4, 10}}));
    // At 45 degrees a 14 x 14 frame needs Round(19.799) = 20.
    ialed::TotalSize(ShapeOf(ialcRound, 10, 10, 0, iablsNone, 0, iablsDown, 2, 450), w, h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
}

TEST(IAgaloLedGeometry, ShadowSideOfAnEdge)
{
    struct Case {
        int angle;
        bool dark;
    } cases[] = {{0, false},    {900, false},  {1300, false}, {1400, true}, {1800, true},
                 {2700, true},  {3100, true},  {3200, false}, {-900, true}, {3600, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ialed::AngleIsDark(c.angle), c.dark) << c.angle;
    // A sunken bevel: the top edge (running right) lies in shadow, the right edge (running
    // down) in the light.
    EXPECT_TRUE(ialed::AngleIsDark(ialed::EdgeAngle(1800, {0, 0}, {24, 0})));
    EXPECT_FALSE(ialed::AngleIsDark(ialed::EdgeAngle(1800, {24, 0}, {24, 14})));
    EXPECT_EQ(ialed::EdgeAngle(1800, {3, 3}, {3, 3}), 1800);
}

TEST(IAgaloLedGeometry, ShadingAndGlowValues)
{
    // 14 x 14 lamp with D = 2 and depth 5: the centre is full, one step aside 238.
    EXPECT_EQ(ialed::PlasticShade(7, 7, 14, 14, 2, 5), 255);
    EXPECT_EQ(ialed::PlasticShade(6, 7, 14, 14, 2, 5), 238);
    // An LED of no size has no falloff.
    EXPECT_EQ(ialed::PlasticShade(2, 2, 4, 4, 2, 5), 0);
    // The glow's centre: intensity 3 gives 76.5, rounded to even; 5 gives 127.5 -> 128.
    EXPECT_EQ(ialed::HaloStrength(10, 10, 20, 20, 3), 76);
    EXPECT_EQ(ialed::HaloStrength(10, 10, 20, 20, 5), 128);
    EXPECT_EQ(ialed::HaloStrength(0, 0, 20, 20, 10), 0);
    EXPECT_EQ(ialed::HaloStrength(0, 0, 0, 0, 10), 0);
}

TEST(IAgaloLED, SettersKeepTheirRangesAndNormaliseTheAngle)
{
    TIAgaloLED led;
    struct AngleCase {
        int set, got;
    } angles[] = {{3600, 0}, {1801, -1799}, {-1800, 1800}, {-1799, -1799}, {5400, 1800}};
    for (const AngleCase& c : angles) {
        led.SetAngle(c.set);
        EXPECT_EQ(led.Angle(), c.got) << c.set;
    }
    led.SetAngle(0);

    led.SetGaloSize(0);
    EXPECT_EQ(led.GaloSize(), 0);
    led.SetGaloSize(50);
    EXPECT_EQ(led.GaloSize(), 0);
    for (int v : {0, 11}) {
        led.SetGaloIntensity(v);
        EXPECT_EQ(led.GaloIntensity(), 5);
        led.SetLedPlasticDepth(v);
        EXPECT_EQ(led.LedPlasticDepth(), 5);
    }
    led.SetLedWidth(-1);
    led.SetGap(-1);
    led.SetOuterBorderDepth(-1);
    led.SetInnerBorderDepth(-1);
    EXPECT_EQ(led.LedWidth(), 22);
    EXPECT_EQ(led.Gap(), 0);
    EXPECT_EQ(led.OuterBorderDepth(), 2);
    EXPECT_EQ(led.InnerBorderDepth(), 0);

    // Switching the glow off marks the old halo for erasing; switching it on clears the mark.
    led.SetGaloON(true);
    EXPECT_FALSE(led.HaloEraseFlag());
    led.SetGaloON(false);
    EXPECT_TRUE(led.HaloEraseFlag());
}

TEST(IAgaloLED, SizeFollowsTheLedAtAxisAnglesAndIsHeldAtSlantedOnes)
{
    auto led = PasswordLamp();
    EXPECT_EQ(led->size(), QSize(14, 14));
    EXPECT_EQ(led->mask(), QRegion(QPolygon({QPoint(7, 0), QPoint(9, 0), QPoint(11, 1), QPoint(13, 3), QPoint(14, 5),
                                             QPoint(14, 7), QPoint(14, 9), QPoint(13, 11), QPoint(11, 13), QPoint(9, 14),
                                             QPoint(7, 14), QPoint(5, 14), QPoint(3, 13), QPoint(1, 11), QPoint(0, 9),
                                             QPoint(0, 7), QPoint(0, 5), QPoint(1, 3), QPoint(3, 1), QPoint(5, 0)}),
                                   Qt::OddEvenFill));
    EXPECT_TRUE(led->mask().contains(QPoint(7, 7)));
    EXPECT_FALSE(led->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(led->mask().contains(QPoint(13, 13)));

    // Setting the width at an axis angle gives the LED the new width less the borders.
    led->SetWidth(30);
    EXPECT_EQ(led->LedWidth(), 26);
    EXPECT_EQ(led->size(), QSize(30, 14));
    // Below the borders the LED has no size, and the control keeps the borders.
    led->SetHeight(3);
    EXPECT_EQ(led->LedHeight(), 0);
    EXPECT_EQ(led->height(), 4);

    led->SetLedWidth(10);
    led->SetLedHeight(10);
    led->SetAngle(450);
    EXPECT_EQ(led->size(), QSize(20, 20));
    led->SetWidth(30);
    EXPECT_EQ(led->size(), QSize(20, 20));
    // Any other size is answered by going back to the lamp's size.
    led->show();
    led->resize(25, 25);
    QApplication::processEvents();
    EXPECT_EQ(led->size(), QSize(20, 20));
    EXPECT_EQ(led->LedWidth(), 10);

    // At 90 degrees the control's width is the LED's height and the other way round.
    led->SetAngle(900);
    led->resize(30, 20);
    QApplication::processEvents();
    EXPECT_EQ(led->LedWidth(), 16);
    EXPECT_EQ(led->LedHeight(), 26);
    EXPECT_EQ(led->size(), QSize(30, 20));
}

// ---- rendering ----

struct Rendered {
    std::unique_ptr<TIAgaloLED> led;
    QImage img;
};

TEST(IAgaloLED, PlasticIsHalfBrightUnlitAndShadedTowardsTheRim)
{
    auto led = PasswordLamp();
    led->Random = [](int) { return 0; };
    led->SetLedOn(false);
    led->GetPaintBitmap();
    EXPECT_EQ(Pixel(led->PaintBitmap(), 7, 7), QColor(0, 127, 0));
    EXPECT_EQ(Pixel(led->PaintBitmap(), 6, 7), QColor(0, 126, 0)); // k = 238 + 15
    led->SetLedOn(true);
    EXPECT_EQ(Pixel(led->PaintBitmap(), 7, 7), QColor(0, 255, 0));
    EXPECT_EQ(Pixel(led->PaintBitmap(), 6, 7), QColor(0, 253, 0));

    // The noise takes up to 3 x depth - 1 off the shade, drawn anew for every pixel.
    int lowest = 300;
    led->Random = [&lowest](int bound) {
        lowest = std::min(lowest, bound);
        return bound - 1;
    };
    led->GetPaintBitmap();
    EXPECT_EQ(lowest, 15);
    EXPECT_EQ(Pixel(led->PaintBitmap(), 6, 7), QColor(0, 239, 0)); // k = 238 + 15 - 14

}

TEST(IAgaloLED, BevelsAreLitFromTheUpperLeft)
{
    struct Case {
        TIABorderLedStyle style;
        QColor topLeft, bottomRight;
    } cases[] = {{iablsDown, QColor(96, 96, 96), QColor(160, 160, 160)},
                 {iablsUp, QColor(160, 160, 160), QColor(96, 96, 96)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        TIAgaloLED led;
        led.SetOuterBorderStyle(c.style);
        led.SetLedWidth(20);
        led.SetLedHeight(10);
        ASSERT_EQ(led.size(), QSize(24, 14));
        const QImage& img = led.PaintBitmap();
        EXPECT_EQ(Pixel(img, 12, 1), c.topLeft);
        EXPECT_EQ(Pixel(img, 1, 7), c.topLeft);
        EXPECT_EQ(Pixel(img, 12, 13), c.bottomRight);
        EXPECT_EQ(Pixel(img, 22, 7), c.bottomRight);
    }
}

TEST(IAgaloLED, GapShowsItsColourOrTheBorderTexture)
{
    TIAgaloLED led;
    led.SetLedWidth(20);
    led.SetLedHeight(10);
    led.SetGapColor(QColor(10, 20, 30));
    const QColor plastic = Pixel(led.PaintBitmap(), 2, 7);
    EXPECT_NE(plastic, QColor(10, 20, 30)); // no gap drawn at Gap 0
    led.SetGap(1);
    EXPECT_EQ(led.size(), QSize(26, 16));
    EXPECT_EQ(Pixel(led.PaintBitmap(), 2, 8), QColor(10, 20, 30));
    EXPECT_EQ(Pixel(led.PaintBitmap(), 13, 2), QColor(10, 20, 30));

    // A border texture fills the gap, and its light and dark copies fill the bevels.
    QImage tex(2, 2, QImage::Format_RGB888);
    tex.setPixelColor(0, 0, QColor(200, 30, 100));
    tex.setPixelColor(1, 0, QColor(200, 30, 100));
    tex.setPixelColor(0, 1, QColor(200, 30, 100));
    tex.setPixelColor(1, 1, QColor(200, 30, 100));
    led.SetBorderSubstance(tex);
    EXPECT_EQ(Pixel(led.BorderLight(), 0, 0), QColor(255, 94, 164));
    EXPECT_EQ(Pixel(led.BorderDark(), 0, 0), QColor(136, 0, 36));
    EXPECT_EQ(Pixel(led.PaintBitmap(), 2, 8), QColor(200, 30, 100));
    EXPECT_EQ(Pixel(led.PaintBitmap(), 13, 0), QColor(136, 0, 36));  // sunken top: dark
    EXPECT_EQ(Pixel(led.PaintBitmap(), 13, 15), QColor(255, 94, 164)); // bottom: light
    // A texture without size counts as none.
    led.SetBorderSubstance(QImage(0, 3, QImage::Format_RGB888));
    EXPECT_EQ(led.BorderSubstance().height(), 0);
    EXPECT_EQ(Pixel(led.PaintBitmap(), 2, 8), QColor(10, 20, 30));
}

TEST(IAgaloLED, PlasticTextureIsTiledFromTheOriginOrStretched)
{
    TIAgaloLED led;
    led.Random = [](int) { return 15; }; // takes the noise's +15 back off
    led.SetOuterBorderStyle(iablsNone);
    led.SetLedClass(ialcRect);
    led.SetLedWidth(10);
    led.SetLedHeight(10);
    led.SetLedOn(true);
    ASSERT_EQ(led.size(), QSize(10, 10));
    // A 4 x 4 texture whose top-left pixel is marked: tiles start at 0, 4 and 8.
    QImage tex(4, 4, QImage::Format_RGB888);
    tex.fill(QColor(0, 0, 0));
    tex.setPixelColor(0, 0, QColor(255, 255, 255));
    led.SetLedPlasticSubstance(tex);
    const QImage& img = led.PaintBitmap();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(Pixel(img, x, y).red() > 0, x % 4 == 0 && y % 4 == 0) << x << "," << y;
    // Stretched over the bitmap, the marked pixel covers the top-left corner only.
    led.SetLedPlasticSubsMode(iasmStretch);
    EXPECT_GT(Pixel(led.PaintBitmap(), 1, 1).red(), 0);
    EXPECT_EQ(Pixel(led.PaintBitmap(), 4, 4).red(), 0);
}

TEST(IAgaloLED, BeforeTheWindowExistsOnlyThePlasticIsPainted)
{
    TIAgaloLED led;
    led.Random = [](int) { return 0; };
    led.SetLedOn(true); // a paint change, no geometry
    EXPECT_FALSE(led.HandleAllocated());
    EXPECT_TRUE(led.Outlines().IOuter.empty());
    // The corner would be bevel once the outlines exist.
    EXPECT_EQ(Pixel(led.PaintBitmap(), 0, 0).green(), 0);
    EXPECT_GT(Pixel(led.PaintBitmap(), 0, 0).red(), 0);
    led.CreateHandle();
    EXPECT_EQ(led.Outlines().IOuter.size(), 4u);
}

// ---- reference pictures ----

bool Inside(const Poly& poly, double px, double py)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double xi = poly[i].X, yi = poly[i].Y, xj = poly[j].X, yj = poly[j].Y;
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

double DistanceToSegment(double px, double py, TIAglPoint a, TIAglPoint b)
{
    const double dx = b.X - a.X, dy = b.Y - a.Y, len = dx * dx + dy * dy;
    double t = len == 0 ? 0 : ((px - a.X) * dx + (py - a.Y) * dy) / len;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.X + t * dx), py - (a.Y + t * dy));
}

// The picture the lamp should show, drawn by the test from the outlines: plastic with its shade,
// then the gap, the outer and the inner bevel, each ring split into its quadrilaterals, each
// bevel quadrilateral dark or light by the compass direction of its outer edge. Pixels within a
// pixel of any outline edge are left out (rasterisers differ there), as are edges whose
// direction lies within half a degree of the light's boundary.
struct Reference {
    QImage picture;
    std::vector<bool> decided;
};

Reference DrawReference(const TIAgaloLED& led, QColor plastic, QColor gap, QColor border)
{
    const ialed::Outlines& o = led.Outlines();
    const int W = led.width(), H = led.height(), D = led.BorderAllowance();
    Reference ref{QImage(W, H, QImage::Format_RGB888), std::vector<bool>(size_t(W * H), true)};
    const QColor light(std::min(255, border.red() + 32), std::min(255, border.green() + 32), std::min(255, border.blue() + 32));
    const QColor dark(std::max(0, border.red() - 32), std::max(0, border.green() - 32), std::max(0, border.blue() - 32));
    const Poly* rings[] = {&o.ILed, &o.IGap, &o.IInner, &o.IOuter};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Plastic: a falloff from the centre, lit at full strength, no noise.
            const double cw = W / 2.0 - D, ch = H / 2.0 - D, s = std::min(cw, ch) * led.LedPlasticDepth() / 20.0;
            const int k0 = int(std::nearbyint(255 - (std::fabs(x - W / 2.0) + std::fabs(y - H / 2.0)) * 127 / (cw + ch - 2 * s)));
            const int k = std::clamp(k0 + 15, 0, 255);
            QColor c(plastic.red() * k / 255, plastic.green() * k / 255, plastic.blue() * k / 255);
            bool near = false;
            for (const Poly* ring : rings)
                for (size_t i = 0; i < ring->size(); ++i)
                    near = near || DistanceToSegment(px, py, (*ring)[i], (*ring)[(i + 1) % ring->size()]) < 1.0;
            // Each ring's quadrilaterals between the outline inside and the one outside.
            auto ring = [&](const Poly& in, const Poly& out, int base, bool bevel) {
                for (size_t i = 0; i < out.size(); ++i) {
                    const size_t j = (i + 1) % out.size();
                    const Poly quad{in[i], out[i], out[j], in[j]};
                    if (!Inside(quad, px, py))
                        continue;
                    near = near || DistanceToSegment(px, py, in[i], out[i]) < 1.0 ||
                           DistanceToSegment(px, py, in[j], out[j]) < 1.0;
                    if (!bevel) {
                        c = gap;
                        continue;
                    }
                    const double dx = out[j].X - out[i].X, dy = out[i].Y - out[j].Y;
                    double deg = (dx == 0 && dy == 0) ? 0 : std::atan2(dy, dx) * 180 / M_PI;
                    deg = std::fmod(deg + base + 720, 360.0);
                    if (std::fabs(deg - 135) < 0.5 || std::fabs(deg - 315) < 0.5)
                        near = true;
                    c = (deg >= 135 && deg < 315) ? dark : light;
                }
            };
            if (led.Gap() > 0)
                ring(o.ILed, o.IGap, 0, false);
            if (led.OuterBorderStyle() != iablsNone)
                ring(o.IInner, o.IOuter, led.OuterBorderStyle() == iablsDown ? 180 : 0, true);
            if (led.InnerBorderStyle() != iablsNone)
                ring(o.IGap, o.IInner, led.InnerBorderStyle() == iablsDown ? 180 : 0, true);
            // Outside the outer outline the mask cuts the picture away.
            if (!Inside(o.IOuter, px, py))
                near = true;
            ref.picture.setPixelColor(x, y, c);
            ref.decided[size_t(y * W + x)] = !near;
        }
    return ref;
}

TEST(IAgaloLED, EveryShapeMatchesItsReferencePicture)
{
    for (int angle : {0, 300, -900}) {
        for (TIALedClass shape : {ialcRect, ialcRound, ialcRomb, ialcHalfCircle, ialcTriangle, ialcTrapezium}) {
            SCOPED_TRACE("shape " + std::to_string(int(shape)) + " angle " + std::to_string(angle));
            TIAgaloLED led;
            led.Random = [](int) { return 0; };
            led.SetLedClass(shape);
            led.SetLedWidth(30);
            led.SetLedHeight(22);
            led.SetGap(4);
            led.SetInnerBorderStyle(iablsUp);
            led.SetInnerBorderDepth(4);
            led.SetOuterBorderDepth(4);
            led.SetGapColor(QColor(10, 20, 30));
            led.SetBorderColor(QColor(100, 140, 180));
            led.SetLedPlasticColor(QColor(250, 200, 40));
            led.SetLedOn(true);
            led.SetAngle(angle);
            const Reference ref = DrawReference(led, QColor(250, 200, 40), QColor(10, 20, 30), QColor(100, 140, 180));
            const QImage& img = led.PaintBitmap();
            ASSERT_EQ(img.size(), ref.picture.size());
            int compared = 0, wrong = 0, gapSeen = 0, lightSeen = 0, darkSeen = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    if (!ref.decided[size_t(y * img.width() + x)])
                        continue;
                    ++compared;
                    const QColor want = Pixel(ref.picture, x, y);
                    gapSeen += want == QColor(10, 20, 30);
                    lightSeen += want == QColor(132, 172, 212);
                    darkSeen += want == QColor(68, 108, 148);
                    if (Pixel(img, x, y) != want && ++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << Pixel(img, x, y).name().toStdString()
                                      << ", the reference " << want.name().toStdString();
                    // Inside the outline the mask lets the lamp through.
                    EXPECT_TRUE(led.mask().contains(QPoint(x, y))) << x << "," << y;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(compared, 400);
            EXPECT_GT(gapSeen, 0);
            EXPECT_GT(lightSeen, 0);
            EXPECT_GT(darkSeen, 0);
            // The corners of the control lie outside every shape but the unturned rectangle.
            if (!((shape == ialcRect || shape == ialcHalfCircle) && angle % 900 == 0)) {
                EXPECT_FALSE(led.mask().contains(QPoint(0, 0)));
            }
        }
    }
}

// ---- glow and clicks ----

class Panel : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(40, 40, 40)); }
};

TEST(IAgaloLED, GlowBrightensTheParentAroundALitLampAndGoesAway)
{
    Panel panel;
    panel.resize(120, 80);
    auto led = PasswordLamp(&panel);
    led->move(50, 30);
    led->SetGaloSize(12);
    panel.show();
    const QColor background(40, 40, 40);
    EXPECT_EQ(QColor(panel.grab().toImage().pixel(56, 26)), background);

    led->SetGaloON(true);
    EXPECT_EQ(led->Halo(), nullptr); // an unlit lamp never glows
    led->SetLedOn(true);
    ASSERT_NE(led->Halo(), nullptr);
    EXPECT_EQ(led->Halo()->geometry(), QRect(38, 18, 38, 38));
    const QImage first = panel.grab().toImage();
    // Just above the lamp the parent is brighter in green only; far away it is untouched.
    const QColor above(first.pixel(57, 27));
    EXPECT_EQ(above.red(), 40);
    EXPECT_EQ(above.green(), 100); // 40 + 255 x (1 - 18/38) x 5/10
    EXPECT_EQ(QColor(first.pixel(5, 5)), background);
    // Repainting does not add up, and a glowing lamp does not keep repainting itself.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } count;
    led->installEventFilter(&count);
    led->update();
    QTest::qWait(100);
    EXPECT_EQ(panel.grab().toImage(), first);
    EXPECT_LE(count.paints, 3);
    // The glow follows a move.
    led->move(20, 30);
    EXPECT_EQ(led->Halo()->geometry(), QRect(8, 18, 38, 38));
    EXPECT_EQ(QColor(panel.grab().toImage().pixel(57, 27)), background);

    led->SetGaloSize(0);
    EXPECT_EQ(led->Halo(), nullptr);
    led->SetGaloSize(12);
    led->SetGaloON(false);
    EXPECT_EQ(led->Halo(), nullptr);
    EXPECT_EQ(QColor(panel.grab().toImage().pixel(27, 27)), background);
}

TEST(IAgaloLED, AClickWithinTheLampReachesOnClick)
{
    QWidget panel;
    panel.resize(60, 40);
    auto led = PasswordLamp(&panel);
    led->move(10, 10);
    int clicks = 0;
    led->OnClick = TNotifyEvent::Function(&clicks, [&clicks](TObject*) { ++clicks; });
    panel.show();
    QTest::mouseClick(led.get(), Qt::LeftButton, {}, QPoint(7, 7));
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(led.get(), Qt::RightButton, {}, QPoint(7, 7));
    EXPECT_EQ(clicks, 1);
    // The corner of the control is not part of the lamp.
    EXPECT_EQ(panel.childAt(10, 10), nullptr);
    EXPECT_EQ(panel.childAt(17, 17), led.get());
}

} // namespace
