#pragma once
// The COM status window: the state of the main window's serial port, the time of its last
// change, the text of the last port error and three counters. The main window's link code
// writes it; the counters live in the Tag of their labels.
#include <QGroupBox>
#include <QLabel>

#include "platform/gui/Form.h"

// A label with the component model's Tag.
class TTagLabel : public QLabel {
public:
    using QLabel::QLabel;
    int Tag = 0;
};

// A group box with the component model's Tag.
class TTagGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    int Tag = 0;
};

class TComForm : public TForm {
public:
    explicit TComForm(QWidget* parent = nullptr);

    TTagGroupBox* gbComStatus;
    TTagLabel* lbComStatus;
    TTagLabel* lbComTime;
    TTagLabel* lbComMessage;
    TTagLabel* lbComError;
    TTagLabel* lbComError2;
    TTagLabel* lbComError3;

    // Shown: messages of new port errors stay in this window (Tag 1).
    void FormShow();
    // Closed: the main window shows each new error in a message box again (Tag 0).
    void FormClose();
    // Right button: errors shown only here (Tag 1, message red) or in a box as well (Tag 0).
    void gbComStatusMouseDown(Qt::MouseButton button);
    // Clears the shown message and counters; the counts in the Tags go on.
    void gbComStatusDblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

// The font colour of a label (red after an error, green after a re-open).
void SetLabelColour(QLabel* label, const QColor& colour);

extern TComForm* ComForm;
