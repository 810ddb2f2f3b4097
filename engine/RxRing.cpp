/*
 * Bytes pass through a zeroed buffer of Size slots between two wrapping indexes. AppendChunk is
 * the only code that copies in and advances the write index, and both append loops call it. Take
 * copies out and advances the read index, then wakes any producer waiting in Append, as Reset
 * does. One slot always stays empty, so equal indexes mean an empty ring.
 */
#include "engine/RxRing.h"

#include <algorithm>
#include <chrono>
#include <cstring>

// The empty parentheses zero the whole buffer, so a Copy right after construction reads zeros.
RxRing::RxRing() : RxBuffer(new uint8_t[Size]()) {}

uint32_t RxRing::Free() const
{
    const uint32_t w = RxWriteIndex.load(std::memory_order_relaxed);
    const uint32_t r = RxReadIndex.load(std::memory_order_acquire);
    // Minus one keeps the spare slot: with r = 0 and w = Size - 1 this gives 0, so the ring is
    // full.
    return (r + Size - w - 1) % Size;
}

uint32_t RxRing::Unread() const
{
    const uint32_t w = RxWriteIndex.load(std::memory_order_acquire);
    const uint32_t r = RxReadIndex.load(std::memory_order_relaxed);
    return (w + Size - r) % Size;
}

size_t RxRing::AppendChunk(const uint8_t* data, size_t n)
{
    std::lock_guard<std::mutex> lk(appendLock_);
    const uint32_t w = RxWriteIndex.load(std::memory_order_relaxed);
    const uint32_t r = RxReadIndex.load(std::memory_order_acquire);
    const uint32_t room = (r + Size - w - 1) % Size;
    const uint32_t k = static_cast<uint32_t>(std::min<size_t>(n, room));
    if (k == 0)
        return 0;
    // Copies up to the buffer's end first, then wraps: with w = Size - 2 and k = 5, two bytes go
    // at the end and three at the start, and the write index becomes 3.
    const uint32_t first = std::min(k, Size - w);
    std::memcpy(RxBuffer.get() + w, data, first);
    if (k > first)
        std::memcpy(RxBuffer.get(), data + first, k - first);
    RxWriteIndex.store((w + k) % Size, std::memory_order_release);
    return k;
}

size_t RxRing::TryAppend(const uint8_t* data, size_t n)
{
    size_t done = 0;
    // Two chunks at most: the room may grow while the first is copied.
    for (int i = 0; i < 2 && done < n; ++i)
        done += AppendChunk(data + done, n - done);
    return done;
}

size_t RxRing::Append(const uint8_t* data, size_t n, const std::atomic<bool>* stop, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    size_t done = 0;
    // A negative timeout leaves this deadline unused, because the check below needs timeoutMs >=
    // 0.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (done < n) {
        const size_t k = AppendChunk(data + done, n - done);
        done += k;
        if (done == n)
            break;
        if (k > 0)
            deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        if (stop && stop->load())
            break;
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            break;
        // The consumer wakes us when it takes bytes; the short timeout also lets the stop flag
        // be seen.
        std::unique_lock<std::mutex> lk(roomLock_);
        room_.wait_for(lk, std::chrono::milliseconds(5), [&] { return Free() > 0 || (stop && stop->load()); });
    }
    return done;
}

size_t RxRing::Take(uint8_t* dest, size_t max)
{
    const uint32_t w = RxWriteIndex.load(std::memory_order_acquire);
    const uint32_t r = RxReadIndex.load(std::memory_order_relaxed);
    const uint32_t avail = (w + Size - r) % Size;
    const uint32_t k = static_cast<uint32_t>(std::min<size_t>(max, avail));
    if (k == 0)
        return 0;
    const uint32_t first = std::min(k, Size - r);
    std::memcpy(dest, RxBuffer.get() + r, first);
    if (k > first)
        std::memcpy(dest + first, RxBuffer.get(), k - first);
    RxReadIndex.store((r + k) % Size, std::memory_order_release);
    {
        // The lock is taken and dropped before the notify, so a producer that sits between its
        // room check and its wait cannot miss this wake-up.
        std::lock_guard<std::mutex> lk(roomLock_);
    }
    room_.notify_all();
    return k;
}

void RxRing::Reset()
{
    {
        std::lock_guard<std::mutex> lk(appendLock_);
        RxReadIndex.store(0, std::memory_order_release);
        RxWriteIndex.store(0, std::memory_order_release);
        RxBuffer[0] = 0;
    }
    {
        std::lock_guard<std::mutex> lk(roomLock_);
    }
    room_.notify_all();
}

uint32_t RxRing::Count() const { return RxWriteIndex.load(std::memory_order_acquire); }

uint32_t RxRing::Copy(uint8_t* dest, size_t capacity) const
{
    if (capacity == 0)
        return 0;
    const uint32_t n = Count();
    // Two bytes are kept back for the NULs: with capacity 10 and 50 bytes received, 8 bytes are
    // copied. Below capacity 2 no data is copied, and only the NULs that fit are written.
    const uint32_t m = capacity >= 2 ? static_cast<uint32_t>(std::min<size_t>(n, capacity - 2)) : 0;
    std::memcpy(dest, RxBuffer.get(), m);
    for (size_t i = m; i < m + 2 && i < capacity; ++i)
        dest[i] = 0;
    return m;
}
