/*
 * Holds the connect cycle as plain fields, with no clock or thread of its own. running_ marks an
 * attempt from BeginAttempt until EndAttempt or Abandon. started_ and deadline_ cover the socket's
 * part of that attempt, and retryAsked_ records a connect wanted while it ran.
 */
#include "engine/TcpConnect.h"

#include <algorithm>

void TcpConnect::Cancel()
{
    state_ = State::Idle;
    countdown_ = 0;
}

void TcpConnect::Abandon()
{
    Cancel();
    running_ = false;
    retryAsked_ = false;
}

bool TcpConnect::Enter()
{
    if (running_) {
        if (state_ == State::KeepTrying)
            retryAsked_ = true;
        // Finding KeepTrying here turns it into a retry, which EndAttempt honours if the running
        // attempt ends unconnected.
        return false;
    }
    return true;
}

void TcpConnect::BeginAttempt(bool withFirst)
{
    running_ = true;
    retryAsked_ = false;
    started_ = false;
    state_ = State::ConnectRunning;
    countdown_ = ConnectSeconds;
    queue_.Count = 0;
    if (withFirst)
        queue_.Data[queue_.Count++] = first_;
}

bool TcpConnect::MayStart(Clock::time_point now) const { return !started_ && now >= lastStart_ + RetryPause; }

void TcpConnect::Started(Clock::time_point now)
{
    started_ = true;
    lastStart_ = now;
    deadline_ = now + std::chrono::seconds(ConnectSeconds);
    countdown_ = ConnectSeconds;
}

void TcpConnect::Tick(Clock::time_point now)
{
    // Before its socket starts, an attempt has no deadline of its own yet: the previous
    // attempt's would end it unstarted.
    if (!started_ || countdown_ == 0)
        return;
    const auto left = deadline_ - now;
    // Rounded up, so 29.2 seconds left shows as 30, and only an expired deadline shows as 0.
    countdown_ = left <= Clock::duration::zero() ? 0 : int(std::chrono::ceil<std::chrono::seconds>(left).count());
}

bool TcpConnect::EndAttempt(bool stillClient, bool connected)
{
    countdown_ = 0;
    if (stillClient) {
        if (connected)
            state_ = State::Connected;
        else if (retryAsked_)
            state_ = State::KeepTrying;
    }
    running_ = false;
    retryAsked_ = false;
    started_ = false;
    // Also true when Want set KeepTrying during the attempt, because only the state is tested
    // here.
    return stillClient && state_ == State::KeepTrying;
}

void TcpConnect::HoldFirst(uint8_t b)
{
    first_ = b;
    firstHeld_ = true;
}

bool TcpConnect::TakeFirst()
{
    const bool held = firstHeld_;
    // first_ keeps its value, so BeginAttempt(true) puts the same byte at the head of every later
    // attempt.
    firstHeld_ = false;
    return held;
}

bool TcpConnect::QueueTyped(uint8_t b) { return state_ == State::ConnectRunning && Push(b); }

bool TcpConnect::Push(uint8_t b)
{
    if (queue_.Count == QueueSize)
        return false;
    queue_.Data[queue_.Count++] = b;
    return true;
}
