/*
 * Runs a service and analysis window for a device reached over the terminal's line, driving three
 * cores: session_ for the request and reply cycle, settings_ for writing settings and analysis_
 * for archive and analysis runs. The cores call back into the window through the view interfaces
 * implemented here, which find widgets by their object name. Two timers pace the work: the 10 ms
 * Timer feeds session_.Tick and the 250 ms AnaTimer feeds the analysis. The event filter sends key
 * presses through per-box character filters and routes right clicks and double clicks to handlers.
 * Showing the window resets the firmware version, analysis state and transmit readiness. Closing
 * it either gives sending back to the terminal or closes the main window.
 */
#include "tools/Formmqme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QFileInfo>
#include <QTabBar>

#include "platform/gui/BufferFiles.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/IniFile.h"
#include "platform/gui/Text.h"
#include "platform/sys/Opener.h"
#include "platform/sys/Paths.h"
#include "ui_Formmqme.h"

TMQMe_Form* RAZe_Form = nullptr;

namespace {
constexpr const char* kSection = "RAZe";
}

TMQMe_Form::TMQMe_Form(QWidget* parent)
    : TForm(QStringLiteral("RAZe"), parent), ui(std::make_unique<Ui::TMQMe_Form>()), session_(TerminalPort, *this)
{
    // A dialog that stays above the other windows and offers only a close button in its title bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    ui->setupUi(this);
    // The generated widgets are copied into public fields so the handlers and the event filter can
    // use them by name.
    PageControl = ui->PageControl;
    tsAktuell = ui->tsAktuell;
    tsControl = ui->tsControl;
    gbActData = ui->gbActData;
    gbDecTest = ui->gbDecTest;
    gbCommand = ui->gbCommand;
    edAddress = ui->edAddress;
    edFunction = ui->edFunction;
    edData = ui->edData;
    edTimeout = ui->edTimeout;
    edRecTimeout = ui->edRecTimeout;
    edNew = ui->edNew;
    lbTimeout = ui->lbTimeout;
    lbRecTimeout = ui->lbRecTimeout;
    btSend = ui->btSend;
    btClear = ui->btClear;
    btParameter = ui->btParameter;
    btArchiv = ui->btArchiv;
    btTransmit = ui->btTransmit;
    lbMessage = ui->lbMessage;
    lbCMessage = ui->lbCMessage;
    lbRec = ui->lbRec;
    lbRec2 = ui->lbRec2;
    cbValues = ui->cbValues;
    cbSave = ui->cbSave;
    btNow = ui->btNow;
    lbHilfe = ui->lbHilfe;
    btStart = ui->btStart;
    btPause = ui->btPause;
    btExpand = ui->btExpand;
    btQZ = ui->btQZ;
    btHelp = ui->btHelp;
    Label14 = ui->Label14;
    // Label14 acts as a link: a press on it is caught in eventFilter and opens a PDF.
    Label14->setToolTip(QStringLiteral("Info zum RAZe"));
    gbKorr = ui->gbKorr;
    // The cores are members built from session_, so their addresses are handed to the session only
    // once the object exists.
    session_.Analysis = &analysis_;
    // AnaTimer starts switched off and is switched on and off by the analysis core through
    // SetAnaTimer.
    AnaTimer = std::make_unique<TTimer>();
    AnaTimer->SetEnabled(false);
    AnaTimer->SetInterval(250);
    AnaTimer->OnTimer = TNotifyEvent::Function(this, [this](TObject*) { AnaTimerTimer(); });
    // The six limit boxes get this filter so that eventFilter can pass their keys through
    // edTMinKeyPress.
    for (QLineEdit* e : {ui->edTMin, ui->edTMax, ui->edPMin, ui->edPMax, ui->edQMax, ui->edIMax})
        e->installEventFilter(this);
    // The combo lists every setting row by its item text. Index -1 leaves no row chosen, and
    // cbValuesChange runs only when the user activates an entry.
    for (int i = 0; i < raze::SettingRowCount; ++i)
        cbValues->addItem(Text::FromCp1252(raze::SettingRowAt(i).Item));
    cbValues->setCurrentIndex(-1);
    btNow->setVisible(false);
    session_.Settings = &settings_;
    // The timeout boxes are shown by a double click on the request group.
    for (QWidget* w : {static_cast<QWidget*>(lbTimeout), static_cast<QWidget*>(edTimeout),
                       static_cast<QWidget*>(lbRecTimeout), static_cast<QWidget*>(edRecTimeout)})
        w->setVisible(false);
    // Transmit stays off until the settings core reports through EnableTransmit that a setting is
    // chosen.
    btTransmit->setEnabled(false);

    // The Timer is not started here; the session switches it through SetTimerEnabled while it
    // waits for a reply.
    Timer = std::make_unique<TSuperTimer>();
    Timer->SetInterval(10);
    Timer->OnTimer = TNotifyEvent::Function(this, [this](TObject*) { TimerTimer(); });

    // Each of these objects is filtered for one of three things: key presses (edFunction, edData,
    // edNew), mouse presses (btSend, btParameter, tab bar) or double clicks (the two group boxes).
    for (QObject* o : {static_cast<QObject*>(btSend), static_cast<QObject*>(edFunction), static_cast<QObject*>(edData),
                       static_cast<QObject*>(edNew), static_cast<QObject*>(gbActData), static_cast<QObject*>(gbCommand),
                       static_cast<QObject*>(PageControl->tabBar()), static_cast<QObject*>(btParameter)})
        o->installEventFilter(this);
    // Passing the button as Sender makes the session see a user click (true). Any nullptr call
    // reaches it as false.
    ConnectGuarded(btSend, &QPushButton::clicked, this, [this] { btSendClick(btSend); });
    ConnectGuarded(btClear, &QPushButton::clicked, this, [this] { btClearClick(); });
    ConnectGuarded(btNow, &QPushButton::clicked, this, [this] { btNowClick(); });
    ConnectGuarded(btTransmit, &QPushButton::clicked, this, [this] { btTransmitClick(); });
    ConnectGuarded(btParameter, &QPushButton::clicked, this, [this] { btParameterClick(); });
    ConnectGuarded(btArchiv, &QPushButton::clicked, this, [this] { btArchivClick(); });
    ConnectGuarded(btStart, &QPushButton::clicked, this, [this] { btStartClick(); });
    ConnectGuarded(btPause, &QPushButton::clicked, this, [this] { btPauseClick(); });
    ConnectGuarded(btExpand, &QPushButton::clicked, this, [this] { btExpandClick(); });
    ConnectGuarded(btQZ, &QPushButton::clicked, this, [this] { btQZClick(); });
    ConnectGuarded(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    // currentChanged fires for every page change, but only the control page expands the form.
    QObject::connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl->currentWidget() == tsControl)
            Guarded([this] { tsControlShow(); });
    });
    Label14->installEventFilter(this);
    QObject::connect(cbValues, &QComboBox::activated, this, [this](int index) { Guarded([&] { cbValuesChange(index); }); });

    // Starts with blank value labels, which the session clears.
    ClearDisplay();
    // Registering makes the port call ReadToolSettings and WriteToolSettings for this window. The
    // destructor undoes it.
    if (TerminalPort)
        TerminalPort->AddSettingsClient(this);
}

