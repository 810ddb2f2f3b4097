/*
 * Turns one frame line of the list into memo lines. The line must have a fixed layout of hex
 * groups and blanks: start, then a short or long address, command, byte count, two status bytes,
 * and a data group. The parser checks that layout, writes the header lines, and writes a data
 * readout only for commands 0/11, 1, 2, 3 and 13/18. DataField holds the data digits so that every
 * layout can check that its bytes are there before reading them. The hex helpers do the number,
 * packed-text, date and float conversions, and no state lasts from one call to the next.
 */
#include "tools/HartDecoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace hart {

namespace {

// Ten blanks, as wide as the labels "Start     " and "Telegramm ", so detail lines line up under
// the values.
const std::string Indent(10, ' ');

// The characters a frame line's hex groups are made of: '0' to 'F' (codes 0x30 to 0x46).
bool InRange(char c) { return c >= '0' && c <= 'F'; }

// False when the range runs past the end of the string, so callers can test positions without
// checking the length first.
bool AllInRange(const std::string& s, size_t from, size_t n)
{
    if (from + n > s.size())
        return false;
    for (size_t i = from; i < from + n; ++i)
        if (!InRange(s[i]))
            return false;
    return true;
}

// A position past the end counts as no blank.
bool BlankAt(const std::string& s, size_t i) { return i < s.size() && s[i] == ' '; }

// Lower-case a–f are mapped here; anything else uses the upper-case or digit formula and is masked
// to four bits, so a non-hex character still gives some value from 0 to 15 rather than an error.
uint32_t Nibble(char c)
{
    if (c >= 'a' && c <= 'f')
        return uint32_t(c - 'a' + 10);
    return uint32_t(c >= 'A' ? c - 'A' + 10 : c - '0') & 0x0F;
}

// The data of a frame line: hex digits, byte k at position 2k.
class DataField {
public:
    // Byte k of the data is digits 2k and 2k+1. For example, six digits hold bytes 0 to 2, so
    // Has(1, 2) is true and Has(2, 2) is false.
    explicit DataField(std::string digits) : digits_(std::move(digits)) {}
    // Whether bytes first .. first + n - 1 are all there.
    bool Has(size_t first, size_t n) const { return (first + n) * 2 <= digits_.size(); }
    // substr clips at the end, so bytes beyond the digits come back shorter or empty; the layouts
    // call Has first.
    std::string Digits(size_t first, size_t n) const { return digits_.substr(first * 2, n * 2); }
    uint32_t Byte(size_t k) const { return HexToInt(1, Digits(k, 1)); }
    // The four bytes from first on, most significant first, shown with FormatFloat.
    std::string Float(size_t first, char dp) const { return FormatFloat(HexToFloat(Digits(first, 4)), dp); }

private:
    std::string digits_;
};

// Entry i belongs to status bit 0x80 >> i. Each text but the last ends in a blank, so set bits
// join on one line.
const char* const StatusBitTexts[8] = {
    "0x80: Field Device malfunction ",
    "0x40: configuration changed ",
    "0x20: cold start ",
    "0x10: more status available ",
    "0x08: analogue output current fixed ",
    "0x04: analogue output saturated ",
    "0x02: non-primary varuiable out of limits ",
    "0x01: primary variable out of limits",
};

// Labels for data bytes 0 to 8 of a command 0 or 11 reply. The starred ones, together with the
// device ID, make up the long address.
const char* const IdentityLabels[9] = {
    " expansion",
    " manufacturer identification code *",
    " manufacturer'c device code *",
    " number of preambles required",
    " universal command revision",
    " device specific command revision",
    " software revision",
    " hardware revision",
    " device function flags",
};

const char* const LengthMismatch = "          Die Datenlänge ist anders wie erwartet!";

} // namespace

