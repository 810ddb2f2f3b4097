/*
 * Turns the text of a device SMS or packet into readable lines and appends them to the caller's
 * vector. DecodeDeviceText cuts the text at its first NUL through Input. It then picks one decoder
 * by a fixed prefix or by the first character. Each decoder reads fixed-width or tagged base-64
 * fields through Input's accessors, which give 0 or an empty part beyond the end. Tagged series
 * land in a Tagged record that Counters and Analogs format, and times pass through
 * UnixToDateFields. A text that no decoder accepts gets the unknown-device line.
 */
#include "tools/DeviceText.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/Routines.h"

namespace devicetext {

// Takes the 32 bits as the bit pattern of a float; memcpy does this without breaking C++ aliasing
// rules.
float BitsToFloat(uint32_t value)
{
    float f;
    std::memcpy(&f, &value, sizeof f);
    return f;
}

// Gives eight characters with three decimals and zeros after the sign. For example, 1.5 becomes
// "1.500" and then "0001.500", and -1.5 becomes "-001.500". A non-finite value is right-aligned
// with blanks, as in "     nan". A longer result is returned whole, not cut.
std::string FormatAnalog(float value)
{
    constexpr size_t width = 8;
    if (!std::isfinite(value)) {
        std::string t = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
        return std::string(width - t.size(), ' ') + t;
    }
    char buf[64];
    // 64 bytes hold even the largest finite float in fixed notation with three decimals.
    const auto r = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed, 3);
    std::string t(buf, r.ptr);
    if (t.size() >= width)
        return t;
    // Zeros go between the sign and the digits, as printf's '0' flag puts them.
    const size_t signs = t[0] == '-' ? 1 : 0;
    t.insert(signs, width - t.size(), '0');
    return t;
}

} // namespace devicetext

namespace {

using devicetext::BitsToFloat;
using devicetext::FormatAnalog;

const char* const kUnknownDevice = " SMS von einem unbekannten Ger\xE4t!";

// Unix seconds as "dd.mm.yyyy hh:mm:ss".
std::string DateTime(uint32_t seconds)
{
    DateFields f;
    UnixToDateFields(seconds, f);
    return FormatText("%02d.%02d.%04d %02d:%02d:%02d", f.Day, f.Month, f.Year, f.Hour, f.Minute, f.Second);
}

std::string TimeOfDay(uint32_t seconds)
{
    DateFields f;
    UnixToDateFields(seconds, f);
    return FormatText("%02d:%02d:%02d", f.Hour, f.Minute, f.Second);
}

// The text up to its first NUL, kept NUL-terminated so the base-64 readers stop at its end.
class Input {
public:
    // Everything from the first NUL on is dropped, so a text with an early NUL decodes as the
    // shorter text.
    explicit Input(std::string_view text) : s_(text.substr(0, text.find('\0'))) {}