TMQMe_Form::~TMQMe_Form()
{
    // The timers go first: no tick may reach a window being taken apart.
    Timer.reset();
    // AnaTimer is destroyed after Timer, and both go before unregistering from the port.
    AnaTimer.reset();
    if (TerminalPort)
        TerminalPort->RemoveSettingsClient(this);
}

// ---- the window as the request cycle sees it ----

RazeRequestFields TMQMe_Form::Fields()
{
    // Every number is converted before anything is sent, so a box that holds no number is
    // reported once and no request is left waiting.
    RazeRequestFields f;
    f.Address = StrToInt(Text::ToCp1252(edAddress->text()));
    f.Timeout = StrToInt(Text::ToCp1252(edTimeout->text()));
    f.RecTimeout = StrToInt(Text::ToCp1252(edRecTimeout->text()));
    // The function and data texts go to the session unparsed, and it reads them itself.
    f.FunctionText = Text::ToCp1252(edFunction->text());
    f.DataText = Text::ToCp1252(edData->text());
    return f;
}

QLabel* TMQMe_Form::Label(const std::string& name) const
{
    // findChild searches all descendants by object name, so the names the cores use must match
    // those in the generated form. An unknown name gives nullptr.
    return findChild<QLabel*>(QString::fromStdString(name));
}

