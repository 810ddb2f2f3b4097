/*
 * Builds the sign-on and register readout telegrams, assembles replies byte by byte from the reply
 * ring, and runs the polling loop of FtlReadout. Each exchange empties the ring, counts a request
 * and sends through the host. It then takes new ring bytes around 100 ms waits until the reply is
 * complete, and a complete reply counts as one. Run signs on, then alternates queries of "zhaa"
 * and "zfcb" and shows their texts, signing on again once five requests have gone unanswered.
 * Clearing Running ends Run and the sign-on wait at their next check, while QueryRegister stops
 * early only when the program ends.
 */
#include "tools/FtlReadout.h"

#include <bit>

namespace ftl {

const std::string SignOnRequest = "/?P11111122!\r\n";
const std::string AnswerPlaceholder = "hmmm" + std::string(17, ' ');
const std::string TempPlaceholder = "hhhhmmm" + std::string(13, ' ');

namespace {
constexpr uint8_t SOH = 0x01, STX = 0x02, ETX = 0x03;
}

std::vector<uint8_t> ReadoutCommand(const std::string& name, bool parity)
{
    const std::string text = std::string{char(SOH), 'R', '1', char(STX)} + name + "(01) " + char(ETX);
    std::vector<uint8_t> cmd(text.begin(), text.end());
    uint8_t bcc = 0;
    // Starting the XOR at index 1 leaves SOH out and takes in everything from 'R' through ETX.
    for (size_t i = 1; i < cmd.size(); ++i)
        bcc ^= cmd[i];
    cmd.push_back(bcc);
    if (parity) {
        // Even parity in bit 7, up to the first zero byte.
        for (uint8_t& b : cmd) {
            if (b == 0)
                break;
            // Example: 'R' is 0x52 with three one bits, so it is sent as 0xD2; '1' (0x31, also
            // three ones) becomes 0xB1.
            if (std::popcount(unsigned(b & 0x7F)) % 2 != 0)
                b |= 0x80;
        }
    }
    return cmd;
}

std::optional<std::string> DateTimeText(const std::string& value)
{
    if (value.size() < 12)
        return std::nullopt;
    const std::string& v = value;
    // Example: "240131123456" gives "31.01.24 12:34:56 "; characters after the twelfth are
    // ignored.
    return v.substr(4, 2) + "." + v.substr(2, 2) + "." + v.substr(0, 2) + " " + v.substr(6, 2) + ":" + v.substr(8, 2) +
           ":" + v.substr(10, 2) + " ";
}

std::string TemperatureText(const std::string& value)
{
    std::string t = value;
    // A value shorter than two characters comes back unchanged.
    if (t.size() >= 2) {
        t[t.size() - 2] = char(0xB0);
        t[t.size() - 1] = 'C';
    }
    return t;
}

void RegisterReply::Take(uint8_t b)
{
    // Bytes that arrive after completion are ignored, so one RegisterReply holds one reply only.
    if (complete_)
        return;
    if (etx_) {
        complete_ = true; // the BCC
        return;
    }
    if (b == ETX)
        etx_ = true;
    else if (b == STX)
        text_.clear();
    else
        text_ += char(b);
}

std::string Identification::Text() const
{
    // What stands before CR LF (or before a lone LF).
    std::string t = bytes_;
    // At most one LF and then one CR are removed, in that order.
    if (!t.empty() && t.back() == '\n')
        t.pop_back();
    if (!t.empty() && t.back() == '\r')
        t.pop_back();
    return t;
}

std::optional<std::string> Identification::Name() const
{
    const std::string t = Text();
    const size_t slash = t.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    return t.substr(slash + 1);
}

} // namespace ftl

void FtlReadout::BuildReadoutCommand(const std::string& name)
{
    host_.SendTelegram(ftl::ReadoutCommand(name, host_.ParityBits()));
}

