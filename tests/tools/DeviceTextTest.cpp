// The device-text decoder on a table of texts of every family, and its bounds: every prefix
// of every text and texts that would make a loop stand still or divide by zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/DeviceText.h"

namespace {

using Lines = std::vector<std::string>;

Lines Decode(const std::string& text)
{
    Lines lines;
    // Every text, even an unknown or broken one, must return 0. The decoder reports texts it
    // cannot read as a line in the output, not as an error code.
    EXPECT_EQ(DecodeDeviceText(text, lines), 0);
    return lines;
}

// The expected lines use single-byte escapes such as \xE4, so the output is compared byte for byte
// and not as UTF-8.
const std::string kUnknown = " SMS von einem unbekannten Ger\xE4t!";

// 946684800 (2000-01-01 00:00:00) as six base-64 digits, and 1.5f's bit pattern.
const std::string kY2k = "0>DKh0";
// The two pieces are joined into the texts below. The time takes six characters and the float
// pattern five, so a case built from a shortened time is malformed by design.
const std::string kOnePointFive = "000`o";

struct Case {
    const char* name;
    std::string text;
    // This is the decoder's full output in order, so a missing, extra or reordered line fails the
    // case.
    Lines lines;
};

// The table serves two tests: the decoding test and the prefix test, so every case added here also
// has each of its prefixes checked. Several broken texts expect the lines decoded before the
// fault, followed by the unknown line. Some plain VER910 texts expect no lines at all.
const Case kCases[] = {
    {"text sms RUR905", "tRUR905 xyz", {" Text-SMS von einem RUR905"}},
    {"message sms VER910", "rVER910 Meldung 17", {" Meldungs-SMS von einem VER910"}},
    {"prefix needs its blank", "tRUR905", {kUnknown}},
    {"unknown first character", "xyz", {kUnknown}},
    {"empty text", "", {kUnknown}},

    // RIZ900 current values.
    {"p with counter and analog value",
     "pSTATION00001" + kY2k + "M1Ap1!" + kOnePointFive,
     {" RIZ900 STATION00001  01.01.2000 00:00:00 M", "  Z\xE4hler: 1, Analogeing\xE4nge: 1, Raster: 1 Minute, EADR A",
      "  KZ A:000000001", "  AW 1:0001.500"}},
    {"p with characters after its values", "pSTATION00001" + kY2k + "M1Ap1!" + kOnePointFive + "x", {kUnknown}},
    {"p with a tag without digits", "pSTATION00001" + kY2k + "M1Ap!" + kOnePointFive, {kUnknown}},
    {"p with a bad status", "pSTATION00001" + kY2k + "X1Ap1", {kUnknown}},
    {"p with a short time", "pSTATION00001" + std::string("0>DKh") + "xM1Ap1", {kUnknown}},
    {"q raster in seconds, plural", "qSTATION00001" + kY2k + "s5Bp1r2",
     {" RIZ900 STATION00001  01.01.2000 00:00:00 s", "  Z\xE4hler: 2, Raster: 5 Sekunden, EADR B",
      "  KZ A:000000001 C:000000002"}},
    {"q raster 1 second", "qSTATION00001" + kY2k + " 1Cq3",
     {" RIZ900 STATION00001  01.01.2000 00:00:00  ", "  Z\xE4hler: 1, Raster: 1 Sekunde, EADR C", "  KZ B:000000003"}},
    {"p negative analog value", "pSTATION00001" + kY2k + "M1A#000`o2",
     {" RIZ900 STATION00001  01.01.2000 00:00:00 M", "  Z\xE4hler: 0, Analogeing\xE4nge: 1, Raster: 1 Minute, EADR A",
      "  AW 3:-001.500"}},

    // RIZ900 KZ/EZ values.
    {"s with KZ and EZ", "sABCDEFGHIJKLMN" + kY2k + "1p5q6t7",
     {" RIZ900 ABCDEFGHIJKLMN  01.01.2000 00:00:00", " KZ/EZ-Werte  Z\xE4hler: 2, MP:  1 Minute", "  KZ A:000000005 B:000000006",
      "  EZ A:000000007"}},
    {"s series ends at a missing tag", "sABCDEFGHIJKLMN" + kY2k + "?p5r6",
     {" RIZ900 ABCDEFGHIJKLMN  01.01.2000 00:00:00", " KZ/EZ-Werte  Z\xE4hler: 1, MP: 15 Minuten", "  KZ A:000000005"}},
    {"s without KZ value", "sABCDEFGHIJKLMN" + kY2k + "1t7", {kUnknown}},

    // RIZ900 period values: two blocks, counter and analog values in the records.
    {"v with two blocks",
     "vNAME12345678" + kY2k + "M?A1p5t1t2t3!" + kOnePointFive + "z" + kY2k + "m1_2",
     {" RIZ900 NAME12345678  Messperiodenwerte", "  Start  01.01.2000 00:00:00 M, Z\xE4hler: 1, MP: 15 Minuten, EADR A",
      "    KZ A:000000005 Onr:1", "    01.01.2000 00:15:00 A:00001 Onr:2", "    01.01.2000 00:30:00 A:00002 Onr:3",
      "    01.01.2000 00:45:00 A:00003 1:0001.500 Onr:4",
      "  Neu z  01.01.2000 00:00:00 m, Z\xE4hler: 0, MP: 1 Minute, EADR _"}},
    {"v analog-only record keeps its Onr", "vNAME12345678" + kY2k + "M1A7!" + kOnePointFive,
     {" RIZ900 NAME12345678  Messperiodenwerte", "  Start  01.01.2000 00:00:00 M, Z\xE4hler: 0, MP: 1 Minute, EADR A",
      "    01.01.2000 00:01:00 1:0001.500 Onr:7"}},
    {"v bad second block header", "vNAME12345678" + kY2k + "M1A1zXX",
     {" RIZ900 NAME12345678  Messperiodenwerte", "  Start  01.01.2000 00:00:00 M, Z\xE4hler: 0, MP: 1 Minute, EADR A",
      kUnknown}},
    {"v record that starts with no tag ends the decoding", "vNAME12345678" + kY2k + "M1A1t1xt2",
     {" RIZ900 NAME12345678  Messperiodenwerte", "  Start  01.01.2000 00:00:00 M, Z\xE4hler: 0, MP: 1 Minute, EADR A",
      "    01.01.2000 00:01:00 A:00001 Onr:2", kUnknown}},
    {"v period 0 has no record times", "vNAME12345678" + kY2k + "M0A1t1",
     {" RIZ900 NAME12345678  Messperiodenwerte", "  Start  01.01.2000 00:00:00 M, Z\xE4hler: 0, MP: 0 Minuten, EADR A",
      "    --.--.---- --:--:-- A:00001 Onr:2"}},
    {"v tag without digits is taken and ends the counters", "vNAME12345678" + kY2k + "M1A1tz",
     {" RIZ900 NAME12345678  Messperiodenwerte", "  Start  01.01.2000 00:00:00 M, Z\xE4hler: 0, MP: 1 Minute, EADR A",
      "    01.01.2000 00:01:00 Onr:1", kUnknown}},

    // VER910 coded SMS, 2000-01-01 12:24:56.
    {"w period values, MP 15",
     "wID000000000001H8OKh02?    1    2    3    4A   5   6B   7   8",
     {" VER910 ID000000000001  01.01.2000 12:24:56", " Messperiodenwerte: 2 Z\xE4hler, MP 15 Minuten",
      "  EZ: 000000001 000000002", "  KZ: 000000003 000000004", "  MW:    000005    000006 01 12:30:00",
      "  MW:    000007    000008 02 12:45:00"}},
    {"w period values, MP 1, last record cut short", "wID000000000001H8OKh011    9    8A  5",
     {" VER910 ID000000000001  01.01.2000 12:24:56", " Messperiodenwerte: 1 Z\xE4hler, MP  1 Minute", "  EZ: 000000009",
      "  KZ: 000000008", "  MW:    000005 01 12:25:00"}},
    {"w period 0 has no record times", "wID000000000001H8OKh010    9    8A   5",
     {" VER910 ID000000000001  01.01.2000 12:24:56", " Messperiodenwerte: 1 Z\xE4hler, MP  0 Minuten", "  EZ: 000000009",
      "  KZ: 000000008", "  MW:    000005 01 --:--:--"}},
    {"w message", "wID000000000001H8OKh00  7",
     {" VER910 ID000000000001  01.01.2000 12:24:56", " Meldung: 0007"}},
    {"w daily values", "wID000000000001H8OKh0C",
     {" VER910 ID000000000001  01.01.2000 12:24:56", " Tageswerte, 3 Z\xE4hler"}},
    {"w text", "wID000000000001H8OKh0Xhallo welt",
     {" VER910 ID000000000001  01.01.2000 12:24:56", " Text: Xhallo welt"}},
    {"w DIPO", "wID000000000001H8OKh0b    1    2    3    4",
     {" VER910 ID000000000001  01.01.2000 12:24:56", " 2 Z\xE4hler, ausgel\xF6st durch DIPO!", "  EZ: 000000001 000000002",
      "  KZ: 000000003 000000004"}},
    {"w unknown type", "wID000000000001H8OKh0Z",
     {" VER910 ID000000000001  01.01.2000 12:24:56", " Unbekannte SMS!"}},
    {"w shorter than its header", "wID0000", {" Unbekannte SMS!"}},

    // VER910 plain SMS.
    {"plain message sms", "wVER910 AB C 01.02.03 04:05:06 rest", {" Meldungs-SMS von einem VER910!"}},
    {"plain text sms", "wVER910 AB C \"x", {" Text-SMS von einem VER910!"}},
    {"plain sms reaching index 38", "wVER910 " + std::string(31, 'x'), {" Diese SMS k\xF6nnte von einem VER910 sein!"}},
    {"plain sms ending early", "wVER910 AB", {}},
    {"plain sms with a broken date", "wVER910 AB C 01.02-03 04:05:06 ", {}},
    {"plain sms, second blank before index 11", "wVER910 A  \"x y \"z", {}},

    // DuveDar.
    {"duvedar", "1   1000000AB15000001?021020",
     {" SMS von einer DuveDar?", "  Art: 1, SerNr: 1, Zeit: 01.01.2000 00:00:00, Bat: A, B, Z\xE4hler: 1", "  I1:          5",
      "  Zeitwerte: 1, Speicherintervall: 15 Minuten, Bl\xF6" "cke: 2", "  I1:    1", "  I1:    2"}},
    {"duvedar with analog channels, last record cut short", "8   1000000AB@103?01102030",
     {" SMS von einer DuveDar?", "  Art: 8, SerNr: 1, Zeit: 01.01.2000 00:00:00, Bat: A, B, Z\xE4hler: 16",
      "  A1:    1", "  Zeitwerte: 3, Speicherintervall: 15 Minuten, Bl\xF6" "cke: 1",
      "  I1:    1 I2:    2", "  I1:    3 I2:    0"}},
    {"duvedar series without channel", "1   1000000AB15000000?01xyz",
     {" SMS von einer DuveDar?", "  Art: 1, SerNr: 1, Zeit: 01.01.2000 00:00:00, Bat: A, B, Z\xE4hler: 1", "  I1:          5",
      "  Zeitwerte: 0, Speicherintervall: 15 Minuten, Bl\xF6" "cke: 1", kUnknown}},
    {"duvedar shorter than its header", "1   1000000AB1500", {kUnknown}},
};

TEST(DeviceTextTest, DecodesTheTextsOfEveryFamily)
{
    for (const Case& c : kCases) {
        // The trace names the failing case, which the vector comparison alone would not show.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.text), c.lines);
    }
}

TEST(DeviceTextTest, TheTextEndsAtItsFirstNul)
{
    std::string text = "pSTATION00001" + kY2k + "M1Ap1";
    // The NUL is built with std::string(1, '\0') because a "\0" literal joined as a C string would
    // add nothing. Everything after the NUL must be ignored, giving the same lines as the text
    // alone.
    EXPECT_EQ(Decode(text + std::string(1, '\0') + "garbage"), Decode(text));
}

// Each case shows the fixed format: three decimals and an integer part padded with zeros to eight
// characters in all. A minus sign takes the place of one zero, wider values are not cut, and 1e-4
// rounds to zero.
TEST(DeviceTextTest, AnalogValuesWithoutTheLocale)
{
    struct {
        float value;
        const char* text;
    } cases[] = {
        {1.5f, "0001.500"}, {-1.5f, "-001.500"}, {0.0f, "0000.000"}, {123456.0f, "123456.000"}, {1e-4f, "0000.000"},
    };
    for (auto& c : cases)
        EXPECT_EQ(devicetext::FormatAnalog(c.value), c.text) << c.value;
    // Values that are not numbers and infinities come out right-aligned in the same
    // eight-character width, with blanks in place of zeros.
    EXPECT_EQ(devicetext::FormatAnalog(devicetext::BitsToFloat(0x7FC00000u)), "     nan");
    EXPECT_EQ(devicetext::FormatAnalog(devicetext::BitsToFloat(0xFF800000u)), "    -inf");
    // BitsToFloat reads a 32-bit pattern as a float, which is how the analog values in the texts
    // are carried.
    EXPECT_EQ(devicetext::BitsToFloat(0x3FC00000u), 1.5f);
}

TEST(DeviceTextTest, LongTextIsShownWhole)
{
    // The header "wID000000000001H8OKh0X" has 22 characters and the tail after substr(1) has 1001,
    // so the whole text is 1023 characters long.
    const std::string tail(1023 - 21, 'y');
    const Lines lines = Decode("wID000000000001H8OKh0X" + tail.substr(1));
    ASSERT_EQ(lines.size(), 2u);
    // The X from the header starts the text line, followed by every character of the tail.
    EXPECT_EQ(lines[1], " Text: X" + tail.substr(1));
}

// Every prefix of every text decodes within the text, to an end, with a number of lines that
// grows no faster than the text (run under the address and undefined-behaviour sanitizers).
TEST(DeviceTextTest, EveryPrefixStaysInBoundsAndEnds)
{
    for (const Case& c : kCases) {
        // The loop runs from n = 0, so the empty prefix and the full text are checked too.
        for (size_t n = 0; n <= c.text.size(); ++n) {
            const std::string prefix = c.text.substr(0, n);
            // Exactly the prefix on the heap, so a read past it is seen.
            std::vector<char> exact(prefix.begin(), prefix.end());
            Lines lines;
            // The return value is ignored here, since a cut text may be judged unknown; only the
            // bounds and the line count matter.
            DecodeDeviceText(std::string_view(exact.data(), exact.size()), lines);
            // Allowing a few lines more than the prefix length lets short texts produce their
            // header lines, while still catching a loop that adds lines without consuming input.
            EXPECT_LE(lines.size(), n + 8) << c.name << " prefix " << n;
        }
    }
}

} // namespace
