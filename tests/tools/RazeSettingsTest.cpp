// Writing RAZe settings and reading the parameters: the encoding of typed values, the echo and
// save flow and the parameter read over a recording tool port, and the parameter CSV.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/FakeToolPort.h"
#include "tests/tools/RazeBytes.h"
#include "tests/tools/RazeTextView.h"
#include "tools/RazeSettings.h"

namespace {

using razetest::Bytes;
using razetest::RazeReplyFrame;
using raze::Encoding;

// Builds the acknowledgement a device sends for a setting: the function code with four zero data
// bytes. The flow tests treat exactly this shape as the echo, so a reply with the same code but
// five data bytes still counts as a failure.
Bytes Echo(uint8_t function) { return RazeReplyFrame(function, Bytes(4, 0)); }

// Finds the table index of the row with this code by scanning SettingRowAt from 0 to
// SettingRowCount. It returns -1 when no row has the code, and callers pass that straight on to
// SettingRowAt or cbValuesChange.
int Row(uint32_t code)
{
    for (int i = 0; i < raze::SettingRowCount; ++i)
        if (raze::SettingRowAt(i).Code == code)
            return i;
    return -1;
}

TEST(RazeSettingsTest, TypedValuesAreEncodedOrRefused)
{
    // Each case pairs a row code and the typed text with the expected kind, and with either the
    // encoded data or, for a refusal, its message. Trace for 0x71 and "-1,25": the sign gives 01,
    // the integer "1" is filled to two digits as "01", and the fraction "25" follows, giving
    // "010125". For "-12.5" the result is 01, then 12, then 5, giving "01125": a point counts as
    // the comma and the fraction is not padded. Row 0x40 fills "650" to six integer digits. Row
    // 0x32 turns "1234" into one byte per digit, "01020304".
    struct Case {
        uint32_t code;
        std::string typed;
        Encoding::Kind kind;
        std::string result; // data, or the refusal's message
    } cases[] = {
        // Signed rows: the sign becomes 00 or 01 in front, the integer part is filled to its
        // digits, the fraction taken as typed.
        {0x71, "-1,25", Encoding::Encoded, "010125"},
        {0x71, "+1,25", Encoding::Encoded, "000125"},
        {0x71, "1,25", Encoding::Encoded, "000125"},
        {0x71, "-12.5", Encoding::Encoded, "01125"},
        {0x71, "\xB1" "01,00", Encoding::Refused, "Vorzeichen + oder - eingeben!"},
        {0x71, "1-,25", Encoding::Refused, "Vorzeichen hier nicht erlaubt!"},
        {0x71, "-123,0", Encoding::Refused, "Zu viele Vorkommastellen!"},
        // Unsigned rows.
        {0x40, "650", Encoding::Encoded, "000650"},
        {0x40, "-5", Encoding::Refused, "Vorzeichen hier nicht erlaubt!"},
        {0x40, "1234567", Encoding::Refused, "Zu viele Vorkommastellen!"},
        {0x36, "1,5", Encoding::Encoded, "015"},
        {0x36, "12,34", Encoding::Encoded, "1234"},
        {0x36, "123,4", Encoding::Refused, "Zu viele Vorkommastellen!"},
        {0x36, "1,234", Encoding::Refused, "Zu viele Nachkommastellen!"},
        {0x36, "1,2,3", Encoding::Refused, "Nur ein Komma erlaubt!"},
        {0x36, "", Encoding::Refused, "Kein Wert eingegeben!"},
        {0x36, "1x", Encoding::Refused, "Ung\xFCltiges Zeichen im Wert!"},
        // A row without decimals takes no comma at all, not even a trailing one.
        {0x42, "3,0", Encoding::Refused, "Komma hier nicht erlaubt!"},
        {0x42, "1,", Encoding::Refused, "Komma hier nicht erlaubt!"},
        {0x40, "650.", Encoding::Refused, "Komma hier nicht erlaubt!"},
        {0x46, "12345,6789", Encoding::Encoded, "00000123456789"},
        {0x77, "999,9", Encoding::Encoded, "09999"},
        {0x79, "1A2B", Encoding::Encoded, "1A2B"},
        // Passwords and addresses: one digit a byte; other lengths go out as typed.
        {0x32, "1234", Encoding::Encoded, "01020304"},
        {0x45, "12", Encoding::Encoded, "00000102"},
        {0x32, "12345", Encoding::AsTyped, "12345"},
        {0x33, "7", Encoding::Encoded, "000007"},
        {0x33, "123", Encoding::Encoded, "010203"},
        {0x33, "1234", Encoding::AsTyped, "1234"},
        {0x39, "241207134530", Encoding::AsTyped, "241207134530"},
    };
    // SCOPED_TRACE prints the code in decimal, so row 0x71 shows up as 113 in a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.typed);
        // Each code in the table must exist, or Row's -1 would reach SettingRowAt.
        const Encoding e = raze::EncodeSetting(raze::SettingRowAt(Row(c.code)), c.typed);
        EXPECT_EQ(e.kind, c.kind);
        // Refusals are checked by their message, while Encoded and AsTyped results are checked by
        // their data. For AsTyped that data is the typed text unchanged.
        EXPECT_EQ(e.kind == Encoding::Refused ? e.Message : e.Data, c.result);
    }
}

