#pragma once
// The HART frame decoder: the text of a frame line of the HART window's list (as the link
// layer writes it) turned into readable memo lines: command name, response code, device
// status, and the data of the commands it knows. Every field is read only when the line holds
// all of its digits.
//
// Texts are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

namespace hart {

// Unsigned value of count (1 to 4) bytes of hex text, first byte most significant. Digits
// missing from the text count as 0.
uint32_t HexToInt(int count, const std::string& hex);
// The IEEE single of 4 bytes of hex text, first byte most significant.
float HexToFloat(const std::string& hex);
// HART packed ASCII: 3 bytes of hex text give 4 characters of 6 bits; exactly count characters
// come out (missing bytes count as 0).
std::string UnpackPackedAscii(int count, const std::string& hex);
// Day "." month "." year + 1900 of 3 bytes of hex text ("0F036A" gives "15.3.2006").
std::string FormatHartDate(const std::string& hex);
// General format with up to 15 significant digits and the given decimal separator: "20",
// "12.5", "1E-6", "1.5E20", "NAN", "INF", "-INF".
std::string FormatFloat(double value, char decimalPoint);

const char* CommandName(int command);
const char* ResponseText(int code);

struct Decoded {
    bool frame = false;              // false: not a frame line, nothing to show
    int32_t byteCount = 0;           // the decoded byte count
    std::vector<std::string> lines;  // memo lines, the last one empty
};
Decoded DecodeFrameLine(const std::string& line, char decimalPoint);

} // namespace hart
