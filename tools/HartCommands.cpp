/*
 * Builds request frames: a scan by polling address, frames to a long address, and burst mode
 * control. It also reads long addresses out of received frame records and turns scan results into
 * text lines and back. For the entry line, FilterEntryKey shapes the text key by key and switches
 * a packed-text state at the braces. ParseEntry then reads that text into a command byte and data,
 * passing brace contents through PackAscii.
 */
#include "tools/HartCommands.h"

#include <cstdio>

namespace hart {

namespace {

// Lowercase hex digits are refused, so a parsed line must have the form ScanResultLine writes.
bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

uint8_t HexValue(char c) { return uint8_t(c <= '9' ? c - '0' : c - 'A' + 10); }

// A character of the entry as a nibble: from 'A' upward code - 55, else code - '0', both
// modulo 16, so any character gives some nibble.
uint8_t EntryNibble(uint8_t c) { return uint8_t((c >= 'A' ? c - 55 : c - 0x30) & 0x0F); }

void AppendHex(std::string& s, uint8_t b)
{
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    s += hex;
}

} // namespace

uint8_t LongAddressByte0(uint8_t manufacturerCode, uint8_t masterBit)
{
    // Only the low six bits of the first address byte are kept, and the master bit is ORed in on
    // top of them.
    return uint8_t((manufacturerCode & 0x3F) | masterBit);
}

std::vector<uint8_t> ScanFrame(uint8_t pollingAddress, uint8_t masterBit)
{
    std::vector<uint8_t> f(ScanPreamble, 0xFF);
    f.insert(f.end(), {0x02, uint8_t(pollingAddress | masterBit), 0x00, 0x00});
    return f;
}

std::vector<uint8_t> LongFrame(const LongAddress& address, uint8_t masterBit, uint8_t command,
                               const std::vector<uint8_t>& data)
{
    // The count is a single byte, so data past 255 bytes is dropped: 300 bytes of data send the
    // first 255 with count 0xFF.
    const size_t n = data.size() < 255 ? data.size() : 255;
    std::vector<uint8_t> f(LongPreamble, 0xFF);
    f.push_back(0x82);
    f.push_back(LongAddressByte0(address[0], masterBit));
    f.insert(f.end(), address.begin() + 1, address.end());
    f.push_back(command);
    f.push_back(uint8_t(n));
    f.insert(f.end(), data.begin(), data.begin() + std::ptrdiff_t(n));
    return f;
}

std::vector<uint8_t> BurstFrame(const LongAddress& address, uint8_t masterBit, bool start)
{
    return LongFrame(address, masterBit, BurstModeControl, {uint8_t(start ? 1 : 0)});
}

LongAddress AddressOfLongFrame(const uint8_t* record)
{
    // Reading starts at index 1, so the record needs at least six bytes; its byte 0 is not read.
    return {uint8_t(record[1] & 0x3F), record[2], record[3], record[4], record[5]};
}

std::optional<LongAddress> MatchScanReply(const uint8_t* record, uint8_t pollingAddress)
{
    // A long frame has its command and count further on; its bytes 1 to 3 say nothing here.
    if (IsLongFrame(record))
        return std::nullopt;
    // Byte 3 is compared as signed, so 0x80 and above fail just like counts below 14. The address
    // then comes from bytes 7, 8 and 15–17, so the record must hold at least 18 bytes.
    if ((record[1] & 0x3F) != pollingAddress || record[2] != 0 || int8_t(record[3]) < 14)
        return std::nullopt;
    return LongAddress{record[7], record[8], record[15], record[16], record[17]};
}

std::string ScanResultLine(uint8_t pollingAddress, const LongAddress& address)
{
    std::string line;
    // Example: polling address 5 and address 26 0A 12 34 56 give "05 260A123456", which is 13
    // characters.
    AppendHex(line, pollingAddress);
    line += ' ';
    for (uint8_t b : address)
        AppendHex(line, b);
    return line;
}

std::optional<LongAddress> ParseScanResultLine(const std::string& line)
{
    // The polling-address digits are only range-checked and are not returned; anything after
    // character 12 is ignored.
    if (line.size() < 13 || line[0] != '0' || line[1] < '0' || line[1] > 'F' || line[2] != ' ')
        return std::nullopt;
    LongAddress a{};
    for (size_t i = 0; i < 5; ++i) {
        const char hi = line[3 + 2 * i], lo = line[4 + 2 * i];
        if (!IsUpperHexDigit(hi) || !IsUpperHexDigit(lo))
            return std::nullopt;
        a[i] = uint8_t(HexValue(hi) << 4 | HexValue(lo));
    }
    return a;
}

KeyAction FilterEntryKey(uint8_t key, bool& packedOpen)
{
    // Control codes and bytes above 0x7F give the action with its first member set and no text.
    if (key < 0x20 || key > 0x7F)
        return {true, {}};
    if (!packedOpen) {
        if (key == '{') {
            packedOpen = true;
            // The blank before the brace keeps ParseEntry from reading '{', which lies in the
            // 0x30–0x7F range it pairs, as the second digit of the byte before.
            return {false, " {"};
        }
        // Clearing bit 0x20 turns lowercase letters into capitals, so 'a' gives "A". Any key other
        // than a hex digit or a blank gives the empty action.
        if (key > 0x40)
            key &= uint8_t(~0x20);
        if (IsUpperHexDigit(char(key)) || key == ' ')
            return {false, std::string(1, char(key))};
        return {};
    }
    if (key == '}') {
        packedOpen = false;
        return {false, "} "};
    }
    // 0x20–0x5F are 64 codes with distinct low six bits, which are the bits PackAscii keeps;
    // lowercase is refused here.
    if (key >= 0x20 && key <= 0x5F)
        return {false, std::string(1, char(key))};
    return {};
}

std::vector<uint8_t> PackAscii(const std::string& text)
{
    std::vector<uint8_t> out;
    uint8_t c[4];
    size_t n = 0;
    auto flush = [&](size_t count) {
        for (size_t i = count; i < 4; ++i)
            c[i] = 0;
        // Four six-bit values fill three bytes. Example: "ABCD" becomes 01 02 03 04 and packs to
        // 04 20 C4; missing values count as zero.
        const uint8_t b[3] = {uint8_t(c[0] << 2 | c[1] >> 4), uint8_t(c[1] << 4 | c[2] >> 2), uint8_t(c[2] << 6 | c[3])};
        // n characters give n - n/4 bytes: one character still begins a byte.
        const size_t bytes = count == 4 ? 3 : count;
        out.insert(out.end(), b, b + bytes);
    };
    for (unsigned char ch : text) {
        c[n++] = ch & 0x3F;
        if (n == 4) {
            flush(4);
            n = 0;
        }
    }
    if (n > 0)
        flush(n);
    return out;
}

std::optional<EntryCommand> ParseEntry(const std::string& entry)
{
    EntryCommand result;
    bool haveCommand = false;
    size_t i = 0;
    const size_t n = entry.size();
    auto skipBlanks = [&] {
        while (i < n && entry[i] == ' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        if (entry[i] == '{') {
            // Packed text before any command byte makes the whole entry invalid.
            if (!haveCommand)
                return std::nullopt;
            const size_t start = ++i;
            // A brace left open takes the rest of the entry as packed text.
            while (i < n && entry[i] != '}')
                ++i;
            const std::vector<uint8_t> packed = PackAscii(entry.substr(start, i - start));
            result.data.insert(result.data.end(), packed.begin(), packed.end());
            if (i < n)
                ++i; // the '}'
        } else {
            const uint8_t c = uint8_t(entry[i]);
            uint8_t byte;
            // A character pairs with the next one only when that one is 0x30–0x7F; otherwise, for
            // instance before a blank, it stands alone as one nibble. Example: "B 12" gives
            // command 0x0B and data 12.
            if (i + 1 < n && uint8_t(entry[i + 1]) >= 0x30 && uint8_t(entry[i + 1]) <= 0x7F) {
                byte = uint8_t(EntryNibble(c) << 4 | EntryNibble(uint8_t(entry[i + 1])));
                i += 2;
            } else {
                byte = EntryNibble(c);
                i += 1;
            }
            if (!haveCommand) {
                result.command = byte;
                haveCommand = true;
            } else {
                result.data.push_back(byte);
            }
        }
        skipBlanks();
    }
    // An empty or all-blank entry has no command and gives nothing.
    if (!haveCommand)
        return std::nullopt;
    return result;
}

} // namespace hart
