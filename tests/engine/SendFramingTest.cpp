/*
 * Tests the sending side and its companions. FrameTelegram turns a payload into wire bytes for
 * each check mode, and sets the send1 state and the panel texts. TypedByteCheck appends check
 * trailers to bytes typed one at a time. AtAnswer collects and classifies modem answers with
 * tick-based timeouts, and AtCommand builds command text. AutoSend decides on triggers and timer
 * ticks, and CheckModeName is a bounded name lookup. Wire results are compared as hex text so that
 * failures show readable bytes. The CRC cases are also checked against an external reference.
 */
#include "engine/AtAnswer.h"
#include "engine/CheckModes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "CrcReference.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string Hex(const Bytes& v)
{
    std::string s;
    // Two hex digits, a space and the terminating NUL fit exactly.
    char h[4];
    for (uint8_t b : v) {
        std::snprintf(h, sizeof h, "%02X ", b);
        s += h;
    }
    return s;
}

struct FrameCase {
    const char* name;
    int mode;
    Bytes payload;
    Bytes wire;
    // The send1 state before and after the call. It chooses between a pre-telegram and the real
    // telegram in mode 5.
    uint8_t send1In = 0;
    uint8_t send1Out = 0;
};

TEST(FrameTelegram, WireBytesByCheckMode)
{
    // Mode 1 XORs the bytes after the last STX through ETX and drops anything after ETX:
    // '1'^'2'^'3'^ETX = 0x33. Mode 2 sends each nibble of that XOR plus 0x20: 0xA4^0x03 = 0xA7
    // becomes 2A 27. Mode 3 sends the Kermit CRC of "12" plus ETX as four hex digits, 6BFB. Mode 4
    // XORs every byte: 0x41^0x42^0x43 = 0x40. Modes 1 to 3 add nothing when there is no ETX.
    std::vector<FrameCase> cases = {
        {"none", 0, B("AB\x02" "1\x03" "x"), B("AB\x02" "1\x03" "x")},
        {"raze", 6, B("\x02" "1\x03"), B("\x02" "1\x03")},
        {"xor after etx, tail dropped", 1, B("AB\x02" "123\x03" "XY"), B("AB\x02" "123\x03" "\x33")},
        {"xor restarts at stx", 1, B("9\x02" "1\x03"), B("9\x02" "1\x03" "\x32")},
        {"xor equal to stx", 1, B("\x02" "10\x03"), B("\x02" "10\x03" "\x02")},
        {"xor without etx", 1, B("12"), B("12")},
        {"xor as two characters", 2, B("\x02\xA4\x03"), B("\x02\xA4\x03\x2A\x27")},
        {"two characters without etx", 2, B("\xA4"), B("\xA4")},
        {"crc as hex", 3, B("\x02" "12\x03" "zz"), B("\x02" "12\x03" "6BFB")},
        {"crc without etx", 3, B("\x02" "12"), B("\x02" "12")},
        {"lrc of all bytes", 4, B("ABC"), B("ABC\x40")},
        {"ftl: complete line", 5, B("001NL"), B("001NL00312\r")},
        {"ftl: N and L added", 5, B("123"), B("123NL00317\r")},
        {"ftl: L added to four", 5, B("1234"), B("1234L00291\r")},
        {"ftl: pre-telegram", 5, B("005ABCNS"), B("001NL00312\r"), 0x00, 0x01},
        {"ftl: after the pre-telegram", 5, B("005ABCNS"), B("005ABCNS00521\r"), 0x01, 0x00},
        {"ftl: ending in CR goes unchanged", 5, B("005N\r"), B("005N\r"), 0x01, 0x00},
        {"ftl: packed date, single send", 5, B("001#U24.12.07 13:45:30NS"), B("0010932736431NS00837\r"), 0x80, 0x80},
        {"ftl: date waits for the pre-telegram", 5, B("001#U24.12.07 13:45:30NS"), B("001NL00312\r"), 0x00, 0x01},
        {"ftl: hash without date loses its letters", 5, B("001#XYZNS"), B("001#XYZ00460\r"), 0x80, 0x80},
        {"ftl: escape button", 5, Bytes(5, 0x1B), B("\x1b\x1b\x1b\x1b\x1b" "00148\r")},
        {"ftl: one byte", 5, B("N"), B("N00091\r")},
    };
    // In mode 5 the five decimal digits are the byte sum of the line including its final CR:
    // "001NL" is 299, plus 13 gives 00312, and five ESC bytes give 5*27+13 = 148.
    for (const auto& c : cases) {
        uint8_t send1 = c.send1In;
        // The two false flags mean no card-reader header and no panel texts, which the last check
        // relies on.
        const auto f = FrameTelegram(c.payload.data(), c.payload.size(), c.mode, false, false, send1);
        EXPECT_EQ(Hex(f.bytes), Hex(c.wire)) << c.name;
        EXPECT_EQ(send1, c.send1Out) << c.name;
        EXPECT_TRUE(f.panelTexts.empty()) << c.name;
    }
}

