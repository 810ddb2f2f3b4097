#pragma once
// The TCP client's connect cycle without its socket: the client's connect state (idle, connect
// running, connected, keep trying); the pause between two attempts and the time limit of one
// (the connect countdown), on a clock the caller passes in; a retry asked for while an attempt
// runs; and the bytes typed meanwhile (the client's connect queue), which go out once
// connected, the byte that started the connect ahead of them.
//
// The caller runs an attempt as a loop: Enter, then per attempt BeginAttempt, MayStart and
// Started when the socket starts, Tick while it waits, EndAttempt with the outcome, which tells
// whether another attempt follows.
#include <chrono>
#include <cstddef>
#include <cstdint>

class TcpConnect {
public:
    using Clock = std::chrono::steady_clock;
    // ClientConnectState.
    enum class State : uint8_t {
        Idle = 0,            // the next byte to send starts a connect
        Connected = 1,
        ConnectRunning = 2,
        KeepTrying = 10,     // a connect starts at the next tick of the client's status timer
    };

    static constexpr int ConnectSeconds = 30;
    // A refused connect fails at once on this system; a new attempt waits this long after the
    // previous one began, so retries without a question do not spin.
    static constexpr Clock::duration RetryPause = std::chrono::milliseconds(1000);
    // Bytes typed while a connect runs; further bytes are dropped.
    static constexpr size_t QueueSize = 1024;

    State ClientConnectState() const { return state_; }
    // Keep trying: the client's status timer starts a connect.
    void Want() { state_ = State::KeepTrying; }
    // Connected, or dropped back to idle, as the socket's events decide.
    void SetClientConnectState(State s) { state_ = s; }
    // Neither wanted nor counting down; an attempt that runs ends at its next look.
    void Cancel();
    // Cancel, and the running attempt counts as over, so a new one may begin.
    void Abandon();

    // Seconds left of the running attempt; 0 when none counts down.
    int ConnectCountdown() const { return countdown_; }
    bool Running() const { return running_; }

    // Before a connect: false when an attempt runs already, and a connect wanted meanwhile is
    // then taken up again when that attempt has ended unconnected.
    bool Enter();
    // One attempt begins: the state is ConnectRunning, the countdown full and the queue empty but
    // for the held first byte when withFirst.
    void BeginAttempt(bool withFirst);
    // The socket may start now: not yet started in this attempt and the pause is over.
    bool MayStart(Clock::time_point now) const;
    // The socket started now: the attempt's time runs from here.
    void Started(Clock::time_point now);
    // The next attempt starts no earlier than RetryPause after t.
    void PauseFrom(Clock::time_point t) { lastStart_ = t; }
    // The countdown follows the clock once the socket has started; before that it stays full.
    void Tick(Clock::time_point now);
    // The attempt is over: connected, or (with a retry asked for) keep trying. Under another
    // link (stillClient false) the state stays as it is. True when another attempt follows.
    bool EndAttempt(bool stillClient, bool connected);

    // The typed byte that starts a connect, held until the connect takes it.
    void HoldFirst(uint8_t b);
    // The held byte, now taken: true when there was one. It heads the queue of every attempt.
    bool TakeFirst();
    bool FirstHeld() const { return firstHeld_; }
    void DropFirst() { firstHeld_ = false; }

    // The bytes typed while a connect runs, oldest first.
    struct Queue {
        uint8_t Data[QueueSize] = {};
        size_t Count = 0;
    };
    const Queue& ClientConnectQueue() const { return queue_; }
    // A byte typed while the attempt runs; false (dropped) when none runs or the queue is full.
    bool QueueTyped(uint8_t b);
    // Appends while room is left; false when full.
    bool Push(uint8_t b);
    void ClearClientConnectQueue() { queue_.Count = 0; }

private:
    State state_ = State::Idle;
    int countdown_ = 0;
    bool running_ = false;
    bool retryAsked_ = false;
    bool started_ = false;
    Clock::time_point lastStart_{};
    Clock::time_point deadline_{};
    bool firstHeld_ = false;
    uint8_t first_ = 0;
    Queue queue_;
};
