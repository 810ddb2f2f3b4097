#pragma once
// The receive ring: every received byte, from whichever link, in arrival order.
//
// One producer (the serial port's event thread, or the socket handlers on the main thread) and
// one consumer (the receive pump on the main thread). The producer stores bytes before it
// publishes the advanced write index (release); the consumer reads the write index (acquire)
// before the bytes and publishes its read index the same way, so no lock guards the data.
//
// Nothing is ever overwritten: the ring holds at most Size - 1 unread bytes, and a producer
// that finds it full waits for the pump to make room (Append), or takes only what fits
// (TryAppend) so a producer on the main thread can leave the rest in its socket.
//
// Reset, Count and Copy serve the RAZe tool, which treats the ring as a linear capture
// buffer from position 0 since the last Reset. Reset runs on the main thread and may meet an
// append in progress; a short lock around each appended chunk and the reset keeps them apart.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class RxRing {
public:
    static constexpr uint32_t Size = 1048576;         // 1 MiB
    static constexpr uint32_t Capacity = Size - 1;    // unread bytes it can hold

    RxRing();
    RxRing(const RxRing&) = delete;
    RxRing& operator=(const RxRing&) = delete;

    // ---- producer ----

    // Appends all n bytes in order, waiting for room while the ring is full. Stops early when
    // *stop becomes true or timeoutMs (negative: no limit) passes without room; returns the
    // number of bytes appended.
    size_t Append(const uint8_t* data, size_t n, const std::atomic<bool>* stop = nullptr, int timeoutMs = -1);
    // Appends as many of the n bytes as fit now, without waiting; returns how many.
    size_t TryAppend(const uint8_t* data, size_t n);
    // Room for this many bytes now.
    uint32_t Free() const;

    // ---- consumer (main thread) ----

    // Moves up to max unread bytes to dest, oldest first; returns how many.
    size_t Take(uint8_t* dest, size_t max);
    // Unread bytes.
    uint32_t Unread() const;
    bool Empty() const { return Unread() == 0; }

    // Both indexes to 0 and the first byte to 0 (the RAZe tool's reset before each request).
    void Reset();
    // Bytes received since the last Reset (the write index), as long as fewer than Size arrived.
    uint32_t Count() const;
    // Copies ring positions 0 .. Count()-1 to dest followed by two NUL bytes, at most
    // capacity bytes in all; returns the number of data bytes copied. The read index stays.
    uint32_t Copy(uint8_t* dest, size_t capacity) const;

    uint32_t WriteIndex() const { return RxWriteIndex.load(std::memory_order_acquire); }
    uint32_t ReadIndex() const { return RxReadIndex.load(std::memory_order_acquire); }

private:
    size_t AppendChunk(const uint8_t* data, size_t n);

    std::unique_ptr<uint8_t[]> RxBuffer;
    std::atomic<uint32_t> RxWriteIndex{0}; // written by the producer (and Reset)
    std::atomic<uint32_t> RxReadIndex{0};  // written by the consumer
    std::mutex appendLock_;                // one appended chunk, or the reset
    std::mutex roomLock_;
    std::condition_variable room_;         // the consumer took bytes, or the ring was reset
};