// Walks the whole row table. For each row it takes the template, turns it into the largest value
// the row accepts, checks the encoding, and then checks that one more integer digit is refused.
TEST(RazeSettingsTest, EveryRowTakesItsFilledTemplateAndRefusesItsSignPlaceholder)
{
    for (int i = 0; i < raze::SettingRowCount; ++i) {
        const raze::RazeSettingRow& row = raze::SettingRowAt(i);
        SCOPED_TRACE(row.Item);
        // For row 0x71 the template is "±00,00", and SettingTemplate gives its length to the edit
        // box (see maxLength 6 in the flow test).
        std::string typed = raze::SettingTemplate(row);
        // On signed rows the template's ± must be refused. Replacing it with '-' makes the
        // expected data start with "01".
        if (row.Signed) {
            EXPECT_EQ(raze::EncodeSetting(row, typed).kind, Encoding::Refused) << "the template's sign is no sign";
            typed[0] = '-';
        }
        // Every digit position typed as 9 (the fraction one shorter, to show it is not padded).
        for (char& c : typed)
            if (c == '0')
                c = '9';
        // Dropping the last fraction digit checks that a short fraction is not filled up. Trace
        // for 0x71: "-99,99" becomes "-99,9", which should encode as "01" + "99" + "9" = "01999".
        if (row.DecDigits > 0)
            typed.pop_back();
        const Encoding e = raze::EncodeSetting(row, typed);
        ASSERT_NE(e.kind, Encoding::Refused) << e.Message;
        // The AsTyped rows skip the digit checks below, because their data is the text itself.
        if (e.kind == Encoding::AsTyped) {
            // Only the time and the passwords or addresses of another length go out as typed.
            EXPECT_TRUE(row.Code == 0x39 || row.Code == 0x32 || row.Code == 0x45 || row.Code == 0x33) << typed;
            EXPECT_EQ(e.Data, typed);
            continue;
        }
        // The expected digits are IntDigits nines followed by DecDigits-1 nines. The max keeps
        // rows without decimals at zero fraction digits. For 0x46 (template "0000000000,0000")
        // this gives ten nines and then three.
        const std::string digits = std::string(size_t(row.IntDigits), '9') + std::string(size_t(std::max(row.DecDigits - 1, 0)), '9');
        EXPECT_EQ(e.Data, (row.Signed ? "01" : "") + digits);
        // One integer digit more than the row holds is refused.
        EXPECT_EQ(raze::EncodeSetting(row, "1" + typed.substr(row.Signed ? 1 : 0)).kind, Encoding::Refused);
    }
}

// A template is the sign mark, then the integer digits as zeros, then a comma and the fraction
// zeros only when the row has decimals; row 0x39 has none. The last two checks pin the table
// order: row 0 is the one named "Uhrzeit" and row 49 has code 0x84.
TEST(RazeSettingsTest, TemplatesFollowTheRows)
{
    EXPECT_EQ(raze::SettingTemplate(raze::SettingRowAt(Row(0x71))), "\xB1" "00,00");
    EXPECT_EQ(raze::SettingTemplate(raze::SettingRowAt(Row(0x46))), "0000000000,0000");
    EXPECT_EQ(raze::SettingTemplate(raze::SettingRowAt(Row(0x39))), "000000000000");
    EXPECT_EQ(raze::SettingRowAt(0).Item, std::string("Uhrzeit"));
    EXPECT_EQ(raze::SettingRowAt(49).Code, 0x84u);
}

