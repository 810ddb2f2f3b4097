#include "terminal/Formk01.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>
#include <iterator>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"

TK01Form* K01Form = nullptr;

namespace {

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

const char* const kZveiTexts[] = {"300", "600", "1200", "2400", "4800", "9600", "19200"};
const TBaudRate kZveiRates[] = {br300, br600, br1200, br2400, br4800, br9600, br19200};
const char* const kIrdaTexts[] = {"2400", "4800", "9600", "19200", "38400", "57600"};
const TBaudRate kIrdaRates[] = {br2400, br4800, br9600, br19200, br38400, br57600};
const char* const kNotTexts[] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
const TBaudRate kNotRates[] = {br1200, br2400, br4800, br9600, br19200, br38400, br57600, br115200};

// An editable edK01 has no room for more than the control string holds; read-only it shows
// whatever was built.
constexpr int kReadOnlyMaxLength = 32767;

TDataBits BitsOf(int index) { return index != 0 ? db8 : db7; }
TParity ParityOf(int index) { return index == 0 ? paNone : index == 1 ? paOdd : paEven; }
TStopBits StopOf(int index) { return index != 0 ? sb2 : sb1; }

} // namespace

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
    size_t at = !text.empty() && text[0] == '1' ? 2 : 1;
    if (at < text.size())
        dataBits = text[at] == '7' ? db7 : db8;
    if (at + 1 < text.size())
        parity = text[at + 1] == 'N' ? paNone : text[at + 1] == 'E' ? paEven : paOdd;
    if (at + 2 < text.size())
        stopBits = text[at + 2] == '1' ? sb1 : sb2;
}

