/*
 * Builds the FTL line telegrams and reads their replies with free functions in ftl, and runs one
 * send-and-collect exchange at a time in FtlLineLink. An exchange first empties the line ring and
 * sends the line through the host. It then takes ring bytes between host waits until a CR arrives,
 * ten tries pass, the reply outgrows ReplyCapacity, or Reset sets TransactionState back to 0. The
 * reply readers check the three-digit code that ReplyCode reads from the start of the reply.
 */
#include "tools/FtlLine.h"

#include <algorithm>
#include <cstdio>

#include "engine/Routines.h"

namespace ftl {

namespace {
// Numbers are padded with zeros to three digits, so 7 gives "007"; 1234 keeps all four digits.
std::string Digits3(int n)
{
    char s[16];
    std::snprintf(s, sizeof s, "%03d", n);
    return s;
}
// The text is cut to four characters and padded with blanks: "ab" gives "ab  " and "abcdef" gives
// "abcd".
std::string Field4(const std::string& s)
{
    std::string f = s.substr(0, 4);
    f.resize(4, ' ');
    return f;
}
} // namespace

std::string FinishLine(const std::string& line)
{
    std::string out = line;
    // Example: "001NL" sums to 299, plus 13 makes 312, giving "001NL00312" and CR. A blanked
    // character counts as 0x20.
    unsigned sum = 13;
    for (char& c : out) {
        const uint8_t b = uint8_t(c);
        if (b < 0x20 || b > 0x7F)
            c = ' ';
        sum += uint8_t(c);
    }
    char s[16];
    std::snprintf(s, sizeof s, "%05u", sum);
    return out + s + "\r";
}

std::string ReadLine(int number) { return Digits3(number) + "NL"; }
std::string SetLine(int number, const std::string& payload) { return Digits3(number) + payload + "NS"; }
std::string RightsLine(int block) { return "000" + Digits3(block) + "NM"; }

std::string PasswordLine(const std::string& ftl, const std::string& lief, const std::string& kunde)
{
    return "002" + Field4(ftl) + Field4(lief) + Field4(kunde) + "NL";
}

int64_t DecimalFrom(const std::string& text, size_t from)
{
    size_t i = from;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(1) << 40);
    return negative ? -v : v;
}

int ReplyCode(const std::string& reply) { return int(DecimalFrom(reply.substr(0, 3), 0)); }

Levels LevelsOf(int64_t value)
{
    // Example: 0x06 opens kunde and lief and, since 0x10 is clear, es; ftl stays closed.
    return {(value & 0x02) != 0, (value & 0x04) != 0, (value & 0x08) != 0, (value & 0x10) == 0};
}

std::optional<std::string> IdentificationOf(const std::string& reply)
{
    // Characters 3 to 29 must be there before the CR.
    if (reply.size() < 31 || ReplyCode(reply) != 44)
        return std::nullopt;
    // Reply characters 3–6, 10–13 and 18–29 give 4 + 4 + 12 = 20 characters.
    return reply.substr(3, 4) + reply.substr(10, 4) + reply.substr(18, 12);
}

int WindowWidthFor(const std::optional<std::string>& identification)
{
    if (identification && identification->size() > 6 && (*identification)[4] >= '8' &&
        DecimalFrom(*identification, 6) >= 24)
        return 405;
    return 202;
}

uint32_t RightsOf(const std::string& reply, int block)
{
    // The block number is read from reply character 4 up to the first non-digit; the hex value is
    // read from character 8.
    if (reply.size() <= 10 || ReplyCode(reply) != 0 || DecimalFrom(reply, 4) != block)
        return 0;
    const uint32_t v = HexTextToU32(reply.c_str() + 8);
    return v == 0xFFFF ? 0 : v;
}

} // namespace ftl

int32_t FtlLineLink::TransactFtlLine(const std::string& line, std::string& reply)
{
    reply.clear();
    // This return comes before the Idle guard exists, so a refused nested call leaves the running
    // exchange's busy flag and state untouched.
    if (busy_)
        return 0; // one line transaction at a time
    // Idle again however the transaction ends, an error of the line included.
    struct Idle {
        FtlLineLink& link;
        ~Idle()
        {
            link.TransactionState = 0;
            link.busy_ = false;
        }
    } idle{*this};
    busy_ = true;
    TransactionState = 1;
    // Emptying the ring before sending drops bytes left over from an earlier exchange.
    FtlLineRing.WriteIndex = 0;
    ReadIndex = 0;
    host_.SendLine(line);
    TransactionState = 2;

    std::string got;
    bool done = false, overrun = false;
    auto take = [&] {
        while (!done && !overrun && ReadIndex != FtlLineRing.WriteIndex) {
            const char c = char(FtlLineRing.Data[ReadIndex]);
            ReadIndex = FtlBuffer::Next(ReadIndex);
            if (got.size() >= ReplyCapacity) {
                overrun = true;
                break;
            }
            got += c;
            done = c == '\r';
        }
    };
    // A Reset during a Wait sets TransactionState to 0 and ends the loop; the take after the loop
    // still collects bytes already in the ring.
    for (int tries = 0; tries < 10 && !done && !overrun && TransactionState != 0; ++tries) {
        take();
        if (!done && !overrun)
            host_.Wait(100);
    }
    take();
    // An overrun or a missing CR returns 0, with reply still empty from the clear at the start.
    if (!done)
        return 0;
    reply = got;
    return int32_t(reply.size());
}
