/*
 * Builds the RAZe requests and decodes its replies for the window, with no shared state. Hex texts
 * pass through Nibble into FunctionOfText and DataBytesOfText, and RazeRequestFrame wraps them
 * with start byte, sum and end byte; RazeModbusRequest and DecodeModbusReply frame the Modbus read
 * with a CRC-16. Own replies are checked with CheckReply, then CurrentDataLabels and
 * SystemDataLabels break them into pairs of label name and text with the BCD and 4-byte float
 * helpers. SystemDataLabels hands back the firmware version, which RazeModbusRequest and the
 * placeholder lists use to decide whether the operating volume total is read and shown.
 */
#include "tools/RazeProtocol.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/Routines.h"

namespace raze {

namespace {

// The nibble is masked, so a whole byte gives its low digit and callers pass b >> 4 for the high
// one.
char Digit(unsigned nibble) { return "0123456789ABCDEF"[nibble & 15]; }

// Big-endian: the byte at p is the most significant; Be64 joins two such words, high word first.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t Be64(const uint8_t* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }

// Every "." is replaced, and FixedText output has at most one.
std::string Comma(std::string s)
{
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

} // namespace

// ---- requests ----

uint8_t Nibble(char c)
{
    // "0".."9" (48..57) keep their low four bits. "A" is 65, plus 9 makes 74 (0x4A), giving 10;
    // "a" gives 106 (0x6A), also 10. Any other character gives some nibble and raises no error.
    unsigned code = uint8_t(c);
    if (code > 64)
        code += 9;
    return uint8_t(code & 0x0F);
}

uint8_t FunctionOfText(const std::string& text)
{
    // Only the last two characters survive the 8-bit shift: "930" gives 0x09, then 0x93, then
    // 0x30. An empty text gives 0.
    uint8_t f = 0;
    for (char c : text)
        f = uint8_t(f << 4 | Nibble(c));
    return f;
}

Bytes DataBytesOfText(const std::string& text)
{
    Bytes data(RequestDataBytes, 0);
    const size_t chars = std::min(text.size(), RequestDataBytes * 2);
    // Even positions fill the high nibble and odd ones the low: "1A3" gives 0x1A, 0x30 and twelve
    // zero bytes.
    for (size_t i = 0; i < chars; ++i)
        data[i / 2] |= uint8_t(Nibble(text[i]) << (i % 2 ? 0 : 4));
    return data;
}

Bytes RazeRequestFrame(uint8_t address, uint8_t function, const std::string& dataText)
{
    Bytes f{FrameStart, address, function};
    const Bytes data = DataBytesOfText(dataText);
    f.insert(f.end(), data.begin(), data.end());
    // The sum covers the 17 bytes so far (start, address, function, 14 data) and wraps modulo 256;
    // with the three bytes added below, the frame has RequestLength bytes.
    uint8_t sum = 0;
    for (uint8_t b : f)
        sum = uint8_t(sum + b);
    f.push_back(sum);
    f.push_back(0x00);
    f.push_back(FrameEnd);
    return f;
}

Bytes RazeModbusRequest(uint8_t address, int32_t firmwareVersion)
{
    // Address, function 3, start register 0x0001 and a register count of 15 (firmware 550 and
    // below) or 16. The reply then carries 30 or 32 data bytes, and only 32 hold the operating
    // volume total.
    Bytes f{address, 0x03, 0x00, 0x01, 0x00, uint8_t(firmwareVersion < FirmwareWithVbTotal ? 15 : 16)};
    // Crc16Modbus gives the check with its bytes exchanged: its high byte goes first.
    const uint16_t crc = Crc16Modbus(f.data(), f.size());
    f.push_back(uint8_t(crc >> 8));
    f.push_back(uint8_t(crc));
    return f;
}

// ---- own replies ----

ReplyCheck CheckReply(const uint8_t* reply, size_t n)
{
    // These tests come first, so n is at least 6 before bytes n-2 and n-3 are read.
    if (n < MinReplyLength || reply[0] != FrameStart || reply[n - 1] != FrameEnd)
        return ReplyCheck::NoAnswer;
    // The high byte sits next to the end byte and the low byte before it.
    const unsigned stored = unsigned(reply[n - 2]) << 8 | reply[n - 3];
    unsigned sum = 0;
    // i + 3 < n stops before the two sum bytes and the end byte; the sum wraps at 16 bits.
    for (size_t i = 0; i + 3 < n; ++i)
        sum = (sum + reply[i]) & 0xFFFF;
    // Some firmware stores only the low byte of the sum.
    if (stored != sum && stored < 256 && sum >= 256)
        sum &= 0xFF;
    return stored == sum ? ReplyCheck::Ok : ReplyCheck::BadSum;
}

// ---- Modbus replies ----

ModbusCheck DecodeModbusReply(const uint8_t* r, size_t n, uint8_t address, ModbusValues& out)
{
    // Five bytes is the least a reply can have: address, function, byte count and the two CRC
    // bytes.
    if (n < 5 || r[0] != address || r[1] != 0x03)
        return ModbusCheck::Invalid;
    const size_t bc = r[2];
    // With bc = 32 the reply needs at least 37 bytes: 3 header bytes, 32 data bytes, then the CRC
    // at 35 and 36.
    if (n < bc + 5)
        return ModbusCheck::Invalid;
    const uint16_t crc = Crc16Modbus(r, bc + 3);
    if (r[bc + 3] != uint8_t(crc >> 8) || r[bc + 4] != uint8_t(crc))
        return ModbusCheck::Invalid;
    // The values are taken from the registers the reply holds, never from the check or from
    // bytes behind it.
    if (bc < 24)
        return ModbusCheck::TooShort;
    // The five values end at byte 27, that is 3 + 24, which is why 24 data bytes are needed; the
    // total at 27..34 needs 32. out is written only on Ok and keeps its earlier values otherwise.
    ModbusValues v;
    v.VnTotal = std::bit_cast<double>(Be64(r + 3));
    v.QVn = std::bit_cast<float>(Be32(r + 11));
    v.QVb = std::bit_cast<float>(Be32(r + 15));
    v.MeasT = std::bit_cast<float>(Be32(r + 19));
    v.MeasP = std::bit_cast<float>(Be32(r + 23));
    if (bc >= 32) {
        v.HasVbTotal = true;
        v.VbTotal = std::bit_cast<double>(Be64(r + 27));
    }
    out = v;
    return ModbusCheck::Ok;
}

LabelTexts ModbusLabels(const ModbusValues& v)
{
    // Each value feeds two labels, and the total is shown with 2 and with 4 decimals.
    LabelTexts t{
        {"lbVges", FixedText(v.VnTotal, 2)},
        {"lbVnGes", FixedText(v.VnTotal, 4)},
        {"lbQVn", FixedText(v.QVn, 2)},
        {"lbQVnMess", FixedText(v.QVn, 2)},
        {"lbQVb", FixedText(v.QVb, 2)},
        {"lbQVbMess", FixedText(v.QVb, 2)},
        {"lbT", FixedText(v.MeasT, 2)},
        {"lbTMess", FixedText(v.MeasT, 2)},
        {"lbP", FixedText(v.MeasP, 2)},
        {"lbPMess", FixedText(v.MeasP, 2)},
    };
    // Without the total, lbVbGes is not in the list, so that label keeps whatever it showed.
    if (v.HasVbTotal)
        t.emplace_back("lbVbGes", FixedText(v.VbTotal, 4));
    return t;
}

// ---- number formats ----

int32_t BcdToInt(const uint8_t* bytes, int count)
{
    // {0x12, 0x34} gives 1234. Nibbles above 9 are not rejected but count as their value; the sum
    // is built in 64 bits and then cut to 32.
    uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = v * 100 + (bytes[i] >> 4) * 10u + (bytes[i] & 15u);
    return int32_t(uint32_t(v));
}

std::string ShowBcdField(const uint8_t* bytes, int intDigits, bool signedField, int decDigits)
{
    std::string out;
    // The sign takes a whole byte of its own, ahead of the integer bytes.
    if (signedField)
        out += *bytes++ != 0 ? '-' : '+';
    bool written = false;
    // Whole zero bytes are skipped, and the first non-zero byte loses only a zero high nibble:
    // {0x00, 0x01, 0x23} with intDigits 6 gives "123". An all-zero integer part with no decimals
    // gives an empty text, or the sign alone.
    for (int k = 0; k < intDigits / 2; ++k) {
        const uint8_t b = *bytes++;
        if (!written) {
            if (b == 0)
                continue;
            if (b >> 4)
                out += Digit(b >> 4);
            out += Digit(b);
            written = true;
        } else {
            out += Digit(b >> 4);
            out += Digit(b);
        }
    }
    // {0x00, 0x12, 0x34} with two integer and four decimal digits gives "0,1234".
    if (decDigits / 2 > 0)
        out += written ? "," : "0,";
    for (int k = 0; k < decDigits / 2; ++k) {
        const uint8_t b = *bytes++;
        out += Digit(b >> 4);
        out += Digit(b);
    }
    return out;
}

std::string FixedText(double value, int decimals)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // Output that does not fit the buffer gives "?".
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

std::string Float4ToText(const uint8_t* b, int64_t offset)
{
    // Worked: bytes 01 40 00 00 give e = 1 and magnitude 0x400000 = 2^22, so 2^22 * 2^(1-23) = 1
    // and the text "1,00". There is no hidden bit: the magnitude is taken as it stands.
    const int e = int8_t(b[0]);
    const double magnitude = double(uint32_t(b[1] & 0x7F) << 16 | uint32_t(b[2]) << 8 | b[3]);
    // The number itself is a 32-bit float; the whole millions added to a total are added in
    // double precision, so a large total keeps its decimals.
    float v = float(std::ldexp(magnitude, e - 23));
    if (b[1] & 0x80)
        v = -v;
    // FixedText rounds to the nearest last decimal while Float4ToTextExact truncates, so the two
    // labels of one value can differ in their last digit.
    return Comma(FixedText(double(v) + double(offset), 2));
}

std::string Float4ToTextExact(const uint8_t* b, int64_t offset)
{
    // With e clamped, s = 23 - e stays within -17..63. The shifted mantissa and the offset times
    // 2^s then stay inside 128 bits, even for an offset of many billions.
    const int e = std::clamp<int>(int8_t(b[0]), -40, 40);
    const __int128 magnitude = uint32_t(b[1] & 0x7F) << 16 | uint32_t(b[2]) << 8 | b[3];
    const __int128 mantissa = (b[1] & 0x80) ? -magnitude : magnitude;
    // The value as num / 2^s, the offset included, so that the sign and the fraction agree.
    int s = 23 - e;
    // For e above 23 the number is whole: the mantissa is shifted up and s becomes 0, leaving no
    // fraction bits.
    __int128 num = s >= 0 ? mantissa : mantissa * (__int128(1) << -s);
    if (s < 0)
        s = 0;
    num += __int128(offset) * (__int128(1) << s);
    const bool negative = num < 0;
    const unsigned __int128 a = negative ? static_cast<unsigned __int128>(-num) : static_cast<unsigned __int128>(num);
    const unsigned __int128 mask = (static_cast<unsigned __int128>(1) << s) - 1;
    const unsigned long long whole = static_cast<unsigned long long>(a >> s);
    unsigned __int128 frac = a & mask;
    std::string out = negative ? "-" : "";
    out += FormatText("%llu,", whole);
    // Each pass takes the next decimal digit as the integer part of ten times the fraction.
    // Worked: 1.5 is mantissa 0x600000 with e = 1 and s = 22; whole is 1 and the fraction
    // 0x200000, which times 10 shifted by 22 gives 5, then 0, so "1,50".
    for (int i = 0; i < 2; ++i) {
        frac *= 10;
        out += char('0' + int(frac >> s));
        frac &= mask;
    }
    return out;
}

double TextToFloat(const std::string& text)
{
    std::string s = text;
    // Only the first comma becomes a point, so "1,5,2" reads as 1.5.
    const size_t comma = s.find(',');
    if (comma != std::string::npos)
        s[comma] = '.';
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    // The sign is taken off here because std::from_chars accepts no leading "+". A second sign, as
    // in "--1", then fails the digit test and gives 0.
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    // Requiring a digit or point also keeps from_chars from reading "inf" or "nan"; "-.5" is read
    // as -0.5.
    if (i >= s.size() || !(std::isdigit(uint8_t(s[i])) || s[i] == '.'))
        return 0;
    double v = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc())
        return 0;
    return negative ? -v : v;
}

// ---- replies as label texts ----

LabelTexts CurrentDataLabels(const uint8_t* r, size_t n, bool showValues)
{
    LabelTexts t;
    // A shorter reply yields no labels at all, so the window keeps its previous texts.
    if (n < CurrentDataLength)
        return t;
    // Printing packed BCD bytes in hex shows their digits: 0x24 prints as "24". The year is its
    // two bytes r[5] and r[6] side by side.
    const std::string date = FormatText("%02x.%02x.%02x%02x", r[8], r[7], r[5], r[6]);
    const std::string time = FormatText("%02x:%02x:%02x", r[9], r[10], r[11]);
    t.emplace_back("lbDatum", date);
    t.emplace_back("lbZeit", time);
    t.emplace_back("lbUhrzeit", date + " " + time);
    // Two BCD bytes at 16..17 count whole millions added to the total at 18: 0x00 0x12 adds
    // 12,000,000.
    const int64_t millions = int64_t(BcdToInt(r + 16, 2)) * 1000000;
    struct Value {
        const char *main, *exact, *plain;
        size_t at;
        int64_t offset;
    };
    // Each row holds the main, exact and plain label names, the float's byte position and the
    // offset added to it.
    const Value values[] = {
        {"lbQVn", "lbQVnLL", "lbQVnF", 12, 0},
        {"lbVges", "lbVGesLL", "lbVGesF", 18, millions},
        {"lbT", "lbTLL", "lbTF", 22, 0},
        {"lbP", "lbPLL", "lbPF", 26, 0},
    };
    // The three loops keep all main labels ahead of the exact ones, and those ahead of the plain
    // ones.
    for (const Value& v : values)
        if (showValues)
            t.emplace_back(v.main, Float4ToText(r + v.at, v.offset));
    for (const Value& v : values)
        t.emplace_back(v.exact, Float4ToTextExact(r + v.at, v.offset));
    for (const Value& v : values)
        t.emplace_back(v.plain, Float4ToText(r + v.at, v.offset));
    // The error word's high byte r[31] is printed first.
    t.emplace_back("lbError", FormatText("%02X%02X", r[31], r[30]));
    t.emplace_back("lbPower", FormatText("%02X", r[32]));
    const char* power = "????";
    switch (r[32]) {
    case 0x40: power = "Batterie"; break;
    case 0x80: power = "Extern"; break;
    case 0xC0: power = "Ext.& Batterie"; break;
    }
    t.emplace_back("lbPowTxt", power);
    return t;
}

LabelTexts SystemDataLabels(const uint8_t* r, size_t n, int32_t& firmwareVersion)
{
    LabelTexts t;
    // A shorter reply yields no labels and leaves firmwareVersion as it was.
    if (n < SystemDataLength)
        return t;
    // A field takes a sign byte when sign is set, then i/2 and d/2 bytes: lbDichte at 15 uses
    // 15..17, so lbNmol starts at 18.
    auto bcd = [&](const char* label, size_t at, int i, int d, bool sign = false) {
        t.emplace_back(label, ShowBcdField(r + at, i, sign, d));
    };
    auto pick = [](unsigned code, std::initializer_list<const char*> texts, const char* other) {
        return code < texts.size() ? std::string(texts.begin()[code]) : std::string(other);
    };
    // Each of the four bytes is printed as a decimal number of its own: {1, 2, 3, 4} gives "1234".
    t.emplace_back("lbKennwort", FormatText("%d%d%d%d", r[7], r[8], r[9], r[10]));
    t.emplace_back("lbAdresse", FormatText("%d%d%d", r[11], r[12], r[13]));
    t.emplace_back("lbBerechnung", r[14] ? "AGA NX19" : "Festwert");
    bcd("lbDichte", 15, 2, 4);
    bcd("lbNmol", 18, 2, 2);
    bcd("lbCmol", 20, 2, 2);
    bcd("lbKF", 22, 2, 4);
    t.emplace_back("lbDatum", FormatText("%02x.%02x.%02x", r[27], r[26], r[25]));
    t.emplace_back("lbZeit", FormatText("%02x:%02x:%02x", r[28], r[29], r[30]));
    bcd("lbVmax", 31, 6, 0);
    bcd("lbIFaktor", 34, 2, 4);
    t.emplace_back("lbModImpAus", pick(r[37], {"Vb HF", "Vb NF", "VbK.HF", "VbK.NF"}, "VbX"));
    t.emplace_back("lbImpFaktor", pick(r[38], {"0,01", "0,1", "1,0", "10,0", "100,0"}, "???"));
    t.emplace_back("lbModul", pick(r[39], {"RS485", "M-Bus", "MBSheet"}, "Unbekannt"));
    t.emplace_back("lbKW2", FormatText("%d%d%d%d", r[40], r[41], r[42], r[43]));
    bcd("lbVnGes", 44, 10, 4);
    bcd("lbVbGes", 51, 10, 4);
    static const int widths[] = {15, 20, 25, 32, 40, 50, 80, 100, 150, 200, 250, 300, 400, 500, 600, 800, 1000};
    const int dn = BcdToInt(r + 58, 1);
    t.emplace_back("lbDN", dn >= 0 && dn <= 16 ? std::to_string(widths[dn]) : std::string("???"));
    bcd("lbKVcnt", 59, 6, 2);
    t.emplace_back("lbKorMode", r[63] ? "aktiv" : "inaktiv");
    t.emplace_back("lbKorIndex", std::to_string(r[64]));
    // Nine points of six bytes each: three for the volume (four integer and two decimal digits) at
    // 65 + 6k, then a sign byte and two bytes for the error at 68 + 6k.
    for (int k = 0; k < 9; ++k) {
        bcd(("lbKorVb" + std::to_string(k + 1)).c_str(), 65 + 6 * k, 4, 2);
        bcd(("lbKorEr" + std::to_string(k + 1)).c_str(), 68 + 6 * k, 2, 2, true);
    }
    bcd("lbToffset", 123, 2, 2, true);
    bcd("lbPoffset", 126, 2, 2, true);
    bcd("lbTstd", 129, 2, 2);
    bcd("lbPstd", 131, 4, 4);
    t.emplace_back("lbTPkor", pick(r[135], {"inaktiv", "t M p E", "t&p E", "t E p M", "t E p M"}, "t&p X"));
    bcd("lbTkor", 136, 2, 2, true);
    bcd("lbPkor", 139, 4, 2);
    // 0x05 0x51 gives 551 and the label "05.51".
    firmwareVersion = BcdToInt(r + 143, 2);
    t.emplace_back("lbFW", FormatText("%02d.%02d", firmwareVersion / 100, firmwareVersion % 100));
    t.emplace_back("lbHW", FormatText("%02x.%02x", r[145], r[146]));
    t.emplace_back("lbModIaus", pick(r[147], {"QVb", "QVn"}, "QVbX"));
    // The four secondary address bytes are printed from the last to the first.
    t.emplace_back("lbSekAdr", FormatText("%02x%02x%02x%02x", r[151], r[150], r[149], r[148]));
    // A reply of 155 or 156 bytes holds every other field but not bytes 152 and 153.
    if (n < SystemDataLineLength) {
        t.emplace_back("lbBR", "--");
        t.emplace_back("lbParity", "--");
    } else {
        t.emplace_back("lbBR", pick(r[152], {"300", "1200", "2400", "9600"}, "???"));
        t.emplace_back("lbParity", pick(r[153], {"none", "even"}, "???"));
    }
    return t;
}

LabelTexts ValueLabelPlaceholders(int32_t firmwareVersion)
{
    LabelTexts t;
    for (const char* l : {"lbVges", "lbVnGes", "lbQVn", "lbQVb", "lbT", "lbP"})
        t.emplace_back(l, "0,0");
    if (firmwareVersion >= FirmwareWithVbTotal)
        t.emplace_back("lbVbGes", "0,0");
    return t;
}

LabelTexts DisplayPlaceholders(int32_t firmwareVersion)
{
    // Written in list order, lbVnGes (and from firmware 551 on, lbVbGes) first gets "0,0" from the
    // value placeholders and ends with the x pattern from rest.
    LabelTexts t{
        {"lbDatum", "00.00.0000"}, {"lbZeit", "00:00:00"}, {"lbKennwort", "xxxx"}, {"lbKW2", "xxxx"},
        {"lbAdresse", "xxx"}, {"lbSekAdr", "xxxxxxxx"}, {"lbModul", "KennInet"}, {"lbFW", "xx.xx"},
        {"lbHW", "xx.xx"}, {"lbError", "xxxx"}, {"lbPower", "xx"}, {"lbPowTxt", "Ohne"},
    };
    const LabelTexts values = ValueLabelPlaceholders(firmwareVersion);
    t.insert(t.end(), values.begin(), values.end());
    const LabelTexts rest{
        {"lbDN", "xxxx"}, {"lbBerechnung", "irgendwie"}, {"lbDichte", "xx,xxxx"}, {"lbKF", "xx,xxxx"},
        {"lbNmol", "xx,xx"}, {"lbCmol", "xx,xx"}, {"lbVnGes", "xxxxxxxxxx,xxxx"}, {"lbVbGes", "xxxxxxxxxx,xxxx"},
        {"lbToffset", "+xx,xx"}, {"lbPoffset", "+xx,xx"}, {"lbTstd", "xx,x"}, {"lbTkor", "xx,x"},
        {"lbPstd", "xxx,xxx"}, {"lbKVcnt", "xxxxxx,xx"}, {"lbModImpAus", "x"}, {"lbImpFaktor", "x"},
        {"lbModIaus", "x"}, {"lbTPkor", "x"}, {"lbVmax", "xxxxxx"}, {"lbIFaktor", "x,xxxx"},
        {"lbPkor", "xxx,x"}, {"lbKorMode", "jn"}, {"lbKorIndex", "x"},
    };
    t.insert(t.end(), rest.begin(), rest.end());
    for (int k = 1; k <= 9; ++k) {
        t.emplace_back("lbKorVb" + std::to_string(k), "xxx,x");
        t.emplace_back("lbKorEr" + std::to_string(k), "xxx,x");
    }
    t.emplace_back("lbBR", "xx");
    t.emplace_back("lbParity", "xx");
    return t;
}

// ---- keys ----

char FilterHexKey(char key)
{
    // Control characters such as backspace pass. Bytes of 128 and above are not below 32 once
    // taken as unsigned, so they are dropped.
    const uint8_t k = uint8_t(key);
    if (k < 32 || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F'))
        return key;
    if (key >= 'a' && key <= 'f')
        return char(key - 'a' + 'A');
    return 0;
}

char FilterDataKey(char key)
{
    if (key == '+' || key == '-' || key == ',')
        return key;
    return FilterHexKey(key);
}

char FilterLimitKey(char key)
{
    // No hex letters pass here, and "." becomes "," to match the comma that TextToFloat reads.
    if (uint8_t(key) < 32 || (key >= '0' && key <= '9') || key == '+' || key == '-' || key == ',')
        return key;
    return key == '.' ? ',' : 0;
}

} // namespace raze
