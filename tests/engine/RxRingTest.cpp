/*
 * Exercises RxRing, a fixed-size byte ring with a producer side (TryAppend, which never waits, and
 * Append, which can wait for room) and a consumer side (Take). The tests cover wrapping past the
 * end of the storage, a full ring that refuses more data, a producer that waits and then gives up
 * or continues, and the linear views from Reset, Count and Copy. Two threaded tests check that
 * bytes stay in order under concurrent producing and consuming, and also across resets. Several
 * tests first move the indexes with AdvanceTo so that later data crosses the end of the storage.
 */
#include "engine/RxRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// The i >> 8 term makes each 256-byte stretch differ, so a block delivered at the wrong offset
// does not match by accident.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 7 + seed) ^ (i >> 8));
    return v;
}

// Moves the indexes to position p by passing p bytes through the ring.
void AdvanceTo(RxRing& ring, uint32_t p)
{
    // Each chunk is appended and taken back at once, so the ring is empty again at every step and
    // the read index follows the write index.
    std::vector<uint8_t> chunk(65536);
    std::vector<uint8_t> sink(65536);
    while (ring.WriteIndex() != p) {
        // Assumes p is at or ahead of the current write index, as on a fresh ring.
        const size_t n = std::min<size_t>(chunk.size(), p - ring.WriteIndex());
        ASSERT_EQ(ring.TryAppend(chunk.data(), n), n);
        ASSERT_EQ(ring.Take(sink.data(), sink.size()), n);
    }
}

