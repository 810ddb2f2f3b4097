// The FTL line protocol: telegrams with their checksums (judged by the line device stand-in as
// well), the readings of the replies, and the transaction over a line that answers after a
// delay, in pieces, not at all, or with more than a reply may hold.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "tests/tools/FtlDeviceStandIn.h"
#include "tools/FtlLine.h"

namespace {

TEST(FtlLineTelegram, BuildersAndChecksums)
{
    struct Case {
        std::string line, wire;
    } cases[] = {
        {ftl::ReadLine(2), "002NL00313\r"},
        {ftl::SetLine(3, ""), "003NS00321\r"},
        {ftl::RightsLine(2), "000002NM00458\r"},
        {ftl::ReadLine(44), "044NL00319\r"},
        {ftl::PasswordLine("ABCD", "EFGH", "IJKL"), "002ABCDEFGHIJKLNL01159\r"},
        // Control characters and characters above 0x7F go out as blanks, and are summed so.
        {ftl::PasswordLine("AB\x01" "D", "EF\xE4H", "IJKL"), "002AB DEF HIJKLNL01085\r"},
        // A short password is filled with blanks: every field keeps its place.
        {ftl::PasswordLine("AB", "", "IJKL"), "002AB      IJKLNL00934\r"},
    };
    FtlLineDevice device;
    for (const Case& c : cases) {
        const std::string wire = ftl::FinishLine(c.line);
        EXPECT_EQ(wire, c.wire) << c.line;
        device.Receive(wire);
    }
    // The device, summing on its own, finds every sum right.
    EXPECT_EQ(device.wrongSums, 0);
    EXPECT_EQ(device.telegrams.size(), std::size(cases));
    // And a wrong one is told apart.
    device.Receive("002NL00314\r");
    EXPECT_EQ(device.wrongSums, 1);
}

TEST(FtlLineReplies, LevelsIdentificationAndRights)
{
    EXPECT_EQ(ftl::ReplyCode("002    4NL00000\r"), 2);
    EXPECT_EQ(ftl::DecimalFrom("002    4NL00000\r", 3), 4);
    EXPECT_EQ(ftl::DecimalFrom("820 -12x", 3), -12);
    EXPECT_EQ(ftl::DecimalFrom("820x", 3), 0);
    EXPECT_EQ(ftl::DecimalFrom("82", 3), 0);

    struct LevelCase {
        int value;
        ftl::Levels levels; // kunde, lief, ftl, es
    } levels[] = {{4, {false, true, false, true}}, {0x1E, {true, true, true, false}}, {0, {false, false, false, true}}};
    for (const LevelCase& c : levels)
        EXPECT_EQ(ftl::LevelsOf(c.value), c.levels) << c.value;

    // Characters 3-6, 10-13 and 18-29 of the reply; wide when character 4 is '8' or above and the
    // number from character 6 on is at least 24.
    const std::string wide = "044ABCDxyz8.24----SN0000012345NL";
    struct IdCase {
        std::string reply;
        std::optional<std::string> id;
        int width;
    } ids[] = {
        {FtlLineDevice::Line(wide), "ABCD8.24SN0000012345", 405},
        {FtlLineDevice::Line("044ABCDxyz8.23----SN0000012345NL"), "ABCD8.23SN0000012345", 202},
        {FtlLineDevice::Line("044ABCDxyz7.99----SN0000012345NL"), "ABCD7.99SN0000012345", 202},
        {FtlLineDevice::Line("045ABCDxyz8.24----SN0000012345NL"), std::nullopt, 202},
        // Too short to hold character 29 (above 20 characters, but not 31).
        {"044ABCDxyz8.24----SN000\r", std::nullopt, 202},
        {wide.substr(0, 30) + "\r", "ABCD8.24SN0000012345", 405},
        {"044ABCDxyz8.24----SN000001234\r", std::nullopt, 202},
        {"", std::nullopt, 202},
    };
    for (const IdCase& c : ids) {
        EXPECT_EQ(ftl::IdentificationOf(c.reply), c.id) << c.reply;
        EXPECT_EQ(ftl::WindowWidthFor(ftl::IdentificationOf(c.reply)), c.width) << c.reply;
    }

    struct RightsCase {
        std::string reply;
        int block;
        uint32_t rights;
    } rights[] = {
        {FtlLineDevice::Line("000 002 00A5NM"), 2, 0xA5},
        {FtlLineDevice::Line("000 002 FFFFNM"), 2, 0},
        {FtlLineDevice::Line("000 003 00A5NM"), 2, 0},
        {FtlLineDevice::Line("001 002 00A5NM"), 2, 0},
        {"000 002 A\r", 2, 0}, // not above 10 characters
        {FtlLineDevice::Line("000 002 12345678NM"), 2, 0x12345678},
    };
    for (const RightsCase& c : rights)
        EXPECT_EQ(ftl::RightsOf(c.reply, c.block), c.rights) << c.reply;
}

// A line whose device answers `delay` ms after a telegram, in pieces of `piece` bytes a wait
// step apart.
class Line : public IFtlLineHost {
public:
    FtlLineDevice device;
    FtlLineLink link{*this};
    int delay = 50, piece = 0;
    int64_t now = 0;
    std::vector<std::string> sent;
    std::function<void()> onWait;

