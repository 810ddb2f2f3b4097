// The HART master's frames, entry rules and frame decoder, without windows.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/HartLink.h"
#include "tools/HartCommands.h"
#include "tools/HartDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds n preamble bytes of 0xFF followed by the rest, which is the shape of every master frame
// below: Ff(2, {0x02}) gives FF FF 02.
Bytes Ff(int n, std::initializer_list<int> rest)
{
    Bytes b(size_t(n), 0xFF);
    for (int x : rest)
        b.push_back(uint8_t(x));
    return b;
}

// The list line the link layer writes for a received frame (delimiter to last data byte; the
// check byte is added).
std::string ListLine(std::initializer_list<int> frame)
{
    // A zero-filled record of the link layer's size; the frame plus its check byte must fit in it.
    uint8_t record[HartLink::RecordSize] = {};
    size_t n = 0;
    uint8_t check = 0;
    for (int b : frame) {
        record[n++] = uint8_t(b);
        // The check is the XOR of every given byte. For {0x06, 0x80, 0x01, 0x02, 0x00, 0x00} it is
        // 0x85.
        check ^= uint8_t(b);
    }
    record[n] = check;
    return HartLink::ListLine(record);
}

// This long address is the one most cases expect. The scan replies below carry 0x1A, 0x2B and 3C
// 4D 5E, and they match it.
const hart::LongAddress Device{0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// Scan frames carry 20 preamble bytes and the polling address in one byte. Long frames carry 7
// preamble bytes and five address bytes; the first address byte is masked to six bits and gets
// 0x80 for the primary master, so 0xDA becomes 0x1A and then 0x9A.
TEST(HartFrames, MasterFramesCarryPreambleAddressAndMasterBit)
{
    struct Case {
        const char* name;
        Bytes frame;
        Bytes expected;
        uint8_t check; // as the link layer appends it
    } cases[] = {
        {"scan 0, primary", hart::ScanFrame(0, 0x80), Ff(20, {0x02, 0x80, 0x00, 0x00}), 0x82},
        {"scan 3, secondary", hart::ScanFrame(3, 0), Ff(20, {0x02, 0x03, 0x00, 0x00}), 0x01},
        {"scan 15, primary", hart::ScanFrame(15, 0x80), Ff(20, {0x02, 0x8F, 0x00, 0x00}), 0x8D},
        {"burst start, primary", hart::BurstFrame(Device, 0x80, true),
         Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x01}), 0x71},
        {"burst stop, secondary", hart::BurstFrame(Device, 0, false),
         Ff(7, {0x82, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x00}), 0xF0},
        // Only six bits of the manufacturer code belong in the address: a code of 0x40 or more
        // would otherwise set the burst or the master bit.
        {"manufacturer code 0x7A, secondary", hart::BurstFrame({0x7A, 0x2B, 0x3C, 0x4D, 0x5E}, 0, true),
         Ff(7, {0x82, 0x3A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x01, 0x01}), 0x3A ^ 0x2B ^ 0x3C ^ 0x4D ^ 0x5E ^ 0x82 ^ 0x6D},
        {"manufacturer code 0xDA, primary", hart::LongFrame({0xDA, 0x2B, 0x3C, 0x4D, 0x5E}, 0x80, 0x03, {}),
         Ff(7, {0x82, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x03, 0x00}), 0x9A ^ 0x2B ^ 0x3C ^ 0x4D ^ 0x5E ^ 0x82 ^ 0x03},
        {"command with data", hart::LongFrame(Device, 0, 0x82, {0x04, 0x20, 0xC4}),
         Ff(7, {0x82, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x82, 0x03, 0x04, 0x20, 0xC4}), 0xFD},
    };
    // The expected check bytes leave out the 0xFF preamble. For burst start, 0x82 ^ 0x9A ^ 0x2B ^
    // 0x3C ^ 0x4D ^ 0x5E ^ 0x6D ^ 0x01 ^ 0x01 is 0x71, whereas including the seven 0xFF bytes
    // would give 0x8E.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame, c.expected);
        EXPECT_EQ(HartLink::CheckByte(c.frame.data(), c.frame.size()), c.check);
    }
    // The size constants are checked against the frames that the builders actually return.
    EXPECT_EQ(hart::ScanFrame(0, 0).size(), hart::ScanFrameLength);
    EXPECT_EQ(hart::BurstFrame(Device, 0, true).size(), hart::BurstFrameLength);
}

