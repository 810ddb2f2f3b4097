#include "terminal/Termu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>
#include <qdrawutil.h>
#include <QVBoxLayout>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"
#include "platform/gui/IniFile.h"
#include "platform/sys/Priority.h"

TFormComPort* FormComPort = nullptr;

QString NowText() { return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")); }

// ---------------------------------------------------------------------------------------------
// Lamps, signal group, status bar

TLampPanel::TLampPanel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setFixedSize(56, 22);
    // The lamp fills all of itself: the group box behind it is not painted again at each change.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A lamp changes colour many times a second under traffic: it only asks for a repaint of
// itself (a style sheet per change would make Qt re-polish the widget each time).
void TLampPanel::SetColour(const QColor& c)
{
    if (c == colour_)
        return;
    colour_ = c;
    update();
}

void TLampPanel::SetCaptionColour(const QColor& c)
{
    if (c == captionColour_)
        return;
    captionColour_ = c;
    update();
}

void TLampPanel::SetBorder(bool on)
{
    if (on == border_)
        return;
    border_ = on;
    update();
}

void TLampPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour_);
    QRect inside = rect();
    if (border_) {
        p.setPen(Qt::black);
        p.drawRect(inside.adjusted(0, 0, -1, -1));
        inside.adjust(1, 1, -1, -1);
    }
    p.setPen(captionColour_);
    p.drawText(inside, int(alignment()), text());
}

void TLampPanel::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        Guarded([&] { OnMouseDown(e); });
    e->accept();
}

void TSignalGroup::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        Guarded([&] { OnMouseDown(e); });
    e->accept();
}

TPanelStatusBar::TPanelStatusBar(const std::vector<int>& widths, QWidget* parent)
    : QWidget(parent), widths_(widths), texts_(widths.size()), shown_(widths.size())
{
    // A sunken one-pixel frame around a line of text, with the same room as a framed label.
    panelHeight_ = fontMetrics().height() + 6;
    setFixedHeight(panelHeight_);
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, [this] { ShowTexts(); });
    setAutoFillBackground(true);
    SetColour(palette().color(QPalette::Button));
}

// A panel's width reaches to where the next one begins, the gap between them included; the last
// panel reaches to the bar's right end.
QRect TPanelStatusBar::PanelRect(int i) const
{
    if (i < 0 || i >= int(widths_.size()))
        return {};
    int x = 0;
    for (int k = 0; k < i; ++k)
        x += widths_[size_t(k)];
    const bool last = i + 1 == int(widths_.size());
    const int w = last ? std::max(widths_[size_t(i)], width() - x) : widths_[size_t(i)] - Spacing;
    return QRect(x, 0, w, panelHeight_);
}

QString TPanelStatusBar::PanelText(int i) const
{
    return i >= 0 && i < int(texts_.size()) ? texts_[size_t(i)] : QString();
}

QString TPanelStatusBar::ShownText(int i) const
{
    return i >= 0 && i < int(shown_.size()) ? shown_[size_t(i)] : QString();
}

void TPanelStatusBar::SetPanelText(int i, const QString& text)
{
    if (i < 0 || i >= int(texts_.size()) || texts_[size_t(i)] == text)
        return;
    texts_[size_t(i)] = text;
    // Under a flood the texts change at every pump tick, so the tick that finds a new slot begun
    // shows them; the timer, set a little later, only shows the last change after the flood.
    // This keeps the timer from waking the program between ticks.
    if (pace_.Due(ShowMs))
        ShowTexts();
    else if (!showTimer_.isActive())
        showTimer_.start(RedrawPace::MsToNextSlot(ShowMs) + LateMs);
}

void TPanelStatusBar::ShowTexts()
{
    showTimer_.stop();
    pace_.Drawn();
    for (size_t i = 0; i < texts_.size(); ++i)
        if (shown_[i] != texts_[i]) {
            shown_[i] = texts_[i];
            update(PanelRect(int(i)));
        }
}

QRect TPanelStatusBar::TextRect(int i) const { return PanelRect(i).adjusted(1 + Indent, 1, -1, -1); }