// Shifts in 2 × count nibbles, so a short text is padded on the right. For example, HexToInt(2,
// "1A") gives 0x1A00, not 0x1A. With count up to 4, the result fits in 32 bits.
uint32_t HexToInt(int count, const std::string& hex)
{
    uint32_t v = 0;
    for (int i = 0; i < count * 2; ++i)
        v = v << 4 | (size_t(i) < hex.size() ? Nibble(hex[size_t(i)]) : 0);
    return v;
}

// Reinterprets the bits without any conversion, so "3F800000" gives 1.0.
float HexToFloat(const std::string& hex)
{
    const uint32_t bits = HexToInt(4, hex);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Character i comes from group i/4 (six hex digits, 24 bits), at bit offset 18 − 6·(i % 4). Codes
// below 32 get 64 added. For example, bytes 04 10 41 give four 6-bit codes of 1, each raised to
// 65, which gives "AAAA".
std::string UnpackPackedAscii(int count, const std::string& hex)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        const int group = i / 4;
        // A group missing from the text reads as 0, and code 0 raised by 64 gives '@'.
        const uint32_t bytes = HexToInt(3, hex.size() > size_t(group) * 6 ? hex.substr(size_t(group) * 6, 6) : "");
        uint32_t code = (bytes >> (18 - 6 * (i % 4))) & 0x3F;
        if (code < 32)
            code += 64;
        out += char(code);
    }
    return out;
}

std::string FormatHartDate(const std::string& hex)
{
    // substr at position 0 on an empty string is allowed, and it and the guarded later bytes read
    // as 0. No field is zero-padded.
    return std::to_string(HexToInt(1, hex.substr(0, 2))) + "." + std::to_string(HexToInt(1, hex.size() > 2 ? hex.substr(2, 2) : "")) +
           "." + std::to_string(HexToInt(1, hex.size() > 4 ? hex.substr(4, 2) : "") + 1900);
}

// %.15G already drops trailing zeros. The exponent is then rewritten. For example, 1e-6 prints as
// "1E-06", which splits into mantissa "1", sign "-" and digits "06", and is rebuilt as "1E-6".
std::string FormatFloat(double value, char decimalPoint)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string s = buf;
    // The exponent without '+' and without leading zeros: "1E-6", "1.5E20".
    const size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mantissa = s.substr(0, e);
        std::string exponent = s.substr(e + 1);
        std::string sign;
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
            if (exponent[0] == '-')
                sign = "-";
            exponent.erase(0, 1);
        }
        // Keeps at least one digit, so an exponent of all zeros stays "0".
        while (exponent.size() > 1 && exponent[0] == '0')
            exponent.erase(0, 1);
        s = mantissa + "E" + sign + exponent;
    }
    // Done last, so a ',' separator never gets into the exponent handling.
    const size_t dot = s.find('.');
    if (dot != std::string::npos)
        s[dot] = decimalPoint;
    return s;
}

const char* CommandName(int command)
{
    switch (command) {
    case 0: return "Read Unique IDentifier";
    case 1: return "Read primary variable";
    case 2: return "Read current and percent of range";
    case 3: return "Read current and 4 dynamic variables";
    case 6: return "Write polling address";
    case 11: return "Read unique identifier associated with tag";
    case 12: return "Read Message";
    case 13: return "Read tag, descriptor, date";
    case 14: return "Read PV sensor information";
    case 15: return "Read output information";
    case 16: return "Read final assembly number";
    case 17: return "Write Message";
    case 18: return "Write tag, descriptor, date";
    case 19: return "Write final assembly number";
    case 107: return "Write burst mode transmitter variables";
    case 108: return "Write burst mode command number";
    case 109: return "Burst mode control";
    // Any command number not listed gets this fallback text.
    default: return "Kennt Veltrum (noch) nicht!";
    }
}