TEST(FrameTelegram, EmptyTelegramSendsNothing)
{
    for (int mode = 0; mode <= 6; ++mode) {
        uint8_t send1 = 0;
        // No mode produces any bytes for an empty payload, even with the header and panel flags
        // set.
        EXPECT_TRUE(FrameTelegram(nullptr, 0, mode, true, true, send1).bytes.empty()) << mode;
    }
}

TEST(FrameTelegram, CardReaderHeaderCarriesTheLength)
{
    Bytes payload(300);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i);
    uint8_t send1 = 0;
    const auto f = FrameTelegram(payload.data(), payload.size(), 4, true, false, send1);
    ASSERT_EQ(f.bytes.size(), 304u);
    // Header 60 followed by 01 2B, where 0x012B is 299, one less than the 300 payload bytes.
    EXPECT_EQ(Hex(Bytes(f.bytes.begin(), f.bytes.begin() + 3)), "60 01 2B ");
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), f.bytes.begin() + 3));
    // 304 bytes in all: three header bytes, the 300 payload bytes and one check byte.
    EXPECT_EQ(f.bytes.back(), 0x4A); // XOR over header and payload
}

TEST(FrameTelegram, CrcPanelTextsOnlyWithReceiveChecks)
{
    const Bytes t = B("\x02" "12\x03");
    uint8_t send1 = 0;
    // The fifth argument turns on the panel texts for mode 3.
    EXPECT_EQ(FrameTelegram(t.data(), t.size(), 3, false, true, send1).panelTexts,
              (std::vector<std::string>{"AC-STX", "AC-ETX"}));
    EXPECT_TRUE(FrameTelegram(t.data(), t.size(), 3, false, false, send1).panelTexts.empty());
}

TEST(FrameTelegram, CrcAgreesWithIndependentImplementation)
{
    std::mt19937 rng(31);
    std::vector<Bytes> payloads;
    // STX and ETX are kept out of the random text so that each payload has exactly one frame and
    // the covered bytes are unambiguous.
    std::vector<std::vector<uint8_t>> checked; // the bytes the CRC covers: text and ETX
    for (int i = 0; i < 100; ++i) {
        Bytes text(rng() % 60);
        for (auto& b : text) {
            do
                b = static_cast<uint8_t>(rng());
            while (b == Ascii::STX || b == Ascii::ETX);
        }
        Bytes p{Ascii::STX};
        p.insert(p.end(), text.begin(), text.end());
        p.push_back(Ascii::ETX);
        payloads.push_back(p);
        text.push_back(Ascii::ETX);
        checked.push_back(text);
    }
    const auto ref = ReferenceCrcsOf(checked);
    ASSERT_EQ(ref.size(), checked.size()) << "python3-crcmod reference not available";
    for (size_t i = 0; i < payloads.size(); ++i) {
        uint8_t send1 = 0;
        const auto f = FrameTelegram(payloads[i].data(), payloads[i].size(), 3, false, false, send1);
        char hex[8];
        // The frame must end in the reference's Kermit CRC as four uppercase hex digits.
        std::snprintf(hex, sizeof hex, "%04X", ref[i].kermit);
        EXPECT_EQ(std::string(f.bytes.end() - 4, f.bytes.end()), hex) << i;
    }
}