    size_t Size() const { return s_.size(); }
    // The character at i, or 0 beyond the end.
    uint8_t At(size_t i) const { return i < s_.size() ? uint8_t(s_[i]) : 0; }
    bool StartsWith(std::string_view p) const { return std::string_view(s_).substr(0, p.size()) == p; }
    // Gives an empty part when pos is past the end; substr clips count to what is left.
    std::string Part(size_t pos, size_t count) const { return pos < s_.size() ? s_.substr(pos, count) : std::string(); }
    // A fixed field; the part beyond the end of the text is not read.
    uint32_t Field(size_t pos, int width) const
    {
        if (pos >= s_.size())
            return 0;
        // The width is capped at what remains, so a 6-wide field that starts 2 characters before
        // the end reads only those 2.
        return Ascii6FieldToInt(s_.c_str() + pos, int(std::min<size_t>(size_t(width), s_.size() - pos)));
    }
    // A run of 1 to 6 digits; returns their count (0: no digit here).
    int Number(size_t pos, uint32_t& value) const
    {
        value = 0;
        if (pos >= s_.size())
            return 0;
        // The count is 0 when pos is at or past the end, so callers that need exactly 6 digits
        // fail there.
        return Ascii6ToInt(s_.c_str() + pos, value);
    }

private:
    std::string s_;
};

// The 64 characters from '0' to 'o' are the digit alphabet; MP and raster characters use it too,
// so c - '0' gives 0 to 63.
bool IsDigit64(uint8_t c) { return c >= '0' && c <= 'o'; }
bool IsStatus(uint8_t c) { return c == 'M' || c == 'm' || c == 'S' || c == 's' || c == 'r' || c == ' '; }
// Gives the German plural ending for "Minute"; 0 and any count other than 1 get "n".
const char* Plural(int32_t n) { return n == 1 ? "" : "n"; }

// Tagged values: up to four tags in order, each optional. A tag without digits ends the series
// (its tag is taken, so the text moves on) and marks the text as bad.
struct Tagged {
    // The letters come from firstLetter + k for tag position k, so a skipped tag keeps the gap:
    // with tags "pqrs" and only q and s present, the letters are B and D.
    int count = 0;
    char letter[4] = {};
    uint32_t value[4] = {};
    bool noDigits = false;
};

// Each of the four tags is tried once, in order, at the current position, and a missing tag is
// passed over. For example, "p5r7" gives A:5, then C:7. pos ends behind the last digits read.
Tagged ReadTagged(const Input& in, size_t& pos, const char* tags, char firstLetter)
{
    Tagged t;
    for (int k = 0; k < 4; ++k) {
        if (in.At(pos) != uint8_t(tags[k]) || pos >= in.Size())
            continue;
        uint32_t v;
        const int digits = in.Number(pos + 1, v);
        // pos moves past the tag even without digits, so the caller's text moves on as the comment
        // above says.
        ++pos;
        if (digits == 0) {
            t.noDigits = true;
            break;
        }
        pos += size_t(digits);
        t.letter[t.count] = char(firstLetter + k);
        t.value[t.count] = v;
        ++t.count;
    }
    return t;
}

// fmt gets the letter and then the value of each entry.
std::string Counters(const Tagged& t, const char* fmt)
{
    std::string s;
    for (int i = 0; i < t.count; ++i)
        s += FormatText(fmt, t.letter[i], t.value[i]);
    return s;
}

// Each value is the bit pattern of a float, shown eight wide by FormatAnalog.
std::string Analogs(const Tagged& t)
{
    std::string s;
    for (int i = 0; i < t.count; ++i)
        s += FormatText(" %c:", t.letter[i]) + FormatAnalog(BitsToFloat(t.value[i]));
    return s;
}

// The KZ counters use p to s, the EZ counters use t to w, and the analog inputs use ! " # $. Every
// decoder below reads its tags from these tables.
const char kKzTags[] = "pqrs";
const char kEzTags[] = "tuvw";
const char kAnalogTags[] = "!\"#$";

// ---- VER910 plain SMS: recognition only ----

// A date and a time ("01.02.03 04:05:06 ") from pos. Returns true on a complete match; else
// stop is the character that ended the attempt.
bool MatchDateTime(const Input& in, size_t pos, size_t& stop)
{
    // The checks trace "01.02.03 04:05:06 " as follows. The dots need two digits before them and
    // no colon yet. The first blank needs two dots and no colon. The colons need two dots. The
    // second blank needs two colons and returns true.
    int digits = 0, dots = 0, colons = 0, blanks = 0;
    for (size_t j = pos;; ++j) {
        const uint8_t c = in.At(j);
        stop = j;
        // Running off the end of the text before the second blank is no match.
        if (j >= in.Size())
            return false;
        if (c >= '0' && c <= '9') {
            if (++digits > 2)
                return false;
        } else if (c == '.') {
            if (digits != 2 || colons != 0 || dots == 2)
                return false;
            ++dots;
            digits = 0;
        } else if (c == ':') {
            if (digits != 2 || dots != 2 || colons == 2)
                return false;
            ++colons;
            digits = 0;
        } else if (c == ' ') {
            if (digits != 2 || dots != 2 || colons != (blanks == 0 ? 0 : 2))
                return false;
            if (++blanks == 2)
                return true;
            digits = 0;
        } else {
            return false;
        }
    }
}

// Index 8 is just behind the "wVER910 " prefix. A text that ends before index 38 without any match
// adds no line at all.
void Ver910Plain(const Input& in, std::vector<std::string>& lines)
{
    int blanks = 0;
    size_t i = 8;
    while (i < in.Size()) {
        if (i >= 38) {
            lines.push_back(" Diese SMS k\xF6nnte von einem VER910 sein!");
            return;
        }
        if (in.At(i) != ' ') {
            ++i;
            continue;
        }
        ++blanks;
        // Only the second blank from index 11 on is tested. Later blanks raise the count past 2
        // and are passed over.
        if (blanks != 2 || i < 11) {
            ++i;
            continue;
        }
        const uint8_t next = in.At(i + 1);
        if (next == '"') {
            lines.push_back(" Text-SMS von einem VER910!");
            return;
        }
        if (next >= '0' && next <= '9') {
            size_t stop;
            if (MatchDateTime(in, i + 1, stop)) {
                lines.push_back(" Meldungs-SMS von einem VER910!");
                return;
            }
            // The scan goes on at the character that ended the attempt.
            i = stop;
            continue;
        }
        ++i;
    }
}

// ---- VER910 coded SMS ----

std::string Values(const Input& in, size_t pos, int n, int width, const char* fmt)
{
    // Reads n fields of equal width that lie back to back from pos, each formatted with fmt.
    std::string s;
    for (int k = 0; k < n; ++k)
        s += FormatText(fmt, in.Field(pos + size_t(k * width), width));
    return s;
}

void Ver910Coded(const Input& in, std::vector<std::string>& lines)
{
    // The layout is name at 1 to 14, time at 15 to 20 and type at 21. A text shorter than 22
    // characters has no type.
    if (in.Size() < 22) {
        lines.push_back(" Unbekannte SMS!");
        return;
    }
    const uint32_t time = in.Field(15, 6);
    lines.push_back(" VER910 " + in.Part(1, 14) + "  " + DateTime(time));
    const uint8_t type = in.At(21);
    if (type == '0') {
        lines.push_back(FormatText(" Meldung: %04u", in.Field(22, 3)));
    } else if (type >= '1' && type <= '4') {
        // The type digit '1' to '4' gives the counter count, and the next character gives the MP
        // in minutes.
        const int n = type - '0';
        const int32_t mp = int32_t(in.At(22)) - '0';
        lines.push_back(FormatText(" Messperiodenwerte: %1d Z\xE4hler, MP %2d Minute%s", n, mp, Plural(mp)));
        lines.push_back("  EZ:" + Values(in, 23, n, 5, " %09u"));
        lines.push_back("  KZ:" + Values(in, 23 + size_t(5 * n), n, 5, " %09u"));
        // The SMS time cut to the start of its measuring period; each record is one period on.
        // Without a period (MP below 1) the records' times are unknown.
        const bool timed = mp >= 1;
        uint32_t t = 0;
        if (timed) {
            DateFields f;
            UnixToDateFields(time, f);
            // Example with MP 5 and time 10:07:30: 30 s and (7 % 5) * 60 s come off, giving
            // 10:05:00. Since t grows before each line is printed, the first record shows
            // 10:10:00.
            t = time - uint32_t(f.Second) - uint32_t(f.Minute % mp) * 60u;
        }
        // A record is one status character plus n four-character values; with n = 2 that is 9
        // characters. Records start behind the EZ and KZ fields at 23 + 10n.
        const size_t record = 1 + size_t(4 * n);
        for (size_t pos = 23 + size_t(10 * n); pos < in.Size(); pos += record) {
            const uint8_t status = in.At(pos);
            // Only the low six bits of the status character are shown, in hex.
            std::string line = "  MW:" + Values(in, pos + 1, n, 4, "    %06u") + FormatText(" %02X", status & 0x3F);
            if (timed) {
                t += uint32_t(mp) * 60u;
                line += " " + TimeOfDay(t);
            } else {
                line += " --:--:--";
            }
            lines.push_back(line);
        }
    } else if (type >= 'A' && type <= 'D') {
        // type - 16 turns 'A' to 'D' into the digits '1' to '4'.
        lines.push_back(FormatText(" Tageswerte, %c Z\xE4hler", char(type - 16)));
    } else if (type == 'X') {
        // The part starts at 21, so the shown text begins with the 'X'.
        lines.push_back(" Text: " + in.Part(21, std::string::npos));
    } else if (type >= 'a' && type <= 'd') {
        // 'a' - 0x60 is 1, so 'a' to 'd' give 1 to 4 counters.
        const int n = type - 0x60;
        lines.push_back(FormatText(" %1d Z\xE4hler, ausgel\xF6st durch DIPO!", n));
        lines.push_back("  EZ:" + Values(in, 22, n, 5, " %09u"));
        lines.push_back("  KZ:" + Values(in, 22 + size_t(5 * n), n, 5, " %09u"));
    } else {
        lines.push_back(" Unbekannte SMS!");
    }
}

// ---- RIZ900 period values ----

struct BlockHeader {
    // Block start time in Unix seconds.
    uint32_t time = 0;
    uint8_t status = 0;
    // MP in minutes, from a base-64 digit.
    int32_t mp = 0;
    uint8_t eadr = 0;
    // The Onr at block start; records with counters count it up.
    uint32_t onr = 0;
    Tagged kz;
};

// The layout from pos is a 6-digit time, status, MP digit, EADR, Onr digits and then the tagged KZ
// counters. It returns false on a short time, a bad character, an Onr without digits or a KZ tag
// without digits.
bool ReadBlockHeader(const Input& in, size_t& pos, BlockHeader& h)
{
    if (in.Number(pos, h.time) != 6)
        return false;
    pos += 6;
    h.status = in.At(pos);
    h.mp = int32_t(in.At(pos + 1)) - '0';
    h.eadr = in.At(pos + 2);
    // pos + 2 inside the text makes sure all three single characters were real ones and not the 0
    // given beyond the end.
    if (pos + 2 >= in.Size() || !IsStatus(h.status) || !IsDigit64(in.At(pos + 1)) ||
        !((h.eadr >= 'A' && h.eadr <= '_') || h.eadr == '0'))
        return false;
    pos += 3;
    const int digits = in.Number(pos, h.onr);
    if (digits == 0)
        return false;
    pos += size_t(digits);
    h.kz = ReadTagged(in, pos, kKzTags, 'A');
    return !h.kz.noDigits;
}

// Blocks are separated by 'z'. The first block prints the heading and "Start", and later ones
// print "Neu z". A bad header at any block adds the unknown-device line after the lines already
// given.
void Riz900Period(const Input& in, std::vector<std::string>& lines)
{
    const std::string name = in.Part(1, 12);
    size_t pos = 13;
    for (bool first = true;; first = false) {
        BlockHeader h;
        if (in.Size() < 13 || !ReadBlockHeader(in, pos, h)) {
            lines.push_back(kUnknownDevice);
            return;
        }
        if (first)
            lines.push_back(" RIZ900 " + name + "  Messperiodenwerte");
        lines.push_back(std::string(first ? "  Start" : "  Neu z") + "  " + DateTime(h.time) +
                        FormatText(" %c, Z\xE4hler: %1d, MP: %d Minute%s, EADR %c", h.status, h.kz.count, h.mp,
                            Plural(h.mp), h.eadr));
        if (h.kz.count > 0)
            lines.push_back("    KZ" + Counters(h.kz, " %c:%09u") + FormatText(" Onr:%u", h.onr));

        // Records, one measuring period apart from the block time cut to whole periods. Without
        // a period (MP 0) their times are unknown.
        const uint32_t period = uint32_t(h.mp) * 60u;
        // Example with MP 15 and block time 10:07:30: the period is 900 s and t is cut to
        // 10:00:00, so the first record shows 10:15:00.
        uint32_t t = period != 0 ? h.time - h.time % period : 0;
        uint32_t onr = h.onr;
        while (pos < in.Size() && in.At(pos) != 'z') {
            const size_t start = pos;
            const Tagged counters = ReadTagged(in, pos, kEzTags, 'A');
            const Tagged analogs = ReadTagged(in, pos, kAnalogTags, '1');
            // Neither EZ nor analog tags moved pos. Without this stop the loop would never advance
            // and would run on forever.
            if (pos == start) {
                // A character that starts no record: the rest cannot be read.
                lines.push_back(kUnknownDevice);
                return;
            }
            std::string line = "    ";
            if (period != 0) {
                t += period;
                line += DateTime(t);
            } else {
                line += "--.--.---- --:--:--";
            }
            if (counters.count > 0) {
                // The Onr counts up only for records that carry counters; analog-only records
                // repeat the last one.
                ++onr;
                line += Counters(counters, " %c:%05u");
            }
            if (analogs.count > 0)
                line += Analogs(analogs);
            line += FormatText(" Onr:%u", onr);
            lines.push_back(line);
        }
        // A text that ends without a closing 'z' ends the decoding here, without an error line.
        if (pos >= in.Size())
            return;
        ++pos; // the 'z' before the next block
    }
}

// ---- RIZ900 current values ----

void Riz900Current(const Input& in, std::vector<std::string>& lines)
{
    // The layout is name at 1 to 12, time at 13 to 18, status at 19, raster at 20 and EADR at 21,
    // followed by the tags. At() gives 0 beyond the end, so these reads come before the length
    // check.
    uint32_t time;
    const uint8_t status = in.At(19), raster = in.At(20), eadr = in.At(21);
    if (in.Size() < 22 || in.Number(13, time) != 6 || !IsStatus(status) || !IsDigit64(raster)) {
        lines.push_back(kUnknownDevice);
        return;
    }
    size_t pos = 22;
    const Tagged kz = ReadTagged(in, pos, kKzTags, 'A');
    // The analog inputs are read only after good KZ counters. The whole text must then be used up,
    // or it is rejected.
    const Tagged aw = kz.noDigits ? Tagged{} : ReadTagged(in, pos, kAnalogTags, '1');
    if (kz.noDigits || aw.noDigits || pos != in.Size()) {
        lines.push_back(kUnknownDevice);
        return;
    }
    const int32_t r = raster - '0';
    lines.push_back(" RIZ900 " + in.Part(1, 12) + "  " + DateTime(time) + FormatText(" %c", status));
    std::string line = FormatText("  Z\xE4hler: %1d", kz.count);
    if (aw.count > 0)
        line += FormatText(", Analogeing\xE4nge: %1d", aw.count);
    // Only 'p' and 'q' reach this code: 'p' gives a raster in minutes and 'q' one in seconds.
    line += FormatText(", Raster: %d ", r) + (in.At(0) == 'p' ? "Minute" : "Sekunde") + Plural(r) + FormatText(", EADR %c", eadr);
    lines.push_back(line);
    if (kz.count > 0)
        lines.push_back("  KZ" + Counters(kz, " %c:%09u"));
    if (aw.count > 0)
        lines.push_back("  AW" + Analogs(aw));
}

// ---- RIZ900 KZ/EZ values ----

// A series of tagged values that starts at the first tag and ends at the first missing tag or
// a tag without digits.
Tagged ReadSeries(const Input& in, size_t& pos, const char* tags)
{
    // Unlike ReadTagged, this stops at the first absent tag, so "p1r2" yields only A:1 and leaves
    // pos at the 'r'.
    Tagged t;
    for (int k = 0; k < 4; ++k) {
        uint32_t v;
        const int digits = in.At(pos) == uint8_t(tags[k]) ? in.Number(pos + 1, v) : 0;
        if (digits == 0)
            break;
        pos += 1 + size_t(digits);
        t.letter[t.count] = char('A' + k);
        t.value[t.count] = v;
        ++t.count;
    }
    return t;
}

void Riz900KzEz(const Input& in, std::vector<std::string>& lines)
{
    uint32_t time;
    size_t pos = 22;
    // The layout is name at 1 to 14, time at 15 to 20, MP at 21 and the KZ series from 22. time is
    // read only when header holds, and otherwise kz stays empty and returns early.
    const bool header = in.Size() >= 22 && in.Number(15, time) == 6 && IsDigit64(in.At(21));
    const Tagged kz = header ? ReadSeries(in, pos, kKzTags) : Tagged{};
    if (kz.count == 0) {
        lines.push_back(kUnknownDevice);
        return;
    }
    // The EZ counters are optional, and any text after them is ignored.
    const Tagged ez = ReadSeries(in, pos, kEzTags);
    const int32_t mp = int32_t(in.At(21)) - '0';
    lines.push_back(" RIZ900 " + in.Part(1, 14) + "  " + DateTime(time));
    lines.push_back(FormatText(" KZ/EZ-Werte  Z\xE4hler: %1d, MP: %2d Minute%s", kz.count, mp, Plural(mp)));
    lines.push_back("  KZ" + Counters(kz, " %c:%09u"));
    if (ez.count > 0)
        lines.push_back("  EZ" + Counters(ez, " %c:%09u"));
}

// ---- DuveDar ----

int Channels(int32_t mask)
{
    // Counts the set bits among the low six of mask.
    int n = 0;
    for (int bit = 0; bit < 6; ++bit)
        n += (mask >> bit) & 1;
    return n;
}

void DuveDar(const Input& in, std::vector<std::string>& lines)
{
    // Bits 0 to 3 of the mask digit are the 6-character channels I1 to I4, and bits 4 and 5 are
    // the 2-character A1 and A2. With mask 3, current is 14 + 12 = 26 and the text needs at least
    // 30 characters.
    const int32_t mask = int32_t(in.At(13)) - '0';
    const size_t current = in.Size() >= 14 ? 14 + size_t(6 * Channels(mask & 0x0F)) + size_t(2 * Channels(mask & 0x30)) : 0;
    // The header runs through the block count behind the current values.
    if (in.Size() < 14 || in.Size() < current + 4) {
        lines.push_back(kUnknownDevice);
        return;
    }
    static const char* const names[6] = {"I1", "I2", "I3", "I4", "A1", "A2"};
    lines.push_back(" SMS von einer DuveDar?");
    // Seconds since 2000-01-01 00:00:00; 946684800 more are Unix seconds.
    const uint32_t DeviceTime2000 = in.Field(5, 6);
    lines.push_back(FormatText("  Art: %c, SerNr: %u, Zeit: ", in.At(0), in.Field(1, 4)) +
                    DateTime(DeviceTime2000 + 946684800u) +
                    FormatText(", Bat: %c, %c, Z\xE4hler: %d", in.At(11), in.At(12), mask));
    size_t pos = 14;
    std::string line = " ";
    for (int ch = 0; ch < 6; ++ch) {
        if (!((mask >> ch) & 1))
            continue;
        const int width = ch < 4 ? 6 : 2;
        line += FormatText(ch < 4 ? " %s: %10u" : " %s: %4u", names[ch], in.Field(pos, width));
        pos += size_t(width);
    }
    lines.push_back(line);
    // series is a channel mask for the records; each channel named there takes 2 characters per
    // record.
    const int32_t series = int32_t(in.At(pos)) - '0';
    const uint32_t interval = in.Field(pos + 1, 2);
    const uint8_t blocks = uint8_t(in.At(pos + 3) - '0');
    lines.push_back(FormatText("  Zeitwerte: %d, Speicherintervall: %u Minuten, Bl\xF6" "cke: %u", series, interval,
                        unsigned(blocks)));
    pos += 4;
    const int perRecord = Channels(series);
    if (perRecord == 0) {
        // A series that names no channel has no records; what follows cannot be read.
        if (pos < in.Size())
            lines.push_back(kUnknownDevice);
        return;
    }
    // Records run to the end of the text. A record cut off by the end shows 0 for its missing
    // fields, as Field reads nothing beyond the text.
    for (; pos < in.Size(); pos += size_t(2 * perRecord)) {
        std::string record = " ";
        size_t at = pos;
        for (int ch = 0; ch < 6; ++ch) {
            if (!((series >> ch) & 1))
                continue;
            record += FormatText(" %s: %4u", names[ch], in.Field(at, 2));
            at += 2;
        }
        lines.push_back(record);
    }
}

} // namespace

// Lines are appended, never cleared, and the return value is 0 on every path. The "wVER910 "
// prefix is tested before the bare 'w', so plain VER910 texts never reach the coded decoder.
int DecodeDeviceText(std::string_view text, std::vector<std::string>& lines)
{
    const Input in(text);
    const uint8_t first = in.At(0);
    if (in.StartsWith("wVER910 ")) {
        Ver910Plain(in, lines);
    } else if (first == 'w') {
        Ver910Coded(in, lines);
    } else if (first == 'v') {
        Riz900Period(in, lines);
    } else if (first == 'p' || first == 'q') {
        Riz900Current(in, lines);
    } else if (first == 's') {
        Riz900KzEz(in, lines);
    } else if (in.StartsWith("tVER910 ") || in.StartsWith("tRUR905 ")) {
        lines.push_back(" Text-SMS von einem " + in.Part(1, 6));
    } else if (in.StartsWith("rVER910 ") || in.StartsWith("rRUR905 ")) {
        lines.push_back(" Meldungs-SMS von einem " + in.Part(1, 6));
    } else if (first >= '1' && first <= '8') {
        DuveDar(in, lines);
    } else {
        lines.push_back(kUnknownDevice);
    }
    return 0;
}
