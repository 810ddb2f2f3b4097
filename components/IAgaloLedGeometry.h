#pragma once
// The painted LED's geometry and per-pixel rules as plain code: the border allowance, the four
// outlines of each shape, their rotation and rounding, the control's size at an angle, the
// shading of the plastic, the bevel's light and shadow and the halo's falloff. The control
// (IAgaloLED.h) keeps the properties and calls into these.
#include <cstdint>
#include <vector>

enum TIALedClass : uint8_t { ialcRect, ialcRound, ialcRomb, ialcHalfCircle, ialcTriangle, ialcTrapezium };
enum TIABorderLedStyle : uint8_t { iablsUp, iablsDown, iablsNone };
enum TIAglSubstanceMode : uint8_t { iasmTile, iasmStretch };

struct TIAxyRealPoint {
    double X = 0, Y = 0;
};
using TIAxyPoly = std::vector<TIAxyRealPoint>;

struct TIAglPoint {
    int X = 0, Y = 0;
    friend bool operator==(const TIAglPoint&, const TIAglPoint&) = default;
};
using TIAglPoly = std::vector<TIAglPoint>;

namespace ialed {

// What the outlines are made from.
struct Shape {
    TIALedClass LedClass = ialcRect;
    int LedWidth = 22, LedHeight = 12;
    int Gap = 0;
    TIABorderLedStyle InnerBorderStyle = iablsNone, OuterBorderStyle = iablsDown;
    int InnerBorderDepth = 0, OuterBorderDepth = 2;
    int Angle = 0; // tenths of a degree
};

// The four outlines, real and rounded, all with the same number of points, clockwise on the
// screen.
struct Outlines {
    TIAxyPoly Led, GapLine, Inner, Outer;
    TIAglPoly ILed, IGap, IInner, IOuter;
};

// Nearest integer, halves to even.
int RoundEven(double v);
// Into -1799..1800.
int NormaliseAngle(int angle);
// The angle is a multiple of 90 degrees (the control may then be resized freely).
bool AxisAngle(int angle);
// Gap plus the depths of the borders that are drawn.
int BorderAllowance(const Shape& s);
// The control's size for the shape at its angle.
void TotalSize(const Shape& s, int& width, int& height);
// The outlines in the unrotated frame, turned about the centre of a control of the given size
// and rounded.
Outlines DefinePointArrays(const Shape& s, int controlWidth, int controlHeight);

// True when an edge running in this direction (tenths of a degree, screen y upwards) lies in
// shadow: 135 to 315 degrees.
bool AngleIsDark(int angle);
// The direction of the edge from a to b, added to the bevel's base angle (1800 sunken, 0 raised).
int EdgeAngle(int base, TIAglPoint a, TIAglPoint b);

// Shading value (0..255) of the plastic at pixel (x, y) of a W x H bitmap, before the noise r
// is taken off; 0 where the falloff has no valid divisor.
int PlasticShade(int x, int y, int W, int H, int D, int depth);
// The halo's strength (0..255) at pixel (c, r) of a BW x BH halo bitmap.
int HaloStrength(int c, int r, int BW, int BH, int intensity);

} // namespace ialed
