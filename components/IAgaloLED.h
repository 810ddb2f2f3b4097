#pragma once
// TIAgaloLED: an indicator lamp that paints itself. A lens ("plastic") of one of six shapes,
// an optional gap and an inner and an outer bevelled border, turned by any angle (tenths of a
// degree), optionally filled with textures, and, when lit, an optional glow around it. The
// widget's mask is the lamp's outermost outline, so the parent shows through everywhere else
// and clicks outside the lamp do not reach it.
//
// The glow is drawn inside the parent: a mouse-transparent child of the parent over the lamp
// and its surroundings adds the lamp's colour to whatever the parent and its children painted
// there. It never touches other windows, and two paints never add up.
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "components/Controls.h"
#include "components/IAgaloLedGeometry.h"
#include "platform/gui/Component.h"

class TIAgaloLED : public QWidget, public TComponent {
public:
    explicit TIAgaloLED(QWidget* parent = nullptr);
    ~TIAgaloLED() override;

    // ---- properties ----
    const QImage& BorderSubstance() const { return FBorderSubstance; }
    void SetBorderSubstance(const QImage& Value);
    const QImage& LedPlasticSubstance() const { return FLedPlasticSubstance; }
    void SetLedPlasticSubstance(const QImage& Value);
    // Width and Height of the control: they can be set only while the angle is a multiple of
    // 90 degrees; the LED then takes the new size less its borders.
    int GetWidth() const { return width(); }
    int GetHeight() const { return height(); }
    void SetWidth(int Value);
    void SetHeight(int Value);
    TIALedClass LedClass() const { return FShape.LedClass; }
    void SetLedClass(TIALedClass Value);
    int LedPlasticDepth() const { return FLedPlasticDepth; }
    void SetLedPlasticDepth(int Value); // 1..10
    int Gap() const { return FShape.Gap; }
    void SetGap(int Value);
    QColor GapColor() const { return FGapColor; }
    void SetGapColor(const QColor& Value);
    int Angle() const { return FShape.Angle; }
    void SetAngle(int Value); // normalised into -1799..1800
    TIABorderLedStyle InnerBorderStyle() const { return FShape.InnerBorderStyle; }
    void SetInnerBorderStyle(TIABorderLedStyle Value);
    TIABorderLedStyle OuterBorderStyle() const { return FShape.OuterBorderStyle; }
    void SetOuterBorderStyle(TIABorderLedStyle Value);
    int InnerBorderDepth() const { return FShape.InnerBorderDepth; }
    void SetInnerBorderDepth(int Value);
    int OuterBorderDepth() const { return FShape.OuterBorderDepth; }
    void SetOuterBorderDepth(int Value);
    QColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor& Value);
    QColor LedPlasticColor() const { return FLedPlasticColor; }
    void SetLedPlasticColor(const QColor& Value);
    bool LedOn() const { return FLedOn; }
    void SetLedOn(bool Value);
    int LedWidth() const { return FShape.LedWidth; }
    void SetLedWidth(int Value);
    int LedHeight() const { return FShape.LedHeight; }
    void SetLedHeight(int Value);
    TIAglSubstanceMode LedPlasticSubsMode() const { return FLedPlasticSubsMode; }
    void SetLedPlasticSubsMode(TIAglSubstanceMode Value);
    TIAglSubstanceMode BorderSubsMode() const { return FBorderSubsMode; }
    void SetBorderSubsMode(TIAglSubstanceMode Value);
    bool GaloON() const { return FGaloON; }
    void SetGaloON(bool Value);
    int GaloSize() const { return FGaloSize; }
    void SetGaloSize(int Value); // 0..49
    int GaloIntensity() const { return FGaloIntensity; }
    void SetGaloIntensity(int Value); // 1..10

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;

    // ---- the lamp's state ----
    // Builds the outlines and the mask; runs when the widget is first shown, or earlier when
    // called. Until then the outlines are empty and only the plastic is painted.
    void CreateHandle();
    bool HandleAllocated() const { return FHandle; }
    void Loaded() override;
    // The border allowance: gap plus the depths of the borders drawn.
    int BorderAllowance() const { return ialed::BorderAllowance(FShape); }
    const ialed::Outlines& Outlines() const { return FOutlines; }
    int TotalWidth() const { return FTotalWidth; }
    int TotalHeight() const { return FTotalHeight; }
    // The rendered lamp (24 bits per pixel), rebuilt by every geometry or paint change.
    const QImage& PaintBitmap() const { return FPaintBitmap; }
    const QImage& BorderLight() const { return FBorderLight; }
    const QImage& BorderDark() const { return FBorderDark; }
    void GetPaintBitmap();
    static bool AngleIsDark(int A) { return ialed::AngleIsDark(A); }
    bool HaloEraseFlag() const { return FHaloErase; }
    // The glow's child widget in the parent, or nullptr while there is no glow to show.
    QWidget* Halo() const;
    // The plastic's noise: a number from 0 to bound - 1. Tests may fix it.
    std::function<int(int bound)> Random;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    class GaloOverlay;

    void Geometry();
    void PaintChange();
    void DefineWidthHeight();
    void DefinePointArrays();
    void WMSIZE(int cx, int cy);
    void RefreshHalo();
    void ResizeTo(int w, int h);
    void MakeBorderCopies();
    void FillArea(class QPainter& p, const class QRegion& area, const QColor& colour, const QImage& texture,
                  TIAglSubstanceMode mode);
    void Bevel(class QPainter& p, const TIAglPoly& in, const TIAglPoly& out, TIABorderLedStyle style);

    ialed::Shape FShape;
    int FLedPlasticDepth = 5;
    QColor FGapColor{128, 128, 128};
    QColor FBorderColor{128, 128, 128};
    QColor FLedPlasticColor{255, 0, 0};
    bool FLedOn = false;
    TIAglSubstanceMode FLedPlasticSubsMode = iasmTile;
    TIAglSubstanceMode FBorderSubsMode = iasmTile;
    bool FGaloON = false;
    int FGaloSize = 10;
    int FGaloIntensity = 5;

    QImage FBorderSubstance, FBorderLight, FBorderDark, FLedPlasticSubstance;
    QImage FPaintBitmap;
    ialed::Outlines FOutlines;
    int FTotalWidth = 24, FTotalHeight = 14;
    bool FHaloErase = false;
    bool FHandle = false;
    bool FResizing = false;
    bool FPressed = false;
    QPointer<QWidget> FHalo;
};