struct TypedCase {
    const char* name;
    int mode;
    Bytes typed;
    Bytes trailers; // every trailer, in order
    std::vector<std::string> panel;
};

TEST(TypedByteCheck, TrailersAfterEtx)
{
    // The XOR state is not cleared at ETX and the sent trailer is not folded into it. For "1" ETX
    // "2" ETX, the first trailer is 0x31^0x03 = 0x32 and the second is 0x32^0x32^0x03 = 0x03. An
    // STX clears the state, so bytes typed before it do not count.
    const TypedCase cases[] = {
        {"xor byte", 1, B("\x02" "12\x03"), Bytes{0x00}, {}},
        {"xor not reset after etx", 1, B("1\x03" "2\x03"), B("\x32\x03"), {}},
        {"xor restarts at stx", 1, B("77\x02" "1\x03"), B("\x32"), {}},
        {"xor as two characters", 2, B("\x02\xA4\x03"), B("\x2A\x27"), {}},
        {"crc as hex", 3, B("\x02" "12\x03"), B("6BFB"), {"MCI-STX", "MCI-ETX"}},
        {"no check", 0, B("\x02" "12\x03"), {}, {}},
        {"lrc mode types plainly", 4, B("\x02" "12\x03"), {}, {}},
        {"sum mode types plainly", 5, B("\x02" "12\x03"), {}, {}},
    };
    for (const auto& c : cases) {
        TypedByteCheck check;
        Bytes trailers;
        std::vector<std::string> panel;
        for (uint8_t b : c.typed) {
            // Trailers come back only in the result of the byte that is ETX. All other bytes
            // return nothing, as checked below.
            const auto t = check.Feed(b, c.mode, true, &panel);
            if (b != Ascii::ETX) {
                EXPECT_TRUE(t.empty()) << c.name;
            }
            trailers.insert(trailers.end(), t.begin(), t.end());
        }
        EXPECT_EQ(Hex(trailers), Hex(c.trailers)) << c.name;
        EXPECT_EQ(panel, c.panel) << c.name;
    }
}

// ---- modem answers ----

struct AnswerCase {
    const char* name;
    std::string stream;
    int result;
    std::string text;
};

TEST(AtAnswer, Classification)
{
    // The echoed command up to the first line feed is dropped from the text. Line feeds are
    // removed, and the final CR before the closing line feed goes as well. Fewer than two line
    // feeds leave the answer at Timeout. The list answer reports a number, not one of the named
    // results.
    const AnswerCase cases[] = {
        {"ok", "at+cmgf=1\r\r\nOK\r\n", AtAnswer::Ok, "OK"},
        {"error", "at\r\r\nERROR\r\n", AtAnswer::Error, "ERROR"},
        {"connect", "atd1\r\r\nCONNECT 9600\r\n", AtAnswer::Connect, "CONNECT 9600"},
        {"list", "at+cmgl\r\r\n+CMGL: 1\r\nhello\r\n\r\nOK\r\n", 19, "+CMGL: 1\rhello\r\rOK"},
        {"no line feed", "at\r", AtAnswer::Timeout, ""},
        {"one line feed", "at\r\r\nOK\r", AtAnswer::Timeout, "OK"},
        {"nothing between line feeds", "\n\n", 0, ""},
    };
    for (const auto& c : cases) {
        // Timeout of 20 ticks, room for 64000 characters, starting at tick 0.
        AtAnswer a(20, 64000, 0);
        for (char ch : c.stream)
            a.Feed(static_cast<uint8_t>(ch), 0);
        EXPECT_EQ(a.Result(), c.result) << c.name;
        // The text of an unfinished answer is not checked.
        if (c.result != AtAnswer::Timeout) {
            EXPECT_EQ(a.Text(), c.text) << c.name;
        }
    }
}

TEST(AtAnswer, KeepsWithinTheCallersBuffer)
{
    // With room for only six characters, the kept text is cut to "LONG".
    AtAnswer a(20, 6, 0);
    for (char ch : std::string("x\r\nLONGANSWER\r\n"))
        a.Feed(static_cast<uint8_t>(ch), 0);
    EXPECT_EQ(a.Result(), 5);
    EXPECT_EQ(a.Text(), "LONG");
}

