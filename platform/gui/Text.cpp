/*
 * Converts between 8-bit code page 1252 text and QChar, compares names without regard to case, and
 * parses and formats numbers independent of the process locale. ByteToChar reads kHigh for 0x80 to
 * 0x9F and takes the byte as its own code point otherwise; ByteOfChar inverts this through a
 * reverse map built once. ToCp1252 writes '?' for a character without a byte, while TryToCp1252
 * fails instead. Number parsing and Format work under a "C" locale, so the decimal point does not
 * depend on the user's settings.
 */
#include "platform/gui/Text.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string_view>
#include <unordered_map>

namespace {

// 0x80..0x9F of cp1252; the undefined five keep their own value (C1 controls).
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const std::unordered_map<char16_t, uint8_t>& Reverse()
{
    // Built once on first use from the 32 table entries; entries that keep their own value map
    // back to themselves, so those code points round-trip as well.
    static const std::unordered_map<char16_t, uint8_t> map = [] {
        std::unordered_map<char16_t, uint8_t> m;
        for (int i = 0; i < 32; ++i)
            m.emplace(kHigh[i], static_cast<uint8_t>(0x80 + i));
        return m;
    }();
    return map;
}

locale_t CLocale()
{
    // Created once and shared by strtod_l and Format's uselocale.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Blanks allowed around a number.
constexpr std::string_view kNumberBlanks = " \t\r\n";

} // namespace

namespace Text {

QChar ByteToChar(uint8_t b)
{
    if (b >= 0x80 && b < 0xA0)
        return QChar(kHigh[b - 0x80]);
    return QChar(static_cast<char16_t>(b));
}

std::optional<uint8_t> ByteOfChar(QChar c)
{
    char16_t u = c.unicode();
    // Below 0x80 and from 0xA0 to 0xFF the code point equals the byte.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<uint8_t>(u);
    auto it = Reverse().find(u);
    if (it == Reverse().end())
        return std::nullopt;
    return it->second;
}

std::string Trim(const std::string& text, std::string_view blanks)
{
    // Empty or all-blank text gives an empty string; "  a b\t" with blanks " \t" gives "a b".
    size_t b = text.find_first_not_of(blanks);
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(blanks);
    return text.substr(b, e - b + 1);
}

namespace {
// Maps a byte to one representative of its case pair; both sides go through Fold, so only the
// pairing matters. 'A' (0x41) plus 32 gives 'a' (0x61); bytes not named here are returned
// unchanged.
unsigned char Fold(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}
} // namespace

bool SameText(const std::string& a, const std::string& b)
{
    // Folding keeps lengths, so strings of different size never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool CharHasByte(QChar c) { return ByteOfChar(c).has_value(); }

uint8_t CharToByte(QChar c) { return ByteOfChar(c).value_or(static_cast<uint8_t>('?')); }

QString FromCp1252(const char* data, size_t size)
{
    QString s;
    s.reserve(static_cast<qsizetype>(size));
    for (size_t i = 0; i < size; ++i)
        s.append(ByteToChar(static_cast<uint8_t>(data[i])));
    return s;
}

QString FromCp1252(const std::string& bytes) { return FromCp1252(bytes.data(), bytes.size()); }

std::string ToCp1252(const QString& text)
{
    std::string s;
    s.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text)
        s.push_back(static_cast<char>(CharToByte(c)));
    return s;
}

// out is assigned only on success and stays as it was when a character has no byte.
bool TryToCp1252(const QString& text, std::string& out)
{
    std::string s;
    s.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text) {
        auto b = ByteOfChar(c);
        if (!b)
            return false;
        s.push_back(static_cast<char>(*b));
    }
    out = std::move(s);
    return true;
}

} // namespace Text

std::string IntToStr(long long value) { return std::to_string(value); }

