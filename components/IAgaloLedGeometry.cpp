/*
 * Builds the lamp's four outlines from a Shape and answers the per-pixel questions painting asks.
 * LedOutline traces the bare LED offset by the border allowance D. Grow pushes a copy outwards by
 * the gap and then by each drawn border, and Rotate turns all four about the control's centre.
 * Rounded then makes integer copies. Round shapes keep each LED point's arc parameter, so every
 * ring moves its points along the same directions and keeps the same point count. The other
 * functions are independent rules with no shared state.
 */
#include "components/IAgaloLedGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ialed {

namespace {

constexpr double Pi = std::numbers::pi;

// 1800 tenths of a degree is pi, so 900 gives pi/2.
double Radians(int angle) { return angle * Pi / 1800.0; }

// One outline and the rule that grows it outwards by g.
struct Traced {
    TIAxyPoly points;
    // Zero for the straight-sided shapes, which never read it.
    std::vector<double> t; // the arc parameter of each point (round shapes)
};

Traced LedOutline(const Shape& s, double x0, double y0)
{
    const int w = s.LedWidth, h = s.LedHeight;
    Traced o;
    auto add = [&o](double x, double y, double t = 0) {
        o.points.push_back({x, y});
        o.t.push_back(t);
    };
    switch (s.LedClass) {
    case ialcRect:
        add(x0, y0);
        add(x0 + w, y0);
        add(x0 + w, y0 + h);
        add(x0, y0 + h);
        break;
    case ialcRound: {
        // 2n points around the ellipse, starting at the top centre (t = 0) and running clockwise
        // on screen; w = 22, h = 12 gives 44 points, pi/22 apart.
        const int n = std::max(1, std::max(w, h));
        for (int i = 0; i < 2 * n; ++i) {
            const double t = i * Pi / n;
            add(x0 + w / 2.0 + std::sin(t) * w / 2.0, y0 + h / 2.0 - std::cos(t) * h / 2.0, t);
        }
        break;
    }
    case ialcRomb:
        // Integer halves: with w = 21 the apex sits at x0 + 10.
        add(x0 + w / 2, y0);
        add(x0 + w, y0 + h / 2);
        add(x0 + w / 2, y0 + h);
        add(x0, y0 + h / 2);
        break;
    case ialcHalfCircle: {
        const int n = std::max(1, std::max(w, h));
        for (int i = 0; i < 2 * n; ++i) {
            // Dividing by 2n - 1 makes the last point land exactly on t = pi, so the arc runs from
            // (x0, y0) through (x0 + w, mid-height) to (x0, y0 + h). The two corners added after
            // it close the flat left side.
            const double t = i * Pi / (2 * n - 1);
            add(x0 + std::sin(t) * w, y0 + h / 2.0 - std::cos(t) * h / 2.0, t);
        }
        add(x0, y0 + h);
        add(x0, y0);
        break;
    }
    case ialcTriangle:
        add(x0 + w / 2, y0);
        add(x0 + w, y0 + h);
        add(x0, y0 + h);
        break;
    case ialcTrapezium:
        add(x0 + w / 4, y0);
        add(x0 + (3 * w) / 4, y0);
        add(x0 + w, y0 + h);
        add(x0, y0 + h);
        break;
    }
    return o;
}

// Reads inside.t by index into `from`, which relies on every outline having the LED's point count.
TIAxyPoly Grow(const Shape& s, const Traced& inside, const TIAxyPoly& from, int g)
{
    TIAxyPoly out = from;
    const size_t n = out.size();
    auto shift = [&out](size_t i, double dx, double dy) {
        out[i].X += dx;
        out[i].Y += dy;
    };
    switch (s.LedClass) {
    case ialcRect:
        shift(0, -g, -g);
        shift(1, g, -g);
        shift(2, g, g);
        shift(3, -g, g);
        break;
    case ialcRound:
        for (size_t i = 0; i < n; ++i)
            shift(i, g * std::sin(inside.t[i]), -g * std::cos(inside.t[i]));
        break;
    case ialcRomb:
        shift(0, 0, -g);
        shift(1, g, 0);
        shift(2, 0, g);
        shift(3, -g, 0);
        break;
    case ialcHalfCircle:
        // All arc points, but not the two closing corners that follow them.
        for (size_t i = 0; i + 2 < n; ++i)
            shift(i, g * std::sin(inside.t[i]), -g * std::cos(inside.t[i]));
        shift(n - 2, -g, g);
        shift(n - 1, -g, -g);
        break;
    case ialcTriangle:
        shift(0, 0, -g);
        shift(1, g, g);
        shift(2, -g, g);
        break;
    case ialcTrapezium:
        // Top corners of the trapezium move only g / 2 sideways (integer: g = 3 gives 1).
        shift(0, -(g / 2), -g);
        shift(1, g / 2, -g);
        shift(2, g, g);
        shift(3, -g, g);
        break;
    }
    return out;
}

void Rotate(TIAxyPoly& poly, const Shape& s, int controlWidth, int controlHeight)
{
    const int D = BorderAllowance(s);
    const double a = Radians(s.Angle), c = std::cos(a), sn = std::sin(a);
    const double W = s.LedWidth + 2.0 * D, H = s.LedHeight + 2.0 * D;
    // Chosen so the frame's centre (W/2, H/2) lands on the control's centre after turning.
    const double ox = controlWidth / 2.0 - (c * W / 2 + sn * H / 2);
    const double oy = controlHeight / 2.0 - (-sn * W / 2 + c * H / 2);
    for (TIAxyRealPoint& p : poly) {
        const double x = p.X, y = p.Y;
        p.X = x * c + y * sn + ox;
        p.Y = -x * sn + y * c + oy;
    }
}

TIAglPoly Rounded(const TIAxyPoly& poly)
{
    TIAglPoly out;
    out.reserve(poly.size());
    for (const TIAxyRealPoint& p : poly)
        out.push_back({RoundEven(p.X), RoundEven(p.Y)});
    return out;
}

} // namespace

