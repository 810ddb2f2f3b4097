/*
 * Helper routines: three table-driven 16-bit CRCs, a base-64 text decoder, a hex text decoder,
 * calendar conversions between UNIX seconds and date fields, an IPv4 syntax check and printf-style
 * formatting. The CRC tables are built the first time they are used, by the function-local
 * statics, and are reused afterwards. The calendar code works on whole years from 1970 to 2106
 * with 32-bit seconds, and out-of-range fields fall back to fixed values instead of failing.
 */
#include "engine/Routines.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace {

// ---- CRC tables, computed once from their polynomials ----

std::array<uint16_t, 256> MakeReflectedTable(uint16_t poly)
{
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ poly) : static_cast<uint16_t>(c >> 1);
        t[i] = c;
    }
    return t;
}

std::array<uint16_t, 256> MakeMsbFirstTable(uint16_t poly)
{
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int k = 0; k < 8; ++k)
            c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ poly) : static_cast<uint16_t>(c << 1);
        t[i] = c;
    }
    return t;
}

const std::array<uint16_t, 256>& KermitTable()
{
    static const auto t = MakeReflectedTable(0x8408);
    return t;
}

const std::array<uint16_t, 256>& CcittTable()
{
    static const auto t = MakeMsbFirstTable(0x1021);
    return t;
}

const std::array<uint16_t, 256>& ModbusTable()
{
    static const auto t = MakeReflectedTable(0xA001);
    return t;
}

// ---- calendar ----

constexpr uint32_t kDay = 86400;
// Days from 1 January to the first of each month in a common year.
constexpr std::array<uint32_t, 12> kMonthStartDays{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// UNIX seconds of 1 January of the year; years outside 1970..2106 count as 1970.
uint32_t YearStart(int32_t year)
{
    // Any year outside the range starts at 0 seconds.
    if (year < 1970 || year > 2106)
        return 0;
    uint64_t days = 0;
    for (int32_t y = 1970; y < year; ++y)
        days += IsLeap(y) ? 366 : 365;
    return static_cast<uint32_t>(days * kDay);
}

// Sum of the remaining parts, wrapped to 32 bits like the unsigned seconds they make up.
uint32_t Compose(uint32_t yearStart, int32_t month, bool leap, int32_t day, int32_t hour, int32_t minute,
                 int32_t second)
{
    int64_t s = yearStart;
    // Month must be 1..12, because it indexes the month table directly; both callers clamp it
    // first.
    s += static_cast<int64_t>(kMonthStartDays[static_cast<size_t>(month - 1)]) * kDay;
    if (month > 2 && leap)
        s += kDay;
    // A day below 1 counts as the first of the month, so day - 1 is never negative.
    if (day < 1)
        day = 1;
    s += static_cast<int64_t>(day - 1) * kDay;
    s += static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
    // The sum is formed in 64 bits and then cut to 32, so an overflow wraps instead of being
    // undefined.
    return static_cast<uint32_t>(static_cast<uint64_t>(s));
}

} // namespace

uint16_t Crc16Kermit(const uint8_t* data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        Crc16KermitByte(data[i], crc);
    return crc;
}

void Crc16KermitByte(uint8_t byte, uint16_t& crc)
{
    // One table step: the low byte XORed with the input selects the entry, and the rest shifts
    // right. The start value is 0 and there is no final XOR.
    crc = static_cast<uint16_t>((crc >> 8) ^ KermitTable()[(crc ^ byte) & 0xFF]);
}