std::string TMQMe_Form::LabelText(const std::string& name) const
{
    const QLabel* l = Label(name);
    // A name with no label reads as an empty string, not as an error.
    return l ? Text::ToCp1252(l->text()) : std::string();
}

void TMQMe_Form::ShowLabel(const std::string& name, const std::string& text)
{
    // A name with no label is ignored.
    if (QLabel* l = Label(name))
        l->setText(Text::FromCp1252(text));
}

void TMQMe_Form::EnableRequests(bool on)
{
    btSend->setEnabled(on);
    btParameter->setEnabled(on);
    btArchiv->setEnabled(on);
    // Transmit needs both conditions. With on true but no setting chosen (transmitReady_ false) it
    // stays off.
    btTransmit->setEnabled(on && transmitReady_);
}

void TMQMe_Form::SetTransmitReady(bool ready)
{
    transmitReady_ = ready;
    // While a request is outstanding the button stays off even when ready. The next
    // EnableRequests(true) turns it on.
    btTransmit->setEnabled(ready && !session_.Outstanding());
}

void TMQMe_Form::SetTimerEnabled(bool on) { Timer->SetEnabled(on); }

// isVisibleTo(this) asks whether the group is switched on inside the form, whether or not the form
// itself is on screen.
bool TMQMe_Form::TestGroupShown() { return gbDecTest->isVisibleTo(this); }

void TMQMe_Form::SetFunctionText(const std::string& text) { edFunction->setText(Text::FromCp1252(text)); }

// ---- handlers ----

void TMQMe_Form::btSendClick(QObject* Sender) { session_.btSendClick(Sender != nullptr); }

void TMQMe_Form::btSendMouseDown(Qt::MouseButton Button)
{
    // The right button starts a read through ModbusRead instead of the normal send. eventFilter
    // consumes that press, so no click follows.
    if (Button == Qt::RightButton)
        session_.ModbusRead();
}

void TMQMe_Form::TimerTimer() { session_.Tick(); }

// A filter returns 0 to drop the key, the key itself to let the edit insert it, or another
// character to insert in its place.
char TMQMe_Form::edFunctionKeyPress(char Key) { return raze::FilterHexKey(Key); }

char TMQMe_Form::edDataKeyPress(char Key) { return raze::FilterDataKey(Key); }

char TMQMe_Form::edTMinKeyPress(char Key) { return raze::FilterLimitKey(Key); }

// edNew shares the data filter, and the six limit boxes share edTMinKeyPress. Any other object
// gets no key filtering.
TMQMe_Form::KeyFilter TMQMe_Form::KeyFilterOf(QObject* watched) const
{
    if (watched == edFunction)
        return &TMQMe_Form::edFunctionKeyPress;
    if (watched == edData || watched == edNew)
        return &TMQMe_Form::edDataKeyPress;
    for (QLineEdit* e : {ui->edTMin, ui->edTMax, ui->edPMin, ui->edPMax, ui->edQMax, ui->edIMax})
        if (watched == e)
            return &TMQMe_Form::edTMinKeyPress;
    return nullptr;
}

void TMQMe_Form::btClearClick() { ClearDisplay(); }

// Toggles the test group on each double click on the actual data group.
void TMQMe_Form::gbActDataDblClick() { gbDecTest->setVisible(!gbDecTest->isVisibleTo(this)); }

