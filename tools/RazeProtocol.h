#pragma once
// The RAZe gas volume corrector's protocols without windows: its own request and reply frames
// (0xCC ... 0xEE), the Modbus RTU read of its live values, the device's number formats (packed
// BCD, its 4-byte float) and the breakdown of the current-data and system-data replies into the
// texts of the window's value labels.
//
// Texts are 8-bit strings in code page 1252. Numbers are formatted without the locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace raze {

using Bytes = std::vector<uint8_t>;
// Label name and the text it shows, in the order the labels are written.
using LabelTexts = std::vector<std::pair<std::string, std::string>>;

constexpr uint8_t FrameStart = 0xCC;
constexpr uint8_t FrameEnd = 0xEE;
constexpr size_t RequestLength = 20;
constexpr size_t RequestDataBytes = 14;
// The shortest own reply: start, address, function, two sum bytes, end.
constexpr size_t MinReplyLength = 6;

constexpr uint8_t FnArchive = 0x01;
constexpr uint8_t FnCurrentData = 0x30;
constexpr uint8_t FnSystemData = 0x93;

// The shortest replies that hold every field their tables read (the data end four bytes before
// the frame's end).
constexpr size_t CurrentDataLength = 36;
constexpr size_t SystemDataLength = 155;
// System data this long and longer carry the baud rate and the parity.
constexpr size_t SystemDataLineLength = 157;

// The firmware from which the Modbus read includes the operating volume total.
constexpr int32_t FirmwareWithVbTotal = 551;

// ---- requests ----

// A character's nibble: its code, plus 9 above 64, low 4 bits ("0".."9", "A".."F", "a".."f"
// give their hex value).
uint8_t Nibble(char c);
// The function byte of a hex text: every character's nibble shifted in from the right.
uint8_t FunctionOfText(const std::string& text);
// The 14 data bytes of a data text: two nibbles a byte, high first, an odd last nibble as a
// high nibble, zero filled. Characters beyond the 28 that fit are not taken.
Bytes DataBytesOfText(const std::string& text);
// The 20-byte request: 0xCC, address, function, data, low byte of the sum of bytes 0..16,
// 0x00, 0xEE.
Bytes RazeRequestFrame(uint8_t address, uint8_t function, const std::string& dataText);
// Modbus RTU function 3 from register 1: 15 registers before firmware 551, else 16.
Bytes RazeModbusRequest(uint8_t address, int32_t firmwareVersion);

// ---- own replies ----

enum class ReplyCheck {
    Ok,
    NoAnswer, // empty, not 0xCC ... 0xEE, or too short to hold address, function and sum
    BadSum,
};
// Checks a RazeReplyFrame (0xCC, address, function, data, 16-bit sum, 0xEE): its sum (low byte
// before high byte, before the end byte) against the sum of bytes 0..n-4; a stored sum below 256
// is compared with the low byte of the computed one.
ReplyCheck CheckReply(const uint8_t* reply, size_t n);

// ---- Modbus replies ----

struct ModbusValues {
    double VnTotal = 0;
    float QVn = 0, QVb = 0, MeasT = 0, MeasP = 0;
    bool HasVbTotal = false;
    double VbTotal = 0;
};
enum class ModbusCheck {
    Ok,
    Invalid,  // other address or function, byte count beyond the bytes received, wrong CRC
    TooShort, // a valid reply whose registers do not hold the five values
};
// Checks the reply (address, function 3, byte count within the received bytes, CRC-16/MODBUS)
// and decodes its big-endian values. The operating volume total is taken when the byte count
// holds it (16 registers).
ModbusCheck DecodeModbusReply(const uint8_t* reply, size_t n, uint8_t address, ModbusValues& out);
// The labels of the values: "%0.2f" and "%0.4f" with a "." separator.
LabelTexts ModbusLabels(const ModbusValues& v);

// ---- number formats ----

// Packed BCD, most significant byte first, each byte's two digits as 0..99; the sum as a
// 32-bit number.
int32_t BcdToInt(const uint8_t* bytes, int count);
// Packed BCD with intDigits integer and decDigits decimal digits (even counts): leading zeros of
// the integer part dropped, "," before the fraction ("0," when no integer digit was written),
// with a sign byte first ("-" when non-zero, "+" otherwise) when signedField.
std::string ShowBcdField(const uint8_t* bytes, int intDigits, bool signedField, int decDigits);
// The device's 4-byte float: b0 a signed exponent, b1 bit 7 the sign, a 23-bit magnitude;
// value = sign * magnitude * 2^e * 2^-23, plus offset. Two decimals with a "," separator.
std::string Float4ToText(const uint8_t* bytes, int64_t offset);
// The same number in integer arithmetic, its two decimals truncated. Negative exponents (values
// below 0.5) are exact too; exponents beyond -40..40 are clamped into that range.
std::string Float4ToTextExact(const uint8_t* bytes, int64_t offset);
// The leading decimal number of a text whose first "," stands for "."; 0 when it has none.
double TextToFloat(const std::string& text);
// "%0.<decimals>f" in the "C" locale.
std::string FixedText(double value, int decimals);

// ---- replies as label texts ----

// The current data of a reply to function 0x30 of at least CurrentDataLength bytes. The four
// measured values go to their main labels only when showValues; the hidden test group's labels
// always get both renderings.
LabelTexts CurrentDataLabels(const uint8_t* reply, size_t n, bool showValues);
// The system data of a reply to function 0x93 of at least SystemDataLength bytes, and the
// firmware version they carry.
LabelTexts SystemDataLabels(const uint8_t* reply, size_t n, int32_t& firmwareVersion);

// The placeholders of the value labels: every label (ClearDisplay) or the measured values only
// (ClearValueLabels; the operating total only from firmware 551 on).
LabelTexts ValueLabelPlaceholders(int32_t firmwareVersion);
LabelTexts DisplayPlaceholders(int32_t firmwareVersion);

// ---- keys ----

// Control characters, digits and hex letters pass (lower case ones made upper case); any other
// key gives 0 (dropped).
char FilterHexKey(char key);
// The data field's filter: "+", "-" and "," pass as they are, the rest as FilterHexKey.
char FilterDataKey(char key);
// The analysis limits' filter: control characters, digits, "+", "-" and "," pass, "." becomes
// ",", any other key gives 0.
char FilterLimitKey(char key);

} // namespace raze
