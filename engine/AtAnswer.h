#pragma once
// Collecting and classifying a modem's answer to an AT command.
//
// The answer is the text after the first line feed (the command's echo before it is
// discarded); line feeds are not stored, so lines end in CR alone. The wait runs on 100 ms
// ticks: it ends when the timeout passes with nothing after the first line feed, and from the
// second line feed on 3 ticks after the last other byte.
//
// Driven by the caller: Feed every captured byte in order with the current tick count, and
// stop when Finished says so (or when the application ends). Ticks are read from a counter
// that runs on its own; the machine notes where its count starts instead of resetting it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The bytes of a modem command: "at", the text (at most 252 characters) and CR.
std::string AtCommand(std::string_view text);

class AtAnswer {
public:
    // Results of Result() besides an answer length.
    static constexpr int Timeout = 0;
    static constexpr int Ok = 1;
    static constexpr int Connect = 2;
    static constexpr int Error = 3;

    // timeoutTicks: ticks to wait for the answer; capacity: size of the caller's answer buffer
    // (the NUL included), so at most capacity - 1 characters are kept; startTicks: the tick
    // counter's value now.
    AtAnswer(int32_t timeoutTicks, size_t capacity, uint32_t startTicks);

    void Feed(uint8_t b, uint32_t ticksNow);
    bool Finished(uint32_t ticksNow) const;

    // 0 when fewer than two line feeds came; else the last stored character (the CR before the
    // last line feed) is dropped and the result is 1 for "OK", 2 for an answer that begins with
    // "CONNECT", 3 for "ERROR", otherwise the number of characters stored.
    int Result() const;
    // The answer text without its last character (valid when Result() is not 0).
    std::string Text() const;
    int LineFeeds() const { return lineFeeds_; }

private:
    int32_t timeout_;
    int32_t limit_;
    size_t capacity_;
    uint32_t base_;
    int lineFeeds_ = 0;
    size_t stored_ = 0; // output position
    std::string text_;
};
