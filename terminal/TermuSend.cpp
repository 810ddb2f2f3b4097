// Sending: whole telegrams framed by the check mode (the edit line, tool frames, strings), single
// typed bytes with their running check, automatic sending of the edit line, and modem commands
// with the wait for their answer.
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "platform/gui/Application.h"
#include "platform/gui/Exceptions.h"
#include "engine/AtAnswer.h"
#include "terminal/DevicePresets.h"
#include "terminal/Formauto.h"
#include "terminal/Formcom.h"
#include "engine/Routines.h"
#include "platform/gui/Delay.h"
#include "terminal/Termu.h"

namespace {

// Hands the mouse presses of a widget to a handler before the widget sees them; a push button
// never reports a right click by itself.
class MouseDownFilter : public QObject {
public:
    MouseDownFilter(QObject* parent, std::function<void(QMouseEvent*)> handler)
        : QObject(parent), handler_(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            Guarded([&] { handler_(me); });
            // The left button goes on to the button's own click.
            return me->button() != Qt::LeftButton;
        }
        return false;
    }

private:
    std::function<void(QMouseEvent*)> handler_;
};

// A TTimer interval from a millisecond count that a settings file may hold: none of it is
// negative, and 0 means no ticks.
unsigned TimerInterval(int32_t ms) { return ms > 0 ? unsigned(ms) : 0u; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Controls

// The edit line with its send button, the signal lamps and the port's events of this concern.
// Runs after the window's own port handlers are bound, so the lamps hook in behind them.
void TFormComPort::CreateSendControls()
{
    auto* box = static_cast<QVBoxLayout*>(centralWidget()->layout());
    gbEditline = new TSignalGroup(centralWidget());
    gbEditline->setObjectName(QStringLiteral("gbEditline"));
    auto* row = new QHBoxLayout(gbEditline);
    row->setContentsMargins(4, 2, 4, 2);
    Edit = new TJovedit(gbEditline);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setFixedHeight(37);
    // One line that scrolls sideways.
    Edit->setLineWrapMode(QTextEdit::NoWrap);
    Edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(Edit, 1);
    sbSend = new QPushButton(QStringLiteral("Send"), gbEditline);
    sbSend->setObjectName(QStringLiteral("sbSend"));
    row->addWidget(sbSend);
    box->insertWidget(box->indexOf(StatusBar), gbEditline);

    gbEditline->OnMouseDown = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            gbEditlineClick();
    };
    Edit->OnKeyPress = TKeyPressEvent(this, &TFormComPort::EditKeyPress);
    ConnectGuarded(sbSend, &QPushButton::clicked, this, [this] { btSendClick(); });
    sbSend->installEventFilter(new MouseDownFilter(sbSend, [this](QMouseEvent* e) { btSendMouseDown(e); }));

    Timer1->SetEnabled(false);
    Timer1->OnTimer = TNotifyEvent(this, &TFormComPort::Timer1Timer);
    STimer1->OnMMTimer = TNotifyEvent(this, &TFormComPort::STimer1Timer);

    // The lamps of the port's signals, in front of the clickable ones.
    auto* lamps = static_cast<QHBoxLayout*>(gbSignals->layout());
    auto lamp = [&](int at, const char* name, const QString& caption, const QColor& off) {
        auto* l = new TLampPanel(caption, gbSignals);
        l->setObjectName(QString::fromLatin1(name));
        l->SetColour(off);
        lamps->insertWidget(at, l);
        return l;
    };
    pRxDled = lamp(0, "pRxDled", QStringLiteral("RxD"), LinkColours::Maroon);
    pTxDled = lamp(1, "pTxDled", QStringLiteral("TxD"), LinkColours::Green);
    pCTSled = lamp(2, "pCTSled", QStringLiteral("CTS"), LinkColours::Maroon);
    pDSRled = lamp(3, "pDSRled", QStringLiteral("DSR"), LinkColours::Maroon);
    pDCDled = lamp(4, "pDCDled", QStringLiteral("DCD"), LinkColours::Maroon);

    ComPort->SetOnLineError(TLineErrorEvent(this, &TFormComPort::ComPortLineError));
    ComPort->AfterClose = TOpenCloseEvent(this, &TFormComPort::ComPortAfterClose);
    auto signal = [&](TSignal s, const QColor& off, const QColor& on) {
        auto c = std::make_unique<TComSignal>();
        c->SetSignal(s);
        c->SetColorOff(off);
        c->SetColorOn(on);
        c->SetDelay(100);
        c->OnSignal = TNotifyEvent(this, &TFormComPort::SignalLampChange);
        c->SetComPort(ComPort);
        return c;
    };
    ComSignalRxD = signal(siRxChar, LinkColours::Maroon, LinkColours::Red);
    ComSignalTxD = signal(siTxChar, LinkColours::Green, LinkColours::Lime);
    ComSignalCTS = signal(siCTS, LinkColours::Maroon, LinkColours::Red);
    ComSignalDSR = signal(siDSR, LinkColours::Maroon, LinkColours::Red);
    ComSignalDCD = signal(siRLSD, LinkColours::Maroon, LinkColours::Red);
    ComSignalBreak = signal(siBreak, LinkColours::Navy, LinkColours::Blue);
}