int TPanelStatusBar::TextRoom(int i) const { return std::max(0, TextRect(i).width()); }

QString TPanelStatusBar::PanelHint(int i) const
{
    const QString text = PanelText(i);
    return fontMetrics().horizontalAdvance(text) > TextRoom(i) ? text : QString();
}

void TPanelStatusBar::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::WindowText));
    const QFontMetrics fm = fontMetrics();
    for (size_t i = 0; i < widths_.size(); ++i) {
        const QRect box = PanelRect(int(i));
        if (!e->rect().intersects(box))
            continue;
        qDrawShadePanel(&p, box, pal, true, 1);
        if (shown_[i].isEmpty())
            continue;
        // A text that does not fit (a long device path, a host name) is shortened in its middle,
        // so its start and end stay readable; the panel's hint shows all of it.
        const QRect r = TextRect(int(i));
        const QString text = fm.horizontalAdvance(shown_[i]) > r.width()
                                 ? fm.elidedText(shown_[i], Qt::ElideMiddle, r.width())
                                 : shown_[i];
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

bool TPanelStatusBar::event(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    const QPoint pos = static_cast<QHelpEvent*>(e)->pos();
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect box = PanelRect(i);
        if (!box.contains(pos))
            continue;
        const QString hint = PanelHint(i);
        if (!hint.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), hint, this, box);
            return true;
        }
        break;
    }
    QToolTip::hideText();
    e->ignore();
    return true;
}

void TPanelStatusBar::SetColour(const QColor& c)
{
    colour_ = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

void TPanelStatusBar::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        Guarded([&] { OnMouseDown(e); });
    e->accept();
}

// ---------------------------------------------------------------------------------------------
// The window and its components

TFormComPort::TFormComPort(QWidget* parent)
    : QMainWindow(parent), Engine(*this, *this)
{
    setObjectName(QStringLiteral("FormComPort"));
    setWindowTitle(QStringLiteral("Veltrum"));
    // Single border: a title with the system menu, minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    ComPort = new TComPort();
    ComPort->SetDeviceName("COM1");
    ComPort->SetBaudRate(br9600);
    ComPort->SetDataBits(db8);
    ComPort->SetParity(paNone);
    ComPort->SetStopBits(sb1);
    // Received bytes are taken on the port's own thread; the pump interprets them.
    ComPort->SetSynchronizeEvents(false);

    Timer1 = new TTimer();
    Timer1->SetInterval(1000);
    Timer2 = new TTimer();
    Timer2->SetEnabled(false);
    Timer2->SetInterval(10);
    Timer3 = new TTimer();
    Timer3->SetInterval(1000);
    Timer4 = new TTimer();
    Timer4->SetEnabled(false);
    Timer4->SetInterval(100);
    STimer1 = new TMMTimer();
    STimer1->SetEnabled(false);
    STimer1->SetInterval(100);
    STimer1->SetResolution(10);
    STimer2 = new TMMTimer();
    STimer2->SetEnabled(false);
    STimer2->SetInterval(20);
    Client = new TClientSocket();
    Client->SetPort(8000);
    Server = new TServerSocket();
    Server->SetPort(8000);

    CreateControls();
    Wiring();
    CreateSendControls();
    WireCommands();
    // The client area lies below the menu bar, which is no part of it.
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    TerminalPort = this;
}

TFormComPort::~TFormComPort()
{
    if (TerminalPort == this)
        TerminalPort = nullptr;
    // The port's thread and the timers end before the window's state goes.
    rxStop_.store(true);
    Guarded([&] {
        Timer2->SetEnabled(false);
        STimer1->SetEnabled(false);
        STimer2->SetEnabled(false);
        if (ComPort->Active())
            ComPort->Close();
    });
    delete Server;
    delete Client;
    delete STimer2;
    delete STimer1;
    delete Timer4;
    delete Timer3;
    delete Timer2;
    delete Timer1;
    delete ComPort;
    if (FormComPort == this)
        FormComPort = nullptr;
}

