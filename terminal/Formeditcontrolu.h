#pragma once
// The edit-line options: each control closes the dialog with its own modal result, which the
// main window turns into an action on the edit line.
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"

namespace Ui {
class TFormEditControl;
}

// Modal results of the edit-line options.
constexpr int mrEditAscii = 129; // edit line to text mode
constexpr int mrEditHex = 130;   // edit line to hex mode
constexpr int mrEditClear = 132; // edit line cleared

class TFormEditControl : public TForm {
public:
    explicit TFormEditControl(QWidget* parent = nullptr);
    ~TFormEditControl() override;

    QGroupBox* GroupBox1;  // "Darstellung"
    QRadioButton* rbASCII; // click: 129
    QRadioButton* rbHEX;   // click: 130; ticking it in code closes nothing
    QGroupBox* GroupBox2;  // "Editzeile"
    QPushButton* Button1;  // "löschen": 132
    QPushButton* Button2;  // "Abbruch": 3 (mrAbort)

    // Modal run: 129, 130, 132, 3 from the controls; 2 (mrCancel) from the close box or Esc.
    int ShowModal() { return exec(); }

    void rbASCIIClick() { done(mrEditAscii); }
    void rbHEXClick() { done(mrEditHex); }
    void Button1Click() { done(mrEditClear); }
    void Button2Click() { done(mrAbort); }

protected:
    void reject() override { done(mrCancel); }

private:
    std::unique_ptr<Ui::TFormEditControl> ui;
};

extern TFormEditControl* FormEditControl;
