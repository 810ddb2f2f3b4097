#include "terminal/Unixkonverteru.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstring>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "terminal/Formbetriebsartu.h"

TUNIXkonverter* UNIXkonverter = nullptr;

namespace {

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

constexpr size_t kDateTextMax = 19;
// Far above any field's range, so a saturated run is clamped like any other large value.
constexpr int32_t kFieldSaturation = 1000000000;

int32_t FieldAt(const std::string& text, size_t at)
{
    int32_t value = 0;
    for (size_t i = at; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value >= kFieldSaturation / 10)
            return kFieldSaturation;
    }
    return value;
}

} // namespace

DateFields ParseUnixDateText(const std::string& text)
{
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

TUNIXkonverter::TUNIXkonverter(QWidget* parent) : TForm(QStringLiteral("Unix-Konverter"), parent)
{
    // No border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

    Label1 = Named(new QLabel(QStringLiteral("Gib hier eine Zeit ein, die dann als UNIX-Zeit in HEX-"), this), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("Notation übernommen (und versendet) wird."), this), "Label2");
    Label3 = Named(new QLabel(QStringLiteral("Zeit: TT.MM.JJJJ hh.mm.ss"), this), "Label3");
    Label4 = Named(new QLabel(QStringLiteral("ASCII- HEX"), this), "Label4");
    Edit2 = Named(new QLineEdit(this), "Edit2");
    Edit2->setMaxLength(static_cast<int>(kDateTextMax));
    Edit2->setText(QStringLiteral("09.07.2008 16.30.23"));
    Edit2->setToolTip(QStringLiteral("In der Form TT.MM.JJJJ hh.mm.ss Zeit eingeben"));
    Edit1 = Named(new QLineEdit(QStringLiteral("4062D1F0"), this), "Edit1");
    Edit1->setReadOnly(true);
    Edit1->setToolTip(QStringLiteral("Zeit UNIX-konvertiert in ASCII-Darstellung"));
    Button3 = Named(new QPushButton(QStringLiteral("Übernehmen"), this), "Button3");
    Button3->setToolTip(QStringLiteral("ASCII-Wert übernehmen"));
    Button2 = Named(new QPushButton(QStringLiteral("Abbrechen"), this), "Button2");

    QObject::connect(Edit2, &QLineEdit::textChanged, this, [this] { Guarded([this] { Button1Click(); }); });
    QObject::connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    QObject::connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto* grid = new QGridLayout;
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(Label4, 0, 1);
    grid->addWidget(Edit2, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TUNIXkonverter::Button1Click()
{
    bool upper = FormBArt ? FormBArt->cbBigAscii->isChecked() : true;
    std::string hex = UnixDateTextToHex(Text::ToCp1252(Edit2->text()), upper);
    if (UnixTimeText)
        std::memcpy(UnixTimeText, hex.c_str(), hex.size() + 1);
    Edit1->setText(QString::fromLatin1(hex.c_str()));
}

void TUNIXkonverter::Button3Click()
{
    Button1Click();
    done(mrOk);
}
