// The RAZe protocol's frames, checks and number formats, and the request and reply cycle driven
// tick by tick over a recording tool port.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/FakeToolPort.h"
#include "tests/tools/RazeBytes.h"
#include "tools/RazeProtocol.h"
#include "tools/RazeSession.h"

namespace {

using razetest::Bytes;
using razetest::Hex;
using razetest::RazeReplyFrame;
using razetest::WithCrc;

// The current-data reply of the examples: 07.12.2024 13:45:30, QVn 10, 12 million + 0.5 m³,
// 15 °C, 101.5 kPa, alarm 8001, external and battery power.
Bytes CurrentData()
{
    // The 36-byte frame whose length the session test expects in lbRec. Per the Float4 cases
    // below, bytes 12..15 give 10,00, bytes 18..21 give 0,50 on top of the 12 million, and bytes
    // 22..25 and 26..29 give 15,00 and 101,50. Byte 32 is the power code that the label test swaps
    // out.
    return Hex("CC 02 30 00 00 20 24 12 07 13 45 30 04 50 00 00 00 12 00 40 00 00 04 78 00 00 07 65 80 00 01 80 C0 32 05 EE");
}

// System data with a distinct value in every field; length 157 (with baud rate and parity) or
// shorter.
Bytes SystemData(size_t length = 157)
{
    // RazeReplyFrame adds three header bytes and three trailer bytes (sum low, sum high, 0xEE), so
    // the frame is exactly `length` bytes and frame index `at` maps to d[at - 3].
    Bytes d(length - 6, 0); // data bytes 3 .. length-4
    // Writes v at frame offset `at` and silently drops any byte past the end of d. A shorter
    // length therefore cuts off the tail fields rather than failing. With 156, frame byte 153
    // (parity) is lost.
    auto put = [&](size_t at, const Bytes& v) {
        for (size_t i = 0; i < v.size(); ++i)
            if (at + i - 3 < d.size())
                d[at + i - 3] = v[i];
    };
    // Each offset is a frame index. The values are chosen so each field's label in
    // SystemDataLabels can be told apart in the expected map, e.g. {1, 2, 3, 4} becomes lbKennwort
    // "1234".
    put(7, {1, 2, 3, 4});
    put(11, {0, 0, 2});
    put(14, {1});
    put(15, Hex("00 61 23"));
    put(18, Hex("01 23"));
    put(20, Hex("00 45"));
    put(22, Hex("01 00 12"));
    put(25, Hex("24 12 07"));
    put(28, Hex("13 45 30"));
    // Six BCD digits with leading zeros dropped: lbVmax "650", as in the BcdFields case.
    put(31, Hex("00 06 50"));
    put(34, Hex("01 00 00"));
    put(37, {1});
    put(38, {2});
    put(39, {1});
    put(40, {5, 6, 7, 8});
    // Fourteen BCD digits, ten whole and four decimal, shown as lbVnGes "12345,6789".
    put(44, Hex("00 00 01 23 45 67 89"));
    put(51, Hex("00 00 00 98 76 54 32"));
    put(58, {0x05});
    put(59, Hex("00 12 34 56"));
    put(63, {1});
    put(64, {3});
    // Nine correction points of six bytes each, starting at 65: a flow 0x10+k with ",50" and an
    // error whose sign byte is k % 2. Odd k shows "-" and even k shows "+".
    for (int k = 0; k < 9; ++k) {
        put(65 + 6 * k, {0x00, uint8_t(0x10 + k), 0x50});
        put(68 + 6 * k, {uint8_t(k % 2), uint8_t(k + 1), 0x25});
    }
    put(123, Hex("01 05 50"));
    put(126, Hex("00 00 50"));
    put(129, Hex("15 00"));
    put(131, Hex("01 01 32 50"));
    put(135, {2});
    put(136, Hex("00 01 50"));
    put(139, Hex("00 12 50"));
    // Firmware 05 51, shown as "05.51" and returned as 551 through the out parameter. That is the
    // version at which the Modbus request grows to 16 registers.
    put(143, Hex("05 51"));
    put(145, Hex("01 0A"));
    put(147, {1});
    // Stored low byte first, shown as lbSekAdr "12345678".
    put(148, Hex("78 56 34 12"));
    // Baud rate and parity at frame bytes 152 and 153. Only a 157-byte reply carries both; 156
    // bytes shows "--" for both.
    put(152, {3, 1});
    return RazeReplyFrame(0x93, d);
}

// The Modbus reply of the examples, 15 registers: Vn 1234.5678, QVn 10.5, QVb 9.25, t 15.5,
// p 101.5.
Bytes ModbusReply15()
{
    // The byte count 0x1E stands for 15 two-byte registers. WithCrc appends the CRC computed by
    // the test's own bit-by-bit routine.
    return WithCrc(Hex("02 03 1E 40 93 4A 45 6D 5C FA AD 41 28 00 00 41 14 00 00 41 78 00 00 42 CB 00 00 00 00 00 00 00 00"));
}

// ---------------------------------------------------------------------------------------------
// Frames

TEST(RazeProtocolTest, RequestFrames)
{
    // Function and data are given as hex text, parsed by FunctionOfText and RazeRequestFrame.
    // Short data is padded with '0' to 28 digits, so "123" gives 12 30. Worked sum: CC+02+30 =
    // 0xFE. With 12 30 added it reaches 0x140, of which only 0x40 is written.
    struct Case {
        uint8_t address;
        std::string function, data;
        std::string frame;
    } cases[] = {
        {2, "30", std::string(28, '0'), "CC 02 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FE 00 EE"},
        {2, "30", "123", "CC 02 30 12 30 00 00 00 00 00 00 00 00 00 00 00 00 40 00 EE"},
        {2, "30", "", "CC 02 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FE 00 EE"},
        {2, "1", "", "CC 02 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 CF 00 EE"},
        {2, "71", "010125" + std::string(22, '0'), "CC 02 71 01 01 25 00 00 00 00 00 00 00 00 00 00 00 66 00 EE"},
        // Hex letters in either case; the sum keeps its low 8 bits.
        {255, "93", "aBcDeF", "CC FF 93 AB CD EF 00 00 00 00 00 00 00 00 00 00 00 C5 00 EE"},
        // More than 28 characters: the frame keeps its 14 data bytes.
        {2, "30", std::string(40, '1'), "CC 02 30 11 11 11 11 11 11 11 11 11 11 11 11 11 11 EC 00 EE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function + "/" + c.data);
        const Bytes expected = Hex(c.frame);
        const Bytes frame = raze::RazeRequestFrame(c.address, raze::FunctionOfText(c.function), c.data);
        // Every request is 20 bytes: three header bytes, 14 data bytes, the sum byte, a zero byte
        // and 0xEE. This holds even when more than 28 characters are given.
        ASSERT_EQ(frame.size(), 20u);
        EXPECT_EQ(frame, expected);
        // Recomputes the sum independently over bytes 0..16, so a wrong expected string cannot
        // hide a wrong checksum.
        unsigned sum = 0;
        for (int i = 0; i < 17; ++i)
            sum += frame[i];
        EXPECT_EQ(frame[17], uint8_t(sum));
    }
}

TEST(RazeProtocolTest, ModbusRequestAsksFor15RegistersBeforeFirmware551)
{
    // Below 551 the request asks for 0x000F registers from register 1; from 551 it asks for
    // 0x0010. Address 17 relies on the test's CRC to check the product's CRC.
    EXPECT_EQ(raze::RazeModbusRequest(2, 0), Hex("02 03 00 01 00 0F 54 3D"));
    EXPECT_EQ(raze::RazeModbusRequest(2, 550), Hex("02 03 00 01 00 0F 54 3D"));
    EXPECT_EQ(raze::RazeModbusRequest(2, 551), Hex("02 03 00 01 00 10 15 F5"));
    EXPECT_EQ(raze::RazeModbusRequest(17, 551), WithCrc(Hex("11 03 00 01 00 10")));
}

TEST(RazeProtocolTest, OwnReplyChecks)
{
    // The shortest frame CheckReply accepts is six bytes: start, address, function, two sum bytes,
    // end. Framing faults give NoAnswer; BadSum is only returned once the framing holds.
    struct Case {
        const char* what;
        Bytes reply;
        raze::ReplyCheck expected;
    } cases[] = {
        {"valid", CurrentData(), raze::ReplyCheck::Ok},
        {"empty", {}, raze::ReplyCheck::NoAnswer},
        {"no start byte", Hex("CD 02 30 35 01 EE"), raze::ReplyCheck::NoAnswer},
        {"no end byte", Hex("CC 02 30 FE 00 EF"), raze::ReplyCheck::NoAnswer},
        {"start and end only", Hex("CC EE"), raze::ReplyCheck::NoAnswer},
        {"too short for a sum", Hex("CC 02 30 EE"), raze::ReplyCheck::NoAnswer},
        {"shortest valid", Hex("CC 02 30 FE 00 EE"), raze::ReplyCheck::Ok},
        {"wrong sum", Hex("CC 02 30 FF 00 EE"), raze::ReplyCheck::BadSum},
        // Sum 0x0134 stored as 0x0034: its low byte is accepted; 0x0134 against 0x0234 is not.
        {"low byte of the sum", Hex("CC 02 66 34 00 EE"), raze::ReplyCheck::Ok},
        {"wrong high byte", Hex("CC 02 66 FF 01 34 01 EE"), raze::ReplyCheck::BadSum},
    };
    // CheckReply takes a pointer and a length, so the empty case passes a null or dangling data()
    // with size 0.
    for (const Case& c : cases)
        EXPECT_EQ(raze::CheckReply(c.reply.data(), c.reply.size()), c.expected) << c.what;
}

// ---------------------------------------------------------------------------------------------
// Number formats

TEST(RazeProtocolTest, Float4Formats)
{
    // From the cases: one signed exponent byte, then three mantissa bytes whose top bit is the
    // sign and whose rest is a fraction of 0x800000. So "04 50 00 00" is 0x50/0x80 = 0.625 times
    // 2^4 = 10, and "01 E0 00 00" is -0.75·2 = -1.5, plus offset 1 gives -0,50. Output uses a
    // comma and two decimals.
    struct Case {
        std::string bytes;
        int64_t offset;
        const char *plain, *exact;
    } cases[] = {
        {"01 40 00 00", 0, "1,00", "1,00"},
        {"00 40 00 00", 0, "0,50", "0,50"},
        {"00 C0 00 00", 0, "-0,50", "-0,50"},
        {"04 50 00 00", 0, "10,00", "10,00"},
        {"07 65 80 00", 0, "101,50", "101,50"},
        // Rounded against truncated.
        {"00 7F FF FF", 0, "1,00", "0,99"},
        {"00 00 00 00", 0, "0,00", "0,00"},
        // Values below one half carry a negative exponent.
        {"FF 40 00 00", 0, "0,25", "0,25"},
        {"FD 66 66 66", 0, "0,10", "0,09"},
        // Whole millions added to a total keep its decimals.
        {"00 40 00 00", 12000000, "12000000,50", "12000000,50"},
        {"07 7B 73 33", 1000000, "1000123,45", "1000123,44"},
        // A negative value with an offset keeps its sign and its fraction.
        {"00 C0 00 00", 5, "4,50", "4,50"},
        {"01 E0 00 00", 1, "-0,50", "-0,50"},
    };
    // Each case is checked in both renderings: Float4ToText rounds, Float4ToTextExact truncates.
    for (const Case& c : cases) {
        const Bytes b = Hex(c.bytes);
        EXPECT_EQ(raze::Float4ToText(b.data(), c.offset), c.plain) << c.bytes << " + " << c.offset;
        EXPECT_EQ(raze::Float4ToTextExact(b.data(), c.offset), c.exact) << c.bytes << " + " << c.offset;
    }
}

TEST(RazeProtocolTest, BcdFields)
{
    // i and d count digits, two per byte. With sign set, the first byte is a sign byte (01 minus,
    // 00 plus) and not digits. So "01 05 50" with i=2, d=2 reads digits 0550 as -5,50.
    struct Case {
        std::string bytes;
        int i, d;
        bool sign;
        const char* text;
    } cases[] = {
        {"00 12 34", 2, 4, false, "0,1234"},
        {"01 05 50", 2, 2, true, "-5,50"},
        {"00 00 50", 2, 2, true, "+0,50"},
        {"00 06 50", 6, 0, false, "650"},
        {"00 00 00", 6, 0, false, ""},
        {"01 00", 2, 0, true, "-"},
        {"00 00 01 23 45 67 89", 10, 4, false, "12345,6789"},
        {"10 00 00", 6, 0, false, "100000"},
    };
    for (const Case& c : cases) {
        const Bytes b = Hex(c.bytes);
        EXPECT_EQ(raze::ShowBcdField(b.data(), c.i, c.sign, c.d), c.text) << c.bytes;
    }
    // BcdToInt reads n bytes as two decimal digits each, most significant first.
    const Bytes fw = Hex("05 51"), big = Hex("12 34 56 78");
    EXPECT_EQ(raze::BcdToInt(fw.data(), 2), 551);
    EXPECT_EQ(raze::BcdToInt(big.data(), 4), 12345678);
}

TEST(RazeProtocolTest, TextToFloatTakesTheLeadingNumber)
{
    // Comma and point both act as the decimal separator. A leading space or sign is accepted,
    // reading stops at the first character that cannot continue the number, and text without a
    // leading number gives 0.
    EXPECT_DOUBLE_EQ(raze::TextToFloat("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(raze::TextToFloat("-3.25 kPa"), -3.25);
    EXPECT_DOUBLE_EQ(raze::TextToFloat(" +7,0,1"), 7.0);
    EXPECT_DOUBLE_EQ(raze::TextToFloat("abc"), 0);
    EXPECT_DOUBLE_EQ(raze::TextToFloat(""), 0);
}

TEST(RazeProtocolTest, KeyFilters)
{
    // The key filters return the key to keep, possibly changed, or 0 to drop it. Backspace and
    // return pass so editing still works.
    for (char k : std::string("09AF\b\r"))
        EXPECT_EQ(raze::FilterHexKey(k), k);
    EXPECT_EQ(raze::FilterHexKey('a'), 'A');
    EXPECT_EQ(raze::FilterHexKey('f'), 'F');
    for (char k : std::string("gG+-, z"))
        EXPECT_EQ(raze::FilterHexKey(k), 0) << k;
    // A character above 127 is refused rather than mapped.
    EXPECT_EQ(raze::FilterHexKey(char(0xE4)), 0);
    // FilterDataKey also lets sign and comma through, uppercases letters and refuses the point.
    for (char k : std::string("+-,"))
        EXPECT_EQ(raze::FilterDataKey(k), k);
    EXPECT_EQ(raze::FilterDataKey('c'), 'C');
    EXPECT_EQ(raze::FilterDataKey('.'), 0);
    for (char k : std::string("09+-,\b\r"))
        EXPECT_EQ(raze::FilterLimitKey(k), k);
    // The limit filter turns a point into the comma that the number texts use.
    EXPECT_EQ(raze::FilterLimitKey('.'), ',');
    for (char k : std::string("aAeE x"))
        EXPECT_EQ(raze::FilterLimitKey(k), 0) << k;
    EXPECT_EQ(raze::FilterLimitKey(char(0xB1)), 0);
}

// ---------------------------------------------------------------------------------------------
// Replies as label texts

std::map<std::string, std::string> AsMap(const raze::LabelTexts& t) { return {t.begin(), t.end()}; }

TEST(RazeProtocolTest, CurrentDataLabels)
{
    const Bytes r = CurrentData();
    // The third argument shows the main value labels. Every value also appears in the LL and F
    // groups, so one reply fills three label sets.
    const auto shown = AsMap(raze::CurrentDataLabels(r.data(), r.size(), true));
    const std::map<std::string, std::string> expected{
        {"lbDatum", "07.12.2024"}, {"lbZeit", "13:45:30"}, {"lbUhrzeit", "07.12.2024 13:45:30"},
        {"lbQVn", "10,00"}, {"lbVges", "12000000,50"}, {"lbT", "15,00"}, {"lbP", "101,50"},
        {"lbQVnLL", "10,00"}, {"lbVGesLL", "12000000,50"}, {"lbTLL", "15,00"}, {"lbPLL", "101,50"},
        {"lbQVnF", "10,00"}, {"lbVGesF", "12000000,50"}, {"lbTF", "15,00"}, {"lbPF", "101,50"},
        {"lbError", "8001"}, {"lbPower", "C0"}, {"lbPowTxt", "Ext.& Batterie"},
    };
    EXPECT_EQ(shown, expected);
    // Hidden values: the main labels stay, the test group still gets both renderings.
    const auto hidden = AsMap(raze::CurrentDataLabels(r.data(), r.size(), false));
    // With main values hidden, the four main labels are not written at all, rather than being
    // written empty.
    for (const char* l : {"lbQVn", "lbVges", "lbT", "lbP"})
        EXPECT_EQ(hidden.count(l), 0u) << l;
    EXPECT_EQ(hidden.at("lbVGesLL"), "12000000,50");
    // Power texts.
    for (auto [code, text] : std::vector<std::pair<uint8_t, std::string>>{{0x40, "Batterie"}, {0x80, "Extern"}, {0x00, "????"}}) {
        // Copies data bytes 3..32 only. RazeReplyFrame recomputes the sum, so the altered frame
        // still passes its check.
        Bytes d(r.begin() + 3, r.end() - 3);
        d[32 - 3] = code;
        const Bytes x = RazeReplyFrame(0x30, d);
        EXPECT_EQ(AsMap(raze::CurrentDataLabels(x.data(), x.size(), true)).at("lbPowTxt"), text);
    }
    // One byte short of 36: no labels at all, not a partial set.
    EXPECT_TRUE(raze::CurrentDataLabels(r.data(), 35, true).empty());
}

TEST(RazeProtocolTest, SystemDataLabels)
{
    const Bytes r = SystemData();
    int32_t fw = 0;
    // fw is an out parameter that receives the firmware as a decimal number.
    const auto shown = AsMap(raze::SystemDataLabels(r.data(), r.size(), fw));
    std::map<std::string, std::string> expected{
        {"lbKennwort", "1234"}, {"lbAdresse", "002"}, {"lbBerechnung", "AGA NX19"}, {"lbDichte", "0,6123"},
        {"lbNmol", "1,23"}, {"lbCmol", "0,45"}, {"lbKF", "1,0012"}, {"lbDatum", "07.12.24"}, {"lbZeit", "13:45:30"},
        {"lbVmax", "650"}, {"lbIFaktor", "1,0000"}, {"lbModImpAus", "Vb NF"}, {"lbImpFaktor", "1,0"},
        {"lbModul", "M-Bus"}, {"lbKW2", "5678"}, {"lbVnGes", "12345,6789"}, {"lbVbGes", "9876,5432"},
        {"lbDN", "50"}, {"lbKVcnt", "1234,56"}, {"lbKorMode", "aktiv"}, {"lbKorIndex", "3"},
        {"lbToffset", "-5,50"}, {"lbPoffset", "+0,50"}, {"lbTstd", "15,00"}, {"lbPstd", "101,3250"},
        {"lbTPkor", "t&p E"}, {"lbTkor", "+1,50"}, {"lbPkor", "12,50"}, {"lbFW", "05.51"}, {"lbHW", "01.0a"},
        {"lbModIaus", "QVn"}, {"lbSekAdr", "12345678"}, {"lbBR", "9600"}, {"lbParity", "even"},
    };
    for (int k = 0; k < 9; ++k) {
        expected["lbKorVb" + std::to_string(k + 1)] = std::to_string(10 + k) + ",50";
        expected["lbKorEr" + std::to_string(k + 1)] = std::string(k % 2 ? "-" : "+") + std::to_string(k + 1) + ",25";
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(fw, 551);

    // A 156-byte reply still decodes everything up to the secondary address.
    const Bytes shorter = SystemData(156);
    const auto s156 = AsMap(raze::SystemDataLabels(shorter.data(), shorter.size(), fw));
    EXPECT_EQ(s156.at("lbBR"), "--");
    EXPECT_EQ(s156.at("lbParity"), "--");
    EXPECT_EQ(s156.at("lbSekAdr"), "12345678");
    // At 154 bytes nothing is decoded.
    EXPECT_TRUE(raze::SystemDataLabels(r.data(), 154, fw).empty());
}

TEST(RazeProtocolTest, ModbusReplies)
{
    const Bytes r15 = ModbusReply15();
    raze::ModbusValues v;
    // The expected address is passed in; a reply from any other address is Invalid even when its
    // CRC is right.
    ASSERT_EQ(raze::DecodeModbusReply(r15.data(), r15.size(), 2, v), raze::ModbusCheck::Ok);
    EXPECT_FALSE(v.HasVbTotal);
    // Modbus labels use a point. lbVges rounds the volume to two decimals, while lbVnGes keeps
    // four.
    EXPECT_EQ(AsMap(raze::ModbusLabels(v)), (std::map<std::string, std::string>{
                                                {"lbVges", "1234.57"}, {"lbVnGes", "1234.5678"},
                                                {"lbQVn", "10.50"}, {"lbQVnMess", "10.50"},
                                                {"lbQVb", "9.25"}, {"lbQVbMess", "9.25"},
                                                {"lbT", "15.50"}, {"lbTMess", "15.50"},
                                                {"lbP", "101.50"}, {"lbPMess", "101.50"}}));

    // Byte count 0x20 is 16 registers. The bytes after the pressure give the operating total that
    // lbVbGes shows as 10000.0000.
    Bytes r16 = Hex("02 03 20 40 93 4A 45 6D 5C FA AD 41 28 00 00 41 14 00 00 41 78 00 00 42 CB 00 00 40 C3 88 00 00 00 00 00");
    r16 = WithCrc(r16);
    ASSERT_EQ(raze::DecodeModbusReply(r16.data(), r16.size(), 2, v), raze::ModbusCheck::Ok);
    ASSERT_TRUE(v.HasVbTotal);
    EXPECT_EQ(AsMap(raze::ModbusLabels(v)).at("lbVbGes"), "10000.0000");

    // 15 registers followed by stray bytes: no operating total from the check and the strays.
    Bytes stray = r15;
    stray.insert(stray.end(), {0x11, 0x22, 0x33});
    ASSERT_EQ(raze::DecodeModbusReply(stray.data(), stray.size(), 2, v), raze::ModbusCheck::Ok);
    EXPECT_FALSE(v.HasVbTotal);

    struct Case {
        const char* what;
        Bytes reply;
        raze::ModbusCheck expected;
    } bad[] = {
        {"other address", WithCrc(Bytes(r15.begin(), r15.end() - 2)), raze::ModbusCheck::Invalid},
        {"wrong check", Bytes(r15.begin(), r15.end() - 1), raze::ModbusCheck::Invalid},
        {"count beyond the bytes", Bytes(r15.begin(), r15.end() - 3), raze::ModbusCheck::Invalid},
        {"exception reply", WithCrc(Hex("02 83 02")), raze::ModbusCheck::Invalid},
        {"too few registers", WithCrc(Hex("02 03 04 00 01 00 02")), raze::ModbusCheck::TooShort},
        {"nothing", {}, raze::ModbusCheck::Invalid},
    };
    // Sets the address to 3 and then replaces the CRC, so only the address is wrong.
    bad[0].reply[0] = 3;
    bad[0].reply = WithCrc(Bytes(bad[0].reply.begin(), bad[0].reply.end() - 2));
    // Restores the length with a flipped last byte, so the CRC alone is wrong.
    bad[1].reply.push_back(uint8_t(r15.back() ^ 0xFF));
    for (const Case& c : bad)
        EXPECT_EQ(raze::DecodeModbusReply(c.reply.data(), c.reply.size(), 2, v), c.expected) << c.what;
}

// ---------------------------------------------------------------------------------------------
// The request and reply cycle

class View : public IRazeView {
public:
    // Returned by Fields() on each call, so a test changes these before a request and the session
    // sees the values current at that moment.
    RazeRequestFields fields;
    // Keyed by label name, with the last text written winning. count() tells whether a label was
    // written at all.
    std::map<std::string, std::string> labels;
    // timer mirrors SetTimerEnabled, and Run and the loops below tick only while it is on.
    bool requestsEnabled = true, timer = false, testGroup = false;
    std::string functionText;

    RazeRequestFields Fields() override { return fields; }
    void ShowLabel(const std::string& name, const std::string& text) override { labels[name] = text; }
    void EnableRequests(bool on) override { requestsEnabled = on; }
    void SetTimerEnabled(bool on) override { timer = on; }
    bool TestGroupShown() override { return testGroup; }
    void SetFunctionText(const std::string& text) override { functionText = text; }
};

// One object serves both hook interfaces. calls records each hook invocation as text, in order, so
// tests can compare whole sequences.
class Hooks : public IRazeSettingHooks, public IRazeAnalysisHooks {
public:
    std::vector<std::string> calls;
    bool running = false;
    // Logs the reply length and always returns false. The setting test relies on the pending code
    // surviving this handler.
    bool SettingEcho(const uint8_t*, size_t n) override
    {
        calls.push_back("echo " + std::to_string(n));
        return false;
    }
    void ResetSettingEntry(const std::string& text) override { calls.push_back("reset " + text); }
    void btParameterClick() override { calls.push_back("parameter"); }
    void ArchiveReply(const uint8_t*, size_t n) override { calls.push_back("archive " + std::to_string(n)); }
    // running is what AnalysisRunning reports. It decides whether the session calls AnalysisStep
    // and keeps the main values off the view.
    bool AnalysisRunning() override { return running; }
    void AnalysisStep() override { calls.push_back("step"); }
    void SystemDataShown() override { calls.push_back("system"); }
    void ClearRequestPending() override { calls.push_back("pending"); }
};

class RazeSessionTest : public ::testing::Test {
protected:
    RazeSessionTest()
    {
        // 28 zero digits give 14 zero data bytes, matching the default request frames.
        view_.fields.DataText = std::string(28, '0');
        // Both hook pointers point at hooks_, so all hook calls land in one list.
        session_.Settings = &hooks_;
        session_.Analysis = &hooks_;
    }

    // Ticks while the timer runs, at most max; the device's reply arrives at tick `at`.
    int Run(const Bytes& reply = {}, int at = 1, int max = 5000)
    {
        int ticks = 0;
        while (view_.timer && session_.Outstanding() && ticks < max) {
            ++ticks;
            if (ticks == at)
                port_.Reply.insert(port_.Reply.end(), reply.begin(), reply.end());
            session_.Tick();
        }
        return ticks;
    }
    // One own request answered by reply.
    void Exchange(const Bytes& reply)
    {
        // Clears Sent first so Sent holds only this request's frame.
        port_.Sent.clear();
        ASSERT_TRUE(session_.btSendClick(true));
        Run(reply);
    }

    // session_ is declared last, and members are built in declaration order, so port_, portPtr_
    // and view_ exist before the session is constructed from them.
    FakeToolPort port_;
    IToolPort* portPtr_ = &port_;
    View view_;
    Hooks hooks_;
    RazeSession session_{portPtr_, view_};
};

TEST_F(RazeSessionTest, ARequestGoesOutThroughTheEditLineAndLocksTheButtons)
{
    // Bytes already in the reply buffer must not be taken as part of the new reply. The send
    // empties the buffer.
    port_.Reply = {1, 2, 3}; // left over from before
    view_.fields.Address = 300;
    ASSERT_TRUE(session_.btSendClick(true));
    EXPECT_EQ(port_.Sent, raze::RazeRequestFrame(2, 0x30, std::string(28, '0')));
    // The address field is 300; the frame and AddressTag both use 2, as the expected frame shows.
    EXPECT_EQ(session_.AddressTag, 2) << "an address above 255 becomes 2";
    EXPECT_TRUE(port_.Reply.empty()) << "the reply buffer is reset";
    EXPECT_EQ(session_.RequestCount, 1u);
    EXPECT_EQ(session_.LastFunction, 0x30);
    EXPECT_FALSE(view_.requestsEnabled);
    EXPECT_TRUE(view_.timer);
    EXPECT_EQ(view_.labels["lbCMessage"], "\x95");
    EXPECT_EQ(view_.labels["lbMessage"], "");
    EXPECT_EQ(view_.labels["lbRec"], "0");

    // A second request while the first waits is refused and sends nothing.
    port_.Sent.clear();
    EXPECT_FALSE(session_.btSendClick(true));
    EXPECT_FALSE(session_.ModbusRead());
    EXPECT_TRUE(port_.Sent.empty());
    EXPECT_EQ(session_.SendTag, 0);

    Run(CurrentData());
    EXPECT_TRUE(view_.requestsEnabled);
    EXPECT_EQ(view_.labels["lbVges"], "12000000,50");
    // lbRec and lbRec2 both show the received byte count, 36.
    EXPECT_EQ(view_.labels["lbRec"], "36");
    EXPECT_EQ(view_.labels["lbRec2"], "36");
    EXPECT_EQ(session_.AnswerCount, 1u);
    // Once the wait is over a new request is accepted again, here with the false argument.
    EXPECT_TRUE(session_.btSendClick(false));
}

TEST_F(RazeSessionTest, TheWaitEndsAfterItsQuietTicks)
{
    struct Case {
        const char* what;
        std::string function;
        int32_t timeout, recTimeout;
        int replyAt; // 0: no reply
        int ticks;
    } cases[] = {
        // The first byte is awaited Timeout/10 quiet ticks; the wait ends at the next one.
        {"no reply, defaults", "30", 9999, 200, 0, 1000},
        {"no reply, 3000 ms", "30", 3000, 200, 0, 301},
        // After the last byte RecTimeout/10 + 1 quiet ticks.
        {"reply at tick 5", "30", 9999, 200, 5, 5 + 21},
        // An archive read keeps the long wait after each byte.
        {"archive", "01", 3000, 200, 5, 5 + 301},
    };
    // The same session runs every case, so the two no-reply cases leave NoAnswerCount at 2.
    // Worked: timeout 9999 awaits 999 quiet ticks and ends at tick 1000. 3000 gives 300 + 1 = 301.
    // A reply at tick 5 then waits 200/10 + 1 = 21 more, ending at 26.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_.fields.FunctionText = c.function;
        view_.fields.Timeout = c.timeout;
        view_.fields.RecTimeout = c.recTimeout;
        ASSERT_TRUE(session_.btSendClick(true));
        const int ticks = c.replyAt ? Run(CurrentData(), c.replyAt) : Run();
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_FALSE(view_.timer);
        EXPECT_FALSE(session_.Outstanding());
    }
    EXPECT_EQ(session_.NoAnswerCount, 2u);
}

TEST_F(RazeSessionTest, RepliesAreCheckedAndShown)
{
    // 20 data bytes make a 26-byte frame, valid but shorter than the 36 a current-data reply
    // needs.
    Bytes shortCurrent = RazeReplyFrame(0x30, Bytes(20, 0x11));
    struct Case {
        const char* what;
        Bytes reply;
        std::string message;
        uint32_t answers, noAnswers, bcc, unknown;
    } cases[] = {
        {"nothing", {}, "Keine Antwort!", 0, 1, 0, 0},
        {"garbage", Hex("12 34 56"), "Keine Antwort!", 0, 1, 0, 0},
        {"start and end only", Hex("CC EE"), "Keine Antwort!", 0, 1, 0, 0},
        {"wrong sum", Hex("CC 02 30 FF 00 EE"), "BCC falsch!", 1, 0, 1, 0},
        {"current data too short", shortCurrent, "Antwort zu kurz!", 1, 0, 0, 0},
        {"system data too short", RazeReplyFrame(0x93, Bytes(100, 0)), "Antwort zu kurz!", 1, 0, 0, 0},
        {"unhandled function", RazeReplyFrame(0x44, Bytes(4, 0)), "", 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh session per case starts every counter at zero, while the view and port are
        // shared.
        RazeSession s(portPtr_, view_);
        view_.labels.clear();
        ASSERT_TRUE(s.btSendClick(true));
        // Ticks directly up to 2000 times while the timer runs. The reply replaces the buffer at
        // the second tick.
        for (int i = 0; i < 2000 && view_.timer; ++i) {
            if (i == 1)
                port_.Reply = c.reply;
            s.Tick();
        }
        EXPECT_EQ(view_.labels["lbMessage"], c.message);
        EXPECT_EQ(s.AnswerCount, c.answers);
        EXPECT_EQ(s.NoAnswerCount, c.noAnswers);
        EXPECT_EQ(s.BccErrorCount, c.bcc);
        EXPECT_EQ(s.UnbekanntCount, c.unknown);
        // No case may write a value label, whether the reply was short or bad.
        EXPECT_EQ(view_.labels.count("lbVges"), 0u) << "nothing read from a short or bad reply";
        EXPECT_TRUE(view_.requestsEnabled);
    }
}

TEST_F(RazeSessionTest, AShownTestGroupOrARunningAnalysisKeepsTheMainValues)
{
    // which 0 shows the test group; which 1 runs an analysis. Either one keeps the main labels
    // unwritten while the LL group and the date still appear.
    for (int which = 0; which < 2; ++which) {
        view_.labels.clear();
        view_.testGroup = which == 0;
        hooks_.running = which == 1;
        Exchange(CurrentData());
        EXPECT_EQ(view_.labels.count("lbQVn"), 0u);
        EXPECT_EQ(view_.labels["lbQVnLL"], "10,00");
        EXPECT_EQ(view_.labels["lbDatum"], "07.12.2024");
    }
}

TEST_F(RazeSessionTest, SystemDataSetTheFirmwareForTheModbusRead)
{
    // After system data the firmware is 551 and ControlTag is 2. The hooks see SystemDataShown and
    // then ClearRequestPending, in that order.
    Exchange(SystemData());
    EXPECT_EQ(session_.FirmwareVersion, 551);
    EXPECT_EQ(session_.ControlTag, 2);
    EXPECT_EQ(view_.labels["lbFW"], "05.51");
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"system", "pending"}));

    port_.Sent.clear();
    // With firmware 551 the Modbus read asks for 16 registers, and SendTag 77 marks the wait as a
    // Modbus one.
    ASSERT_TRUE(session_.ModbusRead());
    EXPECT_EQ(port_.Sent, Hex("02 03 00 01 00 10 15 F5"));
    EXPECT_EQ(session_.SendTag, 77);
    // The read writes "0,0" into the value labels first. The operating total is cleared too once
    // the firmware has it.
    EXPECT_EQ(view_.labels["lbVbGes"], "0,0") << "the value labels are cleared";
    EXPECT_EQ(session_.ModbusRequestCount, 1u);
    // RequestCount still counts only the earlier own request; Modbus reads have their own counter.
    EXPECT_EQ(session_.RequestCount, 1u);
}

TEST_F(RazeSessionTest, ModbusReadShowsValidRepliesOnly)
{
    const Bytes valid = ModbusReply15();
    Bytes otherAddress = valid;
    otherAddress[0] = 3;
    otherAddress = WithCrc(Bytes(otherAddress.begin(), otherAddress.end() - 2));
    Bytes badCrc = ModbusReply15();
    badCrc.back() ^= 1;
    struct Case {
        const char* what;
        Bytes reply;
        bool shown;
        std::string message;
    } cases[] = {
        {"valid", ModbusReply15(), true, ""},
        {"other address", otherAddress, false, ""},
        {"wrong check", badCrc, false, ""},
        {"cut short", Bytes(valid.begin(), valid.end() - 4), false, ""},
        {"no reply", {}, false, ""},
        {"too few registers", WithCrc(Hex("02 03 04 00 01 00 02")), false, "Antwort zu kurz!"},
    };
    uint32_t responses = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_.labels.clear();
        hooks_.calls.clear();
        // With an analysis running, a shown reply also calls AnalysisStep before
        // ClearRequestPending.
        hooks_.running = true;
        ASSERT_TRUE(session_.ModbusRead());
        // ModbusRead itself writes lbQVn while clearing. Erasing it here leaves count() to tell
        // whether the reply wrote it.
        view_.labels.erase("lbQVn"); // cleared by the read itself
        Run(c.reply);
        // Every wait counts as a response, even with no reply or an invalid one.
        EXPECT_EQ(session_.ModbusResponseCount, ++responses);
        EXPECT_EQ(session_.SendTag, 0);
        EXPECT_EQ(view_.labels.count("lbQVn"), c.shown ? 1u : 0u);
        EXPECT_EQ(view_.labels["lbMessage"], c.message);
        EXPECT_EQ(session_.NoAnswerCount, 0u) << "a Modbus wait counts no own answers";
        const std::vector<std::string> calls = c.shown ? std::vector<std::string>{"step", "pending"} : std::vector<std::string>{"pending"};
        EXPECT_EQ(hooks_.calls, calls);
    }
    // The valid case's values stay in the session, since the later invalid replies never overwrite
    // them.
    EXPECT_FLOAT_EQ(session_.QVb, 9.25f);
    EXPECT_DOUBLE_EQ(session_.VnTotal, 1234.5678);
    // After the Modbus reads an own request goes out as its own frame again.
    port_.Sent.clear();
    ASSERT_TRUE(session_.btSendClick(true));
    // After Modbus reads an own request again starts with 0xCC.
    EXPECT_EQ(port_.Sent[0], 0xCC);
}

TEST_F(RazeSessionTest, SettingEchoAndItsFailure)
{
    // A 10-byte reply with the pending setting's code is its echo.
    session_.TransmitTag = 0x71;
    // Four data bytes plus six frame bytes give the 10 that marks an echo.
    const Bytes echo = RazeReplyFrame(0x71, Bytes(4, 0));
    ASSERT_EQ(echo.size(), 10u);
    Exchange(echo);
    EXPECT_EQ(hooks_.calls.front(), "echo 10");
    // A longer reply with that code is no echo: the setting ends as failed.
    hooks_.calls.clear();
    session_.TransmitTag = 0x71;
    // Five data bytes make 11, so the pending setting ends through ResetSettingEntry instead.
    Exchange(RazeReplyFrame(0x71, Bytes(5, 0)));
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"reset Da lief was schief!", "pending"}));
    EXPECT_EQ(session_.SettingErrorCount, 2u) << "the echo's handler above left its code pending too";
}