// nearbyint in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int RoundEven(double v) { return int(std::nearbyint(v)); }

// 2700 becomes -900; -1800 becomes 1800.
int NormaliseAngle(int angle)
{
    while (angle > 1800)
        angle -= 3600;
    while (angle < -1799)
        angle += 3600;
    return angle;
}

bool AxisAngle(int angle)
{
    const double a = Radians(angle);
    // Tolerance because the cosine of pi/2 is not exactly 0 in floating point.
    return std::fabs(std::cos(a)) < 0.0001 || std::fabs(std::sin(a)) < 0.0001;
}

int BorderAllowance(const Shape& s)
{
    return s.Gap + (s.InnerBorderStyle != iablsNone ? s.InnerBorderDepth : 0) +
           (s.OuterBorderStyle != iablsNone ? s.OuterBorderDepth : 0);
}

// Bounding box of the turned frame. The default shape has D = 2, giving a 26 x 16 frame: 26 x 16
// at 0, 16 x 26 at 900, and 30 x 30 at 450 (0.7071 x 42 = 29.7).
void TotalSize(const Shape& s, int& width, int& height)
{
    const int D = BorderAllowance(s);
    const double a = Radians(s.Angle), c = std::fabs(std::cos(a)), sn = std::fabs(std::sin(a));
    const double W = s.LedWidth + 2.0 * D, H = s.LedHeight + 2.0 * D;
    width = RoundEven(c * W + sn * H);
    height = RoundEven(sn * W + c * H);
}

Outlines DefinePointArrays(const Shape& s, int controlWidth, int controlHeight)
{
    const int D = BorderAllowance(s);
    const Traced led = LedOutline(s, D, D);
    Outlines o;
    o.Led = led.points;
    o.GapLine = Grow(s, led, o.Led, s.Gap);
    o.Inner = s.InnerBorderStyle != iablsNone ? Grow(s, led, o.GapLine, s.InnerBorderDepth) : o.GapLine;
    o.Outer = s.OuterBorderStyle != iablsNone ? Grow(s, led, o.Inner, s.OuterBorderDepth) : o.Inner;
    for (TIAxyPoly* p : {&o.Led, &o.GapLine, &o.Inner, &o.Outer})
        Rotate(*p, s, controlWidth, controlHeight);
    o.ILed = Rounded(o.Led);
    o.IGap = Rounded(o.GapLine);
    o.IInner = Rounded(o.Inner);
    o.IOuter = Rounded(o.Outer);
    return o;
}

// Upper half (sin > 0): dark only from 135 to 180 degrees. Otherwise dark when the cosine is at
// most 0.7071, so angle 0 stays light.
bool AngleIsDark(int angle)
{
    const double a = Radians(angle);
    if (std::sin(a) > 0)
        return std::cos(a) <= -1 / std::sqrt(2.0);
    return std::cos(a) <= 1 / std::sqrt(2.0);
}

// The result is not normalised: base 1800 plus a downward edge gives 2700, which AngleIsDark
// handles through its trigonometry.
int EdgeAngle(int base, TIAglPoint a, TIAglPoint b)
{
    const int dx = b.X - a.X;
    const int dy = a.Y - b.Y; // the screen's y axis turned upwards
    if (dx == 0 && dy == 0)
        return base;
    if (dx == 0)
        return dy > 0 ? base + 900 : base - 900;
    return base + RoundEven(std::atan2(double(dy), double(dx)) * 1800 / Pi);
}

// s takes depth / 20 of the smaller half-size. Example: W = 26, H = 16, D = 2, depth 5 gives cw =
// 11, ch = 6, s = 1.5 and divisor 14. The centre pixel gets 255 and (0, 0) gets 255 - 21 x 127 /
// 14 = 64.5, which rounds to 64.
int PlasticShade(int x, int y, int W, int H, int D, int depth)
{
    const double cw = W / 2.0 - D, ch = H / 2.0 - D;
    const double s = std::min(cw, ch) * depth / 20.0;
    const double divisor = cw + ch - 2 * s;
    // A zero divisor (an LED of no size) has no valid falloff; it counts as 0, and so does
    // anything else that is not a finite number.
    if (!(divisor != 0) || !std::isfinite(divisor))
        return 0;
    const double k = 255 - (std::fabs(x - W / 2.0) + std::fabs(y - H / 2.0)) * 127 / divisor;
    if (!std::isfinite(k))
        return 0;
    return RoundEven(std::clamp(k, -1e6, 1e6));
}

// dx and dy span -1..1 across the bitmap, so strength falls linearly with distance from the
// centre. With 20 x 20 and intensity 5, the centre gives 127.5, which rounds to 128, and the
// corners give 0.
int HaloStrength(int c, int r, int BW, int BH, int intensity)
{
    if (BW <= 0 || BH <= 0)
        return 0;
    const double dx = 2.0 * c / BW - 1, dy = 2.0 * r / BH - 1;
    const double k = (255 - 255 * std::sqrt(dx * dx + dy * dy)) * intensity / 10;
    if (!std::isfinite(k))
        return 0;
    return std::clamp(RoundEven(std::clamp(k, -1e6, 1e6)), 0, 255);
}

} // namespace ialed
