/*
 * Runs the FTL password window over FtlLineLink, with one request and reply at a time. Each action
 * first calls LineReady, which adds the window's tap to the terminal, and then has the link send a
 * telegram and wait for its reply. A reply is used only after its length and reply code are
 * checked. Its digits then set the four lamps, its identification sets the caption and width, and
 * a rights reply enables or disables the 16 labels. The tap gives way to the FTL readout window
 * while that window captures, and it takes bytes only while a transaction waits.
 */
#include "tools/Formftlpw.h"

#include <QMouseEvent>

#include "components/NumbersOnly.h"
#include "platform/gui/Application.h"
#include "platform/gui/Delay.h"
#include "platform/gui/Text.h"
#include "tools/Formftl.h"
#include "ui_Formftlpw.h"

TFTLpwForm* FTLpwForm = nullptr;

namespace {
// The height is fixed; the width starts narrow and FormClick sets it from the device's
// identification.
constexpr int NarrowWidth = 202, WideWidth = 405, FormHeight = 162;
}

TFTLpwForm::TFTLpwForm(QWidget* parent)
    : TForm(QStringLiteral("FTL-Passwort"), parent), ui(std::make_unique<Ui::TFTLpwForm>())
{
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    ui->setupUi(this);
    gbPassword = ui->gbPassword;
    edLief = ui->edLief;
    btRead = ui->btRead;
    ledKunde = ui->ledKunde;
    ledLief = ui->ledLief;
    ledFTL = ui->ledFTL;
    ledES = ui->ledES;
    btSend = ui->btSend;
    edKunde = ui->edKunde;
    edFTL = ui->edFTL;
    Label2 = ui->Label2;
    lbLief = ui->lbLief;
    lbFTL = ui->lbFTL;
    lbEich = ui->lbEich;
    gbRights = ui->gbRights;
    edBNO = ui->edBNO;
    brRights = ui->brRights;
    lbB = {ui->lbB00, ui->lbB01, ui->lbB02, ui->lbB03, ui->lbB04, ui->lbB05, ui->lbB06, ui->lbB07,
           ui->lbB08, ui->lbB09, ui->lbB10, ui->lbB11, ui->lbB12, ui->lbB13, ui->lbB14, ui->lbB15};
    lbBNO = ui->lbBNO;

    // Round lime lamps, LED 10 x 10 in a 14 x 14 control with the default sunken border.
    for (TIAgaloLED* led : {ledKunde, ledLief, ledFTL, ledES}) {
        led->SetLedClass(ialcRound);
        led->SetLedWidth(10);
        led->SetLedHeight(10);
        led->SetLedPlasticColor(QColor(0, 255, 0));
        led->SetLedOn(false);
    }
    // The ES lamp works as a button: a click ends the ES level through ledESClick.
    ledES->setCursor(Qt::PointingHandCursor);
    ledES->OnClick = TNotifyEvent(this, &TFTLpwForm::ledESClick);

    setFixedSize(NarrowWidth, FormHeight);
    ConnectGuarded(btRead, &QPushButton::clicked, this, [this] { btReadClick(); });
    ConnectGuarded(btSend, &QPushButton::clicked, this, [this] { btSendClick(); });
    ConnectGuarded(brRights, &QPushButton::clicked, this, [this] { brRightsClick(); });
    // FormCreate lets the block number entry take digits only.
    FormCreate();
}

TFTLpwForm::~TFTLpwForm()
{
    // The tap refers back to this window, so it is taken off the port before the window is
    // destroyed.
    if (TerminalPort)
        TerminalPort->RemoveReceiveTap(&tap_);
}

// ---- the line ----

void TFTLpwForm::Host::SendLine(const std::string& line)
{
    if (TerminalPort)
        TerminalPort->SendString(line.c_str());
}

void TFTLpwForm::Host::Wait(uint32_t ms)
{
    // While the application is terminating, waits are skipped so that a pending transaction does
    // not delay the shutdown.
    if (!Application::Terminated())
        DelayMs(ms);
}

// The readout window takes the bytes while it captures; otherwise this window while a
// transaction waits.
bool TFTLpwForm::Tap::WantsBytes() const
{
    // For example, while the readout window captures, this is false even when a transaction is
    // waiting.
    return form_.link_.TransactionState != 0 && !(FTL_Form && FTL_Form->FtlCaptureOn);
}

void TFTLpwForm::Tap::RxByte(uint8_t b)
{
    // The same check as WantsBytes, so a byte that the port delivers anyway is dropped.
    if (WantsBytes())
        form_.link_.Put(b);
}