TEST_F(RazeSessionTest, DeferredActionsRunAtTheNextTick)
{
    // A deferred send runs at the next Tick with the timer on. It sends a full 20-byte request
    // without writing lbCMessage.
    session_.TimerTag = RazeSession::DeferredSend;
    view_.timer = true;
    session_.Tick();
    EXPECT_EQ(port_.Sent.size(), 20u);
    EXPECT_TRUE(session_.Outstanding());
    EXPECT_EQ(view_.labels.count("lbCMessage"), 0u) << "no sender: the setting status stays";
    // Finishes that wait with no reply before the next part starts.
    Run();

    // The parameter read's next step comes at the tick after each reply.
    session_.ParameterTag = 1;
    Exchange(CurrentData());
    EXPECT_EQ(session_.ParameterTag, 2);
    EXPECT_EQ(session_.TimerTag, RazeSession::DeferredParameterStep);
    EXPECT_TRUE(view_.timer);
    hooks_.calls.clear();
    session_.Tick();
    EXPECT_EQ(hooks_.calls, std::vector<std::string>{"parameter"});
    EXPECT_FALSE(view_.timer);
    EXPECT_EQ(session_.TimerTag, 0);
}

TEST_F(RazeSessionTest, TheFirstClickOnThePagesWaitsForTheRequestUnderWay)
{
    ASSERT_TRUE(session_.btSendClick(true));
    // A page click during a wait defers the parameter read by setting ControlTag to 1. The read
    // starts at the tick after the pending reply is shown.
    session_.PageControlMouseDown();
    EXPECT_TRUE(hooks_.calls.empty()) << "no parameter read while a request waits";
    EXPECT_EQ(session_.ControlTag, 1);
    port_.Sent.clear();
    Run(CurrentData());
    EXPECT_EQ(view_.labels["lbVges"], "12000000,50") << "the reply under way is evaluated";
    EXPECT_EQ(session_.TimerTag, RazeSession::DeferredParameterStep);
    session_.Tick();
    EXPECT_EQ(hooks_.calls.back(), "parameter");
    // Later clicks start nothing.
    hooks_.calls.clear();
    // Once the first click has been handled, further clicks call no hook.
    session_.PageControlMouseDown();
    EXPECT_TRUE(hooks_.calls.empty());
}

