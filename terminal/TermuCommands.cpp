// The main window's commands: the menus, the control-character buttons above the edit line with
// their right-click tools, the time inserts, the device presets and the dialogs that the window
// fills before it shows them and reads back on OK.
#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "net/Formupdate.h"
#include "net/Udpclientu.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"
#include "platform/sys/Opener.h"
#include "platform/sys/Paths.h"
#include "terminal/About.h"
#include "terminal/DevicePresets.h"
#include "terminal/Formauto.h"
#include "terminal/Formbetriebsartu.h"
#include "terminal/Formdevice.h"
#include "terminal/Formeditcontrolu.h"
#include "terminal/Formfilesend.h"
#include "engine/Routines.h"
#include "terminal/Termu.h"
#include "terminal/Unixkonverteru.h"
#include "tools/Formftl.h"
#include "tools/Formftlpw.h"
#include "tools/Formhart.h"
#include "tools/Formmqme.h"
#include "tools/Formpacket.h"
#include "tools/Formsms.h"

// Object names of the 32 control buttons, indexed by the control code that the button puts, so
// sbControl[code] always stands for the byte code.
const char* const TFormComPort::ControlButtonNames[32] = {
    "sbNUL", "sbSOH", "sbSTX", "sbETX", "sbEOT", "sbENQ", "sbACK", "sbBEL", "sbBS",  "sbHT",  "sbLF",
    "sbVT",  "sbFF",  "sbCR",  "sbSO",  "sbSI",  "sbDLE", "sbDC1", "sbDC2", "sbDC3", "sbDC4", "sbNAK",
    "sbSYN", "sbETB", "sbCAN", "sbEM",  "sbSUB", "sbESC", "sbFS",  "sbGS",  "sbRS",  "sbUS"};

// Captions in the same order as the names; codes 17 and 19 show XON and XOFF, while their object
// names stay sbDC1 and sbDC3.
const char* const TFormComPort::ControlButtonCaptions[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF", "VT", "FF", "CR", "SO", "SI",
    "DLE", "XON", "DC2", "XOFF", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};

namespace {

// Tooltips of the NUL and SOH buttons, shown only while the buttons write into the edit line:
// EditEnter sets them and MemoEnter clears them.
const char* const kNulHint = "Rechtsklick CRC16-CCITT (1021) einfügen";
const char* const kSohHint = "Rechtsklick CRC16-Kermit (8408) einfügen";

// Hands mouse presses and focus entries of a widget to the window's handlers. A right button
// on a speed button never clicks it, so a press handler sees only what the click does not.
class EventTap : public QObject {
public:
    // Either handler may be empty; an empty one is skipped, so the receive window's tap passes
    // only a focus handler.
    EventTap(QObject* parent, std::function<void(QMouseEvent*)> press, std::function<void()> focusIn = {})
        : QObject(parent), press_(std::move(press)), focusIn_(std::move(focusIn))
    {
    }

protected:
    // Each handler runs inside Guarded, so an error it throws does not leave the event loop.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress && press_)
            Guarded([&] { press_(static_cast<QMouseEvent*>(e)); });
        else if (e->type() == QEvent::FocusIn && focusIn_)
            Guarded([&] { focusIn_(); });
        // The event always goes on to the widget, so a left press still becomes the button's click
        // and a focus entry still reaches the widget.
        return false;
    }

private:
    std::function<void(QMouseEvent*)> press_;
    std::function<void()> focusIn_;
};

// The caption colour shows where the buttons write: black means they send, blue means they edit.
void SetCaptionColour(QToolButton* b, const QColor& c)
{
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, c);
    b->setPalette(p);
}

// Local time as UNIX seconds: the clock's local date and time taken as if it were UTC.
uint32_t UnixTimeNow()
{
    // Twelve digits of two-digit fields, from year to second, in the form YyMmDdHhMmSsToUnix
    // reads.
    const QByteArray text = QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")).toLatin1();
    return YyMmDdHhMmSsToUnix(text.constData());
}