std::string IntToHex(long long value, int digits)
{
    // Negative values in 32-bit range print as 32-bit two's complement: -1 with digits 4 gives
    // "FFFFFFFF", since the width is only a minimum. The width is clamped to 0 through 16.
    unsigned long long u = value < 0 && value >= std::numeric_limits<int32_t>::min()
                               ? static_cast<uint32_t>(static_cast<int32_t>(value))
                               : static_cast<unsigned long long>(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", digits < 0 ? 0 : (digits > 16 ? 16 : digits), u);
    return buf;
}

bool TryStrToInt(const std::string& text, int& value)
{
    std::string s = Text::Trim(text, kNumberBlanks);
    size_t i = 0;
    bool negative = false;
    // The sign comes before the prefix: "-$10" gives -16.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits, such as "-", "$" or "0x", is rejected.
    if (i >= s.size())
        return false;
    long long acc = 0;
    for (; i < s.size(); ++i) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        acc = acc * base + d;
        // The cap keeps acc from overflowing and limits hexadecimal to 32 bits; "4294967296" stops
        // here.
        if (acc > 0xFFFFFFFFLL)
            return false;
    }
    if (base == 16) {
        // Hexadecimal covers the full 32 bits: "$FFFFFFFF" is -1.
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(acc));
        // "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 1.
        value = negative ? -v : v;
        return true;
    }
    if (negative)
        acc = -acc;
    // "-2147483648" is accepted, "2147483648" is not.
    if (acc < std::numeric_limits<int32_t>::min() || acc > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int>(acc);
    return true;
}

int StrToIntDef(const std::string& text, int def)
{
    int v;
    return TryStrToInt(text, v) ? v : def;
}

int StrToInt(const std::string& text)
{
    int v;
    if (!TryStrToInt(text, v))
        throw EConvertError("'" + text + "' ist kein gültiger Integerwert");
    return v;
}

bool TryStrToFloat(const std::string& text, double& value, char decimalSeparator)
{
    std::string s = Text::Trim(text, kNumberBlanks);
    if (s.empty())
        return false;
    // Only sign, digits, one separator and an exponent; strtod alone would take "inf", hex
    // and the other separator too.
    std::string c;
    bool seenSep = false, seenDigit = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char ch = s[i];
        if (ch >= '0' && ch <= '9') {
            seenDigit = true;
            c.push_back(ch);
        } else if (ch == decimalSeparator && !seenSep) {
            seenSep = true;
            c.push_back('.');
        } else if ((ch == '+' || ch == '-') && i == 0) {
            c.push_back(ch);
        } else if ((ch == 'e' || ch == 'E') && seenDigit) {
            c.push_back('e');
            size_t j = i + 1;
            if (j < s.size() && (s[j] == '+' || s[j] == '-'))
                c.push_back(s[j++]);
            if (j >= s.size())
                return false;
            for (; j < s.size(); ++j) {
                if (s[j] < '0' || s[j] > '9')
                    return false;
                c.push_back(s[j]);
            }
            break;
        } else {
            return false;
        }
    }
    // Text made only of a sign or separator, such as "+" or ",", has no digit.
    if (!seenDigit)
        return false;
    errno = 0;
    char* end = nullptr;
    double v = strtod_l(c.c_str(), &end, CLocale());
    // A value out of double's range, such as "1e999", sets ERANGE and is rejected.
    if (end != c.c_str() + c.size() || errno == ERANGE)
        return false;
    value = v;
    return true;
}

double StrToFloat(const std::string& text, char decimalSeparator)
{
    double v;
    if (!TryStrToFloat(text, v, decimalSeparator))
        throw EConvertError("'" + text + "' ist kein gültiger Gleitkommawert");
    return v;
}

std::string Format(const char* fmt, ...)
{
    // uselocale affects only this thread; the old locale is restored before returning.
    locale_t old = uselocale(CLocale());
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf consumes ap, so a second pass needs this copy.
    va_copy(ap2, ap);
    char buf[256];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string out;
    // n excludes the terminator. A 300-character result returns 300 on the first pass; the string
    // is grown to 301 for the second and cut back to 300. A negative n gives an empty string.
    if (n >= 0 && static_cast<size_t>(n) < sizeof buf) {
        out.assign(buf, static_cast<size_t>(n));
    } else if (n >= 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    uselocale(old);
    return out;
}
