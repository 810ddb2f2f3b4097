#include "terminal/Comdialog.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <cmath>
#include <vector>

#include "platform/comm/Comm.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "terminal/Formscan.h"
#include "ui_Comdialog.h"

TCommDialog* CommDialog = nullptr;
TCommDialog::TExecuteHook TCommDialog::ExecuteHook;

const QString TCommDialog::ClientText = QStringLiteral("TCP/IP Client");
const QString TCommDialog::ServerText = QStringLiteral("TCP/IP Server");

namespace {
const QString SerialHint = QStringLiteral("Schnittstelle, COMx auswählen");
const QString TcpHint = QStringLiteral("Schnittstelle, COMx oder TCP/IP Client/Server auswählen");
constexpr int BaudCustom = 26;
} // namespace

TCommDialog::TCommDialog(QWidget* parent)
    : TForm(QStringLiteral("Schnittstelleneinstellungen"), parent), ui(std::make_unique<Ui::TCommDialog>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    cbName = ui->cbName;
    cbBit = ui->cbBit;
    cbBaud = ui->cbBaud;
    cbParity = ui->cbParity;
    cbStop = ui->cbStop;
    btOK = ui->btOK;
    btAb = ui->btAb;
    lbBaud = ui->lbBaud;
    lbBit = ui->lbBit;
    lbParity = ui->lbParity;
    lbStop = ui->lbStop;
    EditIP = ui->EditIP;
    lbIP = ui->lbIP;
    EditPort = ui->EditPort;
    lbPort = ui->lbPort;
    cbFlow = ui->cbFlow;
    lbFlow = ui->lbFlow;
    Label1 = ui->Label1;
    cbShowError = ui->cbShowError;
    edRbuf = ui->edRbuf;
    lbBuf = ui->lbBuf;
    lbRbuf = ui->lbRbuf;
    lbTbuf = ui->lbTbuf;
    edTbuf = ui->edTbuf;
    lbPPI = ui->lbPPI;
    edBaud = ui->edBaud;
    lbDevice = ui->lbDevice;

    setFixedWidth(width());
    // A typed name stays a text of its own; it is not added to the list.
    cbName->setInsertPolicy(QComboBox::NoInsert);
    edRbuf->SetTextAlignment(taRightJustify);
    edTbuf->SetTextAlignment(taRightJustify);
    // Long device paths: the list opens as wide as its entries.
    cbName->view()->setMinimumWidth(200);
    setContextMenuPolicy(Qt::NoContextMenu);
    Probe = [](const std::string& name) { return CheckComPort(name); };

    // The handlers follow the user: picking an entry, or ending a typed name with Enter or by
    // leaving the box; every name the user types is tested, the same one typed again too. Texts
    // that the main window sets run nothing.
    ConnectGuarded(cbName, &QComboBox::activated, this, [this] { cbNameChange(); });
    ConnectGuarded(cbName->lineEdit(), &QLineEdit::textEdited, this, [this] { NameEdited(); });
    ConnectGuarded(cbName->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (NameUntested())
            cbNameChange();
    });
    cbName->lineEdit()->installEventFilter(this);
    ConnectGuarded(cbName, &QComboBox::currentTextChanged, this, [this] { ShowDevice(); });
    ConnectGuarded(cbBaud, &QComboBox::activated, this, [this] { cbBaudChange(); });
    ConnectGuarded(btOK, &QPushButton::clicked, this, [this] {
        btOKClick();
        done(mrOk);
    });
    ConnectGuarded(btAb, &QPushButton::clicked, this, [this] { done(mrCancel); });

    FormCreate();
    ApplySerialLayout();
}

TCommDialog::~TCommDialog() = default;

void TCommDialog::FormCreate()
{
    LayoutFactor = float(cbName->width()) / float(cbNameTag);
    lbPPI->setText(QString::number(logicalDpiX()) + QStringLiteral(" ppi, Factor: ") +
                   QString::number(double(LayoutFactor)));
}

namespace {
int Scaled(int designPixels, float factor) { return int(std::trunc(float(designPixels) * factor)); }
} // namespace

