/*
 * Tests the text helpers: the Windows-1252 code page in both directions, integer parsing and hex
 * formatting, and printf-style formatting and float parsing that do not depend on the C locale.
 * The code page is checked for a one-to-one mapping over all 256 bytes, against listed characters
 * and, when python3 is present, against its cp1252 codec. Locale tests run under a German locale
 * when the machine has one, otherwise under the current one.
 */
#include <gtest/gtest.h>

#include <QSet>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gui/Text.h"

namespace {

// Decoding all 256 bytes and encoding them back must give the same string, and the 256 characters
// must be distinct, so the mapping is one to one.
TEST(Cp1252Test, EveryByteRoundTripsAndMapsToADistinctCharacter)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    QString text = Text::FromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(Text::ToCp1252(text), all);
    QSet<QChar> distinct(text.begin(), text.end());
    EXPECT_EQ(distinct.size(), 256);
}

TEST(Cp1252Test, KnownCharacters)
{
    struct Case {
        uint8_t byte;
        char16_t unicode;
    } cases[] = {
        {0x41, u'A'},     {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090},   {0x9D, 0x009D}, {0x9F, 0x0178}, {0x84, 0x201E}, {0xE4, 0x00E4},
        {0xDF, 0x00DF},   {0xA0, 0x00A0}, {0x00, 0x0000}, {0x96, 0x2013},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Text::ByteToChar(c.byte).unicode(), c.unicode) << int(c.byte);
        EXPECT_EQ(Text::CharToByte(QChar(c.unicode)), c.byte) << int(c.byte);
    }
}

TEST(Cp1252Test, CharactersOutsideTheTableBecomeQuestionMarks)
{
    // Characters with no byte are written as '?', one per character.
    EXPECT_EQ(Text::ToCp1252(QString::fromUtf8("a\u0100b\u4E2D")), "a?b?");
    EXPECT_FALSE(Text::CharHasByte(QChar(0x0100)));
    EXPECT_FALSE(Text::CharHasByte(QChar(0x0080))); // the euro sign owns byte 0x80
    EXPECT_TRUE(Text::CharHasByte(QChar(0x20AC)));
}

TEST(Cp1252Test, AgreesWithAnIndependentTableAndIsOneToOne)
{
    // Python's cp1252 codec as the reference; it leaves five bytes undefined.
    FILE* p = popen("python3 -c \"import sys\n"
                    "for b in range(256):\n"
                    "  try: print(ord(bytes([b]).decode('cp1252')))\n"
                    "  except UnicodeDecodeError: print(-1)\"",
                    "r");
    ASSERT_NE(p, nullptr);
    std::vector<int> ref;
    int v;
    while (std::fscanf(p, "%d", &v) == 1)
        ref.push_back(v);
    pclose(p);
    if (ref.size() != 256)
        GTEST_SKIP() << "python3 not available";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const QChar c = Text::ByteToChar(static_cast<std::uint8_t>(b));
        // A byte the reference leaves undefined (-1) is expected to decode to the code point with
        // the same value as the byte.
        EXPECT_EQ(static_cast<int>(c.unicode()), ref[b] >= 0 ? ref[b] : b);
        ASSERT_TRUE(Text::ByteOfChar(c).has_value());
        EXPECT_EQ(*Text::ByteOfChar(c), b);
    }
    std::string out = "kept";
    // A failed conversion leaves the output string untouched.
    EXPECT_FALSE(Text::TryToCp1252(QString::fromUtf8("a\u0100"), out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(Text::TryToCp1252(QString::fromUtf8("\u20AC\u00E4\u0081x"), out));
    EXPECT_EQ(out, "\x80\xE4\x81x");
    EXPECT_FALSE(Text::ByteOfChar(QChar(0x2028)).has_value());
}

TEST(NumberTextTest, IntegerParsing)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"123", true, 123},
        {"-45", true, -45},
        {"+7", true, 7},
        {"  12 ", true, 12},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"99999999999999999999", false, 0},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"0XFF", true, 255},
        {"$FFFFFFFF", true, -1},
        {"-$10", true, -16},
        {"", false, 0},
        {"  ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"1.5", false, 0},
        {"1G", false, 0},
        {"$1G", false, 0},
    };
    for (auto& c : cases) {
        // v is preset so that a call which reports success without writing would be caught by the
        // value check.
        int v = -999;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        // StrToIntDef returns the default whenever TryStrToInt fails.
        EXPECT_EQ(StrToIntDef(c.text, -77), c.ok ? c.value : -77) << c.text;
    }
    EXPECT_THROW(StrToInt("x1"), EConvertError);
    EXPECT_EQ(StrToInt("-3"), -3);
}

TEST(NumberTextTest, IntegerFormatting)
{
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToStr(4000000000LL), "4000000000");
    struct Case {
        long long v;
        int digits;
        const char* text;
    } cases[] = {
        {255, 2, "FF"}, {255, 4, "00FF"}, {10, 1, "A"}, {0x1234, 2, "1234"},
        {-1, 2, "FFFFFFFF"}, {-2, 8, "FFFFFFFE"}, {0, 0, "0"},
    };
    for (auto& c : cases)
        EXPECT_EQ(IntToHex(c.v, c.digits), c.text) << c.v;
}

class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name is copied, because the pointer setlocale returns may be overwritten by the next
        // call.
        old_ = std::setlocale(LC_ALL, nullptr);
        // Not every machine has a German locale; the C locale still checks the rest.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    void TearDown() override { std::setlocale(LC_ALL, old_.c_str()); }
    std::string old_;
};

TEST_F(GermanLocale, FormatIgnoresTheLocale)
{
    // The decimal point stays '.' even where the locale uses a comma.
    EXPECT_EQ(Format("%0.2f", 3.14159), "3.14");
    EXPECT_EQ(Format("%05d;%08X;%08x", 42, 0xBEEFu, 0xBEEFu), "00042;0000BEEF;0000beef");
    EXPECT_EQ(Format("%010u", 4294967295u), "4294967295");
    // A 400-character argument checks that long output is not cut short.
    std::string longText(400, 'x');
    EXPECT_EQ(Format("%s!", longText.c_str()), longText + "!");
}

TEST_F(GermanLocale, FloatParsingUsesTheGivenSeparator)
{
    struct Case {
        const char* text;
        char sep;
        bool ok;
        double value;
    } cases[] = {
        {"+0,00", ',', true, 0.0},   {"25,5", ',', true, 25.5},  {"-5,50", ',', true, -5.5},
        {"650", ',', true, 650.0},   {" 20,00 ", ',', true, 20.0}, {"1.5", '.', true, 1.5},
        {"1.5", ',', false, 0},      {"1,5", '.', false, 0},     {"", ',', false, 0},
        {",", ',', false, 0},        {"1,2,3", ',', false, 0},   {"inf", ',', false, 0},
        {"0x10", ',', false, 0},     {"1e3", ',', true, 1000.0}, {"1e", ',', false, 0},
    };
    for (auto& c : cases) {
        double v = -1;
        EXPECT_EQ(TryStrToFloat(c.text, v, c.sep), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_THROW(StrToFloat("abc"), EConvertError);
}

} // namespace
