/*
 * Feed stores answer bytes and moves the deadline. Finished compares the ticks since base_ with
 * limit_. Text and Result read what was stored.
 */
#include "engine/AtAnswer.h"

std::string AtCommand(std::string_view text)
{
    std::string s = "at";
    // Longer text is cut, so a command is at most 2 + 252 + 1 = 255 bytes.
    s += text.substr(0, 252);
    s += '\r';
    return s;
}

AtAnswer::AtAnswer(int32_t timeoutTicks, size_t capacity, uint32_t startTicks)
    : timeout_(timeoutTicks), limit_(timeoutTicks), capacity_(capacity), base_(startTicks)
{
}

void AtAnswer::Feed(uint8_t b, uint32_t ticksNow)
{
    if (b == 0x0A) {
        ++lineFeeds_;
        if (lineFeeds_ == 1) {
            stored_ = 0;
            text_.clear();
        } else {
            limit_ = 3;
        }
        return;
    }
    // A capacity_ of 0 keeps nothing; once the text is full, later bytes still restart the
    // deadline.
    if (capacity_ > 0 && text_.size() < capacity_ - 1) {
        text_ += static_cast<char>(b);
        ++stored_;
    }
    if (lineFeeds_ > 0) {
        limit_ = timeout_;
        base_ = ticksNow;
    }
}

bool AtAnswer::Finished(uint32_t ticksNow) const
{
    // The unsigned subtraction gives the right elapsed count even across a wrap of the tick
    // counter.
    return static_cast<int64_t>(ticksNow - base_) >= limit_;
}

std::string AtAnswer::Text() const
{
    return stored_ > 0 ? text_.substr(0, stored_ - 1) : std::string();
}

int AtAnswer::Result() const
{
    if (lineFeeds_ < 2)
        return Timeout;
    const std::string t = Text();
    if (t == "OK")
        return Ok;
    if (t.rfind("CONNECT", 0) == 0)
        return Connect;
    if (t == "ERROR")
        return Error;
    return static_cast<int>(stored_);
}