// ---------------------------------------------------------------------------------------------
// Telegrams

void TFormComPort::SendData(const uint8_t* data, size_t n)
{
    if (n == 0)
        return;
    size_t sent = 0;
    if (Engine.HartMode) {
        std::vector<uint8_t> frame(data, data + n);
        if (DeviceIndex == kCardReaderDevice) {
            const uint8_t header[3] = {0x60, 0x00, 0x00};
            frame.insert(frame.begin(), header, header + 3);
        }
        sent = HartSendFrame(frame);
    } else {
        const FramedTelegram t =
            FrameTelegram(data, n, Engine.CheckMode, DeviceIndex == kCardReaderDevice, Engine.RxCheckOn, Engine.Send1State);
        for (const std::string& text : t.panelTexts)
            ShowFrameState(text);
        WriteToLink(t.bytes.data(), t.bytes.size());
        sent = t.bytes.size();
    }
    // Counted also when the link had nobody to send to.
    SentCount.fetch_add(uint32_t(sent));
    ShowSentCount();
}

// One write on the active line: the TCP client or the server's newest connection when there is
// one, else the serial port while it is open.
void TFormComPort::WriteToLink(const uint8_t* data, size_t n)
{
    if (n != 0)
        ActiveLink().Write(data, n);
}

void TFormComPort::SendString(const char* text)
{
    ShowFrameState(std::string());
    SendData(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void TFormComPort::SendEditLine()
{
    // Every caller but the auto-send tick presses the send button (the user, a tool, the reply
    // to the FTL pre-telegram), and a press ends automatic sending.
    if (!inAutoTick_ && Engine.AutoSendOn)
        StopAutoSend();
    ShowFrameState(std::string());
    std::string bytes;
    const int count = Edit->GetText(bytes);
    if (count > 0)
        SendData(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(count));
}

void TFormComPort::btSendClick()
{
    if (Engine.AutoSendOn)
        StopAutoSend();
    SendEditLine();
}

void TFormComPort::sbESCMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton)
        return;
    const uint8_t esc[5] = {Ascii::ESC, Ascii::ESC, Ascii::ESC, Ascii::ESC, Ascii::ESC};
    SendData(esc, sizeof esc);
}

void TFormComPort::EditKeyPress(TObject*, char& Key)
{
    if (Engine.CheckMode == 5 && Key == char(Ascii::CR)) {
        Key = 0;
        btSendClick();
    }
}

void TFormComPort::gbEditlineClick()
{
    if (Engine.CheckMode != 5)
        return;
    Engine.Send1State ^= Send1Single;
    sbSend->setText((Engine.Send1State & Send1Single) ? QStringLiteral("Send1") : QStringLiteral("Send"));
}

void TFormComPort::SuspendCheckMode()
{
    SavedCheckMode = Engine.CheckMode;
    Engine.CheckMode = 0;
}

void TFormComPort::RestoreCheckMode()
{
    Engine.CheckMode = SavedCheckMode;
}