TEST(RazeSettingsTest, ParameterCsvByteForByte)
{
    // The value shown for each label, looked up by label name. A label missing from this map
    // yields "xx", so a row whose value was not supplied stands out in the CSV (row 28 below).
    const std::map<std::string, std::string> shown{
        {"lbDatum", "07.12.2024"}, {"lbFW", "05.51"}, {"lbHW", "01.0a"}, {"lbVges", "1234.57"},
        {"lbT", "15.50"}, {"lbKennwort", "1234"}, {"lbDichte", "0,6123"}, {"lbTPkor", "t&p E"},
        {"lbParity", "even"},
    };
    const std::string csv = raze::ParameterCsv([&](const std::string& label) {
        auto it = shown.find(label);
        return it == shown.end() ? std::string("xx") : it->second;
    });
    std::vector<std::string> lines;
    // Splits the CSV on CR LF. A trailing piece without CR LF fails the assert instead of being
    // dropped.
    for (size_t at = 0; at < csv.size();) {
        const size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    // 61 lines: the title, the column header and 59 parameter rows, numbered 0 to 58.
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines[0], "Parameter");
    EXPECT_EQ(lines[1], "Bezeichner;Wert;Einheit;Nummer;");
    // Keys are parameter row indices, shifted by the two header lines when checked. Numeric values
    // have their point turned into a comma ("1234.57" becomes "1234,57"), while the date and the
    // version texts keep their points, and lbDichte, already written with a comma, passes through
    // as is.
    const std::map<int, std::string> rows{
        {0, "Datum;07.12.2024;;30.006"},     // the date keeps its points
        {2, "PW 1;1234;;93.008"},
        {7, "FW;05.51;;93.144"},             // so do the versions
        {8, "HW;01.0a;;93.146"},
        {11, "Vn gesamt;1234,57;m\xB3;MB.002"},
        {14, "t;15,50;\xB0" "C;MB.010"},
        {18, "Rel.Dichte;0,6123;kg/m3;93.016"},
        {28, "KV-Z\xE4hler;xx;Pulse/m\xB3;93.060"},
        {34, "t/p Korr.;t&p E;;93.136"},
        {58, "Parity;even;;93.154"},
    };
    for (const auto& [row, text] : rows)
        EXPECT_EQ(lines[size_t(row) + 2], text) << "row " << row;
}

// ---------------------------------------------------------------------------------------------
// The flows over the request cycle

class Window : public razetest::TextView, public IRazeSettingsView {
public:
    // The starting request fields are function "30", 28 zeros of data and address "2". The flow
    // tests check that function and data return to exactly these after a setting.
    Window() : TextView({{"edFunction", "30"}, {"edData", std::string(28, '0')}, {"edAddress", "2"}}) {}

    // These flags record what the settings core asked of the view, so the tests can read it back.
    bool save = false, nowShown = false, transmitReady = false;
    int maxLength = 0;
    // PcTime returns this value. The tests change it between the Now button and the transmit to
    // see which reading is sent.
    std::string clock = "241207134530";

    // The request cycle and the settings page ask the same thing.
    bool TestGroupShown() override { return testGroup; }
    // Text and SetText go through the same map that TextView uses for the request fields. That is
    // how the settings core's writes to edFunction, edData and edAddress reach the session's next
    // request.
    std::string Text(const std::string& field) override { return text[field]; }
    void SetText(const std::string& field, const std::string& t) override { text[field] = t; }
    void SetNewMaxLength(int length) override { maxLength = length; }
    bool SaveChecked() override { return save; }
    void SetSaveChecked(bool on) override { save = on; }
    void ShowNowButton(bool on) override { nowShown = on; }
    void EnableTransmit() override { transmitReady = true; }
    std::string PcTime() override { return clock; }
};

// Members are built in declaration order, so the port, its pointer and the view exist before the
// session, and the session exists before the settings core that takes it.
class RazeSettingsFlowTest : public ::testing::Test {
protected:
    // Links the session back to the settings core once both exist, so that replies to a setting
    // are handed to the core.
    RazeSettingsFlowTest() { session_.Settings = &settings_; }

