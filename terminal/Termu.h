#pragma once
// The main window: the terminal. One class in several files by concern:
//   Termu.cpp          controls, components, wiring, first show and shutdown
//   TermuSettings.cpp  the settings file
//   TermuLink.cpp      the serial link: probe, open, close, lines, errors, re-open, interface
//   TermuReceive.cpp   receive ring producer, receive pump, receive window and monitor modes
//   TermuStatus.cpp    status bar, counters and lamps
//   TermuSend.cpp      the send engine: edit line, telegrams, typed bytes, auto-send, modem commands
//   TermuTcp.cpp       the TCP client and server links, their status timer, bytes into the ring
//   TermuHart.cpp      the HART link layer: frames out with RTS keying, STimer2, frames in
//   TermuCommands.cpp  menus, control-character buttons, time inserts, device presets, dialogs,
//                      the engine's mode flags
//   TermuPort.cpp      the tool port: what tool windows ask of the terminal, receive taps,
//                      settings clients
// The receive window's control, TReceiveMemo, is a class of its own in TermuMemo.h and TermuMemo.cpp.
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QBoxLayout>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/Jovedit.h"
#include "components/MMTimer.h"
#include "platform/gui/RedrawPace.h"
#include "platform/gui/Timer.h"
#include "platform/net/Sockets.h"
#include "serial/ComPort.h"
#include "serial/ComSignal.h"
#include "engine/CheckModes.h"
#include "engine/HartLink.h"
#include "engine/LineControl.h"
#include "engine/ReceiveEngine.h"
#include "engine/RxRing.h"
#include "engine/TcpConnect.h"
#include "terminal/Comdialog.h"
#include "terminal/PortScan.h"
#include "terminal/TermLink.h"
#include "terminal/TermuMemo.h"
#include "tools/ToolPort.h"

// A panel that shows a colour and a caption (the lamps of the main window).
class TLampPanel : public QLabel {
public:
    explicit TLampPanel(const QString& caption, QWidget* parent = nullptr);
    void SetColour(const QColor& c);
    QColor Colour() const { return colour_; }
    void SetCaptionColour(const QColor& c);
    QColor CaptionColour() const { return captionColour_; }
    void SetBorder(bool on);
    bool Border() const { return border_; }
    // Mouse button handler (button, x, y).
    std::function<void(QMouseEvent*)> OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QColor colour_{0, 128, 0};
    QColor captionColour_{0, 0, 0};
    bool border_ = true;
};

// The group box of the line lamps; its mouse handler opens the COM status window.
class TSignalGroup : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    std::function<void(QMouseEvent*)> OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// The status bar with fixed-width text panels; its colour shows the link mode. It draws its
// panels itself: a new text repaints that panel's box and lays out nothing.
class TPanelStatusBar : public QWidget {
public:
    TPanelStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);
    QString PanelText(int i) const;
    void SetPanelText(int i, const QString& text);
    void SetColour(const QColor& c);
    QColor Colour() const { return colour_; }
    int PanelCount() const { return int(widths_.size()); }
    // The panel's box within the bar.
    QRect PanelRect(int i) const;
    // The text the panel shows now (texts change at once, the panels follow at their pace).
    QString ShownText(int i) const;
    // The width that a panel's text has inside its frame.
    int TextRoom(int i) const;
    // The panel's hint: its whole text when the text does not fit the panel (the panel then
    // shows it shortened with an ellipsis), else empty.
    QString PanelHint(int i) const;
    std::function<void(QMouseEvent*)> OnMouseDown;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Texts change with every pump tick under a flood; the panels show them at most five times a
    // second (a change after a pause at once), in step with the receive window's redraws.
    static constexpr int ShowMs = 200;
    static constexpr int LateMs = 15;
    static constexpr int Spacing = 2; // the gap between two panels, within the left one's width
    // Text starts this far inside the frame and may run up to the frame on the right, as in a
    // status panel of the platform the panels were measured on.
    static constexpr int Indent = 2;
    QRect TextRect(int i) const;
    void ShowTexts();
    std::vector<int> widths_;
    std::vector<QString> texts_;
    std::vector<QString> shown_;
    int panelHeight_ = 0;
    QColor colour_;
    QTimer showTimer_;
    RedrawPace pace_;
};