// Builds the program folder, a slash, then the file name.
QString ProgramDocument(const char* name)
{
    return QString::fromStdString(Paths::ProgramFolder()) + QLatin1Char('/') + QString::fromLatin1(name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Controls and wiring

void TFormComPort::CreateCommandControls(QWidget* parent, QBoxLayout* box)
{
    // Menus: entries of the file menu before "Beenden", the settings menu around the line's
    // entries, then the functions and the help.
    QMenuBar* bar = menuBar();
    // The list is taken before the insertion. The file-send entry goes before the second existing
    // entry, or before smEnd when the menu has fewer than two entries.
    const QList<QAction*> fileActions = menuDatei->actions();
    smFileSend = new QAction(QStringLiteral("Datei senden..."), menuDatei);
    menuDatei->insertAction(fileActions.size() > 1 ? fileActions[1] : smEnd, smFileSend);

    // The settings menu is the menu that holds btCom; with several matches the last one wins, and
    // with none an untitled menu is made for btCom.
    menuEinstellungen = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->actions().contains(btCom))
            menuEinstellungen = a->menu();
    if (!menuEinstellungen) {
        menuEinstellungen = bar->addMenu(QString());
        menuEinstellungen->addAction(btCom);
    }
    menuEinstellungen->setTitle(QStringLiteral("&Einstellungen"));
    smDevice = new QAction(QStringLiteral("&Gerät..."), menuEinstellungen);
    // The device entry goes before btCom; the mode, automatic and tool entries follow after the
    // line's entries.
    menuEinstellungen->insertAction(btCom, smDevice);
    smMode = menuEinstellungen->addAction(QStringLiteral("&Betriebsart..."));
    smAuto = menuEinstellungen->addAction(QStringLiteral("Automatik"));
    menuEinstellungen->addSeparator();
    Packet1 = menuEinstellungen->addAction(QStringLiteral("Packet"));
    smSMS = menuEinstellungen->addAction(QStringLiteral("SMS"));
    smHART = menuEinstellungen->addAction(QStringLiteral("HART"));
    // ApplyHartMode enables this entry only while Engine.HartMode is on.
    smHART->setEnabled(false);

    menuFunktionen = bar->addMenu(QStringLiteral("Funktionen"));
    NTPServerabrufen1 = menuFunktionen->addAction(QStringLiteral("(S)NTP-Client starten"));
    FTLFunktion1 = menuFunktionen->addAction(QStringLiteral("FTL-Funktion"));

    menuHilfe = bar->addMenu(QStringLiteral("&Hilfe"));
    Hilfe1 = menuHilfe->addAction(QStringLiteral("&Hilfe"));
    PDFHilfe1 = menuHilfe->addAction(QStringLiteral("PDF-Hilfe"));
    smInternet = menuHilfe->addAction(QStringLiteral("Jov im Internet"));
    smUpdate = menuHilfe->addAction(QStringLiteral("Auf Update prüfen"));
    menuHilfe->addSeparator();
    smInfo = menuHilfe->addAction(QStringLiteral("Inf&o"));

    // The control buttons between the receive window and the edit line.
    pnControl = new QWidget(parent);
    pnControl->setObjectName(QStringLiteral("pnControl"));
    auto* grid = new QGridLayout(pnControl);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setSpacing(1);
    // The buttons never take the focus, so a click leaves the receive window or the edit line
    // focused, and that focus decides where the byte goes.
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QToolButton(pnControl);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(37, 20);
        return b;
    };
    // Seventeen columns. Codes 0 to 16 fill row 0 and codes 17 to 31 fill row 1, columns 0 to 14;
    // code 20, for example, lands at row 1, column 3. NOW and UNIX take row 1, columns 15 and 16.
    for (int code = 0; code < 32; ++code) {
        sbControl[code] = button(ControlButtonNames[code], QString::fromLatin1(ControlButtonCaptions[code]));
        grid->addWidget(sbControl[code], code / 17, code % 17);
    }
    sbNOW = button("sbNOW", QStringLiteral("NOW"));
    sbUNIX = button("sbUNIX", QStringLiteral("UNIX"));
    sbUNIX->setToolTip(QStringLiteral("Zeit eingeben und im UNIX-Format übernehmen"));
    grid->addWidget(sbNOW, 1, 15);
    grid->addWidget(sbUNIX, 1, 16);
    box->addWidget(pnControl);
}

