#pragma once
// Types of the controls' events: shift state, mouse button, and the key and mouse events as
// bound methods, the way the windows bind them to their handlers.
#include <QMouseEvent>
#include <QKeyEvent>

#include <cstdint>

#include "platform/gui/Event.h"

using TShiftState = unsigned;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TKeyEvent = TEvent<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, char& Key)>;
using TMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// Virtual-key codes the controls look at.
namespace VK {
constexpr std::uint16_t Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27,
                        Space = 32, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40,
                        Insert = 45, Delete = 46;
constexpr std::uint16_t OemMinus = 0xBD, Oem4 = 0xDB, Oem5 = 0xDC;
// A key with no code of its own here (function keys, keys of other layouts).
constexpr std::uint16_t Other = 0x07;
} // namespace VK

inline TShiftState ShiftOf(Qt::KeyboardModifiers m)
{
    TShiftState s = 0;
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::AltModifier)
        s |= ssAlt;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    return s;
}

inline TShiftState ShiftOf(const QMouseEvent& e)
{
    TShiftState s = ShiftOf(e.modifiers());
    if (e.buttons() & Qt::LeftButton)
        s |= ssLeft;
    if (e.buttons() & Qt::RightButton)
        s |= ssRight;
    if (e.buttons() & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}
