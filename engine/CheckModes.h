#pragma once
// Framing and check values of sent telegrams, by check mode:
//   0 "Ohne CRC/BCC"      unchanged
//   1 "BCC-XOR (IEC)"     XOR byte behind the first ETX
//   2 "BCC-XOR (DFÜ)"     the same XOR as two characters 0x20..0x2F
//   3 "CRC16 (VER910)"    CRC-16/KERMIT as four upper-case hex digits behind the first ETX
//   4 "LRC (CardReader)"  XOR of the whole telegram appended
//   5 "SUM (FTL)"         FTL line: decimal byte sum + 13 and CR, with the pre-telegram
//   6 (RAZe device)       unchanged
// The XOR and the CRC start at each STX (STX itself excluded) and take every byte up to and
// including ETX; bytes after the first ETX are dropped. Without an ETX modes 1 to 3 send the
// telegram unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ascii {
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t ESC = 0x1B;
} // namespace Ascii

// Bits of Send1State.
constexpr uint8_t Send1PreTelegramSent = 0x01; // the FTL pre-telegram went out, its reply is awaited
constexpr uint8_t Send1Single = 0x80;          // single-send mode, caption "Send1"

// The pre-telegram that opens an FTL exchange.
inline const std::string FtlPreTelegram = "001NL00312\r";

// Name of a check mode as the operating-mode dialog lists it; empty for modes without one.
const char* CheckModeName(int checkMode);

struct FramedTelegram {
    std::vector<uint8_t> bytes;            // what goes on the line
    std::vector<std::string> panelTexts;   // frame-state texts for status panel 6, in order
};

// Frames one telegram as the send engine puts it on the line (for HART frames see HartLink).
//   cardReader  the card-reader device preset: a 3-byte header 0x60, n >> 8, n & 0xFF goes in
//               front (n = payload length - 1) and is framed with the payload
//   rxCheckOn   check mode 3 reports "AC-STX" and "AC-ETX"
//   send1State  Send1State, read and updated by check mode 5
// An empty payload gives an empty telegram.
FramedTelegram FrameTelegram(const uint8_t* data, size_t length, int checkMode, bool cardReader, bool rxCheckOn,
                             uint8_t& send1State);

// The running check of bytes typed one at a time (keyboard, control buttons, file send, modem
// commands): modes 1 and 2 keep a XOR, mode 3 a CRC, each reset at STX; after ETX a trailer
// follows the byte. The XOR is not reset after ETX: bytes typed before the next STX still
// enter it.
class TypedByteCheck {
public:
    // Feeds one byte that has just been sent; returns the trailer to send after it (usually
    // empty). Mode 3 adds "MCI-STX" and "MCI-ETX" to panelTexts when rxCheckOn is set.
    std::vector<uint8_t> Feed(uint8_t b, int checkMode, bool rxCheckOn, std::vector<std::string>* panelTexts = nullptr);

private:
    uint8_t xor_ = 0;
    uint16_t crc_ = 0;
};

// Automatic sending of the edit line.
namespace AutoSend {

// A received byte restarts the trigger delay when auto-send is on in trigger mode and the byte
// is the trigger byte. Trigger byte 0 means periodic sending, which no received byte touches.
inline bool Triggered(uint8_t b, bool autoSendOn, uint8_t autoStartChar)
{
    return autoSendOn && autoStartChar != 0 && b == autoStartChar;
}

// What one tick of the auto-send timer does.
struct TickAction {
    bool disableTimer = false; // trigger mode: one shot
    bool rearm = false;        // periodic mode: interval AutoTime, enabled again
    bool send = false;         // send the edit line
};

inline TickAction Tick(bool portClosedByError, bool autoSendOn, uint8_t autoStartChar)
{
    TickAction a;
    if (portClosedByError)
        return a;
    a.disableTimer = autoStartChar != 0;
    if (autoSendOn) {
        a.rearm = autoStartChar == 0;
        a.send = true;
    }
    return a;
}

} // namespace AutoSend