void TFormComPort::WireCommands()
{
    // STimer2 drives the HART hold and the idle ticks through STimer2Timer.
    STimer2->OnMMTimer = TNotifyEvent(this, &TFormComPort::STimer2Timer);

    // Each action paired with its handler; the member pointer is copied into the lambda, so the
    // loop variable's lifetime does not matter.
    const std::pair<QAction*, void (TFormComPort::*)()> menu[] = {
        {smFileSend, &TFormComPort::smFileSendClick},
        {smDevice, &TFormComPort::smDeviceClick},
        {smMode, &TFormComPort::smModeClick},
        {smAuto, &TFormComPort::smAutoClick},
        {Packet1, &TFormComPort::Packet1Click},
        {smSMS, &TFormComPort::smSMSClick},
        {smHART, &TFormComPort::smHARTClick},
        {NTPServerabrufen1, &TFormComPort::NTPServerabrufen1Click},
        {FTLFunktion1, &TFormComPort::FTLFunktion1Click},
        {Hilfe1, &TFormComPort::Hilfe1Click},
        {PDFHilfe1, &TFormComPort::PDFHilfe1Click},
        {smInternet, &TFormComPort::smInternetClick},
        {smUpdate, &TFormComPort::smUpdateClick},
        {smInfo, &TFormComPort::smInfoClick},
    };
    for (const auto& [action, handler] : menu)
        ConnectGuarded(action, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });

    // The code is captured by value, so each button puts its own byte.
    for (int code = 0; code < 32; ++code)
        ConnectGuarded(sbControl[code], &QToolButton::clicked, this, [this, code] { PutControlChar(uint8_t(code)); });
    ConnectGuarded(sbNOW, &QToolButton::clicked, this, [this] { sbNOWClick(); });
    ConnectGuarded(sbUNIX, &QToolButton::clicked, this, [this] { sbUNIXClick(); });
    // Right-click tools exist only on NUL, SOH, ESC, US, NOW and UNIX. The taps are children of
    // the window and go with it.
    sbControl[0]->installEventFilter(new EventTap(this, [this](QMouseEvent* e) { sbNULMouseDown(e); }));
    sbControl[1]->installEventFilter(new EventTap(this, [this](QMouseEvent* e) { sbSOHMouseDown(e); }));
    sbControl[27]->installEventFilter(new EventTap(this, [this](QMouseEvent* e) { sbESCMouseDown(e); }));
    sbControl[31]->installEventFilter(new EventTap(this, [this](QMouseEvent* e) { sbUSMouseDown(e); }));
    sbNOW->installEventFilter(new EventTap(this, [this](QMouseEvent* e) { sbNOWMouseDown(e); }));
    sbUNIX->installEventFilter(new EventTap(this, [this](QMouseEvent* e) { sbUNIXMouseDown(e); }));
    // The receive window gets only a focus handler: entering it switches the buttons to sending.
    Memo->installEventFilter(new EventTap(this, {}, [this] { MemoEnter(); }));

    Edit->OnEnter = TNotifyEvent(this, &TFormComPort::EditEnter);
    Edit->OnChange = TNotifyEvent(this, &TFormComPort::EditChange);
    Edit->OnMouseDown = TMouseEvent(this, &TFormComPort::EditMouseDown);

}

void TFormComPort::CloseCommandWindows()
{
    if (FileSendForm && FileSendForm->isVisible())
        FileSendForm->close();
}

// ---------------------------------------------------------------------------------------------
// Control characters and the edit line

void TFormComPort::PutControlChar(uint8_t code)
{
    // The button mode chooses the target: typed straight to the link, or put into the edit line at
    // its cursor.
    if (ControlButtonsSend)
        TypeChar(code);
    else
        Edit->PutChar(code);
}

void TFormComPort::MemoEnter()
{
    // Entering the receive window sets sending mode, turns every caption black and removes the CRC
    // hints.
    ControlButtonsSend = true;
    for (QToolButton* b : sbControl)
        SetCaptionColour(b, Qt::black);
    SetCaptionColour(sbUNIX, Qt::black);
    SetCaptionColour(sbNOW, Qt::black);
    sbControl[0]->setToolTip({});
    sbControl[1]->setToolTip({});
}

void TFormComPort::EditEnter(TObject*)
{
    // Entering the edit line sets editing mode, turns the captions blue and offers the CRC hints
    // on NUL and SOH.
    ControlButtonsSend = false;
    for (QToolButton* b : sbControl)
        SetCaptionColour(b, LinkColours::Blue);
    SetCaptionColour(sbUNIX, LinkColours::Blue);
    SetCaptionColour(sbNOW, LinkColours::Blue);
    sbControl[0]->setToolTip(QString::fromUtf8(kNulHint));
    sbControl[1]->setToolTip(QString::fromUtf8(kSohHint));
}