namespace LinkColours {
inline const QColor Lime{0, 255, 0};
inline const QColor Green{0, 128, 0};
inline const QColor Red{255, 0, 0};
inline const QColor Maroon{128, 0, 0};
inline const QColor Yellow{255, 255, 0};
inline const QColor Fuchsia{255, 0, 255};
inline const QColor Blue{0, 0, 255};
inline const QColor Navy{0, 0, 128};
} // namespace LinkColours

// The K01 values (K01String, K01Port, K01Baud, K01Parity, K01DataBits, K01StopBits) have one
// home: the result fields of the K01 dialog, K01Form.

class TFormComPort : public QMainWindow, public IReceiveEvents, public ILineControl, public IToolPort {
public:
    explicit TFormComPort(QWidget* parent = nullptr);
    ~TFormComPort() override;

    int Tag = 0;

    static constexpr int kClientWidth = 681;
    static constexpr int kClientHeight = 563;

    // ---- components ----
    TComPort* ComPort;
    TTimer* Timer1;   // auto-send, 1000 ms
    TTimer* Timer2;   // receive pump, 10 ms
    TTimer* Timer3;   // TCP client retry and server status, 1000 ms
    TTimer* Timer4;   // serial port re-open, 100 ms
    TMMTimer* STimer1; // modem-answer ticks
    TMMTimer* STimer2; // RTS turnaround and HART ticks

    // ---- controls ----
    TReceiveMemo* Memo;
    TPanelStatusBar* StatusBar;
    TSignalGroup* gbSignals;
    TLampPanel* pRTSled;
    TLampPanel* pDTRled;
    TLampPanel* PanelBreakLed;
    TLampPanel* PanelRingLed;
    TLampPanel* pMonitor;
    QMenu* menuDatei;
    QAction* btCom;        // "&Schnittstelle..."
    QAction* Format1;      // "COM Parameter..."
    QAction* smK01;        // "K01 IniString..."
    QAction* Speichern1;   // "&Speichern..."
    QAction* smEnd;        // "B&eenden"

