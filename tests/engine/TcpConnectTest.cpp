// The TCP client's connect cycle on a clock the test moves: pauses between attempts, the time
// limit of an attempt, retries asked for while one runs, and the bytes typed meanwhile.
#include <gtest/gtest.h>

#include "engine/TcpConnect.h"

namespace {
using Clock = TcpConnect::Clock;
using State = TcpConnect::State;
using namespace std::chrono_literals;

// The start instant for every test, one thousand hours past the clock's zero point; all times
// below are offsets from it.
const Clock::time_point T0 = Clock::time_point{} + 1000h;

TEST(TcpConnect, AttemptCountsDownFromItsStartAndEndsUnconnected)
{
    TcpConnect c;
    c.Want();
    ASSERT_TRUE(c.Enter());
    c.BeginAttempt(false);
    EXPECT_EQ(c.ClientConnectState(), State::ConnectRunning);
    EXPECT_TRUE(c.Running());
    EXPECT_EQ(c.ConnectCountdown(), TcpConnect::ConnectSeconds);
    ASSERT_TRUE(c.MayStart(T0));
    c.Started(T0);
    EXPECT_FALSE(c.MayStart(T0 + 5s)) << "one start per attempt";
    // The countdown is the whole seconds of ConnectSeconds still left after the start, where any
    // part-second still counts. So 999 ms leaves 30, 1 s leaves 29 and 29 s plus 1 ms leaves 1.
    // From 30 s on it stays at 0 rather than going below.
    const struct {
        Clock::duration after;
        int left;
    } cases[] = {{0ms, 30}, {1ms, 30}, {999ms, 30}, {1s, 29}, {29s + 1ms, 1}, {30s, 0}, {31s, 0}};
    for (const auto& k : cases) {
        // Each case ticks a copy, so the original keeps its start for the next case and for the
        // end below.
        TcpConnect t = c;
        t.Tick(T0 + k.after);
        EXPECT_EQ(t.ConnectCountdown(), k.left) << k.after.count();
    }
    c.Tick(T0 + 30s);
    // EndAttempt returns whether another attempt should follow. With the link still the client's,
    // no connection and no retry asked, it returns false and the attempt stops running.
    EXPECT_FALSE(c.EndAttempt(true, false));
    EXPECT_FALSE(c.Running());
    EXPECT_EQ(c.ConnectCountdown(), 0);
    // Nobody asked again: the cycle stays where the attempt left it until an event decides.
    EXPECT_EQ(c.ClientConnectState(), State::ConnectRunning);
}

TEST(TcpConnect, NextAttemptWaitsForThePauseAfterThePreviousStart)
{
    TcpConnect c;
    c.BeginAttempt(false);
    c.Started(T0);
    c.EndAttempt(true, false);
    c.BeginAttempt(false);
    // The pause counts from the previous socket start at T0, not from when that attempt ended: 999
    // ms is too early, RetryPause is enough.
    EXPECT_FALSE(c.MayStart(T0 + 999ms));
    EXPECT_TRUE(c.MayStart(T0 + TcpConnect::RetryPause));

    TcpConnect fresh;
    // PauseFrom sets the point the pause counts from without any socket start; 500 ms after it is
    // too early, one second is enough.
    fresh.PauseFrom(T0);
    fresh.BeginAttempt(false);
    EXPECT_FALSE(fresh.MayStart(T0 + 500ms));
    EXPECT_TRUE(fresh.MayStart(T0 + 1s));
}

// While the socket waits for the pause, an earlier attempt's deadline must not end the new one.
TEST(TcpConnect, CountdownStaysFullUntilTheSocketStarts)
{
    TcpConnect c;
    c.BeginAttempt(false);
    c.Started(T0);
    c.EndAttempt(true, false);
    c.BeginAttempt(false);
    // Forty seconds after the old start, the new attempt still holds its full count. Only after
    // its own Started does it count down, reaching 29 one second later.
    c.Tick(T0 + 40s);
    EXPECT_EQ(c.ConnectCountdown(), TcpConnect::ConnectSeconds);
    c.Started(T0 + 40s);
    c.Tick(T0 + 41s);
    EXPECT_EQ(c.ConnectCountdown(), 29);
}

TEST(TcpConnect, EndOfAttempt)
{
    // Each row gives three inputs: whether a retry is asked while the attempt runs, whether the
    // link is still the client's at the end, and whether the socket connected. It then gives the
    // state EndAttempt leaves and whether it asks for another attempt. A connection wins over a
    // retry, and a changed link returns to Idle.
    const struct {
        const char* name;
        bool retryAsked, stillClient, connected;
        State after;
        bool again;
    } cases[] = {
        {"connected", false, true, true, State::Connected, false},
        {"connected despite a retry asked", true, true, true, State::Connected, false},
        {"failed, retry asked", true, true, false, State::KeepTrying, true},
        {"failed", false, true, false, State::ConnectRunning, false},
        {"link changed", true, false, false, State::Idle, false},
    };
    for (const auto& k : cases) {
        TcpConnect c;
        c.Want();
        ASSERT_TRUE(c.Enter());
        c.BeginAttempt(false);
        if (!k.stillClient)
            c.Cancel();
        if (k.retryAsked) {
            c.Want();
            // Enter during a running attempt is refused; with Want called first, it notes a retry
            // instead.
            EXPECT_FALSE(c.Enter()) << k.name;
            if (!k.stillClient)
                c.Cancel();
        }
        EXPECT_EQ(c.EndAttempt(k.stillClient, k.connected), k.again) << k.name;
        EXPECT_EQ(c.ClientConnectState(), k.after) << k.name;
        EXPECT_FALSE(c.Running()) << k.name;
        // Whatever the outcome, no attempt runs any more, so Enter succeeds.
        EXPECT_TRUE(c.Enter()) << k.name;
    }
}

TEST(TcpConnect, EnterWhileRunningNotesARetryOnlyWhenWanted)
{
    TcpConnect c;
    c.BeginAttempt(false);
    // Without Want beforehand, the refused Enter notes nothing.
    EXPECT_FALSE(c.Enter());
    EXPECT_FALSE(c.EndAttempt(true, false)) << "not wanted when entered: no retry";

    c.BeginAttempt(false);
    c.Want();
    EXPECT_FALSE(c.Enter());
    c.SetClientConnectState(State::ConnectRunning);
    EXPECT_TRUE(c.EndAttempt(true, false));
    EXPECT_EQ(c.ClientConnectState(), State::KeepTrying);

    // A new attempt forgets a retry asked for during the previous one.
    c.BeginAttempt(false);
    EXPECT_FALSE(c.EndAttempt(true, false));
}

TEST(TcpConnect, AbandonLetsANewAttemptBegin)
{
    TcpConnect c;
    c.Want();
    c.BeginAttempt(false);
    c.Started(T0);
    c.Want();
    EXPECT_FALSE(c.Enter());
    // Abandon drops both the running attempt and the retry noted just before it.
    c.Abandon();
    EXPECT_EQ(c.ClientConnectState(), State::Idle);
    EXPECT_EQ(c.ConnectCountdown(), 0);
    EXPECT_FALSE(c.Running());
    EXPECT_TRUE(c.Enter());
    EXPECT_FALSE(c.EndAttempt(true, false)) << "the abandoned retry is gone";
}

TEST(TcpConnect, TypedBytesQueueBehindTheFirstByteUpToTheLimit)
{
    TcpConnect c;
    c.HoldFirst('A');
    ASSERT_TRUE(c.FirstHeld());
    ASSERT_TRUE(c.Enter());
    // TakeFirst reports whether a byte was held and empties the hold. Passing its result to
    // BeginAttempt puts the held 'A' at the head of the queue.
    const bool first = c.TakeFirst();
    EXPECT_TRUE(first);
    EXPECT_FALSE(c.FirstHeld());
    c.BeginAttempt(first);
    EXPECT_TRUE(c.QueueTyped('b'));
    EXPECT_TRUE(c.QueueTyped('c'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.ClientConnectQueue().Data), c.ClientConnectQueue().Count), "Abc");