void TMQMe_Form::gbCommandDblClick()
{
    // edTimeout's state decides for all four widgets, so they always switch together.
    const bool show = !edTimeout->isVisibleTo(this);
    for (QWidget* w : {static_cast<QWidget*>(lbTimeout), static_cast<QWidget*>(edTimeout),
                       static_cast<QWidget*>(lbRecTimeout), static_cast<QWidget*>(edRecTimeout)})
        w->setVisible(show);
}

// Runs on a press of any button on the tab bar, before the tab changes. The filter does not
// consume the press.
void TMQMe_Form::PageControlMouseDown() { session_.PageControlMouseDown(); }

void TMQMe_Form::cbValuesChange(int Index) { settings_.cbValuesChange(Index); }

void TMQMe_Form::btNowClick() { settings_.btNowClick(); }

void TMQMe_Form::btTransmitClick() { settings_.btTransmitClick(); }

void TMQMe_Form::btParameterClick()
{
    // A click while a request is outstanding does nothing.
    if (!session_.Outstanding())
        settings_.btParameterClick();
}

void TMQMe_Form::btParameterMouseDown(Qt::MouseButton Button)
{
    // FormShow sets FirmwareVersion to 0, so a right click does nothing until the session stores a
    // version again.
    if (Button != Qt::RightButton || session_.FirmwareVersion == 0)
        return;
    const QString file = SaveCsvDialog();
    if (file.isEmpty())
        return;
    // The whole file is made first and written in one go, so a failed write leaves no half
    // file behind unreported (the writer shows its "File Error" box).
    const std::string csv = raze::ParameterCsv([this](const std::string& label) { return LabelText(label); });
    // The write result is not checked here.
    WriteBufferToFile(file.toStdString(), reinterpret_cast<const uint8_t*>(csv.data()), csv.size());
}

// ---- archive, analysis and layout ----

void TMQMe_Form::btArchivClick() { analysis_.btArchivClick(); }

void TMQMe_Form::btStartClick() { analysis_.btStartClick(); }

void TMQMe_Form::btPauseClick() { analysis_.btPauseClick(); }

void TMQMe_Form::AnaTimerTimer() { analysis_.AnaTimerTimer(); }

void TMQMe_Form::ExpandForm() { gbKorr->setVisible(true); }

void TMQMe_Form::ShrinkForm() { gbKorr->setVisible(false); }

void TMQMe_Form::btExpandClick()
{
    // Toggles the correction group. A hidden group is expanded, a shown one hidden.
    if (gbKorr->isVisibleTo(this))
        ShrinkForm();
    else
        ExpandForm();
}

void TMQMe_Form::tsControlShow() { ExpandForm(); }

void TMQMe_Form::btQZClick()
{
    // Without a port or main window the button does nothing.
    QWidget* main = TerminalPort ? TerminalPort->MainWindow() : nullptr;
    if (!main)
        return;
    // Swaps which window is in view. If the terminal is minimized, maximized or full screen, it is
    // restored and this form shrinks; otherwise it is minimized and this form expands.
    if (main->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        ShrinkForm();
        main->showNormal();
    } else {
        main->showMinimized();
        ExpandForm();
    }
}

// Opens the PDF from the program's folder with the shell's default viewer.
void TMQMe_Form::btHelpClick() { Opener::ShellOpen(QString::fromStdString(Paths::ProgramFolder()) + QStringLiteral("/QZ_RAZe.pdf")); }

void TMQMe_Form::Label14Click() { Opener::ShellOpen(QString::fromStdString(Paths::ProgramFolder()) + QStringLiteral("/QZM_01_t.pdf")); }

double TMQMe_Form::LimitValue(const std::string& field)
{
    const auto* e = findChild<QLineEdit*>(QString::fromStdString(field));
    // Parses with ',' as the decimal separator, so "12,5" gives 12.5.
    return StrToFloat(e ? Text::ToCp1252(e->text()) : std::string(), ',');
}

void TMQMe_Form::SetCaption(const std::string& button, const std::string& caption)
{
    if (auto* b = findChild<QPushButton*>(QString::fromStdString(button)))
        b->setText(Text::FromCp1252(caption));
}

