#pragma once
// What a tool window may ask of the terminal. The main window implements it and installs
// itself as TerminalPort when it is made; a tool window reaches the terminal only through
// TerminalPort and never includes the main window's header. Tests install a port of their own.
//
// Everything here runs on the main thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/LinkKind.h"
#include "engine/ReceiveTap.h"

class HartLink;
class QWidget;
class TIniFile;

// The HART window's side of the HART link layer: the lines of its frame list and its burst
// button follow the frames the link layer receives.
class IHartWindow {
public:
    virtual ~IHartWindow() = default;
    // One line of the frame list (lstHART).
    virtual void AddListLine(const std::string& line) = 0;
    // Burst state: the button reads "Stop Burst" when active, else "Start Burst".
    virtual void ShowBurst(bool active) = 0;
};

// A tool that keeps settings in a section of its own. The main window reads every registered
// tool's settings after its own when it is first shown, and has them written before it saves
// the file at exit.
class IToolSettings {
public:
    virtual ~IToolSettings() = default;
    virtual void ReadToolSettings(TIniFile& ini) = 0;
    virtual void WriteToolSettings(TIniFile& ini) = 0;
};

class IToolPort {
public:
    virtual ~IToolPort() = default;

    // ---- sending over the active link ----
    // A NUL-terminated text, unframed.
    virtual void SendString(const char* text) = 0;
    // Bytes as they are; in HART mode a frame, which goes out with its check byte and the RTS
    // turnaround.
    virtual void SendData(const uint8_t* data, size_t n) = 0;
    // One typed byte with the check mode's running check.
    virtual void SendTypedByte(uint8_t b) = 0;
    // The edit line: cleared, then filled byte by byte, then sent as the send button does.
    virtual void ClearEditLine() = 0;
    virtual void PutEditChar(uint8_t b) = 0;
    virtual void btSendClick() = 0;
    // The main window's send button (sbSend) enabled or not.
    virtual void SetSendEnabled(bool on) = 0;
    // "at" + text + CR to the modem; the answer is collected from then on.
    virtual void SendAtCommand(const std::string& text) = 0;
    // Waits for the modem's answer (timeout in 100 ms ticks) and copies it, NUL-terminated, into
    // answer (capacity bytes); 0 timeout, 1 "OK", 2 "CONNECT...", 3 "ERROR", else its length.
    virtual int WaitAtAnswer(int32_t timeoutTicks, char* answer, size_t capacity) = 0;

    // ---- the reply buffer: the bytes received since the last reset ----
    virtual void ResetRxBuffer() = 0;
    virtual uint32_t RxBufferCount() const = 0;
    // Copies the bytes received since the last reset and two NUL bytes into dest, at most
    // capacity bytes in all; returns the number of data bytes copied.
    virtual uint32_t CopyRxBuffer(uint8_t* dest, size_t capacity) = 0;

    // ---- receive taps ----
    virtual void AddReceiveTap(IReceiveTap* tap, TapStage stage) = 0;
    virtual void RemoveReceiveTap(IReceiveTap* tap) = 0;

    // ---- check mode ----
    virtual int32_t CheckMode() const = 0;
    virtual bool RxCheckOn() const = 0;
    // Check mode 0 until RestoreCheckMode (telegrams unframed, no receive check); the mode in
    // force before comes back then. Holds do not nest.
    virtual void SuspendCheckMode() = 0;
    virtual void RestoreCheckMode() = 0;

    // ---- modem lines and link state ----
    virtual void SetRTS() = 0;
    virtual void ClearRTS() = 0;
    virtual void SetDTR() = 0;
    virtual void ClearDTR() = 0;
    virtual LinkKind Link() const = 0;
    // The serial port is open, or the TCP link has a connection.
    virtual bool LinkOpen() const = 0;

    // ---- HART ----
    virtual bool HartMode() const = 0;
    // The link layer with its frame table, indexes, tick count and burst state.
    virtual HartLink& Hart() = 0;
    // Set once when the program shuts down: every HART wait ends at once.
    virtual bool HartWaitAbort() const = 0;
    // The window that receives the list lines and the burst state, or nullptr.
    virtual void SetHartWindow(IHartWindow* window) = 0;

    // ---- the main window as a window ----
    // For placing a tool relative to the terminal, minimising or restoring it.
    virtual QWidget* MainWindow() = 0;
    virtual void ClearReceiveWindow() = 0;

    // ---- settings: each tool reads and writes its own section of this file ----
    virtual std::string SettingsPath() const = 0;
    virtual void AddSettingsClient(IToolSettings* tool) = 0;
    virtual void RemoveSettingsClient(IToolSettings* tool) = 0;
};

// Set by the main window while it lives; tests set their own.
extern IToolPort* TerminalPort;
