#pragma once
// TAdvEdit: a one-line edit box with a background colour while it has the focus, Enter and
// Escape as keys that move the focus to the next and the previous control, and a text
// alignment that can be changed at run time.
//
// Dialog keys come first, as in a dialog: Enter goes to the window's default push button and
// Escape to its cancel button (a push button with the property "Cancel" set true) when the
// window has one that is visible and enabled; only otherwise does the box see the key.
#include <QColor>
#include <QLineEdit>

#include "components/Controls.h"
#include "platform/gui/Component.h"

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

class TAdvEdit : public QLineEdit, public TComponent {
    Q_OBJECT
public:
    explicit TAdvEdit(QWidget* parent = nullptr);

    // Background colour.
    QColor Color() const;
    void SetColor(const QColor& c);

    bool FoucusColor = false;            // use FoucusedColor while focused
    bool EnterAsTab = true;
    bool EscapeAsShiftTab = true;
    QColor FoucusedColor{255, 223, 191}; // light orange

    TAlignment TextAlignment() const { return GetTextAlignment(); }
    TAlignment GetTextAlignment() const { return FAlignment; }
    void SetTextAlignment(TAlignment Value);

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    virtual void DoEnter();
    virtual void DoExit();
    virtual void KeyDown(std::uint16_t& Key, TShiftState Shift);

private:
    void ChangeAlignment();
    bool DialogKey(QKeyEvent* e);
    void PostFocusMove(bool next);

    QColor FColorBeforeFocus;
    TAlignment FAlignment = taLeftJustify;
    bool entered_ = false;
};