TEST(HartFrames, ScanRepliesMatchOnlyTheirAddressCommandAndCount)
{
    // 06, address, command 0, count 14, status, FE 1A 2B 05 05 01 01 02 0C (identity), 3C 4D 5E (ID).
    auto reply = [](uint8_t address, uint8_t command, uint8_t count, uint8_t delimiter = 0x06) {
        // A short-frame reply, padded with zeros to the record size as the link layer stores it.
        Bytes r = {delimiter, address, command, count, 0x00, 0x00, 0xFE, 0x1A, 0x2B, 0x05, 0x05, 0x01,
                   0x01,      0x02,    0x0C,    0x3C,  0x4D, 0x5E};
        r.resize(HartLink::RecordSize);
        return r;
    };
    struct Case {
        const char* name;
        Bytes record;
        uint8_t p;
        bool match;
    } cases[] = {
        {"own address", reply(0x03, 0, 14), 3, true},
        {"own address, primary master bit", reply(0x83, 0, 14), 3, true},
        {"own address with the burst bit", reply(0x43, 0, 14), 3, true},
        {"longer count", reply(0x03, 0, 20), 3, true},
        {"another address", reply(0x04, 0, 14), 3, false},
        {"another command", reply(0x03, 1, 14), 3, false},
        {"count 13", reply(0x03, 0, 13), 3, false},
        {"count 0x8E (negative)", reply(0x03, 0, 0x8E), 3, false},
        {"long frame", reply(0x03, 0, 14, 0x86), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The match ignores the master and burst bits of the address, so 0x83 and 0x43 both match
        // polling address 3. It needs command 0, the short delimiter and a count of at least 14;
        // the count is read as signed, so 0x8E fails.
        const auto a = hart::MatchScanReply(c.record.data(), c.p);
        ASSERT_EQ(a.has_value(), c.match);
        if (a) {
            // The address is rebuilt from the identity bytes: manufacturer 0x1A, device code 0x2B
            // and the ID bytes 3C 4D 5E.
            EXPECT_EQ(*a, Device);
        }
    }
}

TEST(HartFrames, ScanResultLinesSelectTheirDeviceAndNothingElseDoes)
{
    // The line is two hex digits of polling address, a space, then the ten upper-case digits of
    // the long address.
    EXPECT_EQ(hart::ScanResultLine(3, Device), "03 1A2B3C4D5E");
    EXPECT_EQ(hart::ScanResultLine(15, {0xFE, 0, 1, 2, 3}), "0F FE00010203");
    struct Case {
        std::string line;
        bool selects;
    } cases[] = {
        {"03 1A2B3C4D5E", true},
        {"0F 1A2B3C4D5E and more text", true},
        {"03 1A2B3C4D5", false},  // 12 characters
        {"13 1A2B3C4D5E", false}, // first character not '0'
        {"03 1a2b3c4d5e", false}, // lower case
        {"031A2B3C4D5E ", false},
        {"06 80 00 0E 0000 FE1A2B05050101020C3C4D5E 57", false},
        {"Doppelklick auf Eintrag wählt Gerät aus!", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Parsing needs '0' first, a space third and ten upper-case hex digits after it; text
        // beyond them is ignored. A decoded frame line or a hint text therefore selects nothing.
        const auto a = hart::ParseScanResultLine(c.line);
        ASSERT_EQ(a.has_value(), c.selects);
        if (a) {
            EXPECT_EQ(*a, Device);
        }
    }
}

TEST(HartEntry, KeyFilterTakesHexDigitsOutsideBracesAndTextInside)
{
    struct Case {
        bool open;
        char key;
        bool pass;
        std::string insert;
        bool openAfter;
    } cases[] = {
        {false, 'a', false, "A", false},   {false, 'F', false, "F", false},  {false, '7', false, "7", false},
        {false, ' ', false, " ", false},   {false, 'g', false, "", false},   {false, 'G', false, "", false},
        {false, '}', false, "", false},    {false, '{', false, " {", true},  {false, '\b', true, "", false},
        {false, '\x16', true, "", false},  {false, '\x7F', false, "", false}, {true, 'a', false, "", true},
        {true, 'A', false, "A", true},     {true, '?', false, "?", true},    {true, '_', false, "_", true},
        {true, ' ', false, " ", true},     {true, '}', false, "} ", false},  {true, '{', false, "", true},
        {true, '\r', true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + (c.open ? " open" : " closed"));
        bool open = c.open;
        // Outside braces, hex digits go in as upper case, spaces stay, and '{' inserts " {" and
        // opens a group. Other printable keys and DEL are dropped, while backspace and Ctrl+V pass
        // untouched. Inside braces, lower-case letters and '{' are dropped, everything from ' ' to
        // '_' goes in, and '}' inserts "} " and closes the group.
        const hart::KeyAction a = hart::FilterEntryKey(uint8_t(c.key), open);
        EXPECT_EQ(a.pass, c.pass);
        EXPECT_EQ(a.insert, c.insert);
        EXPECT_EQ(open, c.openAfter);
    }
    bool open = false;
    // A key above 0x7F passes unchanged.
    EXPECT_TRUE(hart::FilterEntryKey(0xE4, open).pass); // above 0x7F
}

TEST(HartEntry, EntryGivesCommandAndData)
{
    struct Case {
        std::string entry;
        bool ok;
        uint8_t command;
        Bytes data;
    } cases[] = {
        {"82 {ABCD}", true, 0x82, {0x04, 0x20, 0xC4}},
        {"3", true, 0x03, {}},
        {"01 0A B", true, 0x01, {0x0A, 0x0B}},
        {"01 {ABCDE}", true, 0x01, {0x04, 0x20, 0xC4, 0x14}},
        {"01 {AB}", true, 0x01, {0x04, 0x20}},
        {"01 {ABCD", true, 0x01, {0x04, 0x20, 0xC4}}, // group open at the end of the text
        {"0102030A", true, 0x01, {0x02, 0x03, 0x0A}},
        {"  6D 01", true, 0x6D, {0x01}},
        {"0D {A}{B} 7", true, 0x0D, {0x04, 0x08, 0x07}},
        {" {ABCD} 01", false, 0, {}},
        {"", false, 0, {}},
        {"   ", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The first hex byte is the command and later digits pair up into bytes; a lone digit
        // before a space or the end is one byte, so "01 0A B" gives 0x0A and 0x0B. Each braced
        // group packs on its own into whole bytes, six bits per character: {AB} is 000001 000010,
        // padded to 0x04 0x20, and {A}{B} gives 0x04 then 0x08. An entry that starts with a brace
        // has no command and fails.
        const auto e = hart::ParseEntry(c.entry);
        ASSERT_EQ(e.has_value(), c.ok);
        if (e) {
            EXPECT_EQ(e->command, c.command);
            EXPECT_EQ(e->data, c.data);
        }
    }
    // Packed text takes six bits per character: 32 to 63 stand for ' ' to '?'.
    EXPECT_EQ(hart::PackAscii("ABCDEFGH"), (Bytes{0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8}));
    // The first argument is the number of characters to read: here, 16 from 12 bytes.
    EXPECT_EQ(hart::UnpackPackedAscii(16, "18C3D7831CBF81314E4CF4BA"), "FLOW 12? SENSOR:");
}

// ---- decoder ----

TEST(HartDecoder, Helpers)
{
    // HexToInt reads n bytes big-endian from 2n hex digits, and digits that are missing count as
    // zero.
    EXPECT_EQ(hart::HexToInt(1, "FE"), 0xFEu);
    EXPECT_EQ(hart::HexToInt(3, "3C4D5E"), 0x3C4D5Eu);
    EXPECT_EQ(hart::HexToInt(4, "FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(hart::HexToInt(2, "1"), 0x1000u); // digits that are not there count as 0
    // The value is IEEE single precision from eight hex digits, most significant first.
    EXPECT_FLOAT_EQ(hart::HexToFloat("41A00000"), 20.0f);
    EXPECT_FLOAT_EQ(hart::HexToFloat("C0500000"), -3.25f);
    // Day, month and year since 1900 take one byte each: 0x0F, 0x03 and 0x6A give 15.3.2006.
    EXPECT_EQ(hart::FormatHartDate("0F036A"), "15.3.2006");
    EXPECT_EQ(hart::FormatHartDate("010100"), "1.1.1900");
    EXPECT_EQ(hart::UnpackPackedAscii(8, "0420C41461C8"), "ABCDEFGH");
    // Five characters need 30 bits but three bytes hold only 24, so the fifth character is code 0,
    // shown as '@'.
    EXPECT_EQ(hart::UnpackPackedAscii(5, "0420C4"), "ABCD@"); // bytes not there count as 0

    struct Case {
        double v;
        char dp;
        const char* text;
    } cases[] = {
        {20.0, '.', "20"},
        {12.5, ',', "12,5"},
        {-3.25, '.', "-3.25"},
        {double(0.1f), ',', "0,100000001490116"},
        {1e-6, '.', "1E-6"},
        {0.0001, '.', "0.0001"},
        {1.5e20, ',', "1,5E20"},
        {123456789012345.0, '.', "123456789012345"},
        {1e15, '.', "1E15"},
        {0.0, '.', "0"},
        {double(hart::HexToFloat("7FA00000")), '.', "NAN"},
        {double(hart::HexToFloat("FF800000")), '.', "-INF"},
    };
    // The decimal separator is the character given. Values print with up to 15 significant digits,
    // so 0.1f shows its float error. E notation has no '+' and no leading zeros: 0.0001 and
    // 123456789012345 stay plain, while 1E-6 and 1E15 do not.
    for (const Case& c : cases)
        EXPECT_EQ(hart::FormatFloat(c.v, c.dp), c.text) << c.v;
}

TEST(HartDecoder, IdentityReplyListsEveryIdentityByte)
{
    const std::string line = "06 80 00 0E 0000 FE1A2B05050101020C3C4D5E 57";
    // The count 0x0E gives byteCount 14. Each identity byte gets its own line, and the bytes that
    // make up the long address are starred.
    const hart::Decoded d = hart::DecodeFrameLine(line, '.');
    ASSERT_TRUE(d.frame);
    EXPECT_EQ(d.byteCount, 14);
    const std::vector<std::string> expected = {
        "Telegramm 06 80 00 0E 0000 FE1A2B05050101020C3C4D5E 57",
        "Start     06",
        "Adresse   80",
        "Befehl    0x00, #0: Read Unique IDentifier",
        "Länge     14",
        "Status    0x00: OK",
        "          ",
        "Daten     FE1A2B05050101020C3C4D5E",
        "          0xFE expansion",
        "          0x1A manufacturer identification code *",
        "          0x2B manufacturer'c device code *",
        "          0x05 number of preambles required",
        "          0x05 universal command revision",
        "          0x01 device specific command revision",
        "          0x01 software revision",
        "          0x02 hardware revision",
        "          0x0C device function flags",
        "          0x3C4D5E device ID number *",
        "          * aus diesen Elementen setzt sich die lange Adresse zusammen",
        "",
    };
    EXPECT_EQ(d.lines, expected);
}

// The lines from the data on (after "Daten"), or from the status bits when there is no data.
std::vector<std::string> Tail(const hart::Decoded& d, size_t from = 7)
{
    // The default from of 7 is the "Daten" line of a frame with data; long(from) is the offset
    // type the iterator needs.
    return d.frame && d.lines.size() > from ? std::vector<std::string>(d.lines.begin() + long(from), d.lines.end())
                                            : std::vector<std::string>{};
}

TEST(HartDecoder, FramesOfTheListDecodeToTheirLayouts)
{
    const std::string LengthMismatch = "          Die Datenlänge ist anders wie erwartet!";
    // Each case compares from its own first line onward, so only the part of the layout that the
    // case is about is fixed.
    struct Case {
        const char* name;
        std::string line;
        char dp;
        size_t from; // first line compared
        std::vector<std::string> lines;
    } cases[] = {
        {"status only", ListLine({0x06, 0x80, 0x01, 0x02, 0x00, 0x00}), '.', 6,
         {"          ", "Dieses Telegramm enthält keine Daten!", ""}},
        {"response 0x40 and device status 0x81", ListLine({0x86, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x05, 0x02, 0x40, 0x81}),
         '.', 3,
         {"Befehl    0x05, #5: Kennt Veltrum (noch) nicht!", "Länge     2", "Status    0x40: Command not implemented!",
          "          0x80: Field Device malfunction 0x01: primary variable out of limits",
          "Dieses Telegramm enthält keine Daten!", ""}},
        {"every status bit", ListLine({0x06, 0x00, 0x01, 0x02, 0x83, 0xFF}), '.', 5,
         {"Status    0x83: Kenn ich nicht!",
          "          0x80: Field Device malfunction 0x40: configuration changed 0x20: cold start 0x10: more status "
          "available 0x08: analogue output current fixed 0x04: analogue output saturated 0x02: non-primary "
          "varuiable out of limits 0x01: primary variable out of limits",
          "Dieses Telegramm enthält keine Daten!", ""}},
        {"command 1", ListLine({0x86, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01, 0x07, 0x00, 0x00, 0x27, 0x41, 0xA0, 0x00, 0x00}),
         '.', 7, {"Daten     2741A00000", "          PV units code: 39, PV: 20", ""}},
        {"command 1, comma", ListLine({0x06, 0x02, 0x01, 0x07, 0x00, 0x00, 0x20, 0x41, 0x48, 0x00, 0x00}), ',', 8,
         {"          PV units code: 32, PV: 12,5", ""}},
        {"command 1 with count 8", ListLine({0x06, 0x02, 0x01, 0x08, 0x00, 0x00, 0x27, 0x41, 0xA0, 0x00, 0x00, 0x01}),
         '.', 8, {LengthMismatch, ""}},
        {"command 2", ListLine({0x06, 0x02, 0x02, 0x0A, 0x00, 0x00, 0x41, 0x40, 0, 0, 0x42, 0x48, 0, 0}), '.', 8,
         {"          Strom: 12 mA = 50 %", ""}},
        {"command 3, count 26",
         ListLine({0x06, 0x02, 0x03, 0x1A, 0x00, 0x00, 0x41, 0x40, 0, 0, 0x20, 0x41, 0xA0, 0, 0, 0x21, 0x41, 0x48, 0,
                   0, 0x22, 0xC0, 0x50, 0, 0, 0x23, 0x42, 0x48, 0, 0}),
         '.', 8, {"          Strom: 12 mA, PV: 32 20, SV: 33 12.5, TV: 34 -3.25, FV: 35 50", ""}},
        {"command 3, count 27",
         ListLine({0x06, 0x02, 0x03, 0x1B, 0x00, 0x00, 0x41, 0x40, 0, 0, 0x20, 0x41, 0xA0, 0, 0, 0x21, 0x41, 0x48, 0,
                   0, 0x22, 0xC0, 0x50, 0, 0, 0x23, 0x42, 0x48, 0, 0, 0x00}),
         '.', 8, {"          Strom: 12 mA, PV: 32 20, SV: 33 12.5, TV: 34 -3.25", ""}},
        {"command 3, count 11", ListLine({0x06, 0x02, 0x03, 0x0B, 0x00, 0x00, 0x41, 0x40, 0, 0, 0x20, 0x41, 0xA0, 0, 0}),
         '.', 8, {"          Strom: 12 mA, PV: 32 20", ""}},
        {"command 3, current only", ListLine({0x06, 0x02, 0x03, 0x06, 0x00, 0x00, 0x41, 0x40, 0, 0}), '.', 8,
         {"          Strom: 12 mA", ""}},
        {"command 3, two data bytes", ListLine({0x06, 0x02, 0x03, 0x04, 0x00, 0x00, 0x41, 0x40}), '.', 8,
         {LengthMismatch, ""}},
        {"command 13",
         ListLine({0x86, 0xDA, 0x2B, 0x3C, 0x4D, 0x5E, 0x0D, 0x17, 0x00, 0x00, 0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8, 0x18,
                   0xC3, 0xD7, 0x83, 0x1C, 0xBF, 0x81, 0x31, 0x4E, 0x4C, 0xF4, 0xBA, 0x0F, 0x03, 0x6A}),
         '.', 2,
         {"Adresse   DA2B3C4D5E  Slave im Burstmodus!", "Befehl    0x0D, #13: Read tag, descriptor, date", "Länge     23",
          "Status    0x00: OK", "          ", "Daten     0420C41461C818C3D7831CBF81314E4CF4BA0F036A",
          "          tag   0420C41461C8 - 'ABCDEFGH'", "          desc. 18C3D7831CBF81314E4CF4BA - 'FLOW 12? SENSOR:'",
          "          date  0F036A - 15.3.2006", ""}},
        {"command 18 with a bad response", ListLine({0x06, 0x42, 0x12, 0x03, 0x10, 0x00, 0x01}), '.', 2,
         {"Adresse   42  Slave im Burstmodus!", "Befehl    0x12, #18: Write tag, descriptor, date", "Länge     3",
          "Status    0x10: Access restricted!", "          ", "Daten     01",
          "          Die Daten könnten falsch sein! 1.Status ist nicht 0!", LengthMismatch, ""}},
        {"burst control", ListLine({0x86, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6D, 0x03, 0x1C, 0x00, 0x01}), '.', 2,
         {"Adresse   9A2B3C4D5E", "Befehl    0x6D, #109: Burst mode control", "Länge     3",
          "Status    0x1C: Multiple meanings (look at Documentation)!", "          ", "Daten     01",
          "          Die Daten könnten falsch sein! 1.Status ist nicht 0!", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.line);
        // The separator reaches the shown values. A long address with bit 0x40 set (0xDA, 0x42) is
        // flagged as burst mode, but 0x9A is not. A nonzero response code before data adds a
        // warning that the data may be wrong. For command 1, count 7 is two status bytes, a unit
        // code and a float: 0x27 is unit 39 and 41A00000 is 20. A count that cannot fit the
        // command gives the length message instead, and command 3 with count 11 shows only the
        // current and PV.
        const hart::Decoded d = hart::DecodeFrameLine(c.line, c.dp);
        ASSERT_TRUE(d.frame);
        EXPECT_EQ(d.lines.front(), "Telegramm " + c.line);
        EXPECT_EQ(Tail(d, c.from), c.lines);
    }
}

TEST(HartDecoder, ResponseCodeTable)
{
    // Codes 8, 15 and 28 share one text; unknown codes such as 17 and 0xFF get "Kenn ich nicht!";
    // codes with bit 7 set read as link errors, such as 0x88 checksum and 0xC0 parity.
    struct Case {
        int code;
        const char* text;
    } cases[] = {{0, "OK"},
                 {1, "undefined"},
                 {7, "In write-protect mode!"},
                 {8, "Multiple meanings (look at Documentation)!"},
                 {15, "Multiple meanings (look at Documentation)!"},
                 {17, "Kenn ich nicht!"},
                 {28, "Multiple meanings (look at Documentation)!"},
                 {32, "Device is busy!"},
                 {0x81, "undefined!"},
                 {0x88, "Checksum error!"},
                 {0xC0, "parity error!"},
                 {0xFF, "Kenn ich nicht!"}};
    for (const Case& c : cases)
        EXPECT_STREQ(hart::ResponseText(c.code), c.text) << c.code;
    EXPECT_STREQ(hart::CommandName(108), "Write burst mode command number");
    // A command number without a name gets a fixed placeholder text.
    EXPECT_STREQ(hart::CommandName(110), "Kennt Veltrum (noch) nicht!");
}

TEST(HartDecoder, LinesThatAreNoFramesAddNothing)
{
    // A frame line needs hex fields of fixed width: two digits each for delimiter, command and
    // count, two or ten for the address and four for the status. A scan result line, message texts
    // and lines cut before the status are not frames.
    for (const std::string line : {"CHK falsch!", "03 1A2B3C4D5E", "Kein Gerät gefunden!", "Starte Bus-Analyse. Suche HART-Geräte.",
                                   "06 80 00 00   57", "06 80 00 01 00  57", "0G 80 00 02 0000  57", "06 8 00 02 0000  57",
                                   "06 9A2B3C4D5 00 02 0000  57", "06 80 00 02 00x0  57", "", "06 80 00"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(hart::DecodeFrameLine(line, '.').frame);
    }
}

TEST(HartDecoder, TruncatedLinesAreNeverReadPastTheirEnd)
{
    // Every prefix of these lines decodes without reading outside the text (the test runs under
    // the address sanitizer); a prefix that still holds the status decodes as a frame, and one
    // cut inside the data says that the data do not fit instead of showing the layout.
    const std::string LengthMismatch = "          Die Datenlänge ist anders wie erwartet!";
    struct Case {
        std::string line;
        std::string cutLayout; // the line before the final empty one when the data are cut
    } cases[] = {
        {"06 80 00 0E 0000 FE1A2B05050101020C3C4D5E 57", LengthMismatch},
        {ListLine({0x06, 0x02, 0x0D, 0x17, 0x00, 0x00, 0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8, 0x18, 0xC3, 0xD7, 0x83, 0x1C,
                   0xBF, 0x81, 0x31, 0x4E, 0x4C, 0xF4, 0xBA, 0x0F, 0x03, 0x6A}),
         LengthMismatch},
        {ListLine({0x06, 0x02, 0x02, 0x0A, 0x00, 0x00, 0x41, 0x40, 0, 0, 0x42, 0x48, 0, 0}), LengthMismatch},
        {ListLine({0x86, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01, 0x07, 0x00, 0x00, 0x27, 0x41, 0xA0, 0x00, 0x00}),
         LengthMismatch},
        // Command 3 shows what is whole: the current when its four bytes are there.
        {ListLine({0x86, 0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x03, 0x1A, 0x00, 0x00, 0x41, 0x40, 0, 0, 0x20, 0x41, 0xA0, 0, 0,
                   0x21, 0x41, 0x48, 0, 0, 0x22, 0xC0, 0x50, 0, 0, 0x23, 0x42, 0x48, 0, 0}),
         ""},
    };
    for (const Case& c : cases) {
        const std::string& full = c.line;
        // A space at index 5 means a one-byte address, so the status ends at 16, as in "06 80 00
        // 0E 0000"; a ten-digit address moves it to 24. dataEnd is the space before the check
        // byte.
        const size_t statusEnd = full[5] == ' ' ? 16 : 24;
        const size_t dataEnd = full.rfind(' ');
        for (size_t n = 0; n < full.size(); ++n) {
            const std::string line = full.substr(0, n);
            SCOPED_TRACE(line);
            const hart::Decoded d = hart::DecodeFrameLine(line, '.');
            // A prefix is a frame exactly when it still holds the whole status field.
            ASSERT_EQ(d.frame, n >= statusEnd);
            if (!d.frame)
                continue;
            // Every decoded frame ends with an empty line, whether it is whole or cut.
            EXPECT_EQ(d.lines.back(), "");
            // When the line is cut inside the data, the layout line gives way to the length
            // message.
            if (n < dataEnd && !c.cutLayout.empty()) {
                EXPECT_EQ(d.lines[d.lines.size() - 2], c.cutLayout);
            }
            if (c.cutLayout.empty()) {
                const std::string& layout = d.lines[d.lines.size() - 2];
                // The current's four bytes end 8 digits past the space after the status, and short
                // of that only the length message shows. Short of the data's end, FV, the last
                // field, is never whole.
                if (n < statusEnd + 1 + 8) {
                    EXPECT_EQ(layout, LengthMismatch);
                } else if (n < dataEnd) {
                    EXPECT_EQ(layout.find(", FV"), std::string::npos);
                }
            }
        }
    }
}

} // namespace
