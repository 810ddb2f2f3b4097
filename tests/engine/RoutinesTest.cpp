/*
 * Checks the byte and text routines against fixed expectations: three CRC-16 variants, including
 * one compared with an external reference, the base-64 ASCII and hex number parsers, conversions
 * between twelve-digit date text, date fields and Unix seconds, the length of a leading IPv4
 * address, and FormatText. Each test runs a table of cases. The failure message names the case.
 */
#include "engine/Routines.h"

#include <gtest/gtest.h>

#include <random>

#include "CrcReference.h"

namespace {

// Copies the characters without a terminating NUL, so "123456789" yields nine bytes.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// ---- check values ----

struct CrcCase {
    std::vector<uint8_t> data;
    // Expected results of Crc16Kermit, Crc16Ccitt and Crc16Modbus for the same data.
    uint16_t kermit, ccitt, modbus;
};

TEST(Crc16, KnownCheckValues)
{
    // The empty case shows each routine's starting value: 0x0000 for Kermit and 0xFFFF for the
    // other two.
    const std::vector<CrcCase> cases = {
        {Bytes("123456789"), 0x2189, 0x29B1, 0x374B},
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x086E, 0xB543, 0x840A}, // Modbus read request, wire 84 0A
        {{}, 0x0000, 0xFFFF, 0xFFFF},
        {{0x31, 0x32, 0x03}, 0x6BFB, 0x6D9D, 0x756E},
    };
    for (const auto& c : cases) {
        const uint8_t* p = c.data.data();
        EXPECT_EQ(Crc16Kermit(p, c.data.size()), c.kermit) << c.data.size();
        EXPECT_EQ(Crc16Ccitt(p, c.data.size()), c.ccitt) << c.data.size();
        EXPECT_EQ(Crc16Modbus(p, c.data.size()), c.modbus) << c.data.size();
    }
}

TEST(Crc16, AgreesWithIndependentImplementationOnRandomInput)
{
    // A fixed seed makes the 300 inputs the same on every run. Lengths run from 0 to 399, so empty
    // inputs can occur.
    std::mt19937 rng(12345);
    std::vector<std::vector<uint8_t>> inputs;
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> v(rng() % 400);
        for (auto& b : v)
            b = static_cast<uint8_t>(rng());
        inputs.push_back(std::move(v));
    }
    const auto ref = ReferenceCrcsOf(inputs);
    // If the reference cannot be produced, its size differs and the test stops here instead of
    // comparing against missing entries.
    ASSERT_EQ(ref.size(), inputs.size()) << "python3-crcmod reference not available";
    for (size_t i = 0; i < inputs.size(); ++i) {
        const auto& v = inputs[i];
        EXPECT_EQ(Crc16Kermit(v.data(), v.size()), ref[i].kermit) << "input " << i;
        EXPECT_EQ(Crc16Ccitt(v.data(), v.size()), ref[i].ccitt) << "input " << i;
        // The reference's Modbus value is compared with its two bytes exchanged, so Crc16Modbus
        // returns the CRC with its bytes in wire order (0x840A for the bytes 84 0A).
        const uint16_t swapped = static_cast<uint16_t>((ref[i].modbus << 8) | (ref[i].modbus >> 8));
        EXPECT_EQ(Crc16Modbus(v.data(), v.size()), swapped) << "input " << i;
        // The byte-wise update changes crc in place. Starting from 0 and feeding every byte must
        // give the same result as the whole-buffer Crc16Kermit.
        uint16_t crc = 0;
        for (uint8_t b : v)
            Crc16KermitByte(b, crc);
        EXPECT_EQ(crc, ref[i].kermit) << "input " << i;
    }
}

// ---- numbers ----

