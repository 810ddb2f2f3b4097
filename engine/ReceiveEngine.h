#pragma once
// Interpretation of every received byte, in a fixed order of stages; no stage consumes a byte
// or hides it from the later ones:
//   1. modem-answer capture (AtCaptureOn)
//   2. the receive taps of TapStage::Capture (reply buffers of tool windows), in the order
//      they were added
//   3. the HART receiver (HartMode) or else the receive check of the check mode
//   4. FUP mode on a serial link: an RTS pulse per byte
//   5. auto-send trigger
//   6. the receive taps of TapStage::Packet (packet capture), in the order they were added
//   7. the receive display (Display)
// The main window owns one engine, keeps its flags up to date and calls ProcessRxByte for each
// byte the receive pump takes. Everything the engine cannot do itself (status panel, timers,
// sending, modem lines) goes out through IReceiveEvents and ILineControl; tool windows see the
// bytes and the counted verdicts through their taps.
//
// Receive checks (STX 0x02, ETX 0x03, CR 0x0D), texts only while RxCheckOn:
//   mode 1  "STX", "ETX", then "XOR ok" / "XOR!!!" for the byte after ETX (whatever its value)
//   mode 2  XOR through ETX, then two characters (high and low nibble + 0x20); no text
//   mode 3  "STX", "ETX", then four upper-case hex digits of the CRC-16/KERMIT: "CRC ok" /
//           "CRC!!!", counted
//   mode 5  (only while RxCheckOn) each CR-ended line "...Y01234" or "...N01234": the signed
//           byte sum through the letter + 13 against the five digits: "SUM ok" / "SUM!!!",
//           counted; then the edit line follows when the FTL pre-telegram awaited this reply
// A counted verdict goes to every tap's CheckVerdict (both stages, in their order), only while
// RxCheckOn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/LineControl.h"
#include "engine/LinkKind.h"
#include "engine/MonitorDisplay.h"
#include "engine/ReceiveTap.h"
#include "engine/RxRing.h"

class IReceiveEvents {
public:
    virtual ~IReceiveEvents() = default;
    // Status panel 6.
    virtual void ShowFrameState(const std::string& text) = 0;
    // Auto-send trigger: Timer1 interval ms, enabled.
    virtual void StartAutoSendTimer(int32_t ms) = 0;
    // The reply to the FTL pre-telegram has been judged: send the edit line now (btSendClick).
    virtual void SendEditLine() = 0;
    // Stage 3 in HART mode.
    virtual void HartByte(uint8_t b) = 0;
};

class ReceiveEngine {
public:
    static constexpr size_t AtCaptureSize = 64000;
    static constexpr size_t SumLineSize = 512;

    static constexpr uint32_t MaxBatch = 1024; // bytes per pump tick

    ReceiveEngine(IReceiveEvents& events, ILineControl& line);

    void ProcessRxByte(uint8_t b);
    // True while every stage before the display leaves the bytes alone (no capture, no tap
    // that wants bytes, no HART, no receive check, no FUP pulses, no auto-send trigger): then a
    // sequence of bytes can go to the display in one call. Asked once per call of
    // ProcessRxBytes and once per pump tick, so a tap may change its WantsBytes between them.
    bool DisplayOnly() const;
    // ProcessRxByte for each byte, oldest first.
    void ProcessRxBytes(const uint8_t* data, size_t n);
    // One tick of the receive pump: takes at most MaxBatch bytes from the ring, oldest first,
    // and processes each. batchCount grows with every byte taken, so a caller that catches an
    // exception from a stage still counts the bytes that went through; the rest stays in the
    // ring for the next tick.
    void PumpBatch(RxRing& ring, uint32_t& batchCount);

    // ---- the terminal's mode flags: this is their only copy; the main window sets them ----
    int CheckMode = 0;
    bool RxCheckOn = false;
    bool HartMode = false;
    bool FupMode = false;
    LinkKind LinkMode = LinkKind::Serial;
    bool AutoSendOn = false;
    uint8_t AutoStartChar = 0;
    int32_t AutoTime = 1000;
    uint8_t Send1State = 0;      // shared with the send framing (Send1PreTelegramSent, Send1Single)

    // ---- modem-answer capture (read by the modem-answer wait) ----
    bool AtCaptureOn = false;
    std::vector<uint8_t> AtCaptureBuffer; // AtCaptureSize bytes
    int32_t AtCaptureLength = 0;          // excess bytes are dropped
    void StartAtCapture();                // length 0, capture on
    void StopAtCapture() { AtCaptureOn = false; }

    // ---- receive taps (main thread) ----
    // A tap added twice keeps its first place; a tap may add or remove taps, itself included,
    // from inside its calls: a tap removed then gets no further call, one added gets the next
    // byte.
    void AddTap(IReceiveTap* tap, TapStage stage);
    void RemoveTap(IReceiveTap* tap);
    size_t TapCount() const;

    // ---- receive display ----
    MonitorDisplay Display;

    // Receive-check state: 0 inside a frame, 10 after ETX, 11..13 further check characters,
    // 1 passed, 6 failed (modes 2 and 3).
    int32_t RxCheckState() const { return checkState_; }
    // The check-mode-5 line count: characters of the current sum line.
    int32_t SumLineCount() const { return sumCount_; }
    // Starts the check-mode-5 sum line afresh (the device presets do when they choose mode 5).
    void ResetSumLine() { sumCount_ = 0; }

private:
    void ReceiveCheck(uint8_t b);
    void CheckXorByte(uint8_t b);
    void CheckXorChars(uint8_t b);
    void CheckCrcHex(uint8_t b);
    void CheckSumLine(uint8_t b);
    void Verdict(bool ok, const char* okText, const char* failText);
    void Panel(const char* text);
    struct Tap {
        IReceiveTap* tap;
        TapStage stage;
    };
    void RunTaps(TapStage stage, uint8_t b);
    void TapsVerdict(bool ok);
    bool TapsWantBytes() const;
    void DropRemovedTaps();
    struct TapScope;

    IReceiveEvents& events_;
    ILineControl& line_;

    uint32_t checkValue_ = 0;
    int32_t checkState_ = 0;
    bool badDigit_ = false;
    // The current line of check mode 5 and its count.
    uint8_t SumLineBuffer[SumLineSize] = {};
    int32_t sumCount_ = 0;
    std::vector<Tap> taps_;   // in the order they were added; removed ones are nullptr while in use
    int tapCalls_ = 0;        // depth of calls into taps
    bool tapsRemoved_ = false;
};