TEST_F(RazeSessionTest, ATickLeftOverAfterTheWaitDoesNothing)
{
    Exchange(CurrentData());
    const uint32_t answers = session_.AnswerCount;
    hooks_.calls.clear();
    // Ticks after the wait has ended must not count an answer or call hooks again.
    for (int i = 0; i < 50; ++i)
        session_.Tick();
    EXPECT_EQ(session_.AnswerCount, answers);
    EXPECT_TRUE(hooks_.calls.empty());
}

TEST_F(RazeSessionTest, AnArchiveReadGivesItsFunctionBack)
{
    // ArchivSaved with ArchivFunction "9A" makes the archive reply restore that function text and
    // clear the flag.
    session_.ArchivFunction = "9A";
    session_.ArchivSaved = true;
    view_.fields.FunctionText = "01";
    const Bytes archive = RazeReplyFrame(0x01, Bytes(40, 0));
    Exchange(archive);
    // ArchiveReply receives the whole frame: 40 data bytes plus six, 46 bytes.
    EXPECT_EQ(hooks_.calls.front(), "archive " + std::to_string(archive.size()));
    EXPECT_EQ(view_.functionText, "9A") << "a hex function comes back as it was";
    EXPECT_FALSE(session_.ArchivSaved);
}

TEST_F(RazeSessionTest, ClearDisplayShowsThePlaceholders)
{
    session_.ClearDisplay();
    EXPECT_EQ(view_.labels["lbDatum"], "00.00.0000");
    EXPECT_EQ(view_.labels["lbPowTxt"], "Ohne");
    // The placeholder for the operating total depends on FirmwareVersion, still 0 here.
    EXPECT_EQ(view_.labels["lbVbGes"], "xxxxxxxxxx,xxxx") << "before firmware 551 the operating total keeps its mask";
    EXPECT_EQ(view_.labels["lbKorEr9"], "xxx,x");
    EXPECT_EQ(view_.labels["lbQVn"], "0,0");
    session_.FirmwareVersion = 551;
    view_.labels.clear();
    session_.ClearValueLabels();
    // ClearValueLabels writes exactly seven labels, and from firmware 551 the operating total is
    // one of them, with "0,0".
    EXPECT_EQ(view_.labels.size(), 7u);
    EXPECT_EQ(view_.labels["lbVbGes"], "0,0");
}

} // namespace