uint16_t Crc16Ccitt(const uint8_t* data, size_t length)
{
    const auto& t = CcittTable();
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ t[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

uint16_t Crc16Modbus(const uint8_t* data, size_t length)
{
    const auto& t = ModbusTable();
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ t[(crc ^ data[i]) & 0xFF]);
    // The register's two bytes are returned swapped.
    return static_cast<uint16_t>((crc << 8) | (crc >> 8));
}

int Ascii6ToInt(const char* text, uint32_t& value)
{
    uint32_t v = 0;
    int count = 0;
    uint32_t weight = 1;
    // Each character from '0' to 'o' is one base-64 digit, least significant first. "10" gives 1
    // and "01" gives 64; the return value is how many characters were used.
    while (count < 6 && text[count] >= '0' && text[count] <= 'o') {
        v += static_cast<uint32_t>(text[count] - 0x30) * weight;
        weight *= 64;
        ++count;
    }
    value = v;
    return count;
}

uint32_t Ascii6FieldToInt(const char* text, int width)
{
    if (width <= 0)
        return 0;
    if (width > 6)
        width = 6;
    int b = 0;
    // Leading spaces are skipped, and the characters after them fill the field up to width or a
    // terminator.
    while (b < width && text[b] == ' ')
        ++b;
    uint32_t v = 0;
    uint32_t weight = 1;
    for (int i = b; i < width && text[i] != '\0'; ++i) {
        const int digit = static_cast<unsigned char>(text[i]) - 0x30;
        v += static_cast<uint32_t>(digit) * weight; // negative digits wrap like the 32-bit sum
        weight *= 64;
    }
    return v;
}

uint32_t HexTextToU32(const char* text)
{
    uint32_t v = 0;
    // Reads at most 8 hex digits of either case, stopping at the first other character: "1aZ"
    // gives 0x1A.
    for (int i = 0; i < 8; ++i) {
        const char c = text[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        v = (v << 4) | d;
    }
    return v;
}

uint32_t YyMmDdHhMmSsToUnix(const char* text)
{
    int32_t f[6] = {};
    bool ended = false;
    for (int i = 0; i < 6; ++i) {
        int32_t pair[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            // Once the text ends, every remaining digit counts as 0, so a short text gives zero
            // fields.
            const char c = ended ? '\0' : text[i * 2 + k];
            if (c == '\0')
                ended = true;
            else
                pair[k] = c & 0x0F;
        }
        // Only the low nibble of each character is used, so the pair '1','2' gives 1*10 + 2 = 12.
        f[i] = pair[0] * 10 + pair[1];
    }
    const int32_t yy = f[0];
    int32_t month = f[1];
    if (month < 1 || month > 12)
        month = 1;
    // Leap day by the two-digit year, as the device texts count it.
    return Compose(YearStart(2000 + yy), month, yy % 4 == 0, f[2], f[3], f[4], f[5]);
}

uint32_t DateFieldsToUnix(DateFields& fields)
{
    if (fields.Second > 59)
        fields.Second = 0;
    if (fields.Minute > 59)
        fields.Minute = 0;
    if (fields.Hour > 23)
        fields.Hour = 0;
    if (fields.Day > 31)
        fields.Day = 1;
    if (fields.Month > 12 || fields.Month < 1)
        fields.Month = 1;
    // A year outside the table counts as 1970, leap rule included.
    const int32_t year = (fields.Year < 1970 || fields.Year > 2106) ? 1970 : fields.Year;
    return Compose(YearStart(year), fields.Month, IsLeap(year), fields.Day, fields.Hour, fields.Minute,
                   fields.Second);
}

void UnixToDateFields(uint32_t seconds, DateFields& fields)
{
    uint32_t s = seconds;
    int32_t year = 1970;
    // Whole years are subtracted while a full year's seconds remain; in a leap year fewer than 366
    // days stop the loop.
    while (s >= 365 * kDay) {
        if (IsLeap(year)) {
            if (s < 366 * kDay)
                break;
            s -= 366 * kDay;
        } else {
            s -= 365 * kDay;
        }
        ++year;
    }
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int32_t month = 1;
    for (;;) {
        uint32_t len = static_cast<uint32_t>(kMonthDays[month - 1]) * kDay;
        if (month == 2 && IsLeap(year))
            len += kDay;
        // December ends the loop even when seconds remain, which holds all of the year's
        // remainder.
        if (s < len || month == 12)
            break;
        s -= len;
        ++month;
    }
    fields.Year = year;
    fields.Month = month;
    // 2678400 seconds leave the month loop after January with 0 left, which gives day 1 at
    // 00:00:00.
    fields.Day = static_cast<int32_t>(s / kDay) + 1;
    const uint32_t rest = s % kDay;
    fields.Hour = static_cast<int32_t>(rest / 3600);
    fields.Minute = static_cast<int32_t>((rest % 3600) / 60);
    fields.Second = static_cast<int32_t>(rest % 60);
}

int IsIPv4Address(const char* text)
{
    int dots = 0;
    int digits = 0;
    int value = 0;
    for (int i = 0;; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // More than three digits in a group fails at once, whatever their value.
            if (++digits > 3)
                return 0;
            value = value * 10 + (c - '0');
            continue;
        }
        if (c != '.' && c != ':' && c != '\0')
            return 0;
        // A separator needs at least one digit before it, and the group it closes must be at most
        // 255.
        if (digits == 0 || value > 255)
            return 0;
        if (c == '.') {
            if (++dots > 3)
                return 0;
            digits = 0;
            value = 0;
            continue;
        }
        // Returns the index of the ':' or terminator, which is the length of the address part; the
        // address needs exactly three dots, otherwise 0.
        return dots == 3 ? i : 0;
    }
}

std::string FormatText(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return {};
    if (size_t(n) < sizeof buf)
        return std::string(buf, size_t(n));
    // The first call reported the full length, so the second call writes into a buffer one byte
    // longer to hold the terminator.
    std::string s(size_t(n) + 1, '\0');
    // The first pass used up the argument list, so it is started again before reuse.
    va_start(ap, fmt);
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    va_end(ap);
    s.resize(size_t(n));
    return s;
}
