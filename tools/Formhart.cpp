/*
 * Runs the HART master window, which forwards its buttons and command entry to HartMaster.
 * HartMaster reaches the terminal's HART link through Host, which sends frames, waits in 1 ms
 * steps, checks for an abort and writes back to the list, caption and buttons. Showing the window
 * registers it with the port as the HART window and sets the link's HartWindowVisible. Closing or
 * Escape clears that flag, and the destructor also unregisters the window. A click on a frame line
 * decodes that line and appends the breakdown to the HARTinhalt viewer. The key filter decides
 * which entry keys reach the edit, and right clicks clear the list or the entry.
 */
#include "tools/Formhart.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>

#include "platform/gui/Application.h"
#include "platform/gui/Delay.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "tools/Formhartinhalt.h"
#include "tools/HartDecoder.h"
#include "ui_Formhart.h"

THARTform* HARTform = nullptr;

THARTform::THARTform(QWidget* parent)
    : TForm(QStringLiteral("HART"), parent), ui(std::make_unique<Ui::THARTform>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    btBurst = ui->btBurst;
    lstHART = ui->lstHART;
    Label1 = ui->Label1;
    btAnalyse = ui->btAnalyse;
    lbAddress = ui->lbAddress;
    cbMaster = ui->cbMaster;
    edCom = ui->edCom;
    btSend = ui->btSend;
    Label2 = ui->Label2;
    Bevel1 = ui->Bevel1;

    // The mouse filter sits on the list's viewport because that widget, not the list, receives the
    // presses on the items.
    edCom->installEventFilter(this);
    lstHART->viewport()->installEventFilter(this);

    ConnectGuarded(btAnalyse, &QPushButton::clicked, this, [this] { btAnalyseClick(); });
    ConnectGuarded(btBurst, &QPushButton::clicked, this, [this] { btBurstClick(); });
    ConnectGuarded(btSend, &QPushButton::clicked, this, [this] { btSendClick(); });
    ConnectGuarded(lstHART, &QListWidget::itemDoubleClicked, this, [this] { lstHARTDblClick(); });
    ConnectGuarded(lstHART, &QListWidget::itemClicked, this, [this] { lstHARTClick(); });
}

THARTform::~THARTform()
{
    if (TerminalPort) {
        // Unregisters the window so that the port keeps no pointer to the destroyed window.
        TerminalPort->SetHartWindow(nullptr);
        TerminalPort->Hart().HartWindowVisible = false;
    }
}

// ---- the operations' view of the terminal ----

HartLink& THARTform::Host::Link() { return TerminalPort->Hart(); }

void THARTform::Host::SendFrame(const std::vector<uint8_t>& frame)
{
    TerminalPort->SendData(frame.data(), frame.size());
}

void THARTform::Host::WaitStep() { DelayMs(1); }

bool THARTform::Host::WaitAborted()
{
    // The wait is aborted when there is no terminal, when the port asks for an abort, or when the
    // application is terminating.
    return !TerminalPort || TerminalPort->HartWaitAbort() || Application::Terminated();
}

// The checkbox chooses the primary master bit; unchecked, the bit is 0.
uint8_t THARTform::Host::MasterBit() { return form_.cbMaster->isChecked() ? hart::PrimaryMasterBit : 0; }

void THARTform::Host::AddLine(const std::string& line) { form_.AddListLine(line); }

void THARTform::Host::ShowMessage(const std::string& text) { Dialogs::ShowMessage(QString::fromStdString(text)); }

void THARTform::Host::SetAddressCaption(const std::string& text) { form_.lbAddress->setText(QString::fromStdString(text)); }

void THARTform::Host::EnableBurst(bool on) { form_.btBurst->setEnabled(on); }

void THARTform::Host::EnableAnalyse(bool on) { form_.btAnalyse->setEnabled(on); }

// ---- window ----

void THARTform::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    Guarded([this] { FormShow(); });
}