// ---------------------------------------------------------------------------------------------
// Typed bytes

void TFormComPort::TypeChar(uint8_t b)
{
    if (BreakOn)
        return;
    Display().EchoByte(b);
    SendTypedByte(b);
}

void TFormComPort::SendTypedByte(uint8_t b)
{
    // A byte the TCP link holds back (a client connect runs) or has nobody to send to ends here.
    if (!ActiveLink().WriteTyped(b))
        return;
    SentCount.fetch_add(1);
    std::vector<std::string> texts;
    const std::vector<uint8_t> trailer = TypedCheck.Feed(b, Engine.CheckMode, Engine.RxCheckOn, &texts);
    for (const std::string& text : texts)
        ShowFrameState(text);
    if (!trailer.empty()) {
        WriteToLink(trailer.data(), trailer.size());
        SentCount.fetch_add(uint32_t(trailer.size()));
    }
    ShowSentCount();
}

// ---------------------------------------------------------------------------------------------
// Automatic sending

void TFormComPort::StopAutoSend()
{
    Engine.AutoSendOn = false;
    sbSend->setText((Engine.Send1State & Send1Single) ? QStringLiteral("Send1") : QStringLiteral("Send"));
}

void TFormComPort::btSendMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton)
        return;
    if (Engine.AutoSendOn) {
        StopAutoSend();
        return;
    }
    sbSend->setText(QStringLiteral("Auto"));
    Timer1->SetInterval(2);
    Timer1->SetEnabled(true);
    Engine.AutoSendOn = true;
}

void TFormComPort::Timer1Timer(TObject*)
{
    const AutoSend::TickAction a =
        AutoSend::Tick(ComForm->lbComStatus->Tag != 0, Engine.AutoSendOn, Engine.AutoStartChar);
    if (a.disableTimer)
        Timer1->SetEnabled(false);
    if (a.rearm) {
        Timer1->SetInterval(TimerInterval(Engine.AutoTime));
        Timer1->SetEnabled(true);
    }
    if (!a.send)
        return;
    inAutoTick_ = true;
    try {
        SendEditLine();
    } catch (...) {
        inAutoTick_ = false;
        throw;
    }
    inAutoTick_ = false;
}

// A trigger byte while the delay of an earlier one runs starts the delay again.
void TFormComPort::StartAutoSendTimer(int32_t ms)
{
    Timer1->SetEnabled(false);
    Timer1->SetInterval(TimerInterval(ms));
    Timer1->SetEnabled(true);
}

void TFormComPort::smAutoClick()
{
    AutoForm->WriteValues(Engine.AutoTime, Engine.AutoStartChar);
    AutoForm->move(x(), y());
    if (AutoForm->ShowModal() != mrOk)
        return;
    AutoForm->ReadValues(Engine.AutoTime, Engine.AutoStartChar);
}

// ---------------------------------------------------------------------------------------------
// Modem commands

void TFormComPort::SendAtCommand(const std::string& text)
{
    for (char c : AtCommand(text))
        TypeChar(uint8_t(c));
}

// Runs on the multimedia timer's thread.
void TFormComPort::STimer1Timer(TObject*) { AtTickCount.fetch_add(1); }

int TFormComPort::WaitAtAnswer(int32_t timeoutTicks, char* answer, size_t capacity)
{
    STimer1->SetEnabled(true);
    AtTickCount.store(0);
    Engine.StartAtCapture();
    AtAnswer a(timeoutTicks, capacity, 0);
    int32_t taken = 0;
    auto ticks = [this] { return uint32_t(AtTickCount.load()); };
    while (!a.Finished(ticks()) && !Application::Terminated()) {
        if (taken < Engine.AtCaptureLength)
            a.Feed(Engine.AtCaptureBuffer[size_t(taken++)], ticks());
        DelayMs(2);
    }
    STimer1->SetEnabled(false);
    Engine.StopAtCapture();
    if (answer && capacity > 0) {
        const std::string text = a.Text();
        const size_t n = std::min(text.size(), capacity - 1);
        std::memcpy(answer, text.data(), n);
        answer[n] = '\0';
    }
    return a.Result();
}
