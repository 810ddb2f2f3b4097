#pragma once
// The device-text decoder: one text sent by a gas data logger (RIZ900, RUR905, VER910) or a
// DuveDar, as a packet on the line or as an SMS, turned into readable German lines.
//
// The kind of text is told by its first character or an 8-character prefix. Numbers are
// base-64 digits ('0'..'o', least significant first), either in fixed fields or behind a tag
// character that names their channel; times are 32-bit seconds (Unix seconds, or seconds since
// 2000-01-01 for the DuveDar).
//
// The text ends at its first NUL or at its size, whichever comes first; nothing is read beyond
// it. Texts and lines are 8-bit text in code page 1252 ("Zähler" with 0xE4). The decoder keeps no
// state and raises nothing: a text it cannot read gives its one "unknown" line, and lines already
// given stay when a later part of the text fails.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Appends the decoded lines to lines; returns 0.
int DecodeDeviceText(std::string_view text, std::vector<std::string>& lines);

namespace devicetext {

// "%08.3f" of an IEEE single without the locale: "0001.500", "-001.500"; a value that is no
// number shows as "     nan", "     inf", "    -inf".
std::string FormatAnalog(float value);
// The single whose bit pattern is the low 32 bits of value.
float BitsToFloat(uint32_t value);

} // namespace devicetext
