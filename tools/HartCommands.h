#pragma once
// The HART master's frames and entry rules, without windows: the frames it builds (scan, burst
// control, commands from the entry), the key filter and the reader of the command entry, the
// scan's reply match and its result lines.
//
// A master frame leaves here without its check byte; the link layer appends it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hart {

using LongAddress = std::array<uint8_t, 5>; // manufacturer code, device type, device ID (3 bytes)

constexpr uint8_t PrimaryMasterBit = 0x80;
constexpr uint8_t BurstModeControl = 109; // 0x6D
constexpr int ScanPreamble = 20;
constexpr int LongPreamble = 7;
constexpr size_t ScanFrameLength = 24;
constexpr size_t BurstFrameLength = 16;

// The first address byte of a long frame: the manufacturer code keeps its low six bits, the
// master bit goes on top; bit 6 (burst) is never set by a master.
uint8_t LongAddressByte0(uint8_t manufacturerCode, uint8_t masterBit);

// 20 x FF, 02, polling address OR master bit, command 0, byte count 0.
std::vector<uint8_t> ScanFrame(uint8_t pollingAddress, uint8_t masterBit);
// 7 x FF, 82, address (byte 0 masked as above), command, byte count, data. At most 255 data
// bytes are taken.
std::vector<uint8_t> LongFrame(const LongAddress& address, uint8_t masterBit, uint8_t command,
                               const std::vector<uint8_t>& data);
// Burst mode control (command 109) with data 1 (start) or 0 (stop).
std::vector<uint8_t> BurstFrame(const LongAddress& address, uint8_t masterBit, bool start);

// ---- frame records as the link layer stores them (delimiter, address, command, count, ...) ----

inline bool IsLongFrame(const uint8_t* record) { return (record[0] & 0x80) != 0; }
inline bool IsBurstFrame(const uint8_t* record) { return (record[0] & 0x01) != 0; }
// The long address a long frame carries (address byte 0 reduced to the manufacturer bits).
LongAddress AddressOfLongFrame(const uint8_t* record);

// A reply to the scan frame of polling address p: a short frame from that address, command 0,
// byte count (signed) at least 14. Gives the device's long address from its identity bytes
// (manufacturer code, device type, device ID).
std::optional<LongAddress> MatchScanReply(const uint8_t* record, uint8_t pollingAddress);

// "03 1A2B3C4D5E": polling address and the five address bytes.
std::string ScanResultLine(uint8_t pollingAddress, const LongAddress& address);
// The address of a scan result line: character 0 '0', character 1 from '0' to 'F', a blank,
// then ten hex digits. Only the first 13 characters are examined.
std::optional<LongAddress> ParseScanResultLine(const std::string& line);

// ---- command entry ----

// What the entry's key filter does with a typed character (its Latin-1 code).
struct KeyAction {
    bool pass = false;  // an editing key: the edit handles it as usual
    std::string insert; // else: inserted at the caret in place of the key (empty: dropped)
};
// packedOpen: inside a "{...}" group of packed text; changed by the braces.
KeyAction FilterEntryKey(uint8_t key, bool& packedOpen);

// The entry read as command and data: hex bytes (two digits, or one digit for a lone nibble)
// and "{...}" groups of packed text, blanks between items. nullopt when the first item is not a
// hex byte (nothing to use as the command).
struct EntryCommand {
    uint8_t command = 0;
    std::vector<uint8_t> data;
};
std::optional<EntryCommand> ParseEntry(const std::string& entry);

// Packs text six bits per character: four characters give three bytes, a shorter tail gives
// n - n/4 bytes.
std::vector<uint8_t> PackAscii(const std::string& text);

} // namespace hart
