#pragma once
// A receive tap: a tool that wants to see received bytes registers one with the terminal
// instead of owning a field in the receive engine. Taps run on the main thread, in the order
// they were added, at one of two places in the engine's stages; no tap consumes a byte or
// hides it from the later stages.
#include <cstdint>

enum class TapStage {
    // After the modem-answer capture, before the HART receiver and the receive check: reply
    // buffers of windows that wait for a device's answer (FTL readout and line telegrams).
    Capture,
    // After the auto-send trigger, before the receive display: packet capture.
    Packet,
};

class IReceiveTap {
public:
    virtual ~IReceiveTap() = default;
    // One received byte.
    virtual void RxByte(uint8_t b) { (void)b; }
    // The receive check counted a verdict (check modes 3 and 5 while the receive check is on):
    // passed or failed. Taps that only count verdicts leave RxByte alone.
    virtual void CheckVerdict(bool ok) { (void)ok; }
    // True while the tap wants bytes; a tap that wants none lets the pump hand whole batches to
    // the display.
    virtual bool WantsBytes() const { return true; }
};
