#include "components/URLButton.h"

#include <QMouseEvent>

#include "components/URLLabel.h"
#include "platform/gui/Exceptions.h"
#include "platform/sys/Opener.h"

TURLButton::TURLButton(QWidget* parent) : QPushButton(parent)
{
    SetFontColor(QColor(0, 0, 255));
    savedColor_ = FontColor();
    savedStyle_ = FontStyle();
    savedCaption_ = QStringLiteral("Send me a mail");
    setText(savedCaption_);
    resize(150, 25);
}

QColor TURLButton::FontColor() const { return palette().color(QPalette::ButtonText); }

void TURLButton::SetFontColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, c);
    setPalette(p);
}

TFontStyles TURLButton::FontStyle() const
{
    const QFont f = font();
    return (f.bold() ? fsBold : 0u) | (f.italic() ? fsItalic : 0u) | (f.underline() ? fsUnderline : 0u) |
           (f.strikeOut() ? fsStrikeOut : 0u);
}

void TURLButton::SetFontStyle(TFontStyles s)
{
    QFont f = font();
    f.setBold(s & fsBold);
    f.setItalic(s & fsItalic);
    f.setUnderline(s & fsUnderline);
    f.setStrikeOut(s & fsStrikeOut);
    setFont(f);
}

void TURLButton::CMMouseEnter()
{
    savedCaption_ = text();
    setText(URL);
    savedColor_ = FontColor();
    savedStyle_ = FontStyle();
    SetFontColor(URLColorUp);
    SetFontStyle(URLStyleUp);
    setCursor(Qt::PointingHandCursor);
    update();
}

void TURLButton::CMMouseLeave()
{
    setText(savedCaption_);
    SetFontColor(savedColor_);
    SetFontStyle(savedStyle_);
    update();
}

void TURLButton::OpenLink()
{
    // A link the desktop cannot open gives no message.
    Opener::ShellOpen(LinkTarget(URL, Link == TLink::linkMAIL));
}

void TURLButton::enterEvent(QEnterEvent* e)
{
    QPushButton::enterEvent(e);
    CMMouseEnter();
}

void TURLButton::leaveEvent(QEvent* e)
{
    QPushButton::leaveEvent(e);
    CMMouseLeave();
}

void TURLButton::mousePressEvent(QMouseEvent* e)
{
    // Every mouse button opens the link on the press. The left button presses the button as
    // usual, so its click follows once on release; the others give that click at once. Either
    // way the button's action runs exactly once.
    if (e->button() == Qt::LeftButton)
        QPushButton::mousePressEvent(e);
    else
        Guarded([this] { click(); });
    Guarded([this] { OpenLink(); });
}