    // Ticks until the request under way has ended; the device answers at the first tick.
    void Answer(const Bytes& reply)
    {
        // A request must already be under way. Otherwise the reply would sit in the port unused.
        ASSERT_TRUE(session_.Outstanding());
        // An empty reply plays a device that says nothing, and the ticks then run until the
        // session gives up. The 2000-tick bound keeps a session that never ends from hanging the
        // test; its request is then still outstanding for the caller to see.
        port_.Reply = reply;
        for (int i = 0; i < 2000 && session_.Outstanding(); ++i)
            session_.Tick();
    }
    // The request frames sent so far, 20 bytes each.
    std::vector<Bytes> Frames() const
    {
        std::vector<Bytes> f;
        // Slices everything sent into 20-byte request frames. A shorter tail, such as the 8-byte
        // Modbus read in the parameter test, is left out.
        for (size_t i = 0; i + 20 <= port_.Sent.size(); i += 20)
            f.emplace_back(port_.Sent.begin() + long(i), port_.Sent.begin() + long(i) + 20);
        return f;
    }
    // Writes edNew directly, without any key filter.
    void Type(const std::string& value) { view_.text["edNew"] = value; }

    FakeToolPort port_;
    IToolPort* portPtr_ = &port_;
    Window view_;
    RazeSession session_{portPtr_, view_};
    RazeSettingsCore settings_{session_, view_};
};

// Choosing a row fills in the template, limits the box to its six characters, shows an example
// value and clears the message. TransmitTag stays 0, so the later unrelated 0x44 reply is not
// taken as a failed setting.
TEST_F(RazeSettingsFlowTest, ChoosingARowMarksNothingAsPending)
{
    settings_.cbValuesChange(Row(0x71));
    EXPECT_EQ(view_.text["edNew"], "\xB1" "00,00");
    EXPECT_EQ(view_.maxLength, 6);
    EXPECT_EQ(view_.text["lbHilfe"], "\xB1" "01,00");
    EXPECT_EQ(view_.text["lbCMessage"], " ");
    EXPECT_TRUE(view_.transmitReady);
    EXPECT_EQ(session_.TransmitTag, 0);
    // An unrelated reply afterwards reports no failed setting.
    ASSERT_TRUE(session_.btSendClick(true));
    Answer(RazeReplyFrame(0x44, Bytes(4, 0)));
    EXPECT_EQ(session_.SettingErrorCount, 0u);
    EXPECT_NE(view_.text["lbCMessage"], "Da lief was schief!");
}

TEST_F(RazeSettingsFlowTest, ASettingIsSentAndAcknowledged)
{
    // Without save only the setting (0x71) goes out. With save, a 0x88 follows carrying the same
    // data.
    struct Case {
        bool save;
        std::vector<uint8_t> functions; // the requests that go out
        std::string status;
    } cases[] = {
        {false, {0x71}, "Eingestellt, nicht gesichert"},
        {true, {0x71, 0x88}, "Eingestellt, gesichert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The sent bytes are cleared for each case so that Frames counts only this case's
        // requests.
        port_.Sent.clear();
        view_.save = c.save;
        settings_.cbValuesChange(Row(0x71));
        Type("-1,25");
        settings_.btTransmitClick();
        EXPECT_EQ(view_.text["lbCMessage"], "Sende");
        // While the setting is pending, the request fields carry its function and the encoded
        // value.
        EXPECT_EQ(view_.text["edFunction"], "71");
        EXPECT_EQ(view_.text["edNew"], "010125");
        Answer(Echo(0x71));
        if (c.save) {
            // The save command goes out at the next tick with the same data.
            EXPECT_EQ(session_.TimerTag, RazeSession::DeferredSend);
            session_.Tick();
            Answer(Echo(0x88));
        }
        const std::vector<Bytes> frames = Frames();
        ASSERT_EQ(frames.size(), c.functions.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i], raze::RazeRequestFrame(2, c.functions[i], "010125" + std::string(22, '0')));
        EXPECT_EQ(view_.text["lbCMessage"], c.status);
        EXPECT_EQ(view_.text["edFunction"], "30");
        EXPECT_EQ(view_.text["edData"], std::string(28, '0'));
        EXPECT_EQ(session_.TransmitTag, 0);
        // The save box is cleared after use, so the next setting is not saved unless it is checked
        // again.
        EXPECT_FALSE(view_.save);
        EXPECT_EQ(session_.SettingErrorCount, 0u);
    }
}

TEST_F(RazeSettingsFlowTest, ASettingWithoutItsEchoFails)
{
    struct Case {
        const char* what;
        Bytes reply;
    } cases[] = {
        {"no reply", {}},
        {"a longer reply with the code", RazeReplyFrame(0x71, Bytes(5, 0))},
        {"another reply", Echo(0x72)},
    };
    // The fixture lives through all cases, so the error count grows by one per case.
    uint32_t failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_.cbValuesChange(Row(0x71));
        Type("1,00");
        settings_.btTransmitClick();
        Answer(c.reply);
        EXPECT_EQ(view_.text["lbCMessage"], "Da lief was schief!");
        EXPECT_EQ(session_.SettingErrorCount, ++failures);
        EXPECT_EQ(view_.text["edFunction"], "30");
        EXPECT_EQ(session_.TransmitTag, 0);
    }
}

