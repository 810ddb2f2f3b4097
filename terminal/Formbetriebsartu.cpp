/*
 * Builds the operating-mode dialog and maps a TOperatingMode onto its lists and check boxes and
 * back. WriteSettings and ReadSettings are used as a pair around the modal run: an index outside a
 * list clears its selection on the way in, and an unselected list keeps the caller's value on the
 * way out, so a mode without an entry comes through a round trip unchanged.
 */
#include "terminal/Formbetriebsartu.h"

#include "platform/gui/Dialogs.h"
#include "ui_Formbetriebsartu.h"

TFormBArt* FormBArt = nullptr;

namespace {

// Sets a list's index, or no selection when the value has no entry.
void SelectIndex(QComboBox* list, int index)
{
    // A negative index or one equal to count() or beyond clears the selection instead of reaching
    // the list as it is.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

} // namespace

TFormBArt::TFormBArt(QWidget* parent)
    : TForm(QStringLiteral("Betriebsart einstellen"), parent), ui(std::make_unique<Ui::TFormBArt>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    gbMonMode = ui->gbMonMode;
    cbMon = ui->cbMon;
    cbLocal = ui->cbLocal;
    gbProtokoll = ui->gbProtokoll;
    cbCRC = ui->cbCRC;
    cbRecBCC = ui->cbRecBCC;
    cbFup = ui->cbFup;
    cbBigAscii = ui->cbBigAscii;
    cbO1 = ui->cbO1;
    BitBtn1 = ui->BitBtn1;
    btAbbruch = ui->btAbbruch;

    QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    QObject::connect(btAbbruch, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TFormBArt::~TFormBArt() = default;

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
    // Set after CheckMode is settled, so the receive check follows the mode just chosen or kept:
    // with mode 0 it is off even when its box is ticked.
    m.RxCheckOn = m.CheckMode != 0 && cbRecBCC->isChecked();
    m.FupMode = cbFup->isChecked();
    m.FastDisplay = cbO1->isChecked();
    return m;
}

const char* TFormBArt::HexTimeFormat() const { return cbBigAscii->isChecked() ? "%08X" : "%08x"; }
