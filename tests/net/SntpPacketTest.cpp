// The time client's packets: the request, the texts of a reply, the checks a reply must pass
// before it may set the clock, the TIME answer and the zone shift.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/SntpPacket.h"

namespace {

using sntp::Packet;

// Puts w at byte offset at, most significant byte first.
void PutWord(Packet& p, size_t at, uint32_t w)
{
    p[at] = uint8_t(w >> 24);
    p[at + 1] = uint8_t(w >> 16);
    p[at + 2] = uint8_t(w >> 8);
    p[at + 3] = uint8_t(w);
}

// Writes the words one after another from offset 0, four bytes each, most significant first; bytes
// past the last word stay zero.
Packet FromWords(std::initializer_list<uint32_t> words)
{
    Packet p{};
    size_t at = 0;
    for (uint32_t w : words) {
        PutWord(p, at, w);
        at += 4;
    }
    return p;
}

// A reply with a zero byte in its reference identifier and an Originate Timestamp of zero.
const Packet kReply = FromWords({0x240100EC, 0, 0x10, 0x47505300, 0xE0000000, 0, 0, 0, 0xE0000001, 0x80000000,
                                 0xE0000002, 0x40000000});

TEST(SntpRequest, VersionAndTimestamp)
{
    // Byte 0 packs leap, version and mode in 2, 3 and 3 bits: 0x23 is leap 0, version 4, mode 3.
    // Without a timestamp every other byte is zero.
    const Packet v4 = sntp::BuildRequest(false, false, 1709294400);
    EXPECT_EQ(v4[0], 0x23);
    for (size_t i = 1; i < 48; ++i)
        EXPECT_EQ(v4[i], 0) << i;

    // 2024-03-01 12:00:00 counted from 1900 is 3918283200 = E9 8C 41 C0.
    const Packet v3 = sntp::BuildRequest(true, true, 1709294400);
    // 0x1B is leap 0, version 3, mode 3; the timestamp fills bytes 40 to 47 with a fraction of one
    // half.
    EXPECT_EQ(v3[0], 0x1B);
    for (size_t i = 1; i < 40; ++i)
        EXPECT_EQ(v3[i], 0) << i;
    EXPECT_EQ(sntp::HexPairs(v3.data() + 40, 8), "E9 8C 41 C0 80 00 00 00");

    // Past the first NTP era the seconds wrap.
    const Packet late = sntp::BuildRequest(false, true, 2085978496u + 5);
    EXPECT_EQ(sntp::HexPairs(late.data() + 40, 4), "00 00 00 05");
}

TEST(SntpReply, EveryLabel)
{
    const sntp::ReplyTexts t = sntp::DescribeReply(kReply.data());
    // rec1 and rec2 each show 24 bytes: the two words of a timestamp-sized pair are joined by '.',
    // and pairs are parted by '|'.
    EXPECT_EQ(t.rec1, "24 01 00 EC.00 00 00 00|00 00 00 10.47 50 53 00|E0 00 00 00.00 00 00 00");
    EXPECT_EQ(t.rec2, "00 00 00 00.00 00 00 00|E0 00 00 01.80 00 00 00|E0 00 00 02.40 00 00 00");
    EXPECT_EQ(t.words[0], "24 01 00 EC");
    EXPECT_EQ(t.words[3], "47 50 53 00");
    EXPECT_EQ(t.words[6], "00 00 00 00");
    // Word 0 is 24 01 00 EC. Byte 0x24 gives leap 0, version 4 and mode 4, and the stratum is 1.
    // Poll 0 means 2^0 = 1 second. Precision 0xEC read as signed is -20, so 2^-20 seconds.
    EXPECT_EQ(t.li, "00: 0");
    EXPECT_EQ(t.vn, "04: 4");
    EXPECT_EQ(t.mo, "04: 4");
    EXPECT_EQ(t.st, "01: 1");
    EXPECT_EQ(t.po, "00: 0, 1 sec");
    EXPECT_EQ(t.pr, "EC: -20, 9.536743E-07 sec");
    EXPECT_EQ(t.ref, "GPS ");
    // dates and fractions follow the four timestamps in order: reference, originate, receive,
    // transmit. The receive fraction 0x80000000 shows as 2147483648.
    EXPECT_EQ(t.dates[0], "02.02.2019 11:39:44");
    EXPECT_EQ(t.dates[1], "before 1970!");
    EXPECT_EQ(t.fractions[1], "0");
    EXPECT_EQ(t.dates[2], "02.02.2019 11:39:45");
    EXPECT_EQ(t.fractions[2], "2147483648");
    EXPECT_EQ(t.dates[3], "02.02.2019 11:39:46");
    EXPECT_EQ(t.fractions[3], "1073741824");
    // The transmit timestamp is also kept broken into fields when it reads as a date.
    ASSERT_TRUE(t.transmitIsDate);
    EXPECT_EQ(t.transmit.Year, 2019);
    EXPECT_EQ(t.transmit.Second, 46);
}

TEST(SntpReply, HeaderFieldTexts)
{
    struct Case {
        uint32_t word0;
        std::string li, po, pr;
    };
    // 0xE4 sets both leap bits. Poll 0x0A is 2^10 = 1024. Precision 0xFA is -6, so 2^-6 = 1/64.
    const Case cases[] = {
        {0xE4010AFA, "03: 3", "0A: 10, 1024 sec", "FA: -6, 1.562500E-02 sec"},
        // Polls past an int's range are still shown exactly.
        {0x24013F00, "00: 0", "3F: 63, 9223372036854775808 sec", "00: 0, 1.000000E+00 sec"},
        {0x2401FF7F, "00: 0", "FF: 255, 57896044618658097711785492504343953926634992332820282019728792003956564819968 sec",
         "7F: 127, 1.701412E+38 sec"},
    };
    for (const Case& c : cases) {
        Packet p = kReply;
        PutWord(p, 0, c.word0);
        const sntp::ReplyTexts t = sntp::DescribeReply(p.data());
        EXPECT_EQ(t.li, c.li) << std::hex << c.word0;
        EXPECT_EQ(t.po, c.po) << std::hex << c.word0;
        EXPECT_EQ(t.pr, c.pr) << std::hex << c.word0;
    }
}

TEST(SntpReply, SecondsAsDates)
{
    struct Case {
        uint32_t seconds;
        std::string date;
    };
    // Seconds with the top bit set count from 1900. Below it they count from the 2036 wrap, so 1
    // is one second past 06:28:16 on 07.02.2036. Zero is not read that way but shown as before
    // 1970, as are 1968 and 1970's first second; transmitIsDate is false for exactly those rows.
    const Case cases[] = {
        {0, "before 1970!"},
        {2208988800u, "before 1970!"},        // 1970-01-01 00:00:00 itself
        {2208988801u, "01.01.1970 00:00:01"},
        {0x80000000u, "before 1970!"},        // 1968
        {0xFFFFFFFFu, "07.02.2036 06:28:15"}, // the first era's last second
        {1, "07.02.2036 06:28:17"},           // the second era
        {0x7FFFFFFFu, "26.02.2104 09:42:23"},
    };
    for (const Case& c : cases) {
        Packet p = kReply;
        PutWord(p, 40, c.seconds);
        const sntp::ReplyTexts t = sntp::DescribeReply(p.data());
        EXPECT_EQ(t.dates[3], c.date) << c.seconds;
        EXPECT_EQ(t.transmitIsDate, c.date != "before 1970!") << c.seconds;
    }
}

TEST(SntpReply, ReferenceIdentifierBytes)
{
    Packet p = kReply;
    // Bytes 12 to 15 are the reference identifier. The control bytes 0x01 and 0x1F show as blanks,
    // while 'X' and 0xE4 pass through unchanged.
    const uint8_t ref[4] = {0x01, 'X', 0x1F, 0xE4};
    std::memcpy(p.data() + 12, ref, 4);
    EXPECT_EQ(sntp::DescribeReply(p.data()).ref, std::string(" X \xE4"));
}

// A reply that answers a request with a timestamp, then each checked field made wrong.
TEST(SntpCheck, OnlyAnAnswerToTheRequestPasses)
{
    const Packet request = sntp::BuildRequest(false, true, 1709294400);
    Packet good = kReply;
    // A matching reply carries in bytes 24 to 31 the request's transmit timestamp from bytes 40 to
    // 47.
    std::memcpy(good.data() + 24, request.data() + 40, 8);
    EXPECT_EQ(sntp::CheckReply(good.data(), 48, request), sntp::ReplyFault::None);

    struct Case {
        const char* name;
        size_t byte;
        uint8_t value;
        sntp::ReplyFault fault;
    };
    // Byte 0 values: 0xE4 is leap 3, 0x14 version 2, 0x2C version 5, 0x23 mode 3 and 0x25 mode 5,
    // the other fields staying valid. Strata 0 and 16 are refused where kReply's 1 passes. Byte 27
    // is the last originate-seconds byte, so changing it breaks the match with the request.
    const Case cases[] = {
        {"leap 3", 0, 0xE4, sntp::ReplyFault::Leap},
        {"version 2", 0, 0x14, sntp::ReplyFault::Version},
        {"version 5", 0, 0x2C, sntp::ReplyFault::Version},
        {"mode 3 (a client)", 0, 0x23, sntp::ReplyFault::Mode},
        {"mode 5 (broadcast)", 0, 0x25, sntp::ReplyFault::Mode},
        {"stratum 0", 1, 0, sntp::ReplyFault::Stratum},
        {"stratum 16", 1, 16, sntp::ReplyFault::Stratum},
        {"originate of another request", 27, 0x01, sntp::ReplyFault::Originate},
    };
    for (const Case& c : cases) {
        Packet bad = good;
        bad[c.byte] = c.value;
        EXPECT_EQ(sntp::CheckReply(bad.data(), 48, request), c.fault) << c.name;
    }

    Packet zeroTransmit = good;
    // A zero transmit timestamp is refused though every other field passes.
    std::memset(zeroTransmit.data() + 40, 0, 8);
    EXPECT_EQ(sntp::CheckReply(zeroTransmit.data(), 48, request), sntp::ReplyFault::TransmitZero);

    std::vector<uint8_t> longer(good.begin(), good.end());
    longer.push_back(0);
    // Only exactly 48 bytes pass; one less or one more is a length fault.
    EXPECT_EQ(sntp::CheckReply(good.data(), 47, request), sntp::ReplyFault::Length);
    EXPECT_EQ(sntp::CheckReply(longer.data(), 49, request), sntp::ReplyFault::Length);

    // Version 3 answers pass as well; without a timestamp in the request the originate is 0.
    Packet v3 = kReply;
    // 0x1C is leap 0, version 3, mode 4. kReply's zero originate matches a request built without a
    // timestamp, whose bytes 40 to 47 are zero.
    v3[0] = 0x1C;
    EXPECT_EQ(sntp::CheckReply(v3.data(), 48, sntp::BuildRequest(true, false, 0)), sntp::ReplyFault::None);
}

TEST(TimeAnswer, Texts)
{
    // A four-byte TIME answer counts seconds from 1900, so E0 00 00 00 gives the same date as
    // kReply's reference timestamp.
    const uint8_t e0[] = {0xE0, 0, 0, 0};
    sntp::TimeTexts t = sntp::DescribeTimeAnswer(e0, 4);
    EXPECT_EQ(t.hex, "E0 00 00 00");
    EXPECT_EQ(t.word, "E0 00 00 00");
    EXPECT_EQ(t.date, "02.02.2019 11:39:44");
    EXPECT_TRUE(t.isDate);

    const uint8_t zero[] = {0, 0, 0, 0};
    t = sntp::DescribeTimeAnswer(zero, 4);
    EXPECT_EQ(t.date, "before 1970!");
    EXPECT_FALSE(t.isDate);

    const uint8_t five[] = {0xE0, 0, 0, 0, 7};
    // Five bytes are shown as hex and counted only, with no word and no date.
    t = sntp::DescribeTimeAnswer(five, 5);
    EXPECT_EQ(t.hex, "E0 00 00 00 07");
    EXPECT_EQ(t.word, "");
    EXPECT_EQ(t.date, "Read 5 chars");
    EXPECT_FALSE(t.isDate);
}

TEST(ZoneShift, WholeTimeAcrossDateBounds)
{
    struct Case {
        DateFields utc;
        bool plus;
        int hours;
        bool ok;
        DateFields local;
    };
    // The shift carries through days, months and years. 23:59:59 plus one hour is the next day,
    // and 1 March 2020 minus one hour falls on 29 February of that leap year. 31 December plus
    // nine hours is New Year's Day. Moving 1970's first half-hour back fails, and out is then not
    // compared.
    const Case cases[] = {
        {{2019, 2, 2, 10, 20, 30}, true, 1, true, {2019, 2, 2, 11, 20, 30}},
        {{2019, 2, 2, 10, 20, 30}, true, 0, true, {2019, 2, 2, 10, 20, 30}},
        {{2019, 2, 2, 23, 59, 59}, true, 1, true, {2019, 2, 3, 0, 59, 59}},
        {{2020, 3, 1, 0, 20, 30}, false, 1, true, {2020, 2, 29, 23, 20, 30}},
        {{2019, 12, 31, 20, 0, 0}, true, 9, true, {2020, 1, 1, 5, 0, 0}},
        {{1970, 1, 1, 0, 30, 0}, false, 1, false, {}},
    };
    for (const Case& c : cases) {
        DateFields out;
        ASSERT_EQ(sntp::ZoneShift(c.utc, c.plus, c.hours, out), c.ok) << sntp::DateText(c.utc);
        if (!c.ok)
            continue;
        EXPECT_EQ(sntp::DateText(out), sntp::DateText(c.local)) << sntp::DateText(c.utc);
    }
}

} // namespace