// The template's sign mark is refused before anything is sent. No bytes go out, no request is
// outstanding and the function field is left at "30".
TEST_F(RazeSettingsFlowTest, ARefusedValueIsNotSent)
{
    settings_.cbValuesChange(Row(0x71));
    settings_.btTransmitClick(); // the template's "±" left in place
    EXPECT_EQ(view_.text["lbCMessage"], "Vorzeichen + oder - eingeben!");
    EXPECT_TRUE(port_.Sent.empty());
    EXPECT_FALSE(session_.Outstanding());
    EXPECT_EQ(session_.TransmitTag, 0);
    EXPECT_EQ(view_.text["edFunction"], "30");
}

// Row 0x33 with "7" is encoded as "000007". Once its echo arrives the address field becomes 7, so
// later requests go to the new unit.
TEST_F(RazeSettingsFlowTest, TheNewAddressIsUsedAfterItsEcho)
{
    settings_.cbValuesChange(Row(0x33));
    Type("7");
    settings_.btTransmitClick();
    EXPECT_EQ(Frames().at(0), raze::RazeRequestFrame(2, 0x33, "000007" + std::string(22, '0')));
    Answer(Echo(0x33));
    EXPECT_EQ(view_.text["edAddress"], "7");
    // An address sent as typed leaves the field alone.
    settings_.cbValuesChange(Row(0x33));
    Type("1234");
    settings_.btTransmitClick();
    Answer(Echo(0x33));
    EXPECT_EQ(view_.text["edAddress"], "7");
}

// The Now button is shown only for the time row.
TEST_F(RazeSettingsFlowTest, TheTimeIsTakenWhenItIsSent)
{
    settings_.cbValuesChange(Row(0x39));
    EXPECT_TRUE(view_.nowShown);
    view_.clock = "241207134530";
    settings_.btNowClick();
    EXPECT_EQ(view_.text["edNew"], "241207134530");
    // The clock is read again at transmit, so the frame carries ...35 rather than the ...30 that
    // Now put in the box.
    view_.clock = "241207134535";
    settings_.btTransmitClick();
    // The twelve time digits are filled with sixteen zeros to reach 28 data characters.
    EXPECT_EQ(Frames().at(0), raze::RazeRequestFrame(2, 0x39, "2412071345350000000000000000"));
    Answer(Echo(0x39));
    EXPECT_FALSE(view_.nowShown);
}

// With the test group shown (modbus true), the parameter read has a third step.
TEST_F(RazeSettingsFlowTest, TheParameterReadStepsThroughSystemAndCurrentData)
{
    for (bool modbus : {false, true}) {
        SCOPED_TRACE(modbus);
        port_.Sent.clear();
        view_.testGroup = modbus;
        view_.text["lbVges"] = "123";
        // The click clears the labels and sets ParameterTag to 1. Each following tick sends the
        // next step.
        settings_.btParameterClick();
        EXPECT_EQ(view_.text["lbVges"], "0,0") << "the display is cleared first";
        EXPECT_EQ(session_.ParameterTag, 1);
        session_.Tick(); // step 1
        ASSERT_EQ(port_.Sent.size(), 20u);
        // Byte 2 of a frame is its function code. Byte 22 is the same byte in the second frame.
        EXPECT_EQ(port_.Sent[2], 0x93);
        // An empty reply still moves the read on to its next step.
        Answer({});
        EXPECT_EQ(session_.ParameterTag, 2);
        session_.Tick(); // step 2
        ASSERT_EQ(port_.Sent.size(), 40u);
        EXPECT_EQ(port_.Sent[22], 0x30);
        Answer({});
        session_.Tick(); // step 3
        if (modbus) {
            // The third request is 8 bytes long, and its second byte (index 41 overall) is 0x03.
            ASSERT_EQ(port_.Sent.size(), 48u);
            EXPECT_EQ(port_.Sent[41], 0x03);
            Answer({});
            session_.Tick();
        }
        EXPECT_EQ(session_.ParameterTag, 0);
        EXPECT_FALSE(session_.Outstanding());
        EXPECT_EQ(port_.Sent.size(), modbus ? 48u : 40u);
        EXPECT_EQ(view_.text["edFunction"], "30");
    }
}

} // namespace
