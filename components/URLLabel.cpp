/*
 * A left-button release inside the label runs Click under Guarded. Click asks the desktop to open
 * the address built by LinkTarget, recolours the text purple as visited, then calls OnClick when
 * one is set.
 */
#include "components/URLLabel.h"

#include <QMouseEvent>

#include "platform/gui/Exceptions.h"
#include "platform/sys/Opener.h"

QString LinkTarget(const QString& url, bool mail)
{
    return (mail ? QStringLiteral("mailto:") : QStringLiteral("http://")) + url;
}

TURLLabel::TURLLabel(QWidget* parent) : QLabel(parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(p);
    setCursor(Qt::PointingHandCursor);
    setText(QStringLiteral("Zur Homepage"));
}

void TURLLabel::Click()
{
    // A link the desktop cannot open gives no message.
    Opener::ShellOpen(LinkTarget(URL, Link == tLink::linkMail));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(128, 0, 128));
    setPalette(p);
    if (OnClick)
        OnClick();
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // Testing the release point means a press dragged off the label and let go outside opens
    // nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Guarded([this] { Click(); });
}
