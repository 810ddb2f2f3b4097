#pragma once
// The UNIX-time converter: a date and time typed as "TT.MM.JJJJ hh.mm.ss" becomes UNIX seconds
// in eight hex digits, upper or lower case as the operating-mode dialog's "HEX gross" says.
//
// Wiring: the main window points UnixTimeText at its 32-byte buffer (empty before each show);
// every conversion writes the eight digits and a NUL there. On OK the main window hands the
// first eight characters to PutControlChar.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"
#include "engine/Routines.h"

namespace Ui {
class TUNIXkonverter;
}

// The fields of a typed date: day at 0, month at 3, year at 6, hour at 11, minute at 14, second
// at 17, each a run of digits up to the first other character; a missing field is 0. Only the
// first 19 characters count. A run too long for its field saturates, so the clamping of
// DateFieldsToUnix decides. A year outside 1970..2106 is given as 1970.
DateFields ParseUnixDateText(const std::string& text);
// The eight hex digits of the typed date's UNIX seconds.
std::string UnixDateTextToHex(const std::string& text, bool upperCase);

class TUNIXkonverter : public TForm {
public:
    explicit TUNIXkonverter(QWidget* parent = nullptr);
    ~TUNIXkonverter() override;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* Edit2;     // typed date and time, at most 19 characters
    QLineEdit* Edit1;     // the result, read-only
    QPushButton* Button3; // "Übernehmen": convert, then OK
    QPushButton* Button2; // "Abbrechen": cancel

    // The main window's buffer of at least 9 bytes (its UnixTimeText); nothing is written while
    // it is null.
    char* UnixTimeText = nullptr;

    // Modal run: mrOk or mrCancel.
    int ShowModal() { return exec(); }

    void Button1Click();
    void Button3Click();
    void Button2Click() { done(mrCancel); }

protected:
    void reject() override { done(mrCancel); }

private:
    std::unique_ptr<Ui::TUNIXkonverter> ui;
};

extern TUNIXkonverter* UNIXkonverter;
