// Reading a modem's "+CMGL" list in PDU and text mode: the header fields, GSM 7-bit unpacking,
// PDUs made by Gammu (an independent encoder) read back to their text, the same characters in
// both modes, and every cut of an answer read within its bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/SmsList.h"

namespace {

using sms::Entry;

std::string Unhex(const std::string& hex)
{
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return s;
}

std::vector<uint8_t> Octets(const std::string& hex)
{
    const std::string s = Unhex(hex);
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(SmsListTest, HexPairs)
{
    struct {
        char high, low;
        int value;
    } cases[] = {{'0', '0', 0x00}, {'0', '7', 0x07}, {'9', '1', 0x91}, {'A', 'F', 0xAF}, {'F', 'F', 0xFF}, {'1', 'B', 0x1B}};
    for (auto& c : cases)
        EXPECT_EQ(sms::HexPairToByte(c.high, c.low), c.value) << c.high << c.low;
}

TEST(SmsListTest, SeptetUnpacking)
{
    // 8 septets in 7 octets: the eighth is the carry of the seventh octet.
    EXPECT_EQ(sms::UnpackSeptets(Octets("41E19058341E91"), 8), "ABCDEFGH");
    EXPECT_EQ(sms::UnpackSeptets(Octets("C8F71D14969741F977FD07"), 12), "How are you?");
    // Octets that end before the count give the septets they hold.
    EXPECT_EQ(sms::UnpackSeptets(Octets("41E190"), 8), "ABC");
    EXPECT_EQ(sms::UnpackSeptets({}, 5), "");
}

TEST(SmsListTest, GsmCharactersAsTheCodePageShowsThem)
{
    // The answer is the codes, the text is what GsmToText must give. A case whose codes contain a
    // NUL must be built with an explicit length, as the first one is; a plain literal would end at
    // the NUL.
    struct {
        std::string codes, text;
    } cases[] = {
        {std::string("A\x00" "B", 3), "A@B"},
        {"\x02" "5", "$5"},
        {"\x11\x01\x04\x1E", "_\xA3\xE8\xDF"},
        {"\x1B\x28x\x1B\x29", "{x}"},
        {"\x1B\x3C\x1B\x3E\x1B\x2F\x1B\x14\x1B\x3D\x1B\x40\x1B\x65", "[]\\^~|\x80"},
        {"a\x1B", "a}"},               // a lone escape
        {"\x1B" "A", "}A"},            // an escape before no extension code
        {"\x10\x12", "??"},            // Greek capitals have no code-page character
        {"[\\]^_`", "[\\]^_`"},        // the printable range stays, as devices send their digits
    };
    // On failure the expected text is printed, so a wrong case can be found without counting array
    // positions.
    for (auto& c : cases)
        EXPECT_EQ(sms::GsmToText(c.codes), c.text) << c.text;
}

// One PDU shared by PduListEntries and EveryCutOfAnAnswerStaysInBounds; the first case of
// PduListEntries shows the header and text it must read back to.
const std::string kPdu = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";

// Each answer is laid out like a modem reply: a header line, the PDU line, a blank line and OK,
// all split by bare CR. A cut-off or empty answer must give no entries.
TEST(SmsListTest, PduListEntries)
{
    struct Case {
        const char* name;
        std::string answer;
        // Kept flat so that one comparison checks the number, the order and the content of all
        // entries at once.
        std::vector<std::string> lines; // header, text, header, text, ...
    } cases[] = {
        {"odd-length addresses with filler, negative zone", "+CMGL: 1,1,,30\r" + kPdu + "\r\rOK",
         {"Index: 01, SCA: +31624000000, OA: +31641600986, SCTS: 26.08.02 19:37:41-00, 12 Zeichen", "How are you?"}},
        {"national address, positive zone, empty SCA",
         "+CMGL: 12,0,,25\r00040B811346610089F6000020806291731440" "0CC8F71D14969741F977FD07\r\rOK",
         {"Index: 12, OA: 31641600986, SCTS: 26.08.02 19:37:41+04, 12 Zeichen", "How are you?"}},
        {"zone 4A is minus 24 quarter hours",
         "+CMGL: 3,1,,30\r07911326040000F0040B911346610089F600002080629173144A" "0CC8F71D14969741F977FD07\r\rOK",
         {"Index: 03, SCA: +31624000000, OA: +31641600986, SCTS: 26.08.02 19:37:41-24, 12 Zeichen", "How are you?"}},
        {"two entries; an 8-bit text does not hide the next",
         "+CMGL: 1,1,,30\r07911326040000F0040B911346610089F600042080629173140803414243\r" "+CMGL: 2,1,,30\r" +
             kPdu + "\r\rOK",
         {"Index: 01, SCA: +31624000000, OA: +31641600986, SCTS: 26.08.02 19:37:41-00, 3 Zeichen", "A\xE8\r",
          "Index: 02, SCA: +31624000000, OA: +31641600986, SCTS: 26.08.02 19:37:41-00, 12 Zeichen", "How are you?"}},
        {"no originator digits: the type octet is passed over all the same",
         "+CMGL: 5,0,,16\r0004008100002080629173144002C834\r\rOK",
         {"Index: 05, SCTS: 26.08.02 19:37:41+04, 2 Zeichen", "Hi"}},
        {"an entry cut short after its header line", "+CMGL: 1,1,,30\r0791132604", {}},
        {"no entry", "OK", {}},
    };
    // SCOPED_TRACE puts the case name into every failure raised inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        for (const Entry& e : sms::ParsePduList(c.answer)) {
            lines.push_back(e.header);
            lines.push_back(e.text);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// Same layout as the PDU cases, but the header carries quoted fields and the text line is the
// message itself. An entry is only listed once its text line is ended by a CR.
TEST(SmsListTest, TextListEntries)
{
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> lines;
    } cases[] = {
        {"one entry", "+CMGL: 1,\"REC READ\",\"+491701234567\",,\"08/01/02,10:11:12+04\"\rHallo Welt\r\rOK",
         {"Index: 01, OA: +491701234567, SCTS: 02.01.08 10:11:12+04", "Hallo Welt"}},
        {"a short last message is listed, the zone keeps its sign",
         "+CMGL: 1,\"REC READ\",\"+491701234567\",,\"08/01/02,10:11:12+04\"\rHallo Welt\r"
         "+CMGL: 7,\"REC UNREAD\",\"+49170\",,\"24/12/07,13:45:30-08\"\rHi\r\rOK",
         {"Index: 01, OA: +491701234567, SCTS: 02.01.08 10:11:12+04", "Hallo Welt",
          "Index: 07, OA: +49170, SCTS: 07.12.24 13:45:30-08", "Hi"}},
        {"GSM codes in the text",
         std::string("+CMGL: 2,\"REC READ\",\"+49170\",,\"24/12/07,13:45:30+04\"\rp") + '\x02' + "1" + '\0' + "\x1B\x29\r\rOK",
         {"Index: 02, OA: +49170, SCTS: 07.12.24 13:45:30+04", "p$1@}"}},
        {"a quoted name is shown like the address",
         "+CMGL: 4,\"REC READ\",\"+49170\",\"Anna\",\"24/12/07,13:45:30+04\"\rTreffen\r\rOK",
         {"Index: 04, OA: +49170, OA: Anna, SCTS: 07.12.24 13:45:30+04", "Treffen"}},
        {"no time", "+CMGL: 3,\"STO UNSENT\",\"+49170\",,\rEntwurf\r\rOK", {"Index: 03, OA: +49170", "Entwurf"}},
        {"an entry without its text line", "+CMGL: 1,\"REC READ\",\"+49170\",,\"24/12/07,13:45:30+04\"\rHal", {}},
        {"a missing closing quote", "+CMGL: 1,\"REC READ\",\"+49170", {}},
    };
    // Entries are flattened to header, text, header, text, exactly as in PduListEntries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        for (const Entry& e : sms::ParseTextList(c.answer)) {
            lines.push_back(e.header);
            lines.push_back(e.text);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// Runs the Gammu script on the texts; each result is the PDU's hex and the text's code-page bytes.
std::vector<std::pair<std::string, std::string>> GammuPdus(const std::vector<std::string>& texts)
{
    // Both macros must expand to string literals, since they are joined to std::string; the script
    // is run through the shell by popen.
    std::string cmd = std::string(VT_PYTHON) + " " + VT_TOOLS_TEST_DIR + "/gammu_pdu.py";
    for (const std::string& t : texts) {
        // Each text is wrapped in single quotes, and each quote inside it becomes '\'', which
        // closes, escapes and reopens the quoting. For example, it's becomes 'it'\''s', so the
        // script gets every text as one argument with $ and backslash untouched.
        std::string quoted = "'";
        for (char c : t)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += " " + quoted + "'";
    }
    // The pclose deleter closes the pipe and waits for the script on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::vector<std::pair<std::string, std::string>> out;
    // A failed popen gives an empty result, which the callers' size assertions then report.
    if (!p)
        return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p.get())) {
        std::string s(line);
        // Both LF and CR are stripped from the end, so the hex after the tab has no trailing line
        // break.
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // Lines without a tab are skipped, so other output from the script does not count as a
        // result. The part after the tab is turned from hex into raw bytes.
        const size_t tab = s.find('\t');
        if (tab != std::string::npos)
            out.emplace_back(s.substr(0, tab), Unhex(s.substr(tab + 1)));
    }
    return out;
}

TEST(SmsListTest, PdusMadeByGammuReadBackToTheirText)
{
    // The texts include characters the shell would otherwise expand or escape, and multi-byte
    // UTF-8 input; each must come back through the quoting in GammuPdus unchanged.
    const std::vector<std::string> texts = {
        "How are you?",
        "Preis 5$ @ Filiale_3",
        "\xC2\xA3 \xC3\xA8 \xC3\xA9 \xC3\xB9 \xC3\xAC \xC3\xB2 \xC3\x87 \xC3\x98 \xC3\xB8 \xC3\x85 \xC3\xA5 \xC3\x86 \xC3\xA6 "
        "\xC3\x9F \xC3\x89",
        "{x} [y] ~ | \\ ^ \xE2\x82\xAC",
        "pSTATION000010>DKh0M1Ap1!000",
        "Test",
        "12345678",
    };
    const auto pdus = GammuPdus(texts);
    // Fewer pairs than texts means the script or its Python module did not run, hence the hint.
    ASSERT_EQ(pdus.size(), texts.size()) << "python3-gammu is needed (scripts/deps.sh)";
    std::string answer;
    // All PDUs go into a single answer with indexes counted from 1, ended like a modem's reply by
    // a blank line and OK.
    for (size_t i = 0; i < pdus.size(); ++i)
        answer += "+CMGL: " + std::to_string(i + 1) + ",1,,40\r" + pdus[i].first + "\r";
    answer += "\rOK";
    const std::vector<Entry> entries = sms::ParsePduList(answer);
    ASSERT_EQ(entries.size(), pdus.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        // The expected text is the script's code-page bytes, not the UTF-8 input, because
        // ParsePduList yields code-page text.
        EXPECT_EQ(entries[i].text, pdus[i].second);
        // Only the middle of the header is matched, so the index and the character count may
        // differ between texts while the addresses and time stamp stay fixed.
        EXPECT_NE(entries[i].header.find(", SCA: +491710760000, OA: +491701234567, SCTS: 07.12.24 13:45:30+00, "),
                  std::string::npos)
            << entries[i].header;
    }
}

TEST(SmsListTest, TheSameMessageReadsAlikeInBothModes)
{
    const auto pdus = GammuPdus({"A$B@C_D{E}"});
    ASSERT_EQ(pdus.size(), 1u);
    const auto pdu = sms::ParsePduList("+CMGL: 1,1,,30\r" + pdus[0].first + "\r\rOK");
    // The modem in text mode with the GSM character set hands out the alphabet's codes.
    const std::string codes = std::string("A\x02" "B") + '\0' + "C\x11" "D\x1B\x28" "E\x1B\x29";
    const auto text = sms::ParseTextList("+CMGL: 1,\"REC READ\",\"+491701234567\",,\"24/12/07,13:45:30+00\"\r" + codes + "\r\rOK");
    ASSERT_EQ(pdu.size(), 1u);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(pdu[0].text, "A$B@C_D{E}");
    EXPECT_EQ(text[0].text, pdu[0].text);
}

// Every cut of a two-entry answer is read within its bytes, to an end, and never gives more
// entries than the whole answer.
TEST(SmsListTest, EveryCutOfAnAnswerStaysInBounds)
{
    // Both answers hold two entries, so no prefix may yield more than two.
    const std::string pduAnswer = "+CMGL: 1,1,,30\r" + kPdu + "\r+CMGL: 2,1,,30\r" + kPdu + "\r\rOK";
    const std::string textAnswer = "+CMGL: 1,\"REC READ\",\"+491701234567\",\"Name\",\"08/01/02,10:11:12+04\"\rHallo\r"
                                   "+CMGL: 2,\"REC READ\",\"+491701234567\",,\"08/01/02,10:11:12+04\"\rWelt\r\rOK";
    for (size_t n = 0; n <= pduAnswer.size(); ++n) {
        // The prefix is copied into a buffer of exactly n bytes, so a read past the cut leaves the
        // buffer instead of landing on the rest of the answer.
        std::vector<char> exact(pduAnswer.begin(), pduAnswer.begin() + long(n));
        EXPECT_LE(sms::ParsePduList(std::string_view(exact.data(), n)).size(), 2u);
    }
    for (size_t n = 0; n <= textAnswer.size(); ++n) {
        std::vector<char> exact(textAnswer.begin(), textAnswer.begin() + long(n));
        const auto entries = sms::ParseTextList(std::string_view(exact.data(), n));
        EXPECT_LE(entries.size(), 2u);
        // Any entry found in a prefix must be the complete first one, never a partly read text.
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].text, "Hallo");
        }
    }
}

// Each case gives a result code, the modem's answer and whether deleting should stop. Per the
// table, a plain OK and an unsolicited +CMTI line go on, while an empty answer and the ERROR, +CMS
// ERROR and +CME ERROR answers end it.
TEST(SmsListTest, AnswersThatEndDeleting)
{
    struct {
        int result;
        std::string answer;
        bool ends;
    } cases[] = {
        {1, "OK", false}, {0, "", true}, {3, "ERROR", true}, {15, "+CMS ERROR: 321", true},
        {15, "+CME ERROR: 100", true}, {9, "+CMTI: x", false},
    };
    // The answer is printed on failure, since several cases share a result code.
    for (auto& c : cases)
        EXPECT_EQ(sms::EndsDeleting(c.result, c.answer), c.ends) << c.answer;
}

} // namespace
