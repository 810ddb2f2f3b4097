#pragma once
// The HART link layer of the terminal: frames leave with their XOR check byte while RTS keys
// the modem's transmitter for a number of 9 ms ticks; slave frames are found in the received
// bytes, checked and kept in HartFrameTable for the HART window.
//
// Threads: Send and ReceiveByte run on the main thread. Tick runs on the multimedia timer
// thread (STimer2, 20 ms, 9 ms while a hold runs); it touches only the atomic hold, idle and
// tick counters and the modem lines. The main thread abandons a frame interrupted by 15 idle
// ticks when the next byte arrives, which has the same effect as abandoning it on the tick.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/LineControl.h"

// A HART frame on the line: preamble of 0xFF (the receiver needs at least 2), delimiter (bit 7:
// 5-byte address, else 1 byte), address, command, byte count, data, check byte (XOR of
// everything from the delimiter through the last data byte). Received slave frames start with
// 0x01, 0x06, 0x81 or 0x86 (bit 0 set: burst frames); the HART window's master frames with
// 0x02 or 0x82, handed over without the check byte, which the send side appends.
using HartFrame = std::vector<uint8_t>;

class IHartEvents {
public:
    virtual ~IHartEvents() = default;
    // One line of the HART window's frame list (lstHART).
    virtual void AddListLine(const std::string& line) = 0;
    // btBurst caption: "Stop Burst" when active, else "Start Burst".
    virtual void ShowBurst(bool active) = 0;
    // Sends the master frame that waited for the gap after a received frame (SendData).
    virtual void SendPendingTelegram(const HartFrame& frame) = 0;
};

class HartLink {
public:
    static constexpr uint32_t RecordSize = 256;
    static constexpr uint32_t TableSize = 256;
    static constexpr int32_t IdleAbandonTicks = 15; // 300 ms without a byte
    static constexpr int SendTickMs = 9;
    static constexpr int IdleTickMs = 20;

    explicit HartLink(IHartEvents& events);

    // ---- send side (main thread) ----

    // Check byte: XOR from the first byte that is not 0xFF to the end; 0 for a frame of 0xFF only.
    static uint8_t CheckByte(const uint8_t* frame, size_t m);
    // 9 ms ticks RTS stays up for a frame of m bytes: m + m / 10, plus 1 when m % 10 >= 5.
    static int32_t HoldTicks(size_t m);
    // Keys the transmitter (RTS up, DTR down), starts the hold and returns the m + 1 bytes to
    // write to the serial port. The caller colours the lamps and sets STimer2 to 9 ms.
    HartFrame Send(const uint8_t* frame, size_t m, ILineControl& line);

    // ---- STimer2 tick (timer thread) ----
    enum class TickResult {
        Holding,   // the hold runs on
        HoldEnded, // RTS dropped and DTR raised: lamps back (on the main thread), STimer2 to 20 ms
        Idle,      // idle and wait ticks counted
    };
    TickResult Tick(ILineControl& line);

    // ---- receive side (main thread) ----
    void ReceiveByte(uint8_t b);
    // Receiver idle, counters of the current frame cleared (HART mode switched on).
    void ResetReceiver();

    // The list line of a record: hex groups, one blank between them: delimiter, address,
    // command, byte count, status (two bytes), data, check. An empty data group (byte count 2)
    // leaves its place between two blanks; a byte count below 2 lists the bytes that are there
    // as status.
    static std::string ListLine(const uint8_t* record);

    // ---- shared with the HART window ----
    uint8_t HartFrameTable[TableSize][RecordSize] = {};
    uint32_t HartFrameWriteIndex = 0;
    uint32_t HartFrameReadIndex = 0;
    bool HartWindowVisible = false;
    bool HartBurstActive = false;
    HartFrame HartPendingTelegram; // at most RecordSize bytes; empty: none
    std::atomic<uint32_t> HartTickCount{0};   // 20 ms ticks; the HART window zeroes it before a wait

    int32_t HoldCount() const { return holdCount_.load(); }
    bool InFrame() const { return frameCount_ != 0; }

private:
    void CompleteFrame();
    void ListNewRecords();

    IHartEvents& events_;
    // Ending a hold and starting one never interleave: a tick never drops RTS for a frame whose
    // hold has just been set.
    std::mutex holdLock_;
    std::atomic<int32_t> holdCount_{0};
    std::atomic<int32_t> idleTicks_{0};

    uint8_t HartFrameBuffer[RecordSize] = {}; // the frame being collected, from the delimiter on
    int32_t frameCount_ = 0;
    int32_t expected_ = -1; // length without the check byte; -1 until the byte count arrived
    uint8_t delimiter_ = 0;
    uint8_t xor_ = 0;
    int32_t preamble_ = 0;
};