void TMQMe_Form::EnableControl(const std::string& name, bool on)
{
    if (auto* w = findChild<QWidget*>(QString::fromStdString(name)))
        w->setEnabled(on);
}

void TMQMe_Form::SetAnaTimer(bool on) { AnaTimer->SetEnabled(on); }

// "20" is a literal in the Qt format, so the year prints as 20 followed by its last two digits.
std::string TMQMe_Form::PcDateTime() { return Clock().toString(QStringLiteral("dd.MM.20yy HH:mm:ss")).toStdString(); }

// Reads the seconds (0 to 59) from Clock, so tests that replace Clock control them too.
int TMQMe_Form::ReadClockSeconds() { return Clock().time().second(); }

std::string TMQMe_Form::AskCsvFile()
{
    // Anything but Yes gives an empty name, and so does cancelling the file dialog.
    if (Dialogs::MessageDlg(QStringLiteral("Sollen die Daten als CSV gespeichert werden?"), mtConfirmation, mbYesNo) != mrYes)
        return {};
    return SaveCsvDialog().toStdString();
}

QString TMQMe_Form::SaveCsvDialog()
{
    QString file = Dialogs::SaveFileDialog(QString(), QStringLiteral("CSV-File (*.csv *.CSV)"));
    // A name with no suffix gets ".CSV", so "daten" becomes "daten.CSV", while "daten.txt" is kept
    // as typed.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".CSV");
    return file;
}

bool TMQMe_Form::WriteFile(const std::string& file, const std::string& bytes)
{
    // The buffer writers report failure with a negative result, and any value of 0 or more counts
    // as success.
    return WriteBufferToFile(file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) >= 0;
}

bool TMQMe_Form::AppendFile(const std::string& file, const std::string& bytes)
{
    return AppendBufferToFile(file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) >= 0;
}

// ---- the settings group as the settings core sees it ----

std::string TMQMe_Form::Text(const std::string& field)
{
    const QString name = QString::fromStdString(field);
    // A line edit is tried before a label, so if both carry the name the edit's text is returned.
    // An unknown name gives an empty string.
    if (auto* e = findChild<QLineEdit*>(name))
        return Text::ToCp1252(e->text());
    if (auto* l = findChild<QLabel*>(name))
        return Text::ToCp1252(l->text());
    return {};
}

void TMQMe_Form::SetText(const std::string& field, const std::string& text)
{
    const QString name = QString::fromStdString(field);
    // Same lookup order as Text. An unknown name is ignored.
    if (auto* e = findChild<QLineEdit*>(name))
        e->setText(Text::FromCp1252(text));
    else if (auto* l = findChild<QLabel*>(name))
        l->setText(Text::FromCp1252(text));
}

void TMQMe_Form::SetNewMaxLength(int length) { edNew->setMaxLength(length); }

bool TMQMe_Form::SaveChecked() { return cbSave->isChecked(); }

void TMQMe_Form::SetSaveChecked(bool on) { cbSave->setChecked(on); }

void TMQMe_Form::ShowNowButton(bool on) { btNow->setVisible(on); }

void TMQMe_Form::EnableTransmit() { SetTransmitReady(true); }

// Twelve digits: two each for year, month, day, hour, minute and second.
std::string TMQMe_Form::PcTime() { return Clock().toString(QStringLiteral("yyMMddHHmmss")).toStdString(); }

void TMQMe_Form::ClearDisplay() { session_.ClearDisplay(); }

void TMQMe_Form::ClearValueLabels() { session_.ClearValueLabels(); }

void TMQMe_Form::FormShow()
{
    // Each opening starts from scratch: no firmware version known, analysis stopped and reset,
    // transmit off, first page shown.
    session_.FirmwareVersion = 0;
    analysis_.AnalysisState = 0;
    analysis_.ResetAnalysis();
    SetTransmitReady(false);
    PageControl->setCurrentWidget(tsAktuell);
    if (!TerminalPort)
        return;
    // The terminal may not send while this window drives the line, and its main window is
    // minimized out of the way.
    TerminalPort->SetSendEnabled(false);
    if (QWidget* main = TerminalPort->MainWindow())
        main->showMinimized();
}