void TFormComPort::EditChange(TObject*)
{
    // With the Raze device the send button is left as it is, whatever the line holds.
    if (DeviceIndex == kRazeDevice)
        return;
    std::string text;
    const int n = Edit->GetText(text);
    // Check mode 5 needs at least three bytes, any other mode at least one. For example, two bytes
    // in mode 5 disable Send, clear its tooltip and stop automatic sending.
    const bool enough = Engine.CheckMode == 5 ? n >= 3 : n > 0;
    if (enough) {
        sbSend->setEnabled(true);
        sbSend->setToolTip(QStringLiteral("Editzeile senden"));
    } else {
        sbSend->setEnabled(false);
        sbSend->setToolTip({});
        StopAutoSend();
    }
}

void TFormComPort::EditMouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (Button != mbRight)
        return;
    // The edit line takes the focus first, which switches the buttons to editing before the dialog
    // opens.
    Edit->setFocus();
    FormEditControl->move(x() + 200, y() + 350);
    // The dialog's result picks ASCII, hex or clear; any other result, Cancel among them, changes
    // nothing.
    switch (FormEditControl->ShowModal()) {
    case mrEditAscii:
        Edit->SetHexMode(false);
        break;
    case mrEditHex:
        Edit->SetHexMode(true);
        break;
    case mrEditClear:
        Edit->Clear();
        break;
    default:
        break;
    }
}

namespace {
// The edit line's bytes with a CRC behind them, high byte first; an empty line gets nothing.
void AppendCrc(TJovedit* edit, uint16_t (*crc)(const uint8_t*, size_t))
{
    std::string bytes;
    // Works on the line's current bytes as GetText returns them; the CRC's own bytes are then put
    // in the same way as a button's byte.
    const int n = edit->GetText(bytes);
    if (n <= 0)
        return;
    // For example, a value of 0x1234 puts 0x12 and then 0x34.
    const uint16_t value = crc(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(n));
    edit->PutChar(uint8_t(value >> 8));
    edit->PutChar(uint8_t(value & 0xFF));
}
} // namespace

void TFormComPort::sbNULMouseDown(QMouseEvent* e)
{
    // Only in editing mode; in sending mode a right press on NUL does nothing more.
    if (e->button() == Qt::RightButton && !ControlButtonsSend)
        AppendCrc(Edit, Crc16Ccitt);
}

void TFormComPort::sbSOHMouseDown(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton && !ControlButtonsSend)
        AppendCrc(Edit, Crc16Kermit);
}

void TFormComPort::sbUSMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton || ControlButtonsSend)
        return;
    // Puts every byte value from 0 to 255 in rising order into the edit line.
    for (int b = 0; b < 256; ++b)
        Edit->PutChar(uint8_t(b));
}

void TFormComPort::sbNOWClick()
{
    char text[16];
    // The hex layout comes from the operating-mode dialog. Only the first eight characters go out,
    // each through PutControlChar, so they are sent or edited as the button mode decides.
    std::snprintf(text, sizeof text, FormBArt->HexTimeFormat(), unsigned(UnixTimeNow()));
    for (int i = 0; i < 8; ++i)
        PutControlChar(uint8_t(text[i]));
}

void TFormComPort::sbNOWMouseDown(QMouseEvent* e)
{
    // Only in check mode 5. The text goes into the edit line in either button mode: "#U", the
    // local date and time with two-digit fields, then "NS".
    if (e->button() != Qt::RightButton || Engine.CheckMode != 5)
        return;
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy HH:mm:ss")).toLatin1();
    const std::string text = "#U" + now.toStdString() + "NS";
    for (char ch : text)
        Edit->PutChar(uint8_t(ch));
}

void TFormComPort::sbUNIXClick()
{
    // The buffer is zeroed so that a text shorter than eight characters ends at a zero, where the
    // loop below stops.
    std::memset(UnixTimeText, 0, sizeof UnixTimeText);
    // The converter writes its result straight into the window's buffer through this pointer.
    UNIXkonverter->UnixTimeText = UnixTimeText;
    UNIXkonverter->move(x() + 400, y() + 250);
    // Anything but OK puts nothing.
    if (UNIXkonverter->ShowModal() != mrOk)
        return;
    for (int i = 0; i < 8 && UnixTimeText[i] != 0; ++i)
        PutControlChar(uint8_t(UnixTimeText[i]));
}

