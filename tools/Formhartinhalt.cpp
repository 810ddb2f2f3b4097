/*
 * Runs the HART frame viewer. AddLines appends breakdown lines and scrolls to the end. When the
 * viewer is not yet visible, ShowBeside sizes it, adds the HART window's frame margins and moves
 * it to the place that ViewerPosition picks. ViewerPosition tries four places around the HART
 * window and then four around its list, each slid onto the available screen area. It keeps the
 * place that covers the least of the list and, among those, the least of the window. A right press
 * on the memo clears it.
 */
#include "tools/Formhartinhalt.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ui_Formhartinhalt.h"

THARTinhalt* HARTinhalt = nullptr;

THARTinhalt::THARTinhalt(QWidget* parent)
    : TForm(QStringLiteral("HART-Inhalt"), parent), ui(std::make_unique<Ui::THARTinhalt>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    btClose = ui->btClose;
    Label6 = ui->Label6;
    Memo = ui->Memo;
    Memo->viewport()->installEventFilter(this);
    ConnectGuarded(btClose, &QPushButton::clicked, this, [this] { btCloseClick(); });
}

THARTinhalt::~THARTinhalt() = default;

void THARTinhalt::AddLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        Memo->appendPlainText(QString::fromStdString(line));
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
}

namespace {

// An empty intersection counts as 0; the product is taken in 64 bits so that large rectangles
// cannot overflow int.
int64_t Area(const QRect& r) { return r.isEmpty() ? 0 : int64_t(r.width()) * r.height(); }

// The window system's frame around a window's client area, as it is while the window is shown.
QMargins FrameOf(const QWidget* w)
{
    return w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
}

} // namespace

QPoint ViewerPosition(const QRect& available, const QRect& window, const QRect& list, const QSize& size)
{
    auto onScreen = [&](QPoint p) {
        // A frame larger than the screen keeps its top left corner on it.
        const int x = std::max(available.left(), std::min(p.x(), available.left() + available.width() - size.width()));
        const int y = std::max(available.top(), std::min(p.y(), available.top() + available.height() - size.height()));
        return QPoint(x, y);
    };
    QPoint best;
    // Both parts start at their maximum, so the first place tried is always taken unless a later
    // one covers less.
    std::pair<int64_t, int64_t> bestCover{INT64_MAX, INT64_MAX};
    for (const QRect& k : {window, list}) {
        const QPoint places[] = {
            {k.right() + 1, k.top()},
            {k.left() - size.width(), k.top()},
            {k.left(), k.bottom() + 1},
            {k.left(), k.top() - size.height()},
        };
        for (const QPoint& p : places) {
            const QRect r(onScreen(p), size);
            const std::pair<int64_t, int64_t> cover{Area(r & list), Area(r & window)};
            // The pairs compare list cover first and window cover only on a tie; the strict
            // less-than keeps the earlier of two equal places.
            if (cover < bestCover) {
                bestCover = cover;
                best = r.topLeft();
            }
        }
    }
    return best;
}

void THARTinhalt::ShowBeside(const QWidget* window, const QWidget* list)
{
    if (!isVisible() && window && list) {
        // adjustSize fills in the size from the layout unless the viewer has already been resized,
        // so the placement uses its real size.
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
        const QRect frame = window->frameGeometry();
        // The screen is the one under the window's centre, or the window's own screen when no
        // screen holds that centre.
        const QScreen* s = QGuiApplication::screenAt(frame.center());
        if (!s)
            s = window->screen();
        // A hidden window's own frame is not known; it gets the one of the shown HART window.
        const QMargins m = FrameOf(window);
        // The viewer's outer size is its client size grown by the HART window's margins, to match
        // the frame rectangles it is compared with.
        const QSize size = this->size().grownBy(m);
        // The list's rectangle is mapped to global coordinates, the same space as frameGeometry.
        const QRect listRect(list->mapToGlobal(QPoint(0, 0)), list->size());
        // move() places the frame's corner of a top-level window.
        move(ViewerPosition(s->availableGeometry(), frame, listRect, size));
    }
    show();
}

void THARTinhalt::btCloseClick() { close(); }

void THARTinhalt::MemoMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        Memo->clear();
}

bool THARTinhalt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo->viewport() && event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        Guarded([&] { MemoMouseDown(button); });
        // A right press is swallowed after the clear; other buttons reach the memo as usual.
        return button == Qt::RightButton;
    }
    return TForm::eventFilter(watched, event);
}
