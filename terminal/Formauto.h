#pragma once
// The auto-send dialog: the time until sending and the trigger byte. The main window writes
// AutoTime and AutoStartChar as decimal texts into Edit1 and Edit2 and takes them back on OK
// (WriteValues / ReadValues, or the edits directly).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <memory>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"

namespace Ui {
class TAutoForm;
}

class TAutoForm : public TForm {
public:
    explicit TAutoForm(QWidget* parent = nullptr);
    ~TAutoForm() override;

    QLineEdit* Edit1;       // time until sending, ms, decimal
    QLineEdit* Edit2;       // trigger byte, decimal; 0 sends periodically
    QPushButton* BitBtn1;   // OK
    QPushButton* Button2;   // cancel, default button

    // Modal run: mrOk or mrCancel (also for Esc and the close box).
    int ShowModal() { return exec(); }

    void WriteValues(int32_t autoTime, uint8_t autoStartChar);
    // Takes the edits back. A time that is not a whole number, or a trigger that is not a
    // whole number from 0 to 255, leaves that value as it was.
    void ReadValues(int32_t& autoTime, uint8_t& autoStartChar) const;

protected:
    void reject() override { done(mrCancel); }

private:
    std::unique_ptr<Ui::TAutoForm> ui;
};

extern TAutoForm* AutoForm;