// Codes with bit 0x80 set are listed only where a single further bit is set. Any other combination
// falls to the default text.
const char* ResponseText(int code)
{
    switch (code) {
    case 0: return "OK";
    case 1: return "undefined";
    case 2: return "Invalid selection!";
    case 3: return "Passed parameter too large!";
    case 4: return "Passed parameter too small!";
    case 5: return "Too few data bytes received!";
    case 6: return "Device-specific command error!";
    case 7: return "In write-protect mode!";
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 28:
        return "Multiple meanings (look at Documentation)!";
    case 16: return "Access restricted!";
    case 32: return "Device is busy!";
    case 64: return "Command not implemented!";
    case 0x81: return "undefined!";
    case 0x82: return "Rx buffer overflow!";
    case 0x84: return "0 (reserved)!";
    case 0x88: return "Checksum error!";
    case 0x90: return "Framing error!";
    case 0xA0: return "Overrun error!";
    case 0xC0: return "parity error!";
    default: return "Kenn ich nicht!";
    }
}

// Layout: start (2 digits), blank, address (2 or 10 digits), blank, command, blank, count, blank,
// 4 status digits, blank, data. With a short address, the command is at 6, the count at 9 and the
// status at 12; with a long one they are at 14, 17 and 20.
Decoded DecodeFrameLine(const std::string& line, char decimalPoint)
{
    Decoded d;
    // 14 is a cheap first bound. The AllInRange checks below make sure every later field is really
    // there.
    if (line.size() < 14 || !AllInRange(line, 0, 2) || !BlankAt(line, 2))
        return d;
    size_t addressLength;
    // The short form is tried first. A long address has a hex digit at position 5, so it fails
    // this test and falls to the 10-digit one.
    if (BlankAt(line, 5) && AllInRange(line, 3, 2))
        addressLength = 2;
    else if (BlankAt(line, 13) && AllInRange(line, 3, 10))
        addressLength = 10;
    else
        return d;
    const size_t cmdAt = 3 + addressLength + 1;
    const size_t countAt = cmdAt + 3;
    const size_t statusAt = countAt + 3;
    if (!AllInRange(line, cmdAt, 2) || !BlankAt(line, cmdAt + 2) || !AllInRange(line, countAt, 2) ||
        !BlankAt(line, countAt + 2) || !AllInRange(line, statusAt, 4))
        return d;

    // From here on the header is valid, so the line counts as a frame even if its data is short or
    // missing.
    d.frame = true;
    const std::string address = line.substr(3, addressLength);
    const int command = int(HexToInt(1, line.substr(cmdAt, 2)));
    d.byteCount = int32_t(HexToInt(1, line.substr(countAt, 2)));
    const int response = int(HexToInt(1, line.substr(statusAt, 2)));
    const uint32_t deviceStatus = HexToInt(1, line.substr(statusAt + 2, 2));
    std::vector<std::string>& out = d.lines;

    out.push_back("Telegramm " + line);
    out.push_back("Start     " + line.substr(0, 2));
    std::string a = "Adresse   " + address;
    // Bit 0x40 of the first address byte is the slave's burst bit.
    if (HexToInt(1, address.substr(0, 2)) & 0x40)
        a += "  Slave im Burstmodus!";
    out.push_back(a);
    out.push_back("Befehl    0x" + line.substr(cmdAt, 2) + ", #" + std::to_string(command) + ": " + CommandName(command));
    out.push_back("Länge     " + std::to_string(d.byteCount));
    out.push_back("Status    0x" + line.substr(statusAt, 2) + ": " + ResponseText(response));
    std::string bits = Indent;
    for (int i = 0; i < 8; ++i)
        if (deviceStatus & (0x80u >> i))
            bits += StatusBitTexts[i];
    out.push_back(bits);

    // The count includes the response code and the status byte, so a count of 2 or less leaves no
    // data bytes.
    if (d.byteCount <= 2) {
        out.push_back("Dieses Telegramm enthält keine Daten!");
        out.push_back("");
        return d;
    }

    // The data group: from the blank after the status to the next blank.
    std::string digits;
    // Without a blank after the status, the data stays empty. Every Has check then fails, and each
    // layout reports a length mismatch.
    if (BlankAt(line, statusAt + 4)) {
        const size_t from = statusAt + 5;
        const size_t end = line.find(' ', from);
        digits = line.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    const DataField data(digits);
    out.push_back("Daten     " + digits);
    if (response != 0)
        out.push_back("          Die Daten könnten falsch sein! 1.Status ist nicht 0!");

    // A layout is written only when the count is the layout's and the line holds all its bytes.
    auto CheckDataLength = [&](int32_t expected) {
        if (d.byteCount == expected && data.Has(0, size_t(expected - 2)))
            return true;
        out.push_back(LengthMismatch);
        return false;
    };
    switch (command) {
    case 0:
    case 11:
        // 12 data bytes: nine single bytes, then the 3-byte device ID at byte 9.
        if (CheckDataLength(14)) {
            for (size_t k = 0; k < 9; ++k)
                out.push_back(Indent + "0x" + data.Digits(k, 1) + IdentityLabels[k]);
            out.push_back(Indent + "0x" + data.Digits(9, 3) + " device ID number *");
            out.push_back(Indent + "* aus diesen Elementen setzt sich die lange Adresse zusammen");
        }
        break;
    case 1:
        if (CheckDataLength(7))
            out.push_back(Indent + "PV units code: " + std::to_string(data.Byte(0)) + ", PV: " + data.Float(1, decimalPoint));
        break;
    case 2:
        if (CheckDataLength(10))
            out.push_back(Indent + "Strom: " + data.Float(0, decimalPoint) + " mA = " + data.Float(4, decimalPoint) + " %");
        break;
    // Layout: a 4-byte current, then groups of five (a unit byte plus a float) at bytes 4, 9, 14
    // and 19. Each group's minCount is 2 + first + 5; for PV that is 2 + 4 + 5 = 11.
    case 3: {
        // The current needs four data bytes; each variable after it is shown when the count
        // and the line hold all of its bytes.
        if (d.byteCount < 6 || !data.Has(0, 4)) {
            out.push_back(LengthMismatch);
            break;
        }
        std::string s = Indent + "Strom: " + data.Float(0, decimalPoint) + " mA";
        struct Variable {
            const char* name;
            int32_t minCount;
            size_t first;
        } const variables[] = {{", PV: ", 11, 4}, {", SV: ", 16, 9}, {", TV: ", 21, 14}, {", FV: ", 26, 19}};
        for (const Variable& v : variables) {
            // Earlier variables only need a count of at least their minCount, but FV needs exactly
            // 26. For example, a count of 16 with all digits present shows the current, PV and SV.
            const bool shown = v.minCount == 26 ? d.byteCount == 26 : d.byteCount >= v.minCount;
            // Stops at the first variable that is missing, so no later variable is shown after a
            // gap.
            if (!shown || !data.Has(v.first, 5))
                break;
            s += v.name + std::to_string(data.Byte(v.first)) + " " + data.Float(v.first + 1, decimalPoint);
        }
        out.push_back(s);
        break;
    }
    case 13:
    case 18:
        // 21 data bytes: the tag is 6 bytes (8 packed characters), the descriptor is 12 bytes (16
        // characters) from byte 6, and the date is 3 bytes at byte 18.
        if (CheckDataLength(23)) {
            out.push_back(Indent + "tag   " + data.Digits(0, 6) + " - '" + UnpackPackedAscii(8, data.Digits(0, 6)) + "'");
            out.push_back(Indent + "desc. " + data.Digits(6, 12) + " - '" + UnpackPackedAscii(16, data.Digits(6, 12)) + "'");
            out.push_back(Indent + "date  " + data.Digits(18, 3) + " - " + FormatHartDate(data.Digits(18, 3)));
        }
        break;
    default:
        break;
    }
    // The empty line separates this decode from the next one in the memo.
    out.push_back("");
    return d;
}

} // namespace hart