void TFormComPort::sbUNIXMouseDown(QMouseEvent* e)
{
    // Only in check mode 5.
    if (e->button() != Qt::RightButton || Engine.CheckMode != 5)
        return;
    // Room for the password window above the main window.
    if (y() < 200)
        move(x(), 200);
    // The password window sits 190 pixels above the main window; moving the main window to at
    // least 200 first keeps its top at 10 or lower on the screen.
    FTLpwForm->move(x(), y() - 190);
    FTLpwForm->show();
}

// ---------------------------------------------------------------------------------------------
// Device presets

void TFormComPort::ApplyDevicePort(int device)
{
    // The device is not range-checked here; smDeviceClick checks it before calling.
    const DevicePreset& p = kDevicePresets[device];
    // On a serial link, baud rate, data bits, parity, one stop bit and the flow mode come from the
    // preset. The caller applies the flow control and the lines afterwards.
    if (OnSerial()) {
        ComPort->SetBaudRate(p.Baud);
        ComPort->SetDataBits(p.Bits);
        ComPort->SetParity(p.Parity);
        ComPort->SetStopBits(sb1);
        FlowMode = p.Flow;
    } else if (device == kDdkDevice) {
        // Stored for the serial line to come.
        ComPort->SetBaudRate(p.Baud);
        // Under TCP only the DDK device stores baud rate and parity; the other devices leave the
        // port as it was.
        ComPort->SetParity(p.Parity);
    }
}

void TFormComPort::PresetEditLine(int device)
{
    const DevicePreset& p = kDevicePresets[device];
    // The former HART state lets ApplyHartMode tell a switch-on from a preset that keeps HART on.
    const bool wasHart = Engine.HartMode;
    // At start-up the receive check and the RTS handshake stay as the settings file keeps them:
    // they are the user's last choices, made with this preset in place.
    const bool startUp = !started_;
    // Saved before the preset overwrites them, for the start-up merge below.
    const bool savedRxCheck = Engine.RxCheckOn;
    const bool savedFup = Engine.FupMode;
    Engine.FupMode = p.Fup;
    Engine.HartMode = p.Hart;
    Edit->CrTrans = p.CrTrans;
    // A negative monitor mode or check mode in the preset keeps the current value.
    if (p.MonitorMode >= 0)
        Display().SetMonitorMode(p.MonitorMode);
    if (p.CheckMode >= 0)
        Engine.CheckMode = p.CheckMode;
    // A preset that chooses the FTL sum line starts it afresh.
    if (p.CheckMode == 5)
        Engine.ResetSumLine();
    // The line is cleared and refilled in editing mode. The preset text is set whole, the tail
    // goes in byte by byte, and hex mode, when asked for, is also ticked in the edit-control
    // dialog.
    if (p.NewEditLine) {
        Edit->setFocus();
        EditEnter(nullptr);
        Edit->Clear();
        if (*p.EditText)
            Edit->SetText(int(std::strlen(p.EditText)), p.EditText);
        // Into the line whatever has the focus at this moment.
        for (const char* c = p.EditTail; *c; ++c)
            Edit->PutChar(uint8_t(*c));
        if (p.HexEdit) {
            Edit->SetHexMode(true);
            FormEditControl->rbHEX->setChecked(true);
        }
    }
    // The Raze window opens 43 pixels below the main window's top.
    if (device == kRazeDevice && RAZe_Form) {
        RAZe_Form->move(x(), y() + 43);
        RAZe_Form->show();
    }
    // The receive check follows the check mode. At start-up it stays off if the settings file had
    // it off, and FUP mode stays on if either the preset or the file has it. For example, a preset
    // with check mode 3 and a file with the check off leaves the check off.
    Engine.RxCheckOn = Engine.CheckMode != 0;
    if (startUp) {
        Engine.RxCheckOn = Engine.RxCheckOn && savedRxCheck;
        Engine.FupMode = Engine.FupMode || savedFup;
    }
    // Runs after all flags are final, so HART switches on or off with the preset's value.
    ApplyHartMode(wasHart);
}