void TMQMe_Form::FormClose()
{
    if (!TerminalPort)
        return;
    QWidget* main = TerminalPort->MainWindow();
    // If the main window is in its normal state, sending is given back to the terminal. If it is
    // minimized, maximized or full screen, it is closed instead.
    if (!main || !(main->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        TerminalPort->SetSendEnabled(true);
    else
        main->close(); // the terminal is out of sight: closing this window ends the program
}

void TMQMe_Form::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // A spontaneous show, such as the window system restoring the window, does not rerun FormShow.
    // Only a show from the program resets the state.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TMQMe_Form::closeEvent(QCloseEvent* event)
{
    // FormClose runs before the base close handling.
    Guarded([this] { FormClose(); });
    // Accepted as it is: the dialog's own close handling would reject, and rejecting closes.
    QWidget::closeEvent(event);
}

bool TMQMe_Form::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (const auto filter = KeyFilterOf(watched)) {
            // Only key presses on boxes with a filter are handled here; all other keys fall
            // through to the base filter.
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // Keys without a character (arrows, Delete, ...) and shortcuts go to the edit as usual.
            if (text.size() != 1 || text[0].unicode() < 32)
                return false;
            // No filter lets a character beyond ASCII through.
            const char key = text[0].unicode() < 0x80 ? char(text[0].unicode()) : 0;
            // taken stays 0 for a non-ASCII key, which is then consumed and dropped.
            char taken = 0;
            if (key != 0)
                Guarded([&] { taken = (this->*filter)(key); });
            // When the filter returns the key unchanged, the edit inserts it itself.
            if (taken != 0 && taken == key)
                return false;
            if (taken != 0)
                static_cast<QLineEdit*>(watched)->insert(QString(QChar(taken)));
            return true;
        }
    }
    // Any button press on Label14 opens its PDF and is consumed.
    if (event->type() == QEvent::MouseButtonPress && watched == Label14) {
        Guarded([this] { Label14Click(); });
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        // Only right presses on btSend and btParameter are consumed. Left presses go on to become
        // clicks.
        if (watched == btSend && button == Qt::RightButton) {
            Guarded([&] { btSendMouseDown(button); });
            return true;
        }
        // The tab bar press is passed on, so the page still changes after the handler runs.
        if (watched == PageControl->tabBar())
            Guarded([&] { PageControlMouseDown(); });
        if (watched == btParameter && button == Qt::RightButton) {
            Guarded([&] { btParameterMouseDown(button); });
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Double clicks are not consumed after their handler runs.
        if (watched == gbActData)
            Guarded([&] { gbActDataDblClick(); });
        else if (watched == gbCommand)
            Guarded([&] { gbCommandDblClick(); });
    }
    return TForm::eventFilter(watched, event);
}

// ---- settings ----

void TMQMe_Form::ReadToolSettings(TIniFile& ini)
{
    // Missing keys give address 2, timeout 3000 and receive timeout 200.
    edAddress->setText(QString::fromStdString(IntToStr(ini.ReadInteger(kSection, "Adresse", 2))));
    edTimeout->setText(QString::fromStdString(IntToStr(ini.ReadInteger(kSection, "Timeout", 3000))));
    edRecTimeout->setText(QString::fromStdString(IntToStr(ini.ReadInteger(kSection, "RecTimeout", 200))));
}

void TMQMe_Form::WriteToolSettings(TIniFile& ini)
{
    // A box that holds no whole number keeps the key's default rather than ending the save.
    ini.WriteInteger(kSection, "Adresse", StrToIntDef(Text::ToCp1252(edAddress->text()), 2));
    ini.WriteInteger(kSection, "Timeout", StrToIntDef(Text::ToCp1252(edTimeout->text()), 3000));
    ini.WriteInteger(kSection, "RecTimeout", StrToIntDef(Text::ToCp1252(edRecTimeout->text()), 200));
}
