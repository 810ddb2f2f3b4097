#include "tools/SmsList.h"

#include "engine/Routines.h"

namespace sms {

const char* const SmsStatusNames[5] = {"rec unread", "rec read", "sto unsent", "sto sent", "all"};

uint8_t HexPairToByte(char high, char low)
{
    auto digit = [](char c) {
        const int v = uint8_t(c);
        return v <= '9' ? v - '0' : v - 55;
    };
    return uint8_t(16 * digit(high) + digit(low));
}

namespace {

// The GSM default alphabet's characters below 0x20 in code page 1252; '?' where the code page
// has none (the Greek capitals). Line feed and CR stay, the escape is handled apart.
const uint8_t kControl[32] = {
    0x40, 0xA3, 0x24, 0xA5, 0xE8, 0xE9, 0xF9, 0xEC, 0xF2, 0xC7, 0x0A, 0xD8, 0xF8, 0x0D, 0xC5, 0xE5,
    '?',  0x5F, '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  0x1B, 0xC6, 0xE6, 0xDF, 0xC9,
};

// The extension table's character for the code after an escape, or 0.
uint8_t Extension(uint8_t code)
{
    switch (code) {
    case 0x14: return '^';
    case 0x28: return '{';
    case 0x29: return '}';
    case 0x2F: return '\\';
    case 0x3C: return '[';
    case 0x3D: return '~';
    case 0x3E: return ']';
    case 0x40: return '|';
    case 0x65: return 0x80; // euro sign
    default: return 0;
    }
}

// A line "Index: %02d" from the decimal number at pos.
std::string IndexText(std::string_view a, size_t pos)
{
    long long n = 0;
    for (int k = 0; k < 9 && pos < a.size() && a[pos] >= '0' && a[pos] <= '9'; ++k, ++pos)
        n = n * 10 + (a[pos] - '0');
    return FormatText("Index: %02lld", n);
}

bool StartsEntry(std::string_view a, size_t pos) { return a.substr(pos).starts_with("+CMGL: "); }

// Hex pairs of one PDU line.
class PduReader {
public:
    explicit PduReader(std::string_view pdu) : pdu_(pdu) {}
    bool Has(size_t octets = 1) const { return pos_ + 2 * octets <= pdu_.size(); }
    uint8_t Octet()
    {
        const uint8_t v = HexPairToByte(pdu_[pos_], pdu_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    // Characters of the next octet as they stand.
    char High() const { return pdu_[pos_]; }
    char Low() const { return pdu_[pos_ + 1]; }
    void Skip(size_t octets) { pos_ += 2 * octets; }
    // Semi-octet digits of count octets: the second character, then the first unless it is
    // the filler 'F'.
    std::string SwappedDigits(size_t count, bool dropFiller)
    {
        std::string s;
        for (size_t i = 0; i < count; ++i) {
            s += Low();
            if (!dropFiller || High() != 'F')
                s += High();
            Skip(1);
        }
        return s;
    }

private:
    std::string_view pdu_;
    size_t pos_ = 0;
};

// One PDU: the header's fields and the text; false when the PDU ends before its user data.
bool ReadPdu(std::string_view pdu, Entry& e)
{
    PduReader r(pdu);
    if (!r.Has())
        return false;
    const uint8_t scaLength = r.Octet();
    if (scaLength != 0) {
        if (!r.Has(scaLength))
            return false;
        e.header += ", SCA: ";
        if (r.Octet() >= 144)
            e.header += '+';
        e.header += r.SwappedDigits(scaLength - 1u, true);
    }
    if (!r.Has(3))
        return false;
    r.Skip(1); // first octet of the message
    const uint8_t digits = r.Octet();
    const uint8_t type = r.Octet();
    if (digits != 0) {
        const size_t octets = (digits + 1u) / 2u;
        if (!r.Has(octets))
            return false;
        e.header += ", OA: ";
        if (type >= 144)
            e.header += '+';
        e.header += r.SwappedDigits(octets, true);
    }
    if (!r.Has(2 + 7 + 1))
        return false;
    r.Skip(2); // protocol identifier, data coding scheme
    std::string stamp[6];
    for (std::string& part : stamp)
        part = r.SwappedDigits(1, false);
    // The zone: quarter hours as two swapped digits, bit 3 of the octet its sign.
    const char high = r.High(), low = r.Low();
    const bool negative = (r.Octet() & 0x08) != 0;
    std::string zone;
    zone += negative ? char('0' + (HexPairToByte('0', low) & 0x07)) : low;
    zone += high;
    e.header += ", SCTS: " + stamp[2] + "." + stamp[1] + "." + stamp[0] + " " + stamp[3] + ":" + stamp[4] + ":" +
                stamp[5] + (negative ? "-" : "+") + zone;
    const uint8_t length = r.Octet();
    e.header += ", " + std::to_string(length) + " Zeichen";
    std::vector<uint8_t> octets;
    while (r.Has())
        octets.push_back(r.Octet());
    e.text = GsmToText(UnpackSeptets(octets, length));
    return true;
}

} // namespace

std::string GsmToText(std::string_view codes)
{
    std::string out;
    out.reserve(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint8_t c = uint8_t(codes[i]);
        if (c == 0x1B) {
            const uint8_t ext = i + 1 < codes.size() ? Extension(uint8_t(codes[i + 1])) : 0;
            if (ext != 0) {
                out += char(ext);
                ++i;
            } else {
                out += '}';
            }
        } else if (c < 0x20) {
            out += char(kControl[c]);
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string UnpackSeptets(const std::vector<uint8_t>& octets, size_t count)
{
    std::string septets;
    unsigned carry = 0, shift = 0;
    size_t next = 0;
    for (size_t i = 0; i < count; ++i) {
        if (shift == 7) {
            septets += char(carry);
            carry = 0;
            shift = 0;
            continue;
        }
        if (next >= octets.size())
            break;
        const unsigned o = octets[next++];
        septets += char(((o << shift) | carry) & 0x7F);
        ++shift;
        carry = o >> (8 - shift);
    }
    return septets;
}

std::vector<Entry> ParsePduList(std::string_view a)
{
    std::vector<Entry> entries;
    size_t pos = 0;
    while (StartsEntry(a, pos)) {
        Entry e;
        e.header = IndexText(a, pos + 7);
        const size_t cr = a.find('\r', pos);
        if (cr == std::string_view::npos || a.size() - (cr + 1) < 11)
            break;
        const size_t start = cr + 1;
        const size_t end = std::min(a.find('\r', start), a.size());
        if (!ReadPdu(a.substr(start, end - start), e))
            break;
        entries.push_back(std::move(e));
        // The next entry starts behind the PDU's line, however many octets its text used.
        pos = end + 1;
        if (pos > a.size())
            break;
    }
    return entries;
}

std::vector<Entry> ParseTextList(std::string_view a)
{
    std::vector<Entry> entries;
    const size_t npos = std::string_view::npos;
    size_t pos = 0;
    while (StartsEntry(a, pos)) {
        Entry e;
        e.header = IndexText(a, pos + 7);
        size_t p = pos + 7;
        // Past the index and the status.
        for (int k = 0; k < 2 && p != npos; ++k) {
            p = a.find(',', p);
            if (p != npos)
                ++p;
        }
        if (p == npos)
            break;
        // The originator address and the name: a quoted field is shown, an empty one skipped.
        bool cut = false;
        for (int field = 0; field < 2 && !cut; ++field) {
            if (p < a.size() && a[p] == '"') {
                const size_t close = a.find('"', p + 1);
                if (close == npos) {
                    cut = true;
                    break;
                }
                e.header += ", OA: " + std::string(a.substr(p + 1, close - p - 1));
                p = close + 2;
            } else {
                ++p;
            }
        }
        if (cut || p > a.size())
            break;
        // The time stamp "yy/MM/dd,hh:mm:ss+zz" shown as "dd.MM.yy hh:mm:ss+zz".
        if (p < a.size() && a[p] == '"' && p + 21 <= a.size()) {
            const std::string_view t = a.substr(p + 1, 20);
            e.header += ", SCTS: " + std::string(t.substr(6, 2)) + "." + std::string(t.substr(3, 2)) + "." +
                        std::string(t.substr(0, 2)) + " " + std::string(t.substr(9, 8)) + (t[17] == '-' ? "-" : "+") +
                        std::string(t.substr(18, 2));
            p += 21;
        }
        // The text is the next line; an entry without a whole text line ends the listing.
        const size_t cr = a.find('\r', p);
        if (cr == npos)
            break;
        const size_t end = a.find('\r', cr + 1);
        if (end == npos)
            break;
        e.text = GsmToText(a.substr(cr + 1, end - cr - 1));
        entries.push_back(std::move(e));
        pos = end + 1;
    }
    return entries;
}

bool EndsDeleting(int result, std::string_view answer)
{
    return result == 0 || result == 3 || answer.starts_with("+CMS ERROR") || answer.starts_with("+CME ERROR");
}

} // namespace sms