void TCommDialog::ApplySerialLayout()
{
    LinkChoice = 0;
    setFixedHeight(Scaled(SerialHeight, LayoutFactor));
    btOK->move(btOK->x(), Scaled(SerialButtonTop, LayoutFactor));
    btAb->move(btAb->x(), Scaled(SerialButtonTop, LayoutFactor));
    for (QWidget* w : {static_cast<QWidget*>(EditIP), static_cast<QWidget*>(lbIP), static_cast<QWidget*>(EditPort),
                       static_cast<QWidget*>(lbPort)})
        w->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{cbBaud, lbBaud, cbParity, lbParity, cbBit, lbBit, cbStop,
                                                      lbStop, cbFlow, lbFlow, lbBuf, lbRbuf, lbTbuf, edRbuf, edTbuf,
                                                      cbShowError, lbDevice})
        w->setVisible(true);
    edBaud->setVisible(cbBaud->currentIndex() == BaudCustom);
    cbName->setToolTip(SerialHint);
}

void TCommDialog::ApplyTcpLayout()
{
    setFixedHeight(Scaled(TcpHeight, LayoutFactor));
    btOK->move(btOK->x(), Scaled(TcpButtonTop, LayoutFactor));
    btAb->move(btAb->x(), Scaled(TcpButtonTop, LayoutFactor));
    for (QWidget* w : {static_cast<QWidget*>(EditIP), static_cast<QWidget*>(lbIP), static_cast<QWidget*>(EditPort),
                       static_cast<QWidget*>(lbPort)})
        w->setVisible(true);
    // A server has no address.
    EditIP->setEnabled(LinkChoice == 1);
    for (QWidget* w : std::initializer_list<QWidget*>{cbBaud, lbBaud, edBaud, cbParity, lbParity, cbBit, lbBit,
                                                      cbStop, lbStop, cbFlow, lbFlow, lbBuf, lbRbuf, lbTbuf,
                                                      edRbuf, edTbuf, cbShowError, lbDevice})
        w->setVisible(false);
    cbName->setToolTip(TcpHint);
}

void TCommDialog::FormShow()
{
    if (ScanSkip == NoScan) {
        // The line stays as it is; only its settings are offered. The port was closed for this
        // dialog, so OK is possible even after an earlier choice that could not be opened.
        cbName->setEnabled(false);
        btOK->setEnabled(true);
    } else {
        cbName->setEnabled(true);
        const std::vector<std::string> entries =
            FormSearch ? FormSearch->Scan(this, Probe) : TFormSearch().Scan(this, Probe);
        const QSignalBlocker block(cbName);
        const QString text = cbName->currentText();
        cbName->clear();
        for (const std::string& e : entries)
            cbName->addItem(Text::FromCp1252(e));
        cbName->addItem(ClientText);
        cbName->addItem(ServerText);
        cbName->setCurrentText(text);
    }
    LinkChoice = uint8_t(LinkResult);
    if (LinkChoice != 0)
        ApplyTcpLayout();
    else
        ApplySerialLayout();
    checkedText_ = cbName->currentText();
    nameEdited_ = false;
    ShowDevice();
}

std::string TCommDialog::PortOfEntry(const std::string& entry)
{
    std::string name = entry;
    if (!name.empty() && name.back() == '*') {
        name.pop_back();
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
    }
    return name;
}

bool TCommDialog::NameUntested() const { return nameEdited_ || cbName->currentText() != checkedText_; }

// Typing a port name while a TCP entry is shown brings back the serial layout at once: the
// settings the line will open with are in view before anything can be confirmed.
void TCommDialog::NameEdited()
{
    nameEdited_ = true;
    const QString text = cbName->currentText();
    if (LinkChoice != 0 && text != ClientText && text != ServerText)
        ApplySerialLayout();
}

// Enter in the port box first tests a name that is not yet tested (and does nothing more, so
// the user sees its answer before confirming); on a tested name it confirms the dialog, unless
// the name was refused, which Enter then tests again.
bool TCommDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == cbName->lineEdit() && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (NameUntested() || !btOK->isEnabled())) {
            Guarded([this] { cbNameChange(); });
            return true;
        }
    }
    return TForm::eventFilter(watched, e);
}

void TCommDialog::cbNameChange()
{
    const QString text = cbName->currentText();
    checkedText_ = text;
    nameEdited_ = false;
    if (text == ClientText || text == ServerText) {
        LinkChoice = text == ClientText ? 1 : 2;
        ApplyTcpLayout();
        btOK->setEnabled(true);
        return;
    }
    ApplySerialLayout();
    // The whole name is opened, however long the path.
    const std::string name = PortOfEntry(Text::ToCp1252(text));
    comm::HANDLE h = name.empty() ? comm::HANDLE{} : comm::CreateFile(name);
    if (h) {
        comm::CloseHandle(h);
        btOK->setEnabled(true);
        return;
    }
    btOK->setEnabled(false);
    Dialogs::ShowMessage(QStringLiteral("So nicht!! ") + Text::FromCp1252(name) +
                         QStringLiteral(" ist bereits belegt!"));
}