void TFormComPort::CreateControls()
{
    auto* menu = menuBar();
    menuDatei = menu->addMenu(QStringLiteral("D&atei"));
    Speichern1 = menuDatei->addAction(QStringLiteral("&Speichern..."));
    menuDatei->addSeparator();
    smEnd = menuDatei->addAction(QStringLiteral("B&eenden"));
    QMenu* menuCom = menu->addMenu(QStringLiteral("&Interface"));
    btCom = menuCom->addAction(QStringLiteral("&Schnittstelle..."));
    Format1 = menuCom->addAction(QStringLiteral("COM Parameter..."));
    smK01 = menuCom->addAction(QStringLiteral("K01 IniString..."));

    // The controls sit with a margin; the status bar below them spans the window's whole width,
    // which its panels fill.
    auto* window = new QWidget(this);
    window->setObjectName(QStringLiteral("client"));
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* central = new QWidget(window);
    central->setObjectName(QStringLiteral("central"));
    auto* box = new QVBoxLayout(central);
    box->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(central, 1);

    gbSignals = new TSignalGroup(central);
    gbSignals->setObjectName(QStringLiteral("gbSignals"));
    auto* lamps = new QHBoxLayout(gbSignals);
    lamps->setContentsMargins(4, 2, 4, 2);
    auto lamp = [&](const char* name, const QString& caption, const QColor& colour) {
        auto* l = new TLampPanel(caption, gbSignals);
        l->setObjectName(QString::fromLatin1(name));
        l->SetColour(colour);
        lamps->addWidget(l);
        return l;
    };
    pRTSled = lamp("pRTSled", QStringLiteral("RTS"), LinkColours::Green);
    pRTSled->setToolTip(QStringLiteral("RTS aktiv/inaktiv"));
    pDTRled = lamp("pDTRled", QStringLiteral("DTR"), LinkColours::Green);
    PanelBreakLed = lamp("PanelBreakLed", QStringLiteral("BREAK"), LinkColours::Navy);
    PanelBreakLed->setToolTip(QStringLiteral("BREAK an/aus"));
    PanelRingLed = lamp("PanelRingLed", QStringLiteral("RING"), LinkColours::Maroon);
    lamps->addStretch(1);
    pMonitor = lamp("pMonitor", QStringLiteral("Monitor"), LinkColours::Maroon);
    box->addWidget(gbSignals);

    Memo = new TReceiveMemo(central);
    Memo->setObjectName(QStringLiteral("Memo"));
    box->addWidget(Memo, 1);
    CreateCommandControls(central, box);
    setCentralWidget(window);

    StatusBar = new TPanelStatusBar({140, 140, 50, 130, 70, 100, 50}, window);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    outer->addWidget(StatusBar);
}

// Every handler of the window, bound in one place.
void TFormComPort::Wiring()
{
    ComPort->OnError = TComErrorEvent(this, &TFormComPort::ComPortError);
    ComPort->SetOnRxChar(TNotifyEvent(this, &TFormComPort::ComPortRxChar));
    Timer2->OnTimer = TNotifyEvent(this, &TFormComPort::Timer2Timer);
    Timer4->OnTimer = TNotifyEvent(this, &TFormComPort::Timer4Timer);

    ConnectGuarded(btCom, &QAction::triggered, this, [this] { btComClick(); });
    ConnectGuarded(Format1, &QAction::triggered, this, [this] { Format1Click(); });
    ConnectGuarded(smK01, &QAction::triggered, this, [this] { smK01Click(); });
    ConnectGuarded(Speichern1, &QAction::triggered, this, [this] { Speichern1Click(); });
    ConnectGuarded(smEnd, &QAction::triggered, this, [this] { smEndClick(); });

    gbSignals->OnMouseDown = [this](QMouseEvent* e) { gbSignalsMouseDown(e); };
    pMonitor->OnMouseDown = [this](QMouseEvent* e) { pMonitorMouseDown(e); };
    pRTSled->OnMouseDown = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            pRTSledClick();
    };
    pDTRled->OnMouseDown = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            pDTRledClick();
    };
    PanelBreakLed->OnMouseDown = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            PanelBreakLedClick();
    };
    Memo->OnMouseDown = [this](QMouseEvent* e) { Guarded([&] { MemoMouseDown(e); }); };
    Memo->OnDblClick = [this] { Guarded([&] { MemoDblClick(); }); };
    Memo->OnKeyDown = [this](QKeyEvent* e) { Guarded([&] { MemoKeyDown(e); }); };
    Memo->OnKeyUp = [this](QKeyEvent* e) { Guarded([&] { MemoKeyUp(e); }); };
    WiringTcp();
}