TK01Form::TK01Form(QWidget* parent) : TForm(QStringLiteral("K01 Initialisierung"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    setFont(tahoma);

    Label1 = Named(new QLabel(QStringLiteral("K01 Steuerstring aufbauen"), this), "Label1");
    lbStart = Named(new QLabel(QStringLiteral("0xFE 0xFE BLUE"), this), "lbStart");
    edK01 = Named(new QLineEdit(this), "edK01");
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    edK01->setFont(courier);
    edK01->setMaxLength(kReadOnlyMaxLength);
    edK01->setText(QStringLiteral("118E15"));
    edK01->setReadOnly(true);
    edK01->setContextMenuPolicy(Qt::NoContextMenu);
    edK01->installEventFilter(this);
    lbEnd = Named(new QLabel(QStringLiteral("0xFF"), this), "lbEnd");

    lbCOM = Named(new QLabel(QStringLiteral("COM"), this), "lbCOM");
    edCOM = Named(new QLineEdit(QStringLiteral("1"), this), "edCOM");
    edCOM->setToolTip(QStringLiteral("COM-Nummer K01"));
    // Up to three digits, or a device given by its absolute path.
    edCOM->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}|/.*")), edCOM));

    lbBaud = Named(new QLabel(QStringLiteral("Baud"), this), "lbBaud");
    cbBaud = Named(new QComboBox(this), "cbBaud");
    cbBaud->setToolTip(QStringLiteral("Baudrate auswählen"));
    for (const char* t : kZveiTexts)
        cbBaud->addItem(QString::fromLatin1(t));
    cbBaud->setCurrentIndex(5);
    lbBits = Named(new QLabel(QStringLiteral("Datenbits"), this), "lbBits");
    cbBits = Named(new QComboBox(this), "cbBits");
    cbBits->setToolTip(QStringLiteral("Anzahl Datenbits"));
    cbBits->addItems({QStringLiteral("7"), QStringLiteral("8")});
    cbBits->setCurrentIndex(1);
    lbParity = Named(new QLabel(QStringLiteral("Parity"), this), "lbParity");
    cbParity = Named(new QComboBox(this), "cbParity");
    cbParity->addItems({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")});
    cbParity->setCurrentIndex(2);
    lbStop = Named(new QLabel(QStringLiteral("Stopbits"), this), "lbStop");
    cbStop = Named(new QComboBox(this), "cbStop");
    cbStop->addItems({QStringLiteral("1"), QStringLiteral("2")});
    cbStop->setCurrentIndex(0);

    gbTyp = Named(new QGroupBox(QStringLiteral("Typ "), this), "gbTyp");
    gbTyp->setToolTip(QStringLiteral("Übertragungs-Typ einstellen"));
    rbZVEI = Named(new QRadioButton(QStringLiteral("ZVEI"), gbTyp), "rbZVEI");
    rbIRDA = Named(new QRadioButton(QStringLiteral("IRDA"), gbTyp), "rbIRDA");
    rbNot = Named(new QRadioButton(QStringLiteral("Not K01"), gbTyp), "rbNot");
    rbNot->setToolTip(QStringLiteral("Kein K01!"));
    rbZVEI->setChecked(true);
    auto* typLayout = new QVBoxLayout(gbTyp);
    typLayout->addWidget(rbZVEI);
    typLayout->addWidget(rbIRDA);
    typLayout->addWidget(rbNot);

    gbPuls = Named(new QGroupBox(QStringLiteral("Puls "), this), "gbPuls");
    rbSPuls = Named(new QRadioButton(QStringLiteral("1,63µs"), gbPuls), "rbSPuls");
    rbLPuls = Named(new QRadioButton(QStringLiteral("19,53µs"), gbPuls), "rbLPuls");
    rbSPuls->setChecked(true);
    gbPuls->setEnabled(false);
    auto* pulsLayout = new QVBoxLayout(gbPuls);
    pulsLayout->addWidget(rbSPuls);
    pulsLayout->addWidget(rbLPuls);

    btOK = Named(new QPushButton(QStringLiteral("OK"), this), "btOK");
    btAbbruch = Named(new QPushButton(QStringLiteral("Abbruch"), this), "btAbbruch");
    btAbbruch->setDefault(true);
    btOK->setAutoDefault(false);

    // The string follows every choice the user makes (clicks and list choices, not changes
    // made in code).
    for (QRadioButton* rb : {rbZVEI, rbIRDA, rbNot, rbSPuls, rbLPuls})
        QObject::connect(rb, &QRadioButton::clicked, this, [this] { Guarded([this] { rbIRDAClick(); }); });
    for (QComboBox* cb : {cbBaud, cbBits, cbParity, cbStop})
        QObject::connect(cb, &QComboBox::activated, this, [this] { Guarded([this] { rbIRDAClick(); }); });
    QObject::connect(btOK, &QPushButton::clicked, this, [this] {
        Guarded([this] { btOKClick(); });
        done(mrOk);
    });
    QObject::connect(btAbbruch, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* stringRow = new QHBoxLayout;
    stringRow->addWidget(lbStart);
    stringRow->addWidget(edK01);
    stringRow->addWidget(lbEnd);
    stringRow->addStretch();
    stringRow->addWidget(lbCOM);
    stringRow->addWidget(edCOM);

    auto* lists = new QGridLayout;
    lists->addWidget(lbBaud, 0, 0);
    lists->addWidget(cbBaud, 1, 0);
    lists->addWidget(lbBits, 0, 1);
    lists->addWidget(cbBits, 1, 1);
    lists->addWidget(lbParity, 0, 2);
    lists->addWidget(cbParity, 1, 2);
    lists->addWidget(lbStop, 0, 3);
    lists->addWidget(cbStop, 1, 3);

    auto* groups = new QHBoxLayout;
    groups->addWidget(gbTyp);
    groups->addWidget(gbPuls);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btAbbruch);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(stringRow);
    layout->addLayout(lists);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TK01Type TK01Form::Type() const
{
    if (rbNot->isChecked())
        return TK01Type::NotK01;
    return rbIRDA->isChecked() ? TK01Type::IRDA : TK01Type::ZVEI;
}

void TK01Form::BuildK01String()
{
    int index = cbBaud->currentIndex();
    TK01Type type = Type();
    TK01BaudList list = K01BaudList(type);
    {
        QSignalBlocker block(cbBaud);
        cbBaud->clear();
        for (int i = 0; i < list.count; ++i)
            cbBaud->addItem(QString::fromLatin1(list.texts[i]));
        // A remembered index that the new list does not hold becomes 0.
        if (index < 0 || index >= list.count)
            index = 0;
        cbBaud->setCurrentIndex(index);
    }
    if (type != TK01Type::NotK01)
        gbPuls->setEnabled(type == TK01Type::IRDA);
    edK01->setText(Text::FromCp1252(K01Text(type, rbLPuls->isChecked(), cbBits->currentIndex(),
                                            cbParity->currentIndex(), cbStop->currentIndex(), index)));
}

void TK01Form::btOKClick()
{
    QString com = edCOM->text();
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

    std::memset(K01String, 0, sizeof K01String);
    if (type == TK01Type::NotK01)
        return;

    std::string text = Text::ToCp1252(edK01->text());
    if (text.size() > static_cast<size_t>(K01TextMax))
        text.resize(K01TextMax);
    std::string s = "\xFE\xFE" "BLUE" + text + "\xFF";
    std::memcpy(K01String, s.data(), s.size());
    K01LineFromText(text, K01DataBits, K01Parity, K01StopBits);
}

void TK01Form::edK01MouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    bool readOnly = !edK01->isReadOnly();
    edK01->setReadOnly(readOnly);
    edK01->setMaxLength(readOnly ? kReadOnlyMaxLength : K01TextMax);
}

void TK01Form::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { BuildK01String(); });
}

bool TK01Form::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edK01 && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        Guarded([this, mouse] { edK01MouseDown(mouse->button()); });
        if (mouse->button() == Qt::RightButton)
            return true;
    }
    return TForm::eventFilter(watched, event);
}
