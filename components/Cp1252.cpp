/*
 * Converts between bytes and characters of code page 1252. ToChar looks up bytes 0x80 to 0x9F in a
 * 32-entry table and passes every other byte through as the character of the same number. ToByte
 * works through a reverse map that is built once by running ToChar over all 256 bytes. Decode and
 * Encode apply these one character at a time.
 */
#include "components/Cp1252.h"

#include <array>
#include <unordered_map>

namespace {

// Characters of the bytes 0x80 to 0x9F; every other byte is the character of the same number.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// The map is built on the first call and then kept; emplace keeps the first byte stored if two
// bytes ever gave the same character.
const std::unordered_map<char16_t, std::uint8_t>& Reverse()
{
    static const auto map = [] {
        std::unordered_map<char16_t, std::uint8_t> m;
        for (int b = 0; b < 256; ++b)
            m.emplace(Cp1252::ToChar(static_cast<std::uint8_t>(b)).unicode(), static_cast<std::uint8_t>(b));
        return m;
    }();
    return map;
}

} // namespace

namespace Cp1252 {

QChar ToChar(std::uint8_t b)
{
    if (b >= 0x80 && b <= 0x9F)
        return QChar(kHigh[b - 0x80]);
    return QChar(static_cast<char16_t>(b));
}

std::optional<std::uint8_t> ToByte(QChar c)
{
    const auto& m = Reverse();
    auto it = m.find(c.unicode());
    if (it == m.end())
        return std::nullopt;
    return it->second;
}

QString Decode(std::string_view bytes)
{
    QString s;
    // One character per byte, so the byte count is the exact final length.
    s.reserve(static_cast<qsizetype>(bytes.size()));
    for (char ch : bytes)
        s.append(ToChar(static_cast<std::uint8_t>(ch)));
    return s;
}

bool Encode(const QString& text, std::string& out)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text) {
        auto b = ToByte(c);
        if (!b)
            return false;
        bytes.push_back(static_cast<char>(*b));
    }
    out = std::move(bytes);
    return true;
}

} // namespace Cp1252
