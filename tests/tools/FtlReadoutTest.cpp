// The FTL readout's commands, reply reading and polling loop, with the meter stand-in on a line
// that delivers its answers after a delay, in pieces if asked, while the loop waits.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/FtlDeviceStandIn.h"
#include "tools/FtlReadout.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(FtlReadoutCommand, BytesOnSerialAndTcpLinks)
{
    struct Case {
        const char* name;
        bool parity;
        Bytes bytes;
    } cases[] = {
        {"zhaa", false, {0x01, 0x52, 0x31, 0x02, 0x7A, 0x68, 0x61, 0x61, 0x28, 0x30, 0x31, 0x29, 0x20, 0x03, 0x50}},
        {"zhaa", true, {0x81, 0xD2, 0xB1, 0x82, 0xFA, 0xE8, 0xE1, 0xE1, 0x28, 0x30, 0xB1, 0xA9, 0xA0, 0x03, 0x50}},
        {"zfcb", false, {0x01, 0x52, 0x31, 0x02, 0x7A, 0x66, 0x63, 0x62, 0x28, 0x30, 0x31, 0x29, 0x20, 0x03, 0x5F}},
        {"zfcb", true, {0x81, 0xD2, 0xB1, 0x82, 0xFA, 0x66, 0x63, 0xE2, 0x28, 0x30, 0xB1, 0xA9, 0xA0, 0x03, 0x5F}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ftl::ReadoutCommand(c.name, c.parity), c.bytes) << c.name << " " << c.parity;
    EXPECT_EQ(ftl::SignOnRequest, "/?P11111122!\r\n");
    EXPECT_EQ(ftl::SignOnRequest.size(), 14u);
}

TEST(FtlReadoutValues, DateTimeAndTemperatureTexts)
{
    EXPECT_EQ(ftl::DateTimeText("060315142530)"), "15.03.06 14:25:30 ");
    EXPECT_EQ(ftl::DateTimeText("060315142530"), "15.03.06 14:25:30 ");
    // Shorter values have no date to show.
    EXPECT_EQ(ftl::DateTimeText("0603151425)"), std::nullopt);
    EXPECT_EQ(ftl::DateTimeText("1)"), std::nullopt);
    EXPECT_EQ(ftl::TemperatureText("23.4 C)"), "23.4 \xB0" "C");
    EXPECT_EQ(ftl::TemperatureText("5)"), "\xB0" "C");
    EXPECT_EQ(ftl::AnswerPlaceholder, "hmmm                 ");
    EXPECT_EQ(ftl::TempPlaceholder, "hhhhmmm             ");
}

TEST(FtlReadoutReplies, RegisterRepliesAndIdentifications)
{
    struct Case {
        std::string bytes;
        bool complete;
        std::string text;
    } replies[] = {
        {FtlMeter::Reply("zhaa(060315142530)"), true, "zhaa(060315142530)"},
        {"\x7F\x10" + FtlMeter::Reply("zfcb(23.4 C)"), true, "zfcb(23.4 C)"}, // garbage before STX
        {"\x02old\x02zhaa(1)\x03\x02", true, "zhaa(1)"},                      // a later STX starts anew; BCC may be 02
        {"\x02zhaa(1)\x03", false, "zhaa(1)"},                                 // the BCC has not come
        {"\x02zhaa(1)", false, "zhaa(1)"},
    };
    for (const Case& c : replies) {
        ftl::RegisterReply r;
        for (char b : c.bytes)
            r.Take(uint8_t(b));
        EXPECT_EQ(r.Complete(), c.complete) << c.bytes;
        EXPECT_EQ(r.Text(), c.text) << c.bytes;
    }

    struct IdCase {
        std::string bytes;
        bool complete;
        std::optional<std::string> name;
    } ids[] = {
        {"/ABC5DEF\r\n", true, "ABC5DEF"},
        {"\x15x/ABC5\r\n", true, "ABC5"}, // behind other bytes, at an odd position
        {"ABC5DEF\r\n", true, std::nullopt},
        {"\n", true, std::nullopt},
        {"/ABC5DEF\r", false, "ABC5DEF"},
    };
    for (const IdCase& c : ids) {
        ftl::Identification id;
        for (char b : c.bytes)
            id.Take(uint8_t(b));
        EXPECT_EQ(id.Complete(), c.complete) << c.bytes;
        EXPECT_EQ(id.Name(), c.name) << c.bytes;
    }
}

// The terminal and the window around the loop: telegrams go to the meter, whose answer reaches
// the reply ring `delay` ms later, in pieces of `piece` bytes one wait step apart.
class Line : public IFtlReadoutHost {
public:
    FtlMeter meter;
    FtlReadout readout{*this};
    int delay = 50, piece = 0, pieceGap = 100;
    bool ended = false, parity = false;
    int64_t now = 0;
    std::vector<Bytes> sent;
    std::string caption = "FTL-Funktion", answer = "TC2 live", temp;
    std::vector<std::string> answers, temps, captions;
    int clears = 0, counterChanges = 0;
    // Runs after every wait; the test stops the loop from here.
    std::function<void()> onWait;

    void SendTelegram(const std::vector<uint8_t>& bytes) override
    {
        sent.push_back(bytes);
        const std::string reply = meter.Receive(Str(bytes));
        const size_t step = piece > 0 ? size_t(piece) : std::max<size_t>(reply.size(), 1);
        int64_t at = now + delay;
        for (size_t i = 0; i < reply.size(); i += step, at += pieceGap)
            pending_.push_back({at, reply.substr(i, step)});
    }
    void Wait(uint32_t ms) override
    {
        now += ms;
        while (!pending_.empty() && pending_.front().first <= now) {
            for (char b : pending_.front().second)
                readout.Put(uint8_t(b));
            pending_.pop_front();
        }
        if (onWait)
            onWait();
    }
    bool Ended() override { return ended; }
    bool ParityBits() override { return parity; }
    void ClearReceiveWindow() override { ++clears; }
    void ShowCaption(const std::string& text) override { captions.push_back(caption = text); }
    void ShowAnswer(const std::string& text) override { answers.push_back(answer = text); }
    void ShowTemp(const std::string& text) override { temps.push_back(temp = text); }
    void CountersChanged() override { ++counterChanges; }

    // Runs the loop until `until` holds after a wait, then stops it as the Stop button does.
    void RunUntil(const std::function<bool()>& until)
    {
        onWait = [this, until] {
            // A loop that never gets there is stopped after ten minutes of line time.
            if (until() || now > 600000)
                readout.Running = false;
        };
        readout.Start();
        readout.Run();
    }
    size_t SignOns() const
    {
        return size_t(std::count_if(sent.begin(), sent.end(), [](const Bytes& b) { return Str(b) == ftl::SignOnRequest; }));
    }

private:
    std::deque<std::pair<int64_t, std::string>> pending_;
};

TEST(FtlReadoutLoop, SignsOnAndShowsDateAndTemperature)
{
    struct Case {
        const char* name;
        std::function<void(Line&)> setup;
        std::string caption, answer, temp;
    } cases[] = {
        {"plain", [](Line&) {}, "ABC5DEF", "15.03.06 14:25:30 ", "23.4 \xB0" "C"},
        {"over tcp", [](Line& l) { l.parity = l.meter.parity = true; }, "ABC5DEF", "15.03.06 14:25:30 ", "23.4 \xB0" "C"},
        // Every reply in pieces of 3 bytes, each piece a wait step after the last.
        {"replies in pieces", [](Line& l) { l.piece = 3; l.pieceGap = 100; }, "ABC5DEF", "15.03.06 14:25:30 ",
         "23.4 \xB0" "C"},
        {"bytes before every reply", [](Line& l) { l.meter.before = "\x15\x7F"; }, "ABC5DEF", "15.03.06 14:25:30 ",
         "23.4 \xB0" "C"},
        // Without '/' the identification keeps the loop's caption.
        {"identification without slash", [](Line& l) { l.meter.identification = "ABC5\r\n"; }, "FTL-Funktion 1, 1",
         "15.03.06 14:25:30 ", "23.4 \xB0" "C"},
        {"replies under another name", [](Line& l) { l.meter.echoOther = true; }, "ABC5DEF", ftl::AnswerPlaceholder,
         ftl::TempPlaceholder},
        {"short values", [](Line& l) { l.meter.values = {{"zhaa", "0603"}, {"zfcb", "7"}}; }, "ABC5DEF",
         ftl::AnswerPlaceholder, "\xB0" "C"}, // the two last characters are "7)"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        c.setup(line);
        line.RunUntil([&] { return line.meter.commands.size() >= 4; });
        EXPECT_EQ(line.SignOns(), 1u);
        EXPECT_EQ(line.meter.wrongCommands, 0);
        EXPECT_EQ(line.meter.commands, (std::vector<std::string>{"zhaa", "zfcb", "zhaa", "zfcb"}));
        EXPECT_EQ(line.caption, c.caption);
        EXPECT_EQ(line.answer, c.answer);
        EXPECT_EQ(line.temp, c.temp);
        EXPECT_EQ(line.captions.front(), "FTL-Funktion 1, 1");
        EXPECT_EQ(line.answers.front(), "Versuch 1");
        EXPECT_EQ(line.readout.Loops, 1);
        // Counted since the sign-on: four requests, four replies.
        EXPECT_EQ(line.readout.Requests, 4);
        EXPECT_EQ(line.readout.Replies, 4);
    }
}

TEST(FtlReadoutLoop, RepliesAcrossTheRingsEndAreReadWhole)
{
    // 1000 bytes ahead of each reply: the date reply runs over slot 1023 back to the start.
    Line line;
    line.meter.before = std::string(1000, '\x15');
    line.piece = 200;
    line.RunUntil([&] { return line.meter.commands.size() >= 2; });
    EXPECT_EQ(line.answer, "15.03.06 14:25:30 ");
    EXPECT_EQ(line.temp, "23.4 \xB0" "C");
    EXPECT_EQ(line.readout.Replies, 2);
}

TEST(FtlReadoutLoop, SignOnIsRepeatedUntilTheIdentificationComesWhole)
{
    Line line;
    line.meter.silent = true;
    line.RunUntil([&] { return line.SignOns() >= 3; });
    EXPECT_EQ(line.SignOns(), 3u);
    EXPECT_EQ(line.readout.Loops, 3);
    EXPECT_EQ(line.answers, (std::vector<std::string>{"Versuch 1", "Versuch 2", "Versuch 3"}));
    EXPECT_TRUE(line.meter.commands.empty());

    // An identification without its LF is no sign-on either.
    Line cut;
    cut.meter.identification = "/ABC5DEF\r";
    cut.RunUntil([&] { return cut.SignOns() >= 2; });
    EXPECT_TRUE(cut.meter.commands.empty());
}

TEST(FtlReadoutLoop, FiveUnansweredRequestsStartANewSignOn)
{
    Line line;
    line.meter.values.clear(); // signs on, answers no register
    line.RunUntil([&] { return line.SignOns() >= 2 && line.meter.commands.size() >= 6; });
    // Unanswered date requests skip the temperature.
    EXPECT_EQ(line.meter.commands, std::vector<std::string>(6, "zhaa"));
    EXPECT_EQ(line.readout.Loops, 2);
    EXPECT_EQ(line.answer, "Versuch 2");
    // Each unanswered request waits ten times 100 ms.
    EXPECT_GE(line.now, 5 * 1000);
}

TEST(FtlReadoutLoop, StopEndsAfterThePassAndEndingTheProgramEndsAtOnce)
{
    Line line;
    int commandsAtStop = -1;
    line.onWait = [&] {
        if (line.meter.commands.size() == 1 && commandsAtStop < 0) {
            commandsAtStop = 1;
            line.readout.Running = false; // Stop during the date request's wait
        }
    };
    line.readout.Start();
    line.readout.Run();
    // The pass in progress completes: the temperature is still read.
    EXPECT_EQ(line.meter.commands, (std::vector<std::string>{"zhaa", "zfcb"}));

    Line ending;
    ending.onWait = [&] {
        if (ending.meter.commands.size() == 1)
            ending.ended = true;
    };
    ending.readout.Start();
    ending.readout.Run();
    EXPECT_EQ(ending.meter.commands, (std::vector<std::string>{"zhaa"}));
}

TEST(FtlReadoutLoop, TheReceiveWindowIsClearedOnEvery61stAnsweredPass)
{
    Line line;
    line.RunUntil([&] { return line.meter.commands.size() >= 2 * 122; });
    EXPECT_EQ(line.clears, 2);
    EXPECT_EQ(line.readout.ClearCounter, 0);
}

} // namespace