TEST(Ascii6, DigitsFromTheStart)
{
    struct Case {
        const char* text;
        int count;
        uint32_t value;
    };
    // Digits are characters '0' to 'o', worth 0 to 63, and the first digit is the lowest. So "11"
    // is 1 + 1*64 = 65 and "01" is 0 + 1*64 = 64. '/' and 'p' lie just outside that range, and the
    // count is the number of digits used.
    const Case cases[] = {
        {"10x", 2, 1},
        {"11x", 2, 65},
        {"ooooooo", 6, 0xFFFFFFFFu}, // 2^36 - 1, kept modulo 2^32
        {"", 0, 0},
        {"p", 0, 0},
        {"/", 0, 0},
        {"o", 1, 63},
        {"01", 2, 64},
    };
    for (const auto& c : cases) {
        // Starts from a nonzero value so the test shows the output is overwritten even when no
        // digit is read.
        uint32_t v = 12345;
        EXPECT_EQ(Ascii6ToInt(c.text, v), c.count) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(Ascii6, FixedWidthFields)
{
    struct Case {
        const char* text;
        int width;
        uint32_t value;
    };
    // Blanks add nothing to the value, and a width of 0 reads nothing.
    const Case cases[] = {
        {"  12", 4, 1 + 2 * 64},
        {"    ", 4, 0},
        {"12  9", 2, 1 + 2 * 64}, // only the field's characters count
        {"1", 4, 1},              // the field ends at the text's end
        {"", 3, 0},
        {"1111111", 9, 1 + 64 + 4096 + 262144 + 16777216 + 1073741824u}, // at most six digits
        {"5", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ascii6FieldToInt(c.text, c.width), c.value) << '"' << c.text << "\" width " << c.width;
}

TEST(HexText, UpToEightDigits)
{
    // Parsing stops at the first non-hex character or after eight digits, and accepts either
    // letter case: "7g" gives 7 and "123456789" drops its ninth digit.
    const std::pair<const char*, uint32_t> cases[] = {
        {"1aF", 431}, {"123456789", 0x12345678}, {"x1", 0}, {"", 0}, {"ffffFFFF", 0xFFFFFFFF}, {"7g", 7},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(HexTextToU32(text), value) << text;
}

// ---- time ----

TEST(UnixTime, FromTwelveDigitText)
{
    // Two-digit years count from 2000: "000101000000" is 2000-01-01, 946684800 seconds.
    const std::pair<const char*, uint32_t> cases[] = {
        {"000101000000", 946684800},
        {"080301000000", 1204329600}, // counts 29 February 2008
        {"080228235959", 1204243199},
        {"991231235959", 4102444799},
        {"000001000000", 946684800}, // month 0 counts as January
        {"001301000000", 946684800}, // month 13 too
        {"000100000000", 946684800}, // day 0 counts like day 1
        {"0001", 946684800},         // a short text ends at its NUL
        {"::0101000000", 0},         // year 2110 is outside the table: counted as 1970
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(YyMmDdHhMmSsToUnix(text), value) << text;
}

TEST(UnixTime, FromDateFieldsCorrectsTheCallersRecord)
{
    struct Case {
        DateFields in;
        uint32_t seconds;
        DateFields corrected;
    };
    // Out-of-range month, day, hour, minute and second are written back to the record as 1, 1, 0,
    // 0 and 0. Day 0 and years outside the table are left unchanged. 2106-02-07 06:28:15 is the
    // last second that fits in 32 bits, and 2107 gives 0. In the 2400 case, March 1 is counted as
    // 1970, 59 days, so 59 * 86400 = 5097600.
    const Case cases[] = {
        {{2008, 7, 9, 16, 30, 23}, 0x4874E79F, {2008, 7, 9, 16, 30, 23}},
        {{2008, 13, 1, 0, 0, 75}, 1199145600, {2008, 1, 1, 0, 0, 0}},
        {{2008, 0, 1, 0, 0, 0}, 1199145600, {2008, 1, 1, 0, 0, 0}},
        {{2008, 5, 32, 24, 60, 0}, 1209600000, {2008, 5, 1, 0, 0, 0}},
        {{2106, 2, 7, 6, 28, 15}, 4294967295u, {2106, 2, 7, 6, 28, 15}},
        {{2107, 1, 1, 0, 0, 0}, 0, {2107, 1, 1, 0, 0, 0}},
        {{2100, 3, 1, 0, 0, 0}, 4107542400u, {2100, 3, 1, 0, 0, 0}}, // 2100 is no leap year
        {{2000, 3, 1, 0, 0, 0}, 951868800, {2000, 3, 1, 0, 0, 0}},   // 2000 is one
        {{2000, 2, 0, 0, 0, 0}, 949363200, {2000, 2, 0, 0, 0, 0}},   // day 0 counts like day 1
        {{2400, 3, 1, 0, 0, 0}, 5097600, {2400, 3, 1, 0, 0, 0}},     // counts as 1970, no leap day
    };
    for (const auto& c : cases) {
        // Works on a copy because the conversion may change the fields it is given.
        DateFields f = c.in;
        EXPECT_EQ(DateFieldsToUnix(f), c.seconds) << c.in.Year << "-" << c.in.Month << "-" << c.in.Day;
        EXPECT_EQ(f.Year, c.corrected.Year);
        EXPECT_EQ(f.Month, c.corrected.Month);
        EXPECT_EQ(f.Day, c.corrected.Day);
        EXPECT_EQ(f.Hour, c.corrected.Hour);
        EXPECT_EQ(f.Minute, c.corrected.Minute);
        EXPECT_EQ(f.Second, c.corrected.Second);
    }
}

TEST(UnixTime, ToDateFields)
{
    struct Case {
        uint32_t seconds;
        DateFields f;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {4294967295u, {2106, 2, 7, 6, 28, 15}},
        {0x4874E79F, {2008, 7, 9, 16, 30, 23}},
        {1230767999, {2008, 12, 31, 23, 59, 59}},
        {1230768000, {2009, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Zeroed first so that every field checked below is shown to be written by the conversion.
        DateFields f{0, 0, 0, 0, 0, 0};
        UnixToDateFields(c.seconds, f);
        EXPECT_EQ(f.Year, c.f.Year) << c.seconds;
        EXPECT_EQ(f.Month, c.f.Month) << c.seconds;
        EXPECT_EQ(f.Day, c.f.Day) << c.seconds;
        EXPECT_EQ(f.Hour, c.f.Hour) << c.seconds;
        EXPECT_EQ(f.Minute, c.f.Minute) << c.seconds;
        EXPECT_EQ(f.Second, c.f.Second) << c.seconds;
    }
}

TEST(UnixTime, RoundTripOverTheWholeRange)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Any 32-bit value is a valid input, up to 2106-02-07.
        const uint32_t s = static_cast<uint32_t>(rng());
        DateFields f;
        UnixToDateFields(s, f);
        // The copy keeps f intact for the failure message, since DateFieldsToUnix may correct its
        // argument.
        DateFields copy = f;
        ASSERT_EQ(DateFieldsToUnix(copy), s) << f.Year << "-" << f.Month << "-" << f.Day;
    }
}

// ---- IPv4 ----

TEST(IPv4, LengthOfALeadingAddress)
{
    // The result is the length of the address that starts the text. A following ':' may end it,
    // but a letter, a fifth part, a value over 255, an empty part, a four-digit part or a trailing
    // dot gives 0.
    const std::pair<const char*, int> cases[] = {
        {"192.168.1.10:8000", 12}, {"1.2.3.4", 7}, {"255.255.255.255", 15}, {"1.2.3", 0},
        {"1.2.3.256", 0},          {"1.2.3.4.5", 0}, {".1.2.3", 0},          {"1.2.3.4x", 0},
        {"", 0},                   {"1.2..4", 0},    {"0001.2.3.4", 0},      {"1.2.3.", 0},
    };
    for (const auto& [text, length] : cases)
        EXPECT_EQ(IsIPv4Address(text), length) << text;
}

// ---- printf into a string ----

TEST(FormatText, WritesWholeResultsOfAnyLength)
{
    EXPECT_EQ(FormatText("%02x.%02x;%d:%02d", 7, 0x12, 3, 5), "07.12;3:05");
    EXPECT_EQ(FormatText("%s", ""), "");
    // Past any fixed buffer: the whole line comes back, not its first part.
    const std::string longText(1000, 'x');
    // A 1000-character argument checks that the result is not cut at any internal size.
    EXPECT_EQ(FormatText("<%s>%u", longText.c_str(), 42u), "<" + longText + ">42");
}

} // namespace
