/*
 * Builds the COM status window in code: a group box holding six Tag-carrying labels in a three-row
 * grid, with the window sized to its content. The group box's Tag is the window's switch: showing
 * sets it to 1, closing to 0, and a right click toggles it, with the message label red while it is
 * 1. A double click on the box clears the shown time, message and counters. Mouse events reach
 * these handlers only through the event filter installed on the box.
 */
#include "terminal/Formcom.h"

#include <QDateTime>
#include <QGridLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

TComForm* ComForm = nullptr;

// Changes only the WindowText role of the label's own palette, so its other colours stay as they
// were.
void SetLabelColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

TComForm::TComForm(QWidget* parent) : TForm(QStringLiteral("COM-Status"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    gbComStatus = new TTagGroupBox(QStringLiteral(" Com-Status"), this);
    gbComStatus->setObjectName(QStringLiteral("gbComStatus"));
    gbComStatus->setToolTip(QStringLiteral("COMx Errors & Status"));
    auto label = [this](const char* name, const QString& text, const QString& hint) {
        auto* l = new TTagLabel(text, gbComStatus);
        l->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            l->setToolTip(hint);
        return l;
    };
    lbComStatus = label("lbComStatus", QStringLiteral("Com"), QStringLiteral("COMx Status, open/close ..."));
    lbComTime = label("lbComTime", QStringLiteral("99.99.9999 99:99:99"), {});
    lbComMessage = label("lbComMessage", QStringLiteral("ok"), {});
    // A port error's text says what happened and what to do: it wraps within the window.
    lbComMessage->setWordWrap(true);
    lbComError = label("lbComError", QStringLiteral("---"), QStringLiteral("Number of new errors"));
    lbComError2 = label("lbComError2", QStringLiteral("---"), QStringLiteral("Number of error repetitions"));
    lbComError3 = label("lbComError3", QStringLiteral("---"), QStringLiteral("0.1sec after last error"));
    auto* grid = new QGridLayout(gbComStatus);
    grid->addWidget(lbComStatus, 0, 0);
    grid->addWidget(lbComTime, 0, 1, 1, 3);
    grid->addWidget(lbComMessage, 1, 0, 1, 4);
    grid->addWidget(lbComError, 2, 0);
    grid->addWidget(lbComError2, 2, 1);
    grid->addWidget(lbComError3, 2, 2);
    auto* box = new QVBoxLayout(this);
    box->addWidget(gbComStatus);
    // The message wraps within the width of the other rows; the window grows downwards to
    // give every line of a long error text room, and shrinks again for a short one.
    const QMargins m = grid->contentsMargins();
    // The width is taken from the grid's size hint while the labels still hold their placeholder
    // texts, so the widest row, the time placeholder "99.99.9999 99:99:99", sets it; the grid's
    // margins are taken off because the hint includes them.
    lbComMessage->setFixedWidth(grid->sizeHint().width() - m.left() - m.right());
    box->setSizeConstraint(QLayout::SetFixedSize);
    // Without this filter the group box's presses and double clicks would never reach the handlers
    // below.
    gbComStatus->installEventFilter(this);
}

void TComForm::FormShow()
{
    gbComStatus->Tag = 1;
    SetLabelColour(lbComMessage, Qt::red);
}

void TComForm::FormClose() { gbComStatus->Tag = 0; }

void TComForm::gbComStatusMouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    if (gbComStatus->Tag == 0) {
        gbComStatus->Tag = 1;
        SetLabelColour(lbComMessage, Qt::red);
    } else {
        gbComStatus->Tag = 0;
        // Back to the window's own text colour rather than a fixed one.
        SetLabelColour(lbComMessage, palette().color(QPalette::WindowText));
    }
}

void TComForm::gbComStatusDblClick()
{
    lbComTime->setText(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    lbComMessage->setText(QStringLiteral("---"));
    // The counter texts being cleared are kept in the tooltip, for example "cleared 3, 1, 12",
    // before they are reset below.
    lbComMessage->setToolTip(QStringLiteral("cleared ") + lbComError->text() + QStringLiteral(", ") +
                             lbComError2->text() + QStringLiteral(", ") + lbComError3->text());
    lbComError->setText(QStringLiteral("---"));
    lbComError2->setText(QStringLiteral("---"));
    lbComError3->setText(QStringLiteral("---"));
}

bool TComForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == gbComStatus) {
        if (e->type() == QEvent::MouseButtonPress)
            Guarded([&] { gbComStatusMouseDown(static_cast<QMouseEvent*>(e)->button()); });
        else if (e->type() == QEvent::MouseButtonDblClick)
            Guarded([&] { gbComStatusDblClick(); });
    }
    // The event goes on to the base filter in every case, so handling it here does not swallow it.
    return TForm::eventFilter(watched, e);
}

void TComForm::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    FormShow();
}

void TComForm::closeEvent(QCloseEvent* e)
{
    FormClose();
    TForm::closeEvent(e);
}
