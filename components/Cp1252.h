#pragma once
// The Windows code page 1252 as a one-to-one table between bytes and characters. The five
// bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
// characters of the same number, so every byte has a character and comes back unchanged.
#include <QChar>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Cp1252 {

QChar ToChar(std::uint8_t b);
// The byte of a character, or nothing for a character outside the code page.
std::optional<std::uint8_t> ToByte(QChar c);

QString Decode(std::string_view bytes);
// All characters or nothing: false (and out unchanged) when one is outside the code page.
bool Encode(const QString& text, std::string& out);

} // namespace Cp1252
