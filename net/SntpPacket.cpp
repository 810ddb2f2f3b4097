/*
 * Builds SNTP requests and turns 48-byte replies and 4-byte TIME answers into display texts, with
 * no window code. DescribeReply and DescribeTimeAnswer read timestamps through Word and
 * DateOrBefore1970, which goes through NtpSecondsToUnix and the date-field routines. CheckReply
 * judges a reply against the Packet that BuildRequest produced, so the caller must keep that
 * request until the reply arrives. ZoneShift moves received UTC fields by whole hours before they
 * are used.
 */
#include "net/SntpPacket.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sntp {
namespace {

// Reads the i-th 32-bit word in network byte order, from bytes 4i to 4i+3; word 10, for example,
// is bytes 40 to 43, the Transmit Timestamp's seconds.
uint32_t Word(const uint8_t* p, int i)
{
    p += 4 * i;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Seconds from 1970 of the second NTP era's zero (2036-02-07 06:28:16 UTC).
constexpr uint32_t SecondEraTo1970 = uint32_t(0x100000000ull - SecondsTo1970);

// Shows a field as two hex digits, a colon and its decimal value: stratum 2 gives "02: 2", and 200
// gives "C8: 200".
std::string Field(int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02X: %d", unsigned(value), value);
    return buf;
}

// 2 raised to n as a whole decimal number (exact for any byte value).
std::string PowerOfTwo(int n)
{
    // Below 64 the shift is exact in 64 bits; from 64 to 255, ldexp yields an exact power of two,
    // and fixed format with no decimals prints every digit (77 for 2^255), within the 128-byte
    // buffer.
    if (n < 64)
        return std::to_string(uint64_t(1) << n);
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::ldexp(1.0, n), std::chars_format::fixed, 0);
    return std::string(buf, r.ptr);
}

// "%E" without the locale: d.dddddd E sign and at least two exponent digits.
std::string Scientific(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
    std::string s(buf, r.ptr);
    // A precision byte of 0xEC (signed -20) gives 2^-20, printed as 9.536743E-07; only the
    // exponent letter is changed.
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    return s;
}

// The optional outputs receive whether the value was a date and, only then, its fields.
std::string DateOrBefore1970(uint32_t ntpSeconds, bool* isDate = nullptr, DateFields* out = nullptr)
{
    uint32_t unix = 0;
    const bool ok = NtpSecondsToUnix(ntpSeconds, unix);
    if (isDate)
        *isDate = ok;
    if (!ok)
        return "before 1970!";
    DateFields d;
    UnixToDateFields(unix, d);
    if (out)
        *out = d;
    return DateText(d);
}

} // namespace

Packet BuildRequest(bool v3, bool withTime, uint32_t nowUnixSeconds)
{
    Packet p{};
    // The first byte splits as leap (top two bits), version (next three) and mode (low three), as
    // DescribeReply reads it: 0x1B is leap 0, version 3, mode 3; 0x23 is leap 0, version 4, mode
    // 3.
    p[0] = v3 ? 0x1B : 0x23;
    // Without a time, bytes 40 to 47 stay zero, so CheckReply then accepts only a reply whose
    // Originate Timestamp is zero too.
    if (withTime) {
        const uint32_t s = nowUnixSeconds + SecondsTo1970; // modulo 2^32
        p[40] = uint8_t(s >> 24);
        p[41] = uint8_t(s >> 16);
        p[42] = uint8_t(s >> 8);
        p[43] = uint8_t(s);
        // Byte 44 is the top byte of the fraction word; its highest bit alone makes the fraction
        // one half.
        p[44] = 0x80;
    }
    return p;
}

bool NtpSecondsToUnix(uint32_t ntpSeconds, uint32_t& unixSeconds)
{
    // A first-era value after 1970 maps by subtraction: 2208988860 gives 60, that is 1970-01-01
    // 00:01:00.
    if (ntpSeconds > SecondsTo1970) {
        unixSeconds = ntpSeconds - SecondsTo1970;
        return true;
    }
    // A second-era value maps by adding that era's offset: 1 gives 2085978497, and the largest,
    // 0x7FFFFFFF, gives 4233462143, still below 2^32.
    if (ntpSeconds != 0 && (ntpSeconds & 0x80000000u) == 0) {
        unixSeconds = ntpSeconds + SecondEraTo1970;
        return true;
    }
    return false;
}

std::string DateText(const DateFields& d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", int(d.Day), int(d.Month), int(d.Year), int(d.Hour),
                  int(d.Minute), int(d.Second));
    return buf;
}

