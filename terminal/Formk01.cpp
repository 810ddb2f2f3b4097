/*
 * Shows the K01 dialog, builds the control text from the type, pulse and list choices, and on OK
 * turns the dialog into the result fields. BuildK01String runs on each show the program makes and
 * after each user click or list choice. It refills cbBaud for the chosen type and rewrites edK01.
 * btOKClick runs before the dialog ends with mrOk. The free functions keep the list indexes, the
 * text and the line parameters in step, so the text built here reads back to the same bits, parity
 * and stop bits.
 */
#include "terminal/Formk01.h"

#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <cstring>
#include <iterator>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "ui_Formk01.h"

TK01Form* K01Form = nullptr;

namespace {

// Each texts array runs parallel to its rates array: one index gives the shown text and its rate,
// and that index is the baud digit at the end of the control text.
const char* const kZveiTexts[] = {"300", "600", "1200", "2400", "4800", "9600", "19200"};
const TBaudRate kZveiRates[] = {br300, br600, br1200, br2400, br4800, br9600, br19200};
const char* const kIrdaTexts[] = {"2400", "4800", "9600", "19200", "38400", "57600"};
const TBaudRate kIrdaRates[] = {br2400, br4800, br9600, br19200, br38400, br57600};
const char* const kNotTexts[] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
const TBaudRate kNotRates[] = {br1200, br2400, br4800, br9600, br19200, br38400, br57600, br115200};

// An editable edK01 has no room for more than the control string holds; read-only it shows
// whatever was built.
constexpr int kReadOnlyMaxLength = 32767;

// Combo index to line value, matching the characters K01Text writes: bits 0 gives 7 and anything
// else 8; parity 0 none, 1 odd, anything else even; stop 0 gives 1 and anything else 2.
TDataBits BitsOf(int index) { return index != 0 ? db8 : db7; }
TParity ParityOf(int index) { return index == 0 ? paNone : index == 1 ? paOdd : paEven; }
TStopBits StopOf(int index) { return index != 0 ? sb2 : sb1; }

} // namespace

// NotK01, and any value the switch does not name, gets the eight-entry list from 1200 to 115200.
TK01BaudList K01BaudList(TK01Type type)
{
    switch (type) {
    case TK01Type::ZVEI:
        return {kZveiTexts, kZveiRates, static_cast<int>(std::size(kZveiRates))};
    case TK01Type::IRDA:
        return {kIrdaTexts, kIrdaRates, static_cast<int>(std::size(kIrdaRates))};
    case TK01Type::NotK01:
        break;
    }
    return {kNotTexts, kNotRates, static_cast<int>(std::size(kNotRates))};
}

// Example: IRDA, long pulse, bits 1, parity 2, stop 0, baud 3 gives "11", '8', 'E', '1', "3" =
// "118E13"; ZVEI with the same lists gives "08E13"; NotK01 gives "No K01!" plus the index, e.g.
// "No K01!3".
std::string K01Text(TK01Type type, bool longPulse, int bitsIndex, int parityIndex, int stopIndex, int baudIndex)
{
    std::string text;
    if (type == TK01Type::NotK01) {
        text = "No K01!";
    } else {
        if (type == TK01Type::IRDA)
            text = longPulse ? "11" : "10";
        else
            text = "0";
        text += bitsIndex != 0 ? '8' : '7';
        text += parityIndex == 0 ? 'N' : parityIndex == 1 ? 'O' : 'E';
        text += stopIndex != 0 ? '2' : '1';
    }
    return text + IntToStr(baudIndex);
}

void K01LineFromText(const std::string& text, TDataBits& dataBits, TParity& parity, TStopBits& stopBits)
{
    // A leading '1' marks the two-character IRDA prefix; any other start, such as ZVEI's "0",
    // skips one. "118E13" is read from index 2: '8', 'E', '1'. Parity 'N' is none, 'E' even, any
    // other character odd.
    size_t at = !text.empty() && text[0] == '1' ? 2 : 1;
    if (at < text.size())
        dataBits = text[at] == '7' ? db7 : db8;
    if (at + 1 < text.size())
        parity = text[at + 1] == 'N' ? paNone : text[at + 1] == 'E' ? paEven : paOdd;
    if (at + 2 < text.size())
        stopBits = text[at + 2] == '1' ? sb1 : sb2;
}

