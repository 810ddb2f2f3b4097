#pragma once
// The FTL readout: the sign-on request, the register readout commands, the reading of replies
// out of the reply ring and the polling loop that signs a device on and reads its date and time
// ("zhaa") and its temperature ("zfcb") until it is stopped. Plain code: the window supplies
// the line, the waits and the labels through IFtlReadoutHost.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/FtlBuffer.h"

namespace ftl {

// "/?P11111122!" CR LF.
extern const std::string SignOnRequest;

// SOH 'R' '1' STX name "(01) " ETX BCC, the BCC the XOR of 'R' through ETX. With parity, every
// byte (the BCC included) gets bit 7 set where bits 0 to 6 hold an odd number of ones; the BCC
// is taken before that.
std::vector<uint8_t> ReadoutCommand(const std::string& name, bool parity);

// "DD.MM.YY hh:mm:ss " from a value that begins with YYMMDDhhmmss; nothing when the value is
// shorter than that.
std::optional<std::string> DateTimeText(const std::string& value);
// The value with its last two characters replaced by the degree sign (0xB0) and 'C'.
std::string TemperatureText(const std::string& value);

// Placeholders for a reply that does not echo the register.
extern const std::string AnswerPlaceholder; // "hmmm" and 17 blanks
extern const std::string TempPlaceholder;   // "hhhhmmm" and 13 blanks

// A register reply as it comes in: STX starts the text, ETX ends it and the byte after the ETX
// (the BCC, not checked) completes the reply.
class RegisterReply {
public:
    void Take(uint8_t b);
    bool Complete() const { return complete_; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    bool etx_ = false, complete_ = false;
};

// The identification as it comes in: complete when the last byte taken is LF. Text() is what
// stands before the CR LF.
class Identification {
public:
    void Take(uint8_t b) { bytes_ += char(b); }
    bool Complete() const { return !bytes_.empty() && bytes_.back() == '\n'; }
    std::string Text() const;
    // The text after the first '/', or nothing when there is none.
    std::optional<std::string> Name() const;

private:
    std::string bytes_;
};

} // namespace ftl

class IFtlReadoutHost {
public:
    virtual ~IFtlReadoutHost() = default;
    virtual void SendTelegram(const std::vector<uint8_t>& bytes) = 0;
    // Waits ms milliseconds; received bytes reach the reply ring meanwhile.
    virtual void Wait(uint32_t ms) = 0;
    // The program is ending: the loop stops.
    virtual bool Ended() = 0;
    // The link has no serial parity (TCP): the commands carry their own.
    virtual bool ParityBits() = 0;
    virtual void ClearReceiveWindow() = 0;
    // Window caption, date-and-time label, temperature label (8-bit text).
    virtual void ShowCaption(const std::string& text) = 0;
    virtual void ShowAnswer(const std::string& text) = 0;
    virtual void ShowTemp(const std::string& text) = 0;
    // Loops, requests or replies changed.
    virtual void CountersChanged() = 0;
};

class FtlReadout {
public:
    explicit FtlReadout(IFtlReadoutHost& host) : host_(host) {}

    // The reply ring (FtlReplyBuffer) and this reader's place in it.
    FtlBuffer FtlReplyBuffer;
    uint32_t ReadIndex = 0;

    int32_t Loops = 0, Requests = 0, Replies = 0;
    bool Running = false;
    int32_t ClearCounter = 0;
    // 1 while a Start has run, 0 after the window closed.
    int32_t FunctionNumber = 0;

    // A received byte, stored at the write index.
    void Put(uint8_t b) { FtlReplyBuffer.Put(b); }
    void ResetIndexes()
    {
        FtlReplyBuffer.WriteIndex = 0;
        ReadIndex = 0;
    }

    // Sends the readout command for the register and waits for its reply. 0: no complete reply
    // (out empty); 1: a reply that does not begin with the register name and "(" (out: the
    // whole reply text); otherwise the length of the value after "name(" (out: the value, its
    // closing parenthesis included).
    int32_t QueryRegister(const std::string& name, std::string& out);
    void BuildReadoutCommand(const std::string& name);

    // Before the loop: function number 1, running, every counter 0.
    void Start();
    // The polling loop: signs on, then reads the two registers until Running is cleared or the
    // program ends.
    void Run();

private:
    // Calls f for every byte that came in since the last take, in ring order.
    template <class F>
    void TakeNew(F&& f)
    {
        while (ReadIndex != FtlReplyBuffer.WriteIndex) {
            f(FtlReplyBuffer.Data[ReadIndex]);
            ReadIndex = FtlBuffer::Next(ReadIndex);
        }
    }
    bool SignOn();
    bool Go() { return Running && !host_.Ended(); }

    IFtlReadoutHost& host_;
};