// ---------------------------------------------------------------------------------------------
// First show and shutdown

void TFormComPort::FormShow(TObject*)
{
    if (shown_)
        return;
    shown_ = true;

    if (!SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS))
        Dialogs::ShowMessage(QStringLiteral("Prozess-Priorität konnte nicht geändert werden"));

    settingsPath_ = BuildSettingsPath();
    const std::string problem = TIniFile(settingsPath_).FileProblem();
    settingsUsable_ = problem.empty();
    if (!settingsUsable_)
        Dialogs::ShowMessage(QString::fromStdString(problem) +
                             QStringLiteral("\nDas Programm startet mit den Grundeinstellungen."));
    ReadSettings();

    // Until a usable line is chosen, or the user gives up.
    while (OnSerial()) {
        const std::string name = PortName();
        const int probe = CheckComPort(name);
        if (probe == 0)
            break;
        const QString qname = QString::fromStdString(name);
        if (probe == 1)
            Dialogs::ShowMessage(QStringLiteral("Achtung ") + qname + QStringLiteral(" ist nicht verfügbar!!"));
        else
            Dialogs::ShowMessage(QStringLiteral("Achtung ") + qname + QStringLiteral(" ist bereits belegt!!"));
        if (RunInterfaceDialog())
            continue;
        if (Dialogs::MessageDlg(QStringLiteral("So nicht mein Freund! ;-))\nDu solltest eine Schnittstelle "
                                               "auswählen!\n\nSoll dieses tolle Programm beendet werden?"),
                                mtWarning, mbYesNo) == mrYes) {
            Application::Terminate();
            return;
        }
    }

    // A port the driver refuses has been reported by the port error handling, whose re-open
    // timer opens it when it can; start-up goes on.
    ActiveLink().TakeAddress();
    try {
        ActiveLink().Start();
    } catch (const EAbort&) {
    }

    PresetEditLine(DeviceIndex);
    BreakOn = false;
    PanelBreakLed->SetColour(LinkColours::Navy);
    Display().Clear();
    AddReceivedCount(0);
    ShowSentCount();
    ShowMonitorMode();
    UpdateStatusBar();
    if (Link() == LinkKind::TcpServer && !Server->Active())
        pRTSled->SetColour(LinkColours::Fuchsia);

    Timer2->SetEnabled(true);
    Memo->Clear();
    started_ = true;
}

void TFormComPort::SaveSettings()
{
    CloseCommandWindows();
    hartWaitAbort_.store(true);
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    Timer3->SetEnabled(false);
    STimer1->SetEnabled(false);
    STimer2->SetEnabled(false);
    // A pending re-open must not open the port again once the settings are written.
    Timer4->SetEnabled(false);
    ActiveLink().Close();
    // A settings file that cannot be written is reported, and the program ends all the same
    // (the menu's "Beenden" too).
    try {
        WriteSettings();
    } catch (const EIniFileException& e) {
        ShowException(e);
    }
}

void TFormComPort::FormClose(TObject*) { SaveSettings(); }

void TFormComPort::closeEvent(QCloseEvent* e)
{
    // Only a window that started writes its settings: a start-up that ended early (the user
    // chose to quit, or the settings folder was missing) leaves the file as it was.
    if (started_)
        Guarded([&] { FormClose(nullptr); });
    e->accept();
    Application::Terminate();
}

void TFormComPort::smEndClick()
{
    SaveSettings();
    Application::Terminate();
}
