#include <gtest/gtest.h>

#include <QTest>

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include "terminal/Formbetriebsartu.h"
#include "terminal/Unixkonverteru.h"
#include "tests/terminal/ModalRun.h"

namespace {

class UnixConverterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormBArt = &mode;
        d.UnixTimeText = buffer;
        std::memset(buffer, 0, sizeof buffer);
    }
    void TearDown() override { FormBArt = nullptr; }

    // A text for the date field and the hex text it converts to.
    struct DateCase {
        const char* typed;
        std::string expected;
    };
    enum class Entry { Whole, KeyByKey };
    // Enters each text into the emptied date field, set whole or typed one key at a time, and
    // checks the hex text shown and the one handed to the caller.
    void ExpectConversions(Entry entry, std::initializer_list<DateCase> cases)
    {
        for (const DateCase& c : cases) {
            SCOPED_TRACE(c.typed);
            d.Edit2->clear();
            if (entry == Entry::Whole)
                d.Edit2->setText(QString::fromLatin1(c.typed));
            else
                QTest::keyClicks(d.Edit2, c.typed);
            EXPECT_EQ(d.Edit1->text().toStdString(), c.expected);
            EXPECT_EQ(std::string(buffer), c.expected);
        }
    }

    TFormBArt mode;
    TUNIXkonverter d;
    char buffer[32];
};

// UNIX seconds of a calendar date by the C library, as eight upper-case hex digits.
std::string Reference(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(timegm(&t)));
    return text;
}

TEST_F(UnixConverterFixture, DatesAroundMonthAndYearEnds)
{
    ExpectConversions(Entry::Whole, {
        {"09.07.2008 16.30.23", "4874E79F"},
        {"01.01.1970 00.00.00", "00000000"},
        {"31.12.1999 23.59.59", Reference(1999, 12, 31, 23, 59, 59)},
        {"01.01.2000 00.00.00", Reference(2000, 1, 1, 0, 0, 0)},
        {"29.02.2008 23.59.59", Reference(2008, 2, 29, 23, 59, 59)},
        {"01.03.2008 00.00.00", Reference(2008, 3, 1, 0, 0, 0)},
        {"28.02.2009 23.59.59", Reference(2009, 2, 28, 23, 59, 59)},
        {"01.03.2009 00.00.00", Reference(2009, 3, 1, 0, 0, 0)},
        {"01.03.2000 00.00.00", Reference(2000, 3, 1, 0, 0, 0)}, // 2000 is a leap year
        {"01.03.2100 00.00.00", Reference(2100, 3, 1, 0, 0, 0)}, // 2100 is not
        {"30.04.2008 23.59.59", Reference(2008, 4, 30, 23, 59, 59)},
        {"31.12.2105 23.59.59", Reference(2105, 12, 31, 23, 59, 59)},
        {"07.02.2106 06.28.15", "FFFFFFFF"},
        {"09-07-2008 16:30:23", "4874E79F"},
        {"09.07.2008", Reference(2008, 7, 9, 0, 0, 0)},
        {"31.13.2008 25.61.75", Reference(2008, 1, 31, 0, 0, 0)},
        {"32.12.2008 12.00.00", Reference(2008, 12, 1, 12, 0, 0)},
        {"01.01.1969 00.00.00", "00000000"},
        {"01.01.2107 00.00.00", "00000000"},
        {"31.12.2400 00.00.00", Reference(1970, 12, 31, 0, 0, 0)},
    });
}

TEST_F(UnixConverterFixture, CaseFollowsHexGross)
{
    mode.cbBigAscii->setChecked(false);
    d.Edit2->clear();
    d.Edit2->setText("09.07.2008 16.30.23");
    EXPECT_EQ(d.Edit1->text(), "4874e79f");
    EXPECT_STREQ(buffer, "4874e79f");
    mode.cbBigAscii->setChecked(true);
    d.Edit2->setText("09.07.2008 16.30.24");
    EXPECT_STREQ(buffer, "4874E7A0");
}

// Typed one key at a time, every prefix converts; missing fields count as 0 and an empty or
// half-typed month or day counts as the first.
TEST_F(UnixConverterFixture, EveryKeystrokeOfAHalfTypedDateConverts)
{
    ExpectConversions(Entry::KeyByKey, {
        {"", "00000000"},
        {"3", Reference(1970, 1, 3, 0, 0, 0)},
        {"31", Reference(1970, 1, 31, 0, 0, 0)},
        {"31.1", Reference(1970, 1, 31, 0, 0, 0)},
        {"31.12", Reference(1970, 12, 31, 0, 0, 0)},
        {"31.12.2", Reference(1970, 12, 31, 0, 0, 0)},
        {"31.12.2023", Reference(2023, 12, 31, 0, 0, 0)},
        {"31.12.2023 2", Reference(2023, 12, 31, 2, 0, 0)},
        {"31.12.2023 23.5", Reference(2023, 12, 31, 23, 5, 0)},
        {"31.12.2023 23.59.59", Reference(2023, 12, 31, 23, 59, 59)},
        {"00.00.2008", Reference(2008, 1, 1, 0, 0, 0)},
        {"0907200816", "00000000"},            // no separators: fields run together and are clamped
        {"1234567890123456789", "00000000"},   // a run far beyond any field
        {"01.02.2008 12.34.56789", Reference(2008, 2, 1, 12, 34, 56)}, // only 19 characters count
        {"01.03.0000", Reference(1970, 3, 1, 0, 0, 0)}, // a year out of range is 1970, leap rule too
        {"01.03.2400", Reference(1970, 3, 1, 0, 0, 0)},
    });
}

TEST_F(UnixConverterFixture, TakeConvertsAndClosesWithOkCancelWithCancel)
{
    d.Edit2->setText("01.01.2000 00.00.00");
    std::memset(buffer, 0, sizeof buffer); // the main window empties it before each show
    EXPECT_EQ(RunModal(&d, [&] { d.Button3->click(); }), mrOk);
    EXPECT_STREQ(buffer, "386D4380");
    EXPECT_EQ(RunModal(&d, [&] { d.Button2->click(); }), mrCancel);
    EXPECT_EQ(RunModal(&d, [&] { QTest::keyClick(&d, Qt::Key_Escape); }), mrCancel);
    // The typed time stays for the next show.
    EXPECT_EQ(d.Edit2->text(), "01.01.2000 00.00.00");
}

TEST(UnixConverterTextTest, FieldsAtTheirFixedPositions)
{
    DateFields f = ParseUnixDateText("09.07.2008 16.30.23");
    EXPECT_EQ(f.Day, 9);
    EXPECT_EQ(f.Month, 7);
    EXPECT_EQ(f.Year, 2008);
    EXPECT_EQ(f.Hour, 16);
    EXPECT_EQ(f.Minute, 30);
    EXPECT_EQ(f.Second, 23);
    // Single digits shift the fields off their positions: month at 3 is '.', the year at 6
    // is "08".
    f = ParseUnixDateText("9.7.2008");
    EXPECT_EQ(f.Day, 9);
    EXPECT_EQ(f.Month, 0);
    EXPECT_EQ(f.Year, 1970); // "08" is out of range
}

} // namespace
