#include "terminal/Formbetriebsartu.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/gui/Dialogs.h"
#include "terminal/CheckModes.h"

TFormBArt* FormBArt = nullptr;

namespace {

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Sets a list's index, or no selection when the value has no entry.
void SelectIndex(QComboBox* list, int index)
{
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

} // namespace

TFormBArt::TFormBArt(QWidget* parent) : TForm(QStringLiteral("Betriebsart einstellen"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    gbMonMode = Named(new QGroupBox(QStringLiteral("Monitormode "), this), "gbMonMode");
    cbMon = Named(new QComboBox(gbMonMode), "cbMon");
    cbMon->addItems({QStringLiteral("Alle Zeichen ausgeben"), QStringLiteral("Zeichen <20H -> neue Zeile"),
                     QStringLiteral("Zeichen <20H +40H"), QStringLiteral("Zeichen <20H im Klartext"),
                     QStringLiteral("Alle Zeichen Hexadezimal")});
    cbMon->setCurrentIndex(0);
    cbLocal = Named(new QCheckBox(QStringLiteral("Tastatureingabe anzeigen"), gbMonMode), "cbLocal");
    auto* monLayout = new QVBoxLayout(gbMonMode);
    monLayout->addWidget(cbMon);
    monLayout->addWidget(cbLocal);

    gbProtokoll = Named(new QGroupBox(QStringLiteral("Protokoll"), this), "gbProtokoll");
    cbCRC = Named(new QComboBox(gbProtokoll), "cbCRC");
    for (int mode = 0; mode < 6; ++mode)
        cbCRC->addItem(QString::fromUtf8(CheckModeName(mode)));
    cbCRC->setCurrentIndex(0);
    cbRecBCC = Named(new QCheckBox(QStringLiteral("Beim Empfang BCC prüfen"), gbProtokoll), "cbRecBCC");
    cbFup = Named(new QCheckBox(QStringLiteral("RTS-Handshake (FUP)"), gbProtokoll), "cbFup");
    auto* protLayout = new QVBoxLayout(gbProtokoll);
    protLayout->addWidget(cbCRC);
    protLayout->addWidget(cbRecBCC);
    protLayout->addWidget(cbFup);

    cbBigAscii = Named(new QCheckBox(QStringLiteral("HEX gross"), this), "cbBigAscii");
    cbBigAscii->setToolTip(QStringLiteral("Bei HEX-Ausgaben Grossbuchstaben verwenden"));
    cbBigAscii->setChecked(true);
    cbO1 = Named(new QCheckBox(QStringLiteral("schnellere Bildschirmausgabe"), this), "cbO1");
    cbO1->setToolTip(QStringLiteral("Versuch Ausgaben im Monitor etwas zu beschleunigen"));
    cbO1->setChecked(true);

    BitBtn1 = Named(new QPushButton(QStringLiteral("OK"), this), "BitBtn1");
    btAbbruch = Named(new QPushButton(QStringLiteral("Abbruch"), this), "btAbbruch");
    btAbbruch->setDefault(true);
    BitBtn1->setAutoDefault(false);
    QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    QObject::connect(btAbbruch, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(btAbbruch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbMonMode);
    layout->addWidget(gbProtokoll);
    layout->addWidget(cbBigAscii);
    layout->addWidget(cbO1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormBArt::WriteSettings(const TOperatingMode& m)
{
    SelectIndex(cbMon, m.MonitorMode);
    cbLocal->setChecked(m.LocalEcho);
    SelectIndex(cbCRC, m.CheckMode);
    cbRecBCC->setChecked(m.RxCheckOn);
    cbFup->setChecked(m.FupMode);
    cbO1->setChecked(m.FastDisplay);
}

TOperatingMode TFormBArt::ReadSettings(const TOperatingMode& current) const
{
    TOperatingMode m = current;
    if (cbMon->currentIndex() >= 0)
        m.MonitorMode = cbMon->currentIndex();
    m.LocalEcho = cbLocal->isChecked();
    if (cbCRC->currentIndex() >= 0)
        m.CheckMode = cbCRC->currentIndex();
    m.RxCheckOn = m.CheckMode != 0 && cbRecBCC->isChecked();
    m.FupMode = cbFup->isChecked();
    m.FastDisplay = cbO1->isChecked();
    return m;
}

const char* TFormBArt::HexTimeFormat() const { return cbBigAscii->isChecked() ? "%08X" : "%08x"; }
