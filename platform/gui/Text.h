#pragma once
// Text at the boundary between bytes and widgets, and numbers as text without the locale.
//
// Received and sent data stay bytes; they become a QString only where a widget shows them,
// through one cp1252 table. The table is a bijection: the five bytes that cp1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control characters of the same value,
// so every byte string survives the way to a widget and back.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/Exceptions.h"

// Raised by the conversions that have no default.
class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string& Msg) : Exception(Msg) {}
};

namespace Text {

QChar ByteToChar(uint8_t b);
// The byte of a character, or nothing for a character outside the table.
std::optional<uint8_t> ByteOfChar(QChar c);
// The byte of a character; a character outside the table gives '?'.
uint8_t CharToByte(QChar c);
bool CharHasByte(QChar c);

QString FromCp1252(const std::string& bytes);
QString FromCp1252(const char* data, size_t size);
// Characters outside the table become '?'.
std::string ToCp1252(const QString& text);
// All characters or nothing: false (and out unchanged) when one is outside the table.
bool TryToCp1252(const QString& text, std::string& out);

// The text without the characters of `blanks` at either end.
std::string Trim(const std::string& text, std::string_view blanks);

// Equal without regard to case, with the case folding of the Windows code page (ASCII, the
// Latin-1 letters and the cp1252 extras), as names of sections, keys and version entries compare.
bool SameText(const std::string& a, const std::string& b);

} // namespace Text

// Decimal text of a number.
std::string IntToStr(long long value);
// Upper-case hexadecimal, at least `digits` digits, zero-padded; a negative 32-bit value shows
// its two's complement (IntToHex(-1, 2) is "FFFFFFFF").
std::string IntToHex(long long value, int digits);

// Whole numbers in 32-bit range: optional blanks around, optional sign, decimal digits, or
// hexadecimal after "$" or "0x". Anything else (empty, other characters, out of range) is not a
// number: StrToIntDef gives the default, StrToInt raises EConvertError, TryStrToInt returns false.
bool TryStrToInt(const std::string& text, int& value);
int StrToIntDef(const std::string& text, int def);
int StrToInt(const std::string& text);

// A decimal number with `decimalSeparator` as its separator (the German settings use ','),
// optional sign and blanks around; raises EConvertError when the text is not such a number.
double StrToFloat(const std::string& text, char decimalSeparator = ',');
bool TryStrToFloat(const std::string& text, double& value, char decimalSeparator = ',');

// printf-style formatting in the "C" locale: "%0.2f" always writes '.', whatever the
// process locale says.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