void TFormComPort::smDeviceClick()
{
    // Under TCP a warning asks first, and any answer but Yes leaves everything as it was.
    if (!OnSerial() &&
        Dialogs::MessageDlg(QStringLiteral("TCP/IP (Ethernet) ist aktiv!\nSoll wirklich ein Gerät ausgewählt werden?"),
                            mtWarning, mbYesNo) != mrYes)
        return;
    DeviceForm->SetDeviceIndex(DeviceIndex);
    DeviceForm->move(x(), y());
    if (DeviceForm->ShowModal() != mrOk)
        return;
    const int device = DeviceForm->ChosenDevice(DeviceIndex);
    // A device outside the preset table changes nothing.
    if (device < 0 || device >= kDeviceCount)
        return;
    // Only a choice made ends single sending and automatic sending: Cancel changes nothing.
    Engine.Send1State = 0;
    StopAutoSend();
    sbSend->setText(QStringLiteral("Send"));

    // The order matters: the index is set first, then the port settings, then the edit line; the
    // flow control and lines follow only on a serial link, and the lines are set only when the
    // port is open.
    DeviceIndex = device;
    ApplyDevicePort(device);
    PresetEditLine(device);
    if (OnSerial()) {
        ApplyFlowControl();
        if (ComPort->Active())
            InitLines();
    }
    ShowMonitorMode();
    UpdateStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Dialogs of the settings menu

void TFormComPort::smModeClick()
{
    // The panel is cleared before the dialog opens.
    StatusBar->SetPanelText(6, {});
    // The current mode fills the dialog; ReadSettings takes the same values as its base for fields
    // the dialog leaves alone.
    TOperatingMode current;
    current.MonitorMode = Display().MonitorMode();
    current.LocalEcho = Display().LocalEcho;
    current.CheckMode = Engine.CheckMode;
    current.RxCheckOn = Engine.RxCheckOn;
    current.FupMode = Engine.FupMode;
    current.FastDisplay = FastDisplay;
    FormBArt->WriteSettings(current);
    FormBArt->move(x(), y());
    if (FormBArt->ShowModal() != mrOk)
        return;
    const TOperatingMode m = FormBArt->ReadSettings(current);
    Engine.CheckMode = m.CheckMode;
    Engine.RxCheckOn = m.RxCheckOn;
    // CR translation is off only in check mode 5, whatever the device preset had chosen.
    Edit->CrTrans = Engine.CheckMode != 5;
    Display().LocalEcho = m.LocalEcho;
    Display().SetMonitorMode(m.MonitorMode);
    Engine.FupMode = m.FupMode;
    FastDisplay = m.FastDisplay;
    ShowMonitorMode();
    UpdateStatusBar();
}

void TFormComPort::smFileSendClick()
{
    FileSendForm->move(x(), y());
    FileSendForm->show();
}

void TFormComPort::Packet1Click() { PacketForm->show(); }
void TFormComPort::smSMSClick() { SMSform->show(); }
void TFormComPort::smHARTClick() { HARTform->show(); }

// ---------------------------------------------------------------------------------------------
// Functions and help

void TFormComPort::NTPServerabrufen1Click()
{
    // The SNTP window runs modally, placed on the main window.
    SNTPForm->move(x(), y());
    SNTPForm->exec();
}

// The FTL window suspends the check mode, clears the receive window and taps the bytes itself;
// while it runs, the TCP client strips the eighth bit of what it receives.
void TFormComPort::FTLFunktion1Click()
{
    // The capture flag is set only while the modal FTL window runs; it is cleared both on return
    // and when the window throws, and the error is then passed on.
    FTL_Form->move(x(), y());
    FtlCaptureOn = true;
    try {
        FTL_Form->exec();
    } catch (...) {
        FtlCaptureOn = false;
        throw;
    }
    FtlCaptureOn = false;
}

void TFormComPort::Hilfe1Click()
{
    // No help engine reads the old help file here; the desktop opens it like any document.
    Opener::ShellOpen(ProgramDocument("veltrum.hlp"));
}

void TFormComPort::PDFHilfe1Click() { Opener::ShellOpen(ProgramDocument("Veltrum.pdf")); }

void TFormComPort::smInternetClick() { Opener::ShellOpen(QString::fromLatin1(HomePage)); }

void TFormComPort::smUpdateClick()
{
    // A true result means the new version has been opened for installation: the program keeps
    // its settings and ends.
    if (UpdateForm->ShowUpdate(0, QString::fromLatin1(UpdateAddress), y() + 20, x() + 20, true, false))
        smEndClick();
}

void TFormComPort::smInfoClick()
{
    // The info box opens modally, 20 pixels right of and below the main window's corner.
    JovAboutBox->move(x() + 20, y() + 20);
    JovAboutBox->exec();
}