std::string HexPairs(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string DumpLine(const uint8_t* bytes24)
{
    // The 24 pairs make 71 characters, so each index 3k - 1 for k up to 23 is a blank between
    // pairs; k = 4 gives 11, the blank after the fourth pair.
    std::string s = HexPairs(bytes24, 24);
    // The separator after byte k (1-based) stands at 3k - 1.
    for (int k = 1; k < 24; ++k)
        if (k % 8 == 0)
            s[size_t(3 * k - 1)] = '|';
        else if (k % 8 == 4)
            s[size_t(3 * k - 1)] = '.';
    return s;
}

ReplyTexts DescribeReply(const uint8_t* r)
{
    ReplyTexts t;
    t.rec1 = DumpLine(r);
    t.rec2 = DumpLine(r + 24);
    for (int i = 0; i < 12; ++i)
        t.words[size_t(i)] = HexPairs(r + 4 * i, 4);

    t.li = Field(r[0] >> 6);
    t.vn = Field((r[0] >> 3) & 7);
    t.mo = Field(r[0] & 7);
    t.st = Field(r[1]);
    // The poll byte 6, for example, gives "06: 6, 64 sec".
    const int poll = r[2];
    t.po = Field(poll) + ", " + PowerOfTwo(poll) + " sec";
    const int precision = r[3];
    const int signedPrecision = int(int8_t(r[3]));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02X: %d, ", unsigned(precision), signedPrecision);
    t.pr = buf + Scientific(std::ldexp(1.0, signedPrecision)) + " sec";

    // Control bytes below 0x20 show as blanks; bytes from 0x80 up stay as they are, for Q's code
    // page.
    for (int i = 12; i < 16; ++i)
        t.ref += r[i] < 0x20 ? ' ' : char(r[i]);

    // Each timestamp is seconds then fraction: k = 0 reads words 4 and 5 (Reference), 1 reads 6
    // and 7 (Originate), 2 reads 8 and 9 (Receive), 3 reads 10 and 11 (Transmit); only Transmit
    // fills transmitIsDate and transmit.
    for (int k = 0; k < 4; ++k) {
        const int w = 4 + 2 * k;
        if (k == 3)
            t.dates[3] = DateOrBefore1970(Word(r, w), &t.transmitIsDate, &t.transmit);
        else
            t.dates[size_t(k)] = DateOrBefore1970(Word(r, w));
        // The fraction is shown as its raw unsigned 32-bit count, not as a decimal part of a
        // second.
        t.fractions[size_t(k)] = std::to_string(Word(r, w + 1));
    }
    return t;
}

ReplyFault CheckReply(const uint8_t* d, size_t length, const Packet& request)
{
    // The tests run in a fixed order and the first failing one is reported: version 2 with mode 3
    // reports Version.
    if (length != PacketSize)
        return ReplyFault::Length;
    const int leap = d[0] >> 6, version = (d[0] >> 3) & 7, mode = d[0] & 7, stratum = d[1];
    if (leap == 3)
        return ReplyFault::Leap;
    if (version != 3 && version != 4)
        return ReplyFault::Version;
    if (mode != 4)
        return ReplyFault::Mode;
    if (stratum < 1 || stratum > 15)
        return ReplyFault::Stratum;
    // The transmit time counts as present when any of its eight bytes is non-zero, the fraction
    // included.
    if (Word(d, 10) == 0 && Word(d, 11) == 0)
        return ReplyFault::TransmitZero;
    // Reply bytes 24 to 31 are its Originate Timestamp; request bytes 40 to 47 are the Transmit
    // Timestamp that was sent.
    for (int i = 0; i < 8; ++i)
        if (d[24 + i] != request[size_t(40 + i)])
            return ReplyFault::Originate;
    return ReplyFault::None;
}

const char* ReplyFaultText(ReplyFault f)
{
    switch (f) {
    case ReplyFault::None: return "";
    case ReplyFault::Length: return "not 48 bytes";
    case ReplyFault::Leap: return "server not synchronised (leap indicator 3)";
    case ReplyFault::Version: return "wrong version";
    case ReplyFault::Mode: return "not a server reply (mode)";
    case ReplyFault::Stratum: return "server refused (stratum)";
    case ReplyFault::TransmitZero: return "no transmit time";
    case ReplyFault::Originate: return "answers another request";
    }
    // Reached only for a value outside the named faults.
    return "";
}

TimeTexts DescribeTimeAnswer(const uint8_t* bytes, size_t n)
{
    TimeTexts t;
    t.hex = HexPairs(bytes, n);
    // Any count but four gives "Read n chars", an empty word and isDate false; five bytes arriving
    // together show no date either.
    if (n != 4) {
        t.date = "Read " + std::to_string(n) + " chars";
        return t;
    }
    t.word = t.hex;
    t.date = DateOrBefore1970(Word(bytes, 0), &t.isDate, &t.fields);
    return t;
}

bool ZoneShift(const DateFields& utc, bool plus, int hours, DateFields& local)
{
    DateFields in = utc;
    // Working in UNIX seconds lets UnixToDateFields carry the date: 31.12.2030 23:30:00 shifted by
    // +2 gives 01.01.2031 01:30:00.
    const int64_t base = int64_t(DateFieldsToUnix(in));
    const int64_t shifted = base + (plus ? 1 : -1) * int64_t(hours) * 3600;
    // UnixToDateFields covers up to 2106-02-07; keep to whole years below that.
    if (shifted < 0 || shifted >= int64_t(4291747200)) // 2106-01-01
        return false;
    UnixToDateFields(uint32_t(shifted), local);
    return true;
}

} // namespace sntp