    // Every attempt starts its queue afresh with the first byte.
    c.EndAttempt(true, false);
    c.BeginAttempt(first);
    EXPECT_EQ(c.ClientConnectQueue().Count, 1u);
    EXPECT_EQ(c.ClientConnectQueue().Data[0], 'A');

    // With 'A' in place, bytes 1 to QueueSize minus 1 fill the queue exactly. The next byte is
    // refused by QueueTyped and Push alike.
    for (size_t i = 1; i < TcpConnect::QueueSize; ++i)
        ASSERT_TRUE(c.QueueTyped(uint8_t(i)));
    EXPECT_FALSE(c.QueueTyped('x'));
    EXPECT_FALSE(c.Push('x'));
    EXPECT_EQ(c.ClientConnectQueue().Count, TcpConnect::QueueSize);
    c.ClearClientConnectQueue();
    EXPECT_EQ(c.ClientConnectQueue().Count, 0u);

    // Outside a running attempt typed bytes are not queued.
    c.SetClientConnectState(State::Idle);
    EXPECT_FALSE(c.QueueTyped('y'));
    c.SetClientConnectState(State::Connected);
    EXPECT_FALSE(c.QueueTyped('y'));
    EXPECT_EQ(c.ClientConnectQueue().Count, 0u);
}
} // namespace