TEST(RxRing, BurstAcrossTheEndIsDrainedInOrder)
{
    RxRing ring;
    // Two bytes before the end of the storage: the five-byte burst puts two bytes at the end and
    // three at the start, so the write index becomes 3.
    AdvanceTo(ring, RxRing::Size - 2);
    const uint8_t burst[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(ring.TryAppend(burst, 5), 5u);
    EXPECT_EQ(ring.WriteIndex(), 3u);
    EXPECT_EQ(ring.Unread(), 5u);
    uint8_t out[8] = {};
    EXPECT_EQ(ring.Take(out, 8), 5u);
    EXPECT_EQ(std::memcmp(out, burst, 5), 0);
    EXPECT_TRUE(ring.Empty());
}

TEST(RxRing, TakesAtMostTheAskedNumber)
{
    RxRing ring;
    const auto data = Pattern(3000, 1);
    ring.TryAppend(data.data(), data.size());
    std::vector<uint8_t> got;
    std::vector<size_t> batches;
    uint8_t buf[1024];
    while (size_t n = ring.Take(buf, sizeof buf)) {
        batches.push_back(n);
        got.insert(got.end(), buf, buf + n);
    }
    // Take returns at most the asked count: 3000 bytes come back as 1024 + 1024 + 952.
    EXPECT_EQ(batches, (std::vector<size_t>{1024, 1024, 952}));
    EXPECT_EQ(got, data);
}

TEST(RxRing, AFullRingOverwritesNothing)
{
    RxRing ring;
    AdvanceTo(ring, 12345); // the full ring then crosses the end
    const auto data = Pattern(RxRing::Capacity, 2);
    // A fill of exactly Capacity bytes is taken whole. The next two bytes find no room and get 0.
    ASSERT_EQ(ring.TryAppend(data.data(), data.size()), size_t{RxRing::Capacity});
    const uint8_t more[] = {0xAA, 0xBB};
    EXPECT_EQ(ring.TryAppend(more, 2), 0u);
    EXPECT_EQ(ring.Free(), 0u);

    // A waiting producer gives up after its timeout or when stopped, having appended nothing.
    EXPECT_EQ(ring.Append(more, 2, nullptr, 20), 0u);
    std::atomic<bool> stop{true};
    // With the stop flag already set, Append returns without appending.
    EXPECT_EQ(ring.Append(more, 2, &stop), 0u);

    // Sized above Capacity so that the count Take returns shows that nothing beyond the full ring
    // was kept.
    std::vector<uint8_t> out(RxRing::Size);
    ASSERT_EQ(ring.Take(out.data(), out.size()), size_t{RxRing::Capacity});
    out.resize(RxRing::Capacity);
    EXPECT_EQ(out, data);
}

TEST(RxRing, BlockedProducerContinuesWhenThePumpMakesRoom)
{
    RxRing ring;
    // Leaves 10 bytes of room, so the 100-byte tail cannot fit and Append has to wait.
    const auto fill = Pattern(RxRing::Capacity - 10, 3);
    ring.TryAppend(fill.data(), fill.size());
    const auto tail = Pattern(100, 4);
    std::atomic<size_t> appended{0};
    std::thread producer([&] { appended = ring.Append(tail.data(), tail.size()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(appended.load(), 0u); // still waiting
    std::vector<uint8_t> out(fill.size() + tail.size());
    size_t got = 0;
    // Draining in 1024-byte steps makes room while the producer waits. The loop keeps calling Take
    // until the tail has also arrived.
    while (got < out.size())
        got += ring.Take(out.data() + got, std::min<size_t>(1024, out.size() - got));
    producer.join();
    EXPECT_EQ(appended.load(), tail.size());
    EXPECT_TRUE(std::equal(fill.begin(), fill.end(), out.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out.begin() + fill.size()));
}

TEST(RxRing, ResetCountAndCopySeeTheRingAsLinear)
{
    RxRing ring;
    AdvanceTo(ring, 777);
    // Reset empties the ring at position 777, so the view then starts with the next appended byte.
    ring.Reset();
    EXPECT_EQ(ring.Count(), 0u);
    EXPECT_TRUE(ring.Empty());
    const auto data = Pattern(10, 5);
    ring.TryAppend(data.data(), data.size());
    EXPECT_EQ(ring.Count(), 10u);

    struct Case {
        size_t capacity;
        uint32_t copied;
    };
    // Copy keeps two bytes of dest for trailing zeros: with room for 12 it copies 10, with 5 it
    // copies 3, and with 2 or 1 it copies none and writes only zeros.
    const Case cases[] = {{64, 10}, {12, 10}, {5, 3}, {2, 0}, {1, 0}};
    for (bool consumed : {false, true}) {
        if (consumed) {
            // After this Take the ten bytes are read, yet Copy below still returns them: it shows
            // everything since the reset, not only unread bytes.
            uint8_t sink[16];
            ASSERT_EQ(ring.Take(sink, sizeof sink), 10u); // the pump has shown them already
        }
        for (const auto& c : cases) {
            // Four guard bytes of 0xEE past the given capacity detect writes beyond it.
            std::vector<uint8_t> dest(c.capacity + 4, 0xEE);
            EXPECT_EQ(ring.Copy(dest.data(), c.capacity), c.copied) << c.capacity;
            EXPECT_TRUE(std::equal(data.begin(), data.begin() + c.copied, dest.begin()));
            for (size_t i = c.copied; i < c.copied + 2 && i < c.capacity; ++i)
                EXPECT_EQ(dest[i], 0) << "capacity " << c.capacity << " byte " << i;
            for (size_t i = c.capacity; i < dest.size(); ++i)
                EXPECT_EQ(dest[i], 0xEE) << "written beyond capacity " << c.capacity;
        }
    }
}

// One producer thread at serial-read sizes, one consumer at pump-batch sizes: every byte
// arrives once and in order, also while the producer has to wait for room.
TEST(RxRing, ProducerAndConsumerThreadsLoseNothing)
{
    RxRing ring;
    // Several times the storage size plus an odd remainder, so both indexes wrap repeatedly at
    // changing offsets.
    constexpr size_t kTotal = 6 * RxRing::Size + 12345;
    std::thread producer([&] {
        std::mt19937 rng(99);
        std::vector<uint8_t> chunk(12288);
        size_t sent = 0;
        while (sent < kTotal) {
            const size_t n = std::min<size_t>(1 + rng() % chunk.size(), kTotal - sent);
            for (size_t i = 0; i < n; ++i)
                chunk[i] = static_cast<uint8_t>((sent + i) * 31 + ((sent + i) >> 11));
            // Append without a stop flag or timeout must take the whole chunk, even when it waits
            // for the consumer.
            ASSERT_EQ(ring.Append(chunk.data(), n), n);
            sent += n;
        }
    });
    size_t received = 0;
    size_t errors = 0;
    uint8_t buf[1024];
    std::mt19937 rng(5);
    while (received < kTotal) {
        // Errors are counted instead of checked per byte, so one slip does not produce thousands
        // of failure messages.
        const size_t n = ring.Take(buf, 1 + rng() % sizeof buf);
        for (size_t i = 0; i < n; ++i)
            if (buf[i] != static_cast<uint8_t>((received + i) * 31 + ((received + i) >> 11)))
                ++errors;
        received += n;
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(errors, 0u);
    EXPECT_TRUE(ring.Empty());
}

// The reset meets a producer in the middle of its appends: it never splits an appended chunk,
// and what follows a reset continues the producer's stream.
TEST(RxRing, ResetWhileTheProducerAppends)
{
    RxRing ring;
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        uint32_t counter = 0;
        while (!stop.load()) {
            // Waiting for four free bytes first keeps each word whole, so a take that splits a
            // word reveals a split made by the ring itself.
            if (ring.Free() < 4) { // a full ring would take part of a word
                std::this_thread::yield();
                continue;
            }
            uint8_t word[4];
            std::memcpy(word, &counter, 4);
            // The counter moves on only when all four bytes went in. A stopped Append does not
            // consume a value.
            if (ring.Append(word, 4, &stop) == 4)
                ++counter;
        }
    });
    uint32_t last = 0;
    bool seen = false;
    size_t words = 0;
    std::vector<uint8_t> buf(4096);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        if (round % 10 == 0)
            ring.Reset();
        std::this_thread::yield();
        // Asks for a multiple of four, so any remainder of 4 can only come from a split chunk.
        const size_t n = ring.Take(buf.data(), buf.size() & ~size_t{3});
        ASSERT_EQ(n % 4, 0u) << "a chunk was split";
        for (size_t i = 0; i < n; i += 4) {
            uint32_t v;
            std::memcpy(&v, buf.data() + i, 4);
            // Values must rise strictly across resets: a reset may discard words but never replays
            // or reorders them.
            if (seen) {
                ASSERT_GT(v, last);
            }
            last = v;
            seen = true;
            ++words;
        }
    }
    stop = true;
    producer.join();
    // Guards against a run in which the consumer never saw a word and the order check passed
    // vacuously.
    EXPECT_GT(words, 0u);
}

} // namespace
