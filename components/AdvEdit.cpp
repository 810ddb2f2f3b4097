#include "components/AdvEdit.h"

#include <QPalette>
#include <QPushButton>
#include <QTimer>

#include "platform/gui/Exceptions.h"

TAdvEdit::TAdvEdit(QWidget* parent) : QLineEdit(parent), TComponent(nullptr)
{
    FColorBeforeFocus = Color();
    ChangeAlignment();
}

QColor TAdvEdit::Color() const
{
    return palette().color(QPalette::Base);
}

void TAdvEdit::SetColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, c);
    setPalette(p);
}

void TAdvEdit::SetTextAlignment(TAlignment Value)
{
    FAlignment = Value;
    ChangeAlignment();
}

// The alignment is built from the stored value alone, so switching also drops an old one.
void TAdvEdit::ChangeAlignment()
{
    Qt::Alignment a = Qt::AlignLeft;
    if (FAlignment == taRightJustify)
        a = Qt::AlignRight;
    else if (FAlignment == taCenter)
        a = Qt::AlignHCenter;
    setAlignment(a | Qt::AlignVCenter);
    update();
}

void TAdvEdit::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
    if (FoucusColor) {
        FColorBeforeFocus = Color();
        SetColor(FoucusedColor);
    }
}

void TAdvEdit::DoExit()
{
    if (OnExit)
        OnExit(this);
    if (FoucusColor)
        SetColor(FColorBeforeFocus);
}

// The box is entered when the focus comes to it, also when its window opens with the focus on
// it; it is left when the focus moves to another control or its window closes. Switching
// between windows neither leaves nor enters it.
void TAdvEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    if (!entered_) {
        entered_ = true;
        Guarded([this] { DoEnter(); });
    }
}

void TAdvEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (entered_ && e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) {
        entered_ = false;
        Guarded([this] { DoExit(); });
    }
}

void TAdvEdit::hideEvent(QHideEvent* e)
{
    QLineEdit::hideEvent(e);
    if (entered_) {
        entered_ = false;
        Guarded([this] { DoExit(); });
    }
}

// Enter and Escape are offered to the window's default and cancel buttons before the box.
bool TAdvEdit::DialogKey(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool escape = e->key() == Qt::Key_Escape;
    if ((!enter && !escape) || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    for (QPushButton* b : window()->findChildren<QPushButton*>()) {
        if (!b->isVisible() || !b->isEnabled())
            continue;
        if ((enter && b->isDefault()) || (escape && b->property("Cancel").toBool())) {
            e->accept();
            b->click();
            return true;
        }
    }
    return false;
}

void TAdvEdit::keyPressEvent(QKeyEvent* e)
{
    Guarded([&] {
        if (DialogKey(e))
            return;
        QLineEdit::keyPressEvent(e);
        std::uint16_t key = VK::Other;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            key = VK::Return;
        else if (e->key() == Qt::Key_Escape)
            key = VK::Escape;
        const std::uint16_t before = key;
        KeyDown(key, ShiftOf(e->modifiers()));
        // A key turned into a focus move is used up here and does not reach the window.
        if (key == before && ((key == VK::Return && EnterAsTab) || (key == VK::Escape && EscapeAsShiftTab)))
            e->accept();
    });
}

void TAdvEdit::KeyDown(std::uint16_t& Key, TShiftState)
{
    if (Key == VK::Return && EnterAsTab)
        PostFocusMove(true);
    else if (Key == VK::Escape && EscapeAsShiftTab)
        PostFocusMove(false);
}

// The move is queued, as a posted message would be; it is dropped if the box goes first.
void TAdvEdit::PostFocusMove(bool next)
{
    QTimer::singleShot(0, this, [this, next] { Guarded([this, next] { focusNextPrevChild(next); }); });
}
