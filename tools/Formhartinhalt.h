#pragma once
// The HART frame viewer: the breakdowns of decoded frames, each appended below the ones
// before; a right click on the memo clears it.
#include <QLabel>
#include <QPoint>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QSize>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Form.h"

namespace Ui {
class THARTinhalt;
}

class THARTinhalt : public TForm {
public:
    explicit THARTinhalt(QWidget* parent = nullptr);
    ~THARTinhalt() override;

    QPushButton* btClose;
    QLabel* Label6;
    QPlainTextEdit* Memo;

    // Appends memo lines (UTF-8), one entry each.
    void AddLines(const std::vector<std::string>& lines);
    // Shows the viewer. One that is not open yet is first placed beside `window`, so that the
    // frame list `list` stays in view, wholly on the screen that `window` is on.
    void ShowBeside(const QWidget* window, const QWidget* list);
    void btCloseClick();
    void MemoMouseDown(Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::THARTinhalt> ui;
};

extern THARTinhalt* HARTinhalt;

// Where a viewer frame of `size` goes inside the screen's `available` area: of the places beside
// `window` and beside `list` (right, left, below, above, each slid onto the screen), the one
// that covers least of the list, then least of the window; the first such in that order.
QPoint ViewerPosition(const QRect& available, const QRect& window, const QRect& list, const QSize& size);
