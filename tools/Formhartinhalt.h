#pragma once
// The HART frame viewer: the breakdowns of decoded frames, each appended below the ones
// before; a right click on the memo clears it.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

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
    void btCloseClick();
    void MemoMouseDown(Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::THARTinhalt> ui;
};

extern THARTinhalt* HARTinhalt;
