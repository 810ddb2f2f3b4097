/*
 * Turns a typed date and time into UNIX seconds written as eight hex digits, and runs the dialog
 * that shows them. ParseUnixDateText reads digit runs at fixed positions within the first 19
 * characters, and UnixDateTextToHex formats DateFieldsToUnix's result. The dialog converts again
 * on every edit and copies each result into UnixTimeText when that pointer is set.
 */
#include "terminal/Unixkonverteru.h"

#include <cstring>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "terminal/Formbetriebsartu.h"
#include "ui_Unixkonverteru.h"

TUNIXkonverter* UNIXkonverter = nullptr;

namespace {

constexpr size_t kDateTextMax = 19;
// Far above any field's range, so a saturated run is clamped like any other large value.
constexpr int32_t kFieldSaturation = 1000000000;

int32_t FieldAt(const std::string& text, size_t at)
{
    int32_t value = 0;
    for (size_t i = at; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops before value * 10 can overflow: nine digits such as "123456789" reach 100000000 or
        // more and return kFieldSaturation.
        if (value >= kFieldSaturation / 10)
            return kFieldSaturation;
    }
    return value;
}

} // namespace

DateFields ParseUnixDateText(const std::string& text)
{
    // A text shorter than 19 characters is taken whole; substr from 0 never throws.
    std::string t = text.substr(0, kDateTextMax);
    DateFields f;
    f.Day = FieldAt(t, 0);
    f.Month = FieldAt(t, 3);
    f.Year = FieldAt(t, 6);
    f.Hour = FieldAt(t, 11);
    f.Minute = FieldAt(t, 14);
    f.Second = FieldAt(t, 17);
    // A year outside the range counts as 1970 in every respect, its leap day included.
    if (f.Year < 1970 || f.Year > 2106)
        f.Year = 1970;
    return f;
}

std::string UnixDateTextToHex(const std::string& text, bool upperCase)
{
    DateFields f = ParseUnixDateText(text);
    return Format(upperCase ? "%08X" : "%08x", DateFieldsToUnix(f));
}

TUNIXkonverter::TUNIXkonverter(QWidget* parent)
    : TForm(QStringLiteral("Unix-Konverter"), parent), ui(std::make_unique<Ui::TUNIXkonverter>())
{
    // No border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    Edit2 = ui->Edit2;
    Edit1 = ui->Edit1;
    Button3 = ui->Button3;
    Button2 = ui->Button2;

    QObject::connect(Edit2, &QLineEdit::textChanged, this, [this] { Guarded([this] { Button1Click(); }); });
    QObject::connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    QObject::connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TUNIXkonverter::~TUNIXkonverter() = default;

void TUNIXkonverter::Button1Click()
{
    // Without the operating-mode dialog the digits are upper case.
    bool upper = FormBArt ? FormBArt->cbBigAscii->isChecked() : true;
    std::string hex = UnixDateTextToHex(Text::ToCp1252(Edit2->text()), upper);
    // Copies the digits together with their terminating NUL.
    if (UnixTimeText)
        std::memcpy(UnixTimeText, hex.c_str(), hex.size() + 1);
    Edit1->setText(QString::fromLatin1(hex.c_str()));
}

void TUNIXkonverter::Button3Click()
{
    // Converts once more so the buffer is filled even when the text was never edited.
    Button1Click();
    done(mrOk);
}