TEST(AtAnswer, WaitEndsOnTicks)
{
    // Nothing arrives: the timeout ends the wait.
    AtAnswer silent(20, 100, 1000);
    // The wait started at tick 1000 with a 20-tick timeout, so it ends at tick 1020 and not
    // earlier.
    EXPECT_FALSE(silent.Finished(1019));
    EXPECT_TRUE(silent.Finished(1020));

    // Each byte after the first line feed restarts the timeout.
    AtAnswer slow(20, 100, 0);
    for (char ch : std::string("at\r\r\n"))
        slow.Feed(static_cast<uint8_t>(ch), 0);
    // 'O' arrives at tick 15, so the wait now ends at 15 + 20 = 35.
    slow.Feed('O', 15);
    EXPECT_FALSE(slow.Finished(34));
    EXPECT_TRUE(slow.Finished(35));

    // From the second line feed the answer ends 3 ticks after its last other byte.
    slow.Feed('K', 30);
    slow.Feed('\r', 30);
    slow.Feed('\n', 31);
    // 'K' and CR arrived at tick 30, so the end is 30 + 3 = 33. The line feed at 31 does not move
    // it.
    EXPECT_FALSE(slow.Finished(32));
    EXPECT_TRUE(slow.Finished(33));
    EXPECT_EQ(slow.Result(), AtAnswer::Ok);
}

TEST(AtAnswer, CommandText)
{
    EXPECT_EQ(AtCommand("+cmgf=1"), "at+cmgf=1\r");
    EXPECT_EQ(AtCommand(""), "at\r");
    // Command text is limited to 252 characters, so the whole command with "at" and CR is 255
    // characters.
    EXPECT_EQ(AtCommand(std::string(300, 'x')), "at" + std::string(252, 'x') + "\r");
}

// ---- auto-send ----

TEST(AutoSend, TriggerByte)
{
    struct Case {
        uint8_t b;
        bool on;
        uint8_t start;
        bool triggered;
    };
    // A byte triggers only when auto-send is on and it equals the start byte. A start byte of 0
    // means periodic mode, which never triggers on received data.
    const Case cases[] = {
        {'A', true, 'A', true},
        {'A', false, 'A', false},
        {'B', true, 'A', false},
        {0x00, true, 0x00, false}, // periodic mode: a received NUL does not restart the period
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoSend::Triggered(c.b, c.on, c.start), c.triggered) << int(c.b) << c.on << int(c.start);
}

TEST(AutoSend, TimerTick)
{
    struct Case {
        bool portError, on;
        uint8_t start;
        bool disable, rearm, send;
    };
    // A port error suppresses everything. When on, a start byte of 0 rearms and sends each period,
    // while a start byte sends once and disables the timer. When off, a set start byte still
    // disables the timer without sending.
    const Case cases[] = {
        {false, true, 0, false, true, true},    // periodic
        {false, true, 'A', true, false, true},  // one shot after the trigger
        {false, false, 'A', true, false, false},
        {false, false, 0, false, false, false},
        {true, true, 0, false, false, false},   // port closed after an error
    };
    for (const auto& c : cases) {
        const auto a = AutoSend::Tick(c.portError, c.on, c.start);
        EXPECT_EQ(a.disableTimer, c.disable);
        EXPECT_EQ(a.rearm, c.rearm);
        EXPECT_EQ(a.send, c.send);
    }
}

TEST(CheckModeName, BoundedLookup)
{
    EXPECT_STREQ(CheckModeName(0), "Ohne CRC/BCC");
    EXPECT_STREQ(CheckModeName(2), "BCC-XOR (DFÜ)");
    EXPECT_STREQ(CheckModeName(5), "SUM (FTL)");
    // Indexes 6 and -1 both give empty text instead of reading outside the table.
    EXPECT_STREQ(CheckModeName(6), "");
    EXPECT_STREQ(CheckModeName(-1), "");
}

} // namespace