int32_t FtlReadout::QueryRegister(const std::string& name, std::string& out)
{
    out.clear();
    if (host_.Ended())
        return 0;
    // Emptying the ring before sending means the reply is built only from bytes that come after
    // this command.
    ResetIndexes();
    ++Requests;
    host_.CountersChanged();
    BuildReadoutCommand(name);

    ftl::RegisterReply reply;
    auto take = [&] { TakeNew([&reply](uint8_t b) { reply.Take(b); }); };
    for (int tries = 0; tries < 10 && !reply.Complete() && !host_.Ended(); ++tries) {
        take();
        if (!reply.Complete())
            host_.Wait(100);
    }
    take(); // what came during the last wait counts too
    if (!reply.Complete())
        return 0;

    ++Replies;
    host_.CountersChanged();
    const std::string& text = reply.Text();
    const std::string head = name + "(";
    // A text of exactly "name(" gives an empty value and so returns 0, the same as no reply.
    if (text.compare(0, head.size(), head) == 0 && text.size() >= head.size()) {
        out = text.substr(head.size());
        return int32_t(out.size());
    }
    out = text;
    // Any other text returns 1, whatever its length, so callers can tell a reply without the echo
    // from a value.
    return 1;
}

// Sends the sign-on request and reads the identification; true when it came whole.
bool FtlReadout::SignOn()
{
    if (host_.Ended())
        return false;
    ResetIndexes();
    ++Requests;
    host_.CountersChanged();
    host_.SendTelegram(std::vector<uint8_t>(ftl::SignOnRequest.begin(), ftl::SignOnRequest.end()));

    // The identification may come in pieces: it is read until its LF for up to ten waits.
    ftl::Identification id;
    // Unlike QueryRegister, this loop waits before each take, so the first check comes after 100
    // ms; clearing Running ends it early.
    for (int tries = 0; tries < 10 && !id.Complete() && Go(); ++tries) {
        host_.Wait(100);
        TakeNew([&id](uint8_t b) { id.Take(b); });
    }
    if (!id.Complete())
        return false;
    ++Replies;
    host_.CountersChanged();
    // An identification without '/' still completes the sign-on but leaves the caption that Run
    // set.
    if (const auto name = id.Name())
        host_.ShowCaption(*name);
    return true;
}

void FtlReadout::Start()
{
    FunctionNumber = 1;
    Running = true;
    Loops = Requests = Replies = 0;
    ClearCounter = 0;
}

void FtlReadout::Run()
{
    while (Go()) {
        ++Loops;
        host_.CountersChanged();
        host_.ShowCaption("FTL-Funktion " + std::to_string(FunctionNumber) + ", " + std::to_string(Loops));
        host_.ShowAnswer("Versuch " + std::to_string(Loops));
        host_.ShowTemp("");
        host_.Wait(100);
        // A failed sign-on goes straight to the next outer pass, which counts a loop and waits 100
        // ms first.
        if (!SignOn())
            continue;

        // Polls until five requests more than replies went unanswered; then signs on anew.
        Requests = 0;
        Replies = 0;
        host_.CountersChanged();
        // Both counters were reset after the sign-on. Each query counts a request, but only
        // complete replies count a reply, so the loop ends after five more queries than complete
        // replies.
        while (Go() && Requests - Replies < 5) {
            host_.Wait(200);
            std::string value;
            const int32_t date = QueryRegister("zhaa", value);
            if (date != 0) {
                // A reply without the echo (1), or a value shorter than twelve characters, shows
                // the placeholder.
                const auto text = date >= 2 ? ftl::DateTimeText(value) : std::nullopt;
                host_.ShowAnswer(text ? *text : ftl::AnswerPlaceholder);

                host_.Wait(100);
                // The temperature is asked for only after a date reply of either kind; a result of
                // 0 leaves the label as it was cleared at the top of the pass.
                const int32_t temp = QueryRegister("zfcb", value);
                if (temp >= 2)
                    host_.ShowTemp(ftl::TemperatureText(value));
                else if (temp == 1)
                    host_.ShowTemp(ftl::TempPlaceholder);

                // The terminal's receive window is cleared on every 61st answered pass.
                if (ClearCounter >= 60) {
                    host_.ClearReceiveWindow();
                    ClearCounter = 0;
                } else {
                    ++ClearCounter;
                }
            }
            host_.Wait(100);
        }
    }
}