TK01Form::TK01Form(QWidget* parent)
    : TForm(QStringLiteral("K01 Initialisierung"), parent), ui(std::make_unique<Ui::TK01Form>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    Label1 = ui->Label1;
    lbStart = ui->lbStart;
    edK01 = ui->edK01;
    lbEnd = ui->lbEnd;
    lbCOM = ui->lbCOM;
    edCOM = ui->edCOM;
    lbBaud = ui->lbBaud;
    cbBaud = ui->cbBaud;
    lbBits = ui->lbBits;
    cbBits = ui->cbBits;
    lbParity = ui->lbParity;
    cbParity = ui->cbParity;
    lbStop = ui->lbStop;
    cbStop = ui->cbStop;
    gbTyp = ui->gbTyp;
    rbZVEI = ui->rbZVEI;
    rbIRDA = ui->rbIRDA;
    rbNot = ui->rbNot;
    gbPuls = ui->gbPuls;
    rbSPuls = ui->rbSPuls;
    rbLPuls = ui->rbLPuls;
    btOK = ui->btOK;
    btAbbruch = ui->btAbbruch;

    QFont courier = edK01->font();
    courier.setStyleHint(QFont::Monospace);
    edK01->setFont(courier);
    // The long limit goes with the read-only state; edK01MouseDown switches between it and
    // K01TextMax.
    edK01->setMaxLength(kReadOnlyMaxLength);
    // The filter sees edK01's mouse presses before the line edit does (see eventFilter).
    edK01->installEventFilter(this);
    // Up to three digits, or a device given by its absolute path.
    edCOM->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}|/.*")), edCOM));

    // The string follows every choice the user makes (clicks and list choices, not changes
    // made in code).
    for (QRadioButton* rb : {rbZVEI, rbIRDA, rbNot, rbSPuls, rbLPuls})
        QObject::connect(rb, &QRadioButton::clicked, this, [this] { Guarded([this] { rbIRDAClick(); }); });
    // activated fires only for a user's choice, so the refill in BuildK01String does not call
    // itself again.
    for (QComboBox* cb : {cbBaud, cbBits, cbParity, cbStop})
        QObject::connect(cb, &QComboBox::activated, this, [this] { Guarded([this] { rbIRDAClick(); }); });
    // done(mrOk) follows the guarded handler, so the result fields are set by the time ShowModal
    // returns.
    QObject::connect(btOK, &QPushButton::clicked, this, [this] {
        Guarded([this] { btOKClick(); });
        done(mrOk);
    });
    // Cancel leaves every result field as it was.
    QObject::connect(btAbbruch, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TK01Form::~TK01Form() = default;

TK01Type TK01Form::Type() const
{
    // rbNot wins over the others; with neither rbNot nor rbIRDA checked the type is ZVEI.
    if (rbNot->isChecked())
        return TK01Type::NotK01;
    return rbIRDA->isChecked() ? TK01Type::IRDA : TK01Type::ZVEI;
}

void TK01Form::BuildK01String()
{
    // The index is read before the list is cleared, so the baud choice carries over a type change;
    // index 7 (115200 in the NotK01 list) becomes 0 in the seven-entry ZVEI list.
    int index = cbBaud->currentIndex();
    TK01Type type = Type();
    TK01BaudList list = K01BaudList(type);
    {
        // The blocker keeps the clear, the adds and setCurrentIndex from sending index-change
        // signals while the list is rebuilt.
        QSignalBlocker block(cbBaud);
        cbBaud->clear();
        for (int i = 0; i < list.count; ++i)
            cbBaud->addItem(QString::fromLatin1(list.texts[i]));
        // A remembered index that the new list does not hold becomes 0.
        if (index < 0 || index >= list.count)
            index = 0;
        cbBaud->setCurrentIndex(index);
    }
    // With NotK01 the pulse group keeps whatever enabled state it had.
    if (type != TK01Type::NotK01)
        gbPuls->setEnabled(type == TK01Type::IRDA);
    // The built text replaces any edit the user made in edK01.
    edK01->setText(Text::FromCp1252(K01Text(type, rbLPuls->isChecked(), cbBits->currentIndex(),
                                            cbParity->currentIndex(), cbStop->currentIndex(), index)));
}

void TK01Form::btOKClick()
{
    QString com = edCOM->text();
    // "5" becomes "COM5", "/dev/ttyUSB0" stays as it is, and an empty field gives "COM".
    K01Port = com.startsWith(QLatin1Char('/')) ? com.toStdString() : "COM" + com.toStdString();

    TK01Type type = Type();
    TK01BaudList list = K01BaudList(type);
    int index = cbBaud->currentIndex();
    if (index < 0 || index >= list.count)
        index = 0;
    K01Baud = list.rates[index];
    K01DataBits = BitsOf(cbBits->currentIndex());
    K01Parity = ParityOf(cbParity->currentIndex());
    K01StopBits = StopOf(cbStop->currentIndex());

    // Clearing all 20 bytes leaves NotK01 with an empty string and gives the terminating NUL after
    // the copy below.
    std::memset(K01String, 0, sizeof K01String);
    if (type == TK01Type::NotK01)
        return;

    // The text as it stands, built or edited, is cut to K01TextMax bytes after conversion.
    std::string text = Text::ToCp1252(edK01->text());
    if (text.size() > static_cast<size_t>(K01TextMax))
        text.resize(K01TextMax);
    // 2 + 4 + at most 12 + 1 = at most 19 bytes, so the 20th byte stays the NUL from memset.
    std::string s = "\xFE\xFE" "BLUE" + text + "\xFF";
    std::memcpy(K01String, s.data(), s.size());
    // Parameters read back from the text override the list choices, so an edited text decides
    // bits, parity and stop bits; the baud still comes from the list.
    K01LineFromText(text, K01DataBits, K01Parity, K01StopBits);
}

void TK01Form::edK01MouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    // readOnly is the new state, the opposite of the current one.
    bool readOnly = !edK01->isReadOnly();
    edK01->setReadOnly(readOnly);
    // Becoming editable lowers the limit to K01TextMax, and QLineEdit cuts a longer text to it.
    edK01->setMaxLength(readOnly ? kReadOnlyMaxLength : K01TextMax);
}

void TK01Form::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore; only the program's own
    // show rebuilds, so each run starts from the list choices.
    if (!event->spontaneous())
        Guarded([this] { BuildK01String(); });
}

bool TK01Form::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edK01 && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        Guarded([this, mouse] { edK01MouseDown(mouse->button()); });
        // The right press is swallowed so the line edit does not act on it; other presses pass on
        // after edK01MouseDown ignored them.
        if (mouse->button() == Qt::RightButton)
            return true;
    }
    return TForm::eventFilter(watched, event);
}