    // ---- lifecycle ----
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender);
    void SaveSettings();
    void smEndClick();

    // ---- settings file ----
    std::string SettingsPath() const override { return settingsPath_; }
    // The settings file of this user; raises "Cannot create " + folder when its folder is
    // missing and cannot be made.
    static std::string BuildSettingsPath();
    void ReadSettings();
    void WriteSettings();

    // ---- serial link ----
    void SetLink(LinkKind kind) { Engine.LinkMode = kind; }
    int32_t FlowMode = 0;      // 0 "ohne", 1 "RTS/CTS", 2 "Xon/Xoff"
    int32_t CustomBaudValue = 187500;
    std::string PortErrorText; // the error that closed the port; the re-open timer probes while set
    unsigned portErrors_ = 0;  // port errors handled so far; a re-open tells by it whether one came meanwhile
    std::string PortName() const;
    void btComClick();
    void Format1Click();
    void ApplyInterface();
    // The TCP client's address or host name and the TCP port as entered, and whether line errors
    // get a message box; set from the settings file and by the interface dialog's OK.
    std::string TcpAddress;
    std::string TcpPortText;
    bool ShowLineErrors = false;
    void OpenComPort();
    void CloseComPort();
    void gbSignalsMouseDown(QMouseEvent* e);
    void smK01Click();

    // ---- receive ring and pump ----
    RxRing Ring;
    static constexpr size_t RxScratchSize = 12288;
    static constexpr int PumpBatch = 1024;
    void ComPortRxChar(TObject* Sender);
    void Timer2Timer(TObject* Sender);
    void ResetRxBuffer() override;
    uint32_t RxBufferCount() const override;
    uint32_t CopyRxBuffer(uint8_t* dest, size_t capacity) override;
    // Appends bytes of a producer on the main thread (the TCP links): takes what fits now and
    // returns how many, so the rest stays in the socket until the pump has made room.
    size_t AppendRx(const uint8_t* data, size_t n);

    // ---- receive processing and display ----
    ReceiveEngine Engine;
    MonitorDisplay& Display() { return Engine.Display; }
    bool FastDisplay = true;
    void ProcessRxByte(uint8_t b) { Engine.ProcessRxByte(b); }
    // Writes the display's finished runs at the end of the receive window.
    void WriteDisplayRuns();
    void ClearReceiveWindow() override;
    void ShowMonitorMode();
    void pMonitorMouseDown(QMouseEvent* e);
    void MemoMouseDown(QMouseEvent* e);
    void MemoDblClick();
    void MemoKeyDown(QKeyEvent* e);
    void MemoKeyPress(QKeyEvent* e);
    void MemoKeyUp(QKeyEvent* e);
    void Speichern1Click();
    // The receive window's text as rich text; false when the file cannot be written.
    bool SaveReceivedText(const std::string& path) const;

    // ---- status bar, counters, lamps ----
    std::atomic<uint32_t> ReceivedCount{0};
    std::atomic<uint32_t> SentCount{0};
    std::atomic<uint32_t> LineErrorCount{0};
    bool BreakOn = false;
    void AddReceivedCount(uint32_t n);
    void ShowSentCount();
    void UpdateStatusBar();
    void pRTSledClick();
    void pDTRledClick();
    void PanelBreakLedClick();

    // ---- send engine, line errors and signal lamps (sending, status bar, line controls) ----
    TSignalGroup* gbEditline; // the edit line's frame; a click toggles single-send in check mode 5
    TJovedit* Edit;
    QPushButton* sbSend;
    // Lamps of the port's signals, coloured by their TComSignal through SignalLampChange.
    TLampPanel* pRxDled;
    TLampPanel* pTxDled;
    TLampPanel* pCTSled;
    TLampPanel* pDSRled;
    TLampPanel* pDCDled;
    // They live as long as the window; the port they watch goes first.
    std::unique_ptr<TComSignal> ComSignalRxD;
    std::unique_ptr<TComSignal> ComSignalTxD;
    std::unique_ptr<TComSignal> ComSignalCTS;
    std::unique_ptr<TComSignal> ComSignalDSR;
    std::unique_ptr<TComSignal> ComSignalDCD;
    std::unique_ptr<TComSignal> ComSignalBreak; // colours PanelBreakLed
    int32_t SavedCheckMode = 0;
    TypedByteCheck TypedCheck;
    std::atomic<int32_t> AtTickCount{0};
    void CreateSendControls();
    void SendString(const char* text) override;
    void btSendClick() override;
    void SendTypedByte(uint8_t b) override;
    void SendAtCommand(const std::string& text) override;
    int WaitAtAnswer(int32_t timeoutTicks, char* answer, size_t capacity) override;
    void SuspendCheckMode() override;
    void RestoreCheckMode() override;
    void Timer1Timer(TObject* Sender);
    void STimer1Timer(TObject* Sender);
    void btSendMouseDown(QMouseEvent* e);
    void smAutoClick();
    void EditKeyPress(TObject* Sender, char& Key);
    void gbEditlineClick();
    void sbESCMouseDown(QMouseEvent* e);
    void ComPortLineError(TObject* Sender, TLineErrors LineErrors);
    void ComPortAfterClose(TCustomComPort* Sender);
    void SignalLampChange(TObject* Sender);

    // ---- terminal state of the operating mode, presets and the send engine ----
    int32_t DeviceIndex = 0;
    // The mode flags live in the engine only: the check mode, receive check, FUP and HART flags,
    // the link kind and the auto-send time and trigger (Engine.CheckMode, Engine.RxCheckOn,
    // Engine.FupMode, Engine.HartMode, Engine.LinkMode, Engine.AutoTime, Engine.AutoStartChar).
    int32_t CheckMode() const override { return Engine.CheckMode; }
    bool RxCheckOn() const override { return Engine.RxCheckOn; }
    bool HartMode() const override { return Engine.HartMode; }
    bool HartWaitAbort() const override { return hartWaitAbort_.load(); }

    // ---- entries filled by the send engine, the TCP links, HART and the presets ----
    uint32_t LinkConnections = 0;
    uint32_t LastConnectionCount = 0;
    uint16_t ClientPort = 8000;
    uint16_t ServerPort = 8000;
    void StopAutoSend();
    // Sets up the check mode, receive modes and edit line of a device preset.
    void PresetEditLine(int device);
    void SendData(const uint8_t* data, size_t n) override;
    void TypeChar(uint8_t b);

    // ---- TCP client and server links ----
    TClientSocket* Client;
    TServerSocket* Server;
    // The client's connect cycle: wanted, running, connected; the bytes typed meanwhile.
    TcpConnect Connect;
    // The address text is a numeric IPv4 address (else a host name to resolve).
    static bool IsNumericAddress(const std::string& text);
    void Timer3Timer(TObject* Sender);
    // The send engine's way onto a TCP link. SendToLink writes a telegram to
    // the connected client or the server's most recent connection; false when there is none
    // (nothing sent). SendTypedByteToLink sends one typed byte: the client starts a connect when
    // idle and queues the byte while a connect runs; true when the byte went out (count it),
    // false when the call ends there.
    bool SendToLink(const uint8_t* data, size_t n);
    bool SendTypedByteToLink(uint8_t b);
    // ---- HART link, menu commands, control characters, device presets and the dialogs they
    //      show (TermuHart.cpp, TermuCommands.cpp) ----
    // HART: the link layer, its events towards the HART window and the RTS release of STimer2.
    struct HartWindowEvents : IHartEvents {
        explicit HartWindowEvents(TFormComPort& w) : Window(w) {}
        void AddListLine(const std::string& line) override;
        void ShowBurst(bool active) override;
        void SendPendingTelegram(const HartFrame& frame) override;
        TFormComPort& Window;
    };
    // The modem lines as STimer2's thread changes them: handed to the main thread, which owns
    // the port and its error handling; a closed port is left alone.
    struct HartTimerLine : ILineControl {
        explicit HartTimerLine(TFormComPort& w) : Window(w) {}
        void Change(bool rts, bool on);
        void SetRTS() override;
        void ClearRTS() override;
        void SetDTR() override;
        void ClearDTR() override;
        TFormComPort& Window;
    };
    // Set while the window lives; work posted from STimer2's thread looks at it first.
    struct AliveMark {
        std::shared_ptr<std::atomic<bool>> Flag = std::make_shared<std::atomic<bool>>(true);
        ~AliveMark() { Flag->store(false); }
    };
    AliveMark HartAlive;
    HartWindowEvents HartEvents{*this};
    HartTimerLine HartLine{*this};
    HartLink hart_{HartEvents};
    HartLink& Hart() override { return hart_; }
    // The HART window's list (lstHART) and burst button (btBurst), set by that window.
    void SetHartWindow(IHartWindow* window) override { hartWindow_ = window; }
    void STimer2Timer(TObject* Sender);

    // Menus.
    QMenu* menuEinstellungen;
    QMenu* menuFunktionen;
    QMenu* menuHilfe;
    QAction* smFileSend;   // "Datei senden..."
    QAction* smDevice;     // "&Gerät..."
    QAction* smMode;       // "&Betriebsart..."
    QAction* smAuto;       // "Automatik"
    QAction* Packet1;      // "Packet"
    QAction* smSMS;        // "SMS"
    QAction* smHART;       // "HART", enabled while the HART preset is active
    QAction* NTPServerabrufen1; // "(S)NTP-Client starten"
    QAction* FTLFunktion1; // "FTL-Funktion"
    QAction* Hilfe1;       // "&Hilfe"
    QAction* PDFHilfe1;    // "PDF-Hilfe"
    QAction* smInternet;   // "Jov im Internet"
    QAction* smUpdate;     // "Auf Update prüfen"
    QAction* smInfo;       // "Inf&o"
    // The control-character buttons above the edit line (sbNUL ... sbUS by code), sbNOW and
    // sbUNIX.
    QWidget* pnControl;
    QToolButton* sbControl[32];
    QToolButton* sbNOW;
    QToolButton* sbUNIX;
    static const char* const ControlButtonNames[32];   // "sbNUL" ...
    static const char* const ControlButtonCaptions[32]; // "NUL" ... "XON" ... "US"
    bool ControlButtonsSend = false; // the receive window has the focus: buttons send at once
    char UnixTimeText[32] = {};
    static constexpr const char* HomePage = "http://www.jov.de";
    static constexpr const char* UpdateAddress = "http://www.jov.de/sw/cur_ver.txt";
    void CreateCommandControls(QWidget* parent, QBoxLayout* box);
    // After the edit line exists.
    void WireCommands();
    // Closes the file send window before the settings are written (its suspended check mode
    // comes back first).
    void CloseCommandWindows();
    void PutControlChar(uint8_t code);
    void MemoEnter();
    void EditEnter(TObject* Sender);
    void EditChange(TObject* Sender);
    void EditMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void sbNULMouseDown(QMouseEvent* e);
    void sbSOHMouseDown(QMouseEvent* e);
    void sbUSMouseDown(QMouseEvent* e);
    void sbNOWClick();
    void sbNOWMouseDown(QMouseEvent* e);
    void sbUNIXClick();
    void sbUNIXMouseDown(QMouseEvent* e);
    void smFileSendClick();
    void smDeviceClick();
    void smModeClick();
    void Packet1Click();
    void smSMSClick();
    void smHARTClick();
    void NTPServerabrufen1Click();
    void FTLFunktion1Click();
    void Hilfe1Click();
    void PDFHilfe1Click();
    void smInternetClick();
    void smUpdateClick();
    void smInfoClick();

    // IReceiveEvents
    void ShowFrameState(const std::string& text) override;
    void StartAutoSendTimer(int32_t ms) override;
    void SendEditLine() override;
    void HartByte(uint8_t b) override;
    // ILineControl
    void SetRTS() override;
    void ClearRTS() override;
    void SetDTR() override;
    void ClearDTR() override;

    // ---- the rest of the tool port (TermuPort.cpp) ----
    void ClearEditLine() override;
    void PutEditChar(uint8_t b) override;
    void SetSendEnabled(bool on) override;
    void AddReceiveTap(IReceiveTap* tap, TapStage stage) override;
    void RemoveReceiveTap(IReceiveTap* tap) override;
    LinkKind Link() const override { return Engine.LinkMode; }
    bool LinkOpen() const override;
    QWidget* MainWindow() override { return this; }
    void AddSettingsClient(IToolSettings* tool) override;
    void RemoveSettingsClient(IToolSettings* tool) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // ---- the links (TermuLink.cpp, TermuTcp.cpp) ----
    // The active link; its kind is the engine's LinkMode.
    ITermLink& ActiveLink();
    const ITermLink& ActiveLink() const;
    bool OnSerial() const { return Engine.LinkMode == LinkKind::Serial; }
    // The line and its settings as the interface dialog shows them.
    TInterfaceSettings InterfaceSettings() const;
    // The port settings into the interface dialog (with serialFields; else the dialog keeps the
    // serial port's name and settings it shows), together with the line, the TCP address and
    // port and the line-error choice, which the main window keeps.
    void FillInterfaceDialog(bool serialFields);
    bool RunInterfaceDialog();
    void SetClientAddress();
    // TcpPortText as a port, or 0 after a message when it is not a number in 1..65535.
    uint16_t SettingsTcpPort();
    void DeactivateClient();
    void ActivateServer();
    void DeactivateServer();
    void ConnectClient();
    void ResetClientState();
    void ClientConnect(TObject* Sender, TCustomWinSocket* Socket);
    void ClientDisconnect(TObject* Sender, TCustomWinSocket* Socket);
    void ClientRead(TObject* Sender, TCustomWinSocket* Socket);
    void ClientError(TObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode);
    void ServerClientConnect(TObject* Sender, TCustomWinSocket* Socket);
    void ServerClientDisconnect(TObject* Sender, TCustomWinSocket* Socket);
    void ServerClientRead(TObject* Sender, TCustomWinSocket* Socket);
    void ServerClientError(TObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode);
    void pRTSledMouseDown(QMouseEvent* e);
    // The server connection that receives what the terminal sends, or nullptr.
    TCustomWinSocket* ServerTarget() const;
    // After the pump has taken bytes: the sockets read again.
    void ResumeLinkReading();
    void WiringTcp();
    // The read buffers the producers fill before they append to the ring: the serial port's on
    // its event thread, the TCP links' on the main thread; each thread has its own.
    struct RxScratchBuffers {
        std::unique_ptr<uint8_t[]> Serial = std::make_unique<uint8_t[]>(RxScratchSize);
        std::vector<uint8_t> Tcp = std::vector<uint8_t>(RxScratchSize);
    };
    RxScratchBuffers RxScratch;
    struct SerialLink : ITermLink {
        explicit SerialLink(TFormComPort& w) : W(w) {}
        void Start() override;
        void Close() override;
        bool IsOpen() const override;
        void ShowStatus() override;
        void RtsLampClick() override;
        void Write(const uint8_t* data, size_t n) override;
        bool WriteTyped(uint8_t b) override;
        TFormComPort& W;
    };
    struct ClientLink : ITermLink {
        explicit ClientLink(TFormComPort& w) : W(w) {}
        void TakeAddress() override;
        void Start() override;
        void Close() override;
        bool IsOpen() const override;
        void ShowStatus() override;
        void RtsLampClick() override;
        void Write(const uint8_t* data, size_t n) override;
        bool WriteTyped(uint8_t b) override;
        TFormComPort& W;
    };
    struct ServerLink : ITermLink {
        explicit ServerLink(TFormComPort& w) : W(w) {}
        void TakeAddress() override;
        void Start() override;
        void Close() override;
        bool IsOpen() const override;
        void ShowStatus() override;
        void RtsLampClick() override;
        void Write(const uint8_t* data, size_t n) override;
        bool WriteTyped(uint8_t b) override;
        TFormComPort& W;
    };
    SerialLink serialLink_{*this};
    ClientLink clientLink_{*this};
    ServerLink serverLink_{*this};

    // ---- the serial line, device presets and HART (TermuLink.cpp, TermuCommands.cpp,
    //      TermuHart.cpp) ----
    void InitLines();
    void ApplyFlowControl();
    void ComPortError(TCustomComPort* Sender, EComError& E, TComAction& Action);
    void Timer4Timer(TObject* Sender);
    // The HART send side: takes a frame, sends it with its check byte and returns the number of
    // bytes that went out.
    size_t HartSendFrame(const HartFrame& frame);
    // The consequences of HartMode after a preset: receiver, menu entry, STimer2, RTS, window.
    void ApplyHartMode(bool wasOn);
    // A device preset's port settings: the baud rate, framing and flow control it needs.
    void ApplyDevicePort(int device);

    void CreateControls();
    void Wiring();

    // ---- send engine, line errors and signal lamps ----
    void WriteToLink(const uint8_t* data, size_t n);
    void ShowPendingLineErrors();
    bool inAutoTick_ = false;        // the auto-send tick is sending the edit line
    std::atomic<uint32_t> pendingLineErrors_{0};
    bool showingLineErrors_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The pump slows down after a second with nothing to do and is woken by the first byte that
    // comes (from the port's thread through a hand-over), so an idle line costs next to nothing.
    static constexpr unsigned PumpMs = 10;
    static constexpr unsigned IdlePumpMs = 50;
    static constexpr int IdleTicks = 100;
    void WakePump();
    int idleTicks_ = 0;
    std::atomic<bool> pumpIdle_{false};

    std::atomic<bool> rxStop_{false};
    bool shown_ = false;
    bool started_ = false;

    // ---- tool port ----
    std::string settingsPath_;
    // False when the settings file exists but cannot be read (not a regular file, too large,
    // no permission): it was reported at start-up and is not written at shutdown.
    bool settingsUsable_ = true;
    std::atomic<bool> hartWaitAbort_{false};
    IHartWindow* hartWindow_ = nullptr;
    std::vector<IToolSettings*> settingsClients_;
    bool FtlCaptureOn = false; // the FTL window runs (modal)
};

// Time text of the COM status window.
QString NowText();

extern TFormComPort* FormComPort;