void TCommDialog::cbBaudChange() { edBaud->setVisible(cbBaud->currentIndex() == BaudCustom); }

void TCommDialog::btOKClick() { LinkResult = LinkChoice; }

void TCommDialog::FormMouseDown(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        lbPPI->setVisible(lbPPI->isHidden());
}

void TCommDialog::mousePressEvent(QMouseEvent* e)
{
    Guarded([&] { FormMouseDown(e); });
    e->accept();
}

// The device behind the name in the box: a COMn name's device by the fixed table, a path as it
// stands, whole; nothing for the TCP entries.
void TCommDialog::ShowDevice()
{
    const QString text = cbName->currentText();
    QString device;
    QString shown;
    if (!text.isEmpty() && text != ClientText && text != ServerText) {
        const std::string path = comm::DevicePath(PortOfEntry(Text::ToCp1252(text)));
        device = path.empty() ? QStringLiteral("kein Gerät") : Text::FromCp1252(path);
        if (path.empty()) {
            shown = device;
        } else {
            // A path has no blanks: it may break after each '/', '-' and '_' (a zero-width space
            // there), so a long one wraps over the label's lines instead of being cut.
            shown = QStringLiteral("Gerät: ");
            for (const QChar c : device) {
                shown += c;
                if (c == u'/' || c == u'-' || c == u'_')
                    shown += QChar(0x200B);
            }
        }
    }
    lbDevice->setToolTip(device);
    lbDevice->setText(shown);
}

int TCommDialog::Execute()
{
    FormShow();
    // Escape and the close box cancel, as the cancel button does.
    if (!ExecuteHook)
        return exec() == mrOk ? mrOk : mrCancel;
    int result = ExecuteHook(*this);
    if (NameUntested()) {
        // A port name set while a TCP entry was shown brings the serial layout only now: the
        // user has not seen those settings, and an OK given before does not take them.
        const bool wasTcp = LinkChoice != 0;
        cbNameChange();
        if (wasTcp && LinkChoice == 0 && result == mrOk)
            return mrCancel;
    }
    if (result == mrOk) {
        if (!btOK->isEnabled())
            return mrCancel;
        btOKClick();
    }
    return result;
}

void TCommDialog::SetSettings(const TInterfaceSettings& s, bool serialFields)
{
    LinkResult = int(s.Link);
    EditIP->setText(Text::FromCp1252(s.Address));
    EditPort->setText(Text::FromCp1252(s.Port));
    cbShowError->setChecked(s.ShowError);
    if (!serialFields)
        return;
    if (s.Link == LinkKind::Serial)
        cbName->setCurrentText(Text::FromCp1252(s.PortName));
    cbBaud->setCurrentIndex(s.Baud);
    edBaud->setText(QString::number(s.CustomBaud));
    cbParity->setCurrentIndex(s.Parity);
    cbBit->setCurrentIndex(s.DataBits);
    cbStop->setCurrentIndex(s.StopBits);
    cbFlow->setCurrentIndex(s.Flow);
    edRbuf->setText(QString::number(s.InBuffer));
    edTbuf->setText(QString::number(s.OutBuffer));
}

namespace {
int FieldNumber(const QLineEdit* edit) { return StrToInt(Text::ToCp1252(edit->text())); }
} // namespace

TInterfaceSettings TCommDialog::Settings() const
{
    TInterfaceSettings s;
    s.Link = LinkKind(LinkResult);
    s.Address = Text::ToCp1252(EditIP->text());
    s.Port = Text::ToCp1252(EditPort->text());
    s.ShowError = cbShowError->isChecked();
    s.PortName = PortOfEntry(Text::ToCp1252(cbName->currentText()));
    s.Baud = cbBaud->currentIndex();
    s.Parity = cbParity->currentIndex();
    s.DataBits = cbBit->currentIndex();
    s.StopBits = cbStop->currentIndex();
    s.Flow = cbFlow->currentIndex();
    if (s.Link != LinkKind::Serial) {
        const int port = FieldNumber(EditPort);
        if (port < 1 || port > 65535)
            throw EConvertError("'" + s.Port + "' ist keine gültige Portnummer");
        s.PortNumber = uint16_t(port);
    } else {
        if (s.Baud == BaudCustom)
            s.CustomBaud = FieldNumber(edBaud);
        s.InBuffer = FieldNumber(edRbuf);
        s.OutBuffer = FieldNumber(edTbuf);
    }
    return s;
}
