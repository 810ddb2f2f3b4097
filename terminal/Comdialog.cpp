#include "terminal/Comdialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "platform/comm/Comm.h"
#include "platform/gui/Dialogs.h"

TCommDialog* CommDialog = nullptr;
TCommDialog::TExecuteHook TCommDialog::ExecuteHook;

const QString TCommDialog::ClientText = QStringLiteral("TCP/IP Client");
const QString TCommDialog::ServerText = QStringLiteral("TCP/IP Server");

namespace {
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}
} // namespace

TCommDialog::TCommDialog(QWidget* parent) : TForm(QStringLiteral("Schnittstelleneinstellungen"), parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    cbName = Combo(this, "cbName", {});
    cbName->setEditable(true);
    cbName->setToolTip(QStringLiteral("Schnittstelle, COMx auswählen"));
    cbBaud = Combo(this, "cbBaud",
                   {"default", "50", "75", "110", "150", "300", "600", "1200", "1800", "2000", "2400", "3600", "4800",
                    "7200", "9600", "10400", "14400", "15625", "19200", "28800", "38400", "56000", "57600",
                    "115200", "128000", "256000", "custom"});
    cbBit = Combo(this, "cbBit", {"default", "4", "5", "6", "7", "8"});
    cbParity = Combo(this, "cbParity", {"default", "none", "odd", "even", "mark", "space"});
    cbStop = Combo(this, "cbStop", {"default", "1", "1,5", "2"});
    cbFlow = Combo(this, "cbFlow", {"ohne", "RTS/CTS", "Xon/Xoff"});
    edBaud = new QLineEdit(QStringLiteral("187500"), this);
    edBaud->setObjectName(QStringLiteral("edBaud"));
    edBaud->setMaxLength(6);
    EditIP = new QLineEdit(this);
    EditIP->setObjectName(QStringLiteral("EditIP"));
    EditIP->setMaxLength(128);
    EditPort = new QLineEdit(this);
    EditPort->setObjectName(QStringLiteral("EditPort"));
    EditPort->setMaxLength(6);
    cbShowError = new QCheckBox(QStringLiteral("Meldung im Fehlerfall"), this);
    cbShowError->setObjectName(QStringLiteral("cbShowError"));
    cbShowError->setToolTip(QStringLiteral(
        "Wenn Break oder Fehler wie Pufferüberlauf, Timeouts oä an COMx Meldung erzeugen"));
    edRbuf = new TAdvEdit(this);
    edRbuf->setObjectName(QStringLiteral("edRbuf"));
    edRbuf->setText(QStringLiteral("32768"));
    edTbuf = new TAdvEdit(this);
    edTbuf->setObjectName(QStringLiteral("edTbuf"));
    edTbuf->setText(QStringLiteral("20480"));
    edTbuf->setToolTip(QStringLiteral("Größe des Sendepuffers"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btAb = new QPushButton(QStringLiteral("Abbruch"), this);
    btAb->setObjectName(QStringLiteral("btAb"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Schnittstelle"), cbName);
    form->addRow(QStringLiteral("Baud"), cbBaud);
    form->addRow(QString(), edBaud);
    form->addRow(QStringLiteral("Datenbits"), cbBit);
    form->addRow(QStringLiteral("Parity"), cbParity);
    form->addRow(QStringLiteral("Stopbits"), cbStop);
    form->addRow(QStringLiteral("Flusskontrolle"), cbFlow);
    form->addRow(QStringLiteral("IP-Adresse"), EditIP);
    form->addRow(QStringLiteral("Port"), EditPort);
    form->addRow(cbShowError);
    form->addRow(new QLabel(QStringLiteral("Größe der COM-Puffer in Bytes"), this));
    form->addRow(QStringLiteral("Empfangspuffer"), edRbuf);
    form->addRow(QStringLiteral("Sendepuffer"), edTbuf);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btOK);
    buttons->addWidget(btAb);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);

    ConnectGuarded(btOK, &QPushButton::clicked, this, [this] {
        Accept();
        done(mrOk);
    });
    ConnectGuarded(btAb, &QPushButton::clicked, this, [this] { done(mrCancel); });
    ConnectGuarded(cbName, &QComboBox::currentTextChanged, this, [this] { cbNameChange(); });
    ConnectGuarded(cbBaud, &QComboBox::currentIndexChanged, this, [this] { cbBaudChange(); });
    cbBaudChange();
    cbNameChange();
}

// The choice of line goes to LinkResult; the main window reads the rest.
void TCommDialog::Accept()
{
    const QString name = cbName->currentText();
    LinkResult = name == ClientText ? 1 : name == ServerText ? 2 : 0;
}

// The TCP fields matter only for a TCP choice, the serial fields only for a port.
void TCommDialog::cbNameChange()
{
    const QString name = cbName->currentText();
    const bool tcp = name == ClientText || name == ServerText;
    EditIP->setEnabled(tcp);
    EditPort->setEnabled(tcp);
}

void TCommDialog::cbBaudChange() { edBaud->setVisible(cbBaud->currentIndex() == 26); }

// The offered choices: the two TCP links and the serial devices the system has. The name the
// main window put into the box stays as its text.
void TCommDialog::ListPorts()
{
    const QString current = cbName->currentText();
    std::vector<std::string> names;
    comm::QueryDevices(names);
    cbName->blockSignals(true);
    cbName->clear();
    for (const auto& n : names)
        cbName->addItem(QString::fromStdString(n));
    cbName->addItem(ClientText);
    cbName->addItem(ServerText);
    cbName->setCurrentText(current);
    cbName->blockSignals(false);
    cbNameChange();
}

int TCommDialog::Execute()
{
    if (ScanSkip != NoScan)
        ListPorts();
    if (!ExecuteHook)
        return exec();
    const int result = ExecuteHook(*this);
    if (result == mrOk)
        Accept();
    return result;
}