    void SendLine(const std::string& line) override
    {
        sent.push_back(line);
        const std::string reply = device.Receive(line);
        const size_t step = piece > 0 ? size_t(piece) : std::max<size_t>(reply.size(), 1);
        int64_t at = now + delay;
        for (size_t i = 0; i < reply.size(); i += step, at += 100)
            pending_.push_back({at, reply.substr(i, step)});
    }
    void Wait(uint32_t ms) override
    {
        now += ms;
        while (!pending_.empty() && pending_.front().first <= now) {
            for (char b : pending_.front().second)
                if (link.TransactionState != 0)
                    link.Put(uint8_t(b));
            pending_.pop_front();
        }
        if (onWait)
            onWait();
    }

private:
    std::deque<std::pair<int64_t, std::string>> pending_;
};

TEST(FtlLineTransaction, RepliesWholeInPiecesLateOrOverlong)
{
    const std::string levels = FtlLineDevice::Line("002    4NL");
    struct Case {
        const char* name;
        std::string reply;
        int piece;
        int32_t result;
        std::string got;
        int64_t waited;
    } cases[] = {
        {"whole", levels, 0, int32_t(levels.size()), levels, 100},
        {"in pieces", levels, 4, int32_t(levels.size()), levels, 400},
        // Only the first line counts; what follows its CR stays behind.
        {"two lines", levels + "junk\r", 0, int32_t(levels.size()), levels, 100},
        {"no CR", "002    4NL00000", 0, 0, "", 1000},
        {"silent", "", 0, 0, "", 1000},
        // More than a reply may hold, without a CR: no reply, and nothing written past the bound.
        {"overlong", std::string(1500, 'x') + "\r", 200, 0, "", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.piece = c.piece;
        if (!c.reply.empty())
            line.device.replies["002NL"] = c.reply;
        std::string reply = "old";
        EXPECT_EQ(line.link.FormatReadCommand(2, reply), c.result);
        EXPECT_EQ(reply, c.got);
        EXPECT_EQ(line.sent, (std::vector<std::string>{"002NL00313\r"}));
        EXPECT_EQ(line.now, c.waited);
        EXPECT_EQ(line.link.TransactionState, 0);
        EXPECT_FALSE(line.link.Busy());
    }
}

TEST(FtlLineTransaction, OneTransactionAtATime)
{
    Line line;
    line.device.replies["002NL"] = FtlLineDevice::Line("002    4NL");
    line.device.replies["044NL"] = FtlLineDevice::Line("044 nested NL");
    std::string inner;
    int32_t innerResult = -1;
    // A second transaction started while the first waits (a click during the wait) is refused
    // and leaves the first one's reply alone.
    line.onWait = [&] {
        if (innerResult < 0) {
            EXPECT_TRUE(line.link.Busy());
            EXPECT_EQ(line.link.TransactionState, 2);
            innerResult = line.link.FormatReadCommand(44, inner);
        }
    };
    std::string reply;
    EXPECT_EQ(line.link.FormatReadCommand(2, reply), 16);
    EXPECT_EQ(reply, FtlLineDevice::Line("002    4NL"));
    EXPECT_EQ(innerResult, 0);
    EXPECT_EQ(inner, "");
    EXPECT_EQ(line.sent.size(), 1u);
    // Closing the window during a wait ends the transaction without a reply.
    line.onWait = [&] { line.link.Reset(); };
    EXPECT_EQ(line.link.FormatReadCommand(2, reply), 0);
    EXPECT_FALSE(line.link.Busy());
}

} // namespace