bool TFTLpwForm::LineReady()
{
    if (!TerminalPort)
        return false;
    // The tap is added before each transaction; false (no terminal) makes the calling action do
    // nothing.
    TerminalPort->AddReceiveTap(&tap_, TapStage::Capture);
    return true;
}

// ---- window ----

void TFTLpwForm::FormCreate() { SetNumbersOnly(edBNO); }

void TFTLpwForm::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Shown first, then asked: the lamps, caption and width follow the device each time.
    QMetaObject::invokeMethod(this, [this] { Guarded([this] { FormShow(); }); }, Qt::QueuedConnection);
}

void TFTLpwForm::hideEvent(QHideEvent* event)
{
    Guarded([this] { FormClose(); });
    TForm::hideEvent(event);
}

void TFTLpwForm::FormShow()
{
    if (!isVisible())
        return;
    btReadClick();
    FormClick();
}

void TFTLpwForm::FormClose() { link_.Reset(); }

void TFTLpwForm::mousePressEvent(QMouseEvent* event)
{
    TForm::mousePressEvent(event);
    // A left click on the window's background reads the identification again.
    if (event->button() == Qt::LeftButton)
        Guarded([this] { FormClick(); });
}

void TFTLpwForm::ShowLevels(int64_t value)
{
    // LevelsOf splits the value into the four level flags, one per lamp.
    const ftl::Levels l = ftl::LevelsOf(value);
    ledES->SetLedOn(l.es);
    ledFTL->SetLedOn(l.ftl);
    ledLief->SetLedOn(l.lief);
    ledKunde->SetLedOn(l.kunde);
}

// Every action below is ignored while another line transaction waits for its reply.

void TFTLpwForm::btReadClick()
{
    if (link_.Busy())
        return;
    std::string reply;
    // Read command 2 is accepted only when the reply has at least 11 characters and reply code 2;
    // its decimal from position 3 then gives the levels.
    if (LineReady() && link_.FormatReadCommand(2, reply) >= 11 && ftl::ReplyCode(reply) == 2)
        ShowLevels(ftl::DecimalFrom(reply, 3));
}

void TFTLpwForm::btSendClick()
{
    if (link_.Busy())
        return;
    // The three entries go into the password line in FTL, supplier, customer order, each converted
    // to code page 1252.
    const std::string line = ftl::PasswordLine(Text::ToCp1252(edFTL->text()), Text::ToCp1252(edLief->text()),
                                               Text::ToCp1252(edKunde->text()));
    std::string reply;
    // A password reply counts only when it is longer than 10 characters and carries reply code
    // 820.
    if (LineReady() && link_.FinishFtlLine(line, reply) > 10 && ftl::ReplyCode(reply) == 820)
        ShowLevels(ftl::DecimalFrom(reply, 3));
}

void TFTLpwForm::ledESClick(TObject*)
{
    if (link_.Busy())
        return;
    std::string reply;
    // Set command 3 is sent with an empty value; when the reply has at least 11 characters, the
    // lamps are read again.
    if (LineReady() && link_.FormatSetCommand(3, "", reply) >= 11)
        btReadClick();
}

void TFTLpwForm::FormClick()
{
    if (link_.Busy())
        return;
    std::string reply;
    // With no terminal the reply stays empty, and the width below is still set from whatever
    // IdentificationOf makes of it.
    if (LineReady())
        link_.FormatReadCommand(44, reply);
    const std::optional<std::string> id = ftl::IdentificationOf(reply);
    if (id)
        SetCaption(Text::FromCp1252(*id));
    // The width is set even when no identification was found; WindowWidthFor then gets an empty
    // optional.
    setFixedSize(ftl::WindowWidthFor(id), FormHeight);
}

void TFTLpwForm::brRightsClick()
{
    if (link_.Busy())
        return;
    // The block number is the entry's decimal modulo 1000, so "1234" asks for block 234.
    const int block = int(ftl::DecimalFrom(Text::ToCp1252(edBNO->text()), 0) % 1000);
    std::string reply;
    // A reply of 10 characters or fewer leaves the rights labels as they are.
    if (!LineReady() || link_.FinishFtlLine(ftl::RightsLine(block), reply) <= 10)
        return;
    const uint32_t rights = ftl::RightsOf(reply, block);
    // Bit k enables label k; for example, rights 0x0005 enable lbB00 and lbB02 and disable the
    // rest.
    for (int k = 0; k < 16; ++k)
        lbB[size_t(k)]->setEnabled((rights >> k) & 1u);
}