void THARTform::closeEvent(QCloseEvent* event)
{
    Guarded([this] { FormClose(); });
    TForm::closeEvent(event);
}

void THARTform::reject()
{
    // Escape goes through FormClose as well, so HartWindowVisible is cleared as it is when the
    // window is closed.
    Guarded([this] { FormClose(); });
    TForm::reject();
}

void THARTform::FormShow()
{
    if (!TerminalPort)
        return;
    TerminalPort->SetHartWindow(this);
    TerminalPort->Hart().HartWindowVisible = true;
}

void THARTform::FormClose()
{
    if (TerminalPort)
        TerminalPort->Hart().HartWindowVisible = false;
}

void THARTform::AddListLine(const std::string& line)
{
    lstHART->addItem(QString::fromStdString(line));
    // Scrolling after each line keeps the newest frame line in view.
    lstHART->scrollToBottom();
}

void THARTform::ShowBurst(bool active)
{
    btBurst->setText(active ? QStringLiteral("Stop Burst") : QStringLiteral("Start Burst"));
}

void THARTform::btAnalyseClick()
{
    if (TerminalPort)
        master_.Scan();
}

void THARTform::btBurstClick()
{
    if (TerminalPort)
        master_.Burst();
}

void THARTform::btSendClick()
{
    if (!TerminalPort)
        return;
    std::string entry = Text::ToCp1252(edCom->text());
    const std::string before = entry;
    master_.Send(entry);
    // Send may rewrite the entry; the text is set back only when it changed, because setText would
    // otherwise move the cursor to the end.
    if (entry != before)
        edCom->setText(Text::FromCp1252(entry));
}

void THARTform::lstHARTDblClick()
{
    if (const QListWidgetItem* item = lstHART->currentItem())
        master_.Select(item->text().toStdString());
}

void THARTform::lstHARTClick()
{
    const QListWidgetItem* item = lstHART->currentItem();
    if (!item || !HARTinhalt)
        return;
    // The decimal point is the locale's single ASCII character (',' in a German locale); anything
    // else falls back to '.'.
    const QString point = QLocale::system().decimalPoint();
    const char decimalPoint = point.size() == 1 && point[0].unicode() < 0x80 ? char(point[0].unicode()) : '.';
    const hart::Decoded d = hart::DecodeFrameLine(item->text().toStdString(), decimalPoint);
    // A line that is not a frame leaves ByteCount and the viewer as they are.
    if (!d.frame)
        return;
    ByteCount = d.byteCount;
    HARTinhalt->AddLines(d.lines);
    // The viewer is placed beside the list only when it is not open yet; one that is already open
    // stays where it is.
    HARTinhalt->ShowBeside(this, lstHART);
}

bool THARTform::edComKeyPress(uint8_t key)
{
    const hart::KeyAction a = hart::FilterEntryKey(key, HartPackedEntryOpen);
    // A passed key goes to the edit as usual; otherwise the filter's text is inserted, and an
    // empty insert drops the key.
    if (a.pass)
        return false;
    if (!a.insert.empty())
        edCom->insert(QString::fromLatin1(a.insert.data(), qsizetype(a.insert.size())));
    return true;
}

void THARTform::lstHARTMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        lstHART->clear();
}

void THARTform::edComMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        edCom->clear();
}

bool THARTform::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edCom && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys without a character (arrows, Delete, ...) and pasting go to the edit as usual.
        if (text.size() != 1 || text[0].unicode() > 0x7F)
            return false;
        bool taken = false;
        Guarded([&] { taken = edComKeyPress(uint8_t(text[0].unicode())); });
        return taken;
    }
    if (event->type() == QEvent::MouseButtonPress && (watched == edCom || watched == lstHART->viewport())) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        Guarded([&] {
            if (watched == edCom)
                edComMouseDown(button);
            else
                lstHARTMouseDown(button);
        });
        // A right press is swallowed after the clear; other buttons go on to the widget.
        return button == Qt::RightButton;
    }
    return TForm::eventFilter(watched, event);
}
