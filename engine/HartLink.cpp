/*
 * Send arms the RTS hold and appends the check byte, and Tick counts the hold down on the timer
 * thread and frees the line when it ends. ReceiveByte waits for a preamble and a slave delimiter,
 * then collects bytes until the byte count shows the frame is complete. CompleteFrame keeps frames
 * whose XOR is zero in the ring table, lists them while the window shows, then sends any waiting
 * master telegram.
 */
#include "engine/HartLink.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsSlaveDelimiter(uint8_t b) { return b == 0x01 || b == 0x06 || b == 0x81 || b == 0x86; }

} // namespace

HartLink::HartLink(IHartEvents& events) : events_(events) {}

uint8_t HartLink::CheckByte(const uint8_t* frame, size_t m)
{
    size_t i = 0;
    while (i < m && frame[i] == 0xFF)
        ++i;
    uint8_t x = 0;
    for (; i < m; ++i)
        x ^= frame[i];
    return x;
}

int32_t HartLink::HoldTicks(size_t m)
{
    // Rounds m * 1.1 to the nearest tick: m = 15 gives 15 + 1 + 1 = 17, and m = 14 gives 14 + 1 +
    // 0 = 15.
    return static_cast<int32_t>(m + m / 10 + (m % 10 >= 5 ? 1 : 0));
}

HartFrame HartLink::Send(const uint8_t* frame, size_t m, ILineControl& line)
{
    {
        std::lock_guard<std::mutex> lk(holdLock_);
        holdCount_.store(HoldTicks(m));
    }
    line.SetRTS();
    line.ClearDTR();
    HartFrame out(frame, frame + m);
    out.push_back(CheckByte(frame, m));
    return out;
}

HartLink::TickResult HartLink::Tick(ILineControl& line)
{
    // The unlocked test keeps idle ticks off the lock; the count is read again under the lock
    // because Send may have changed it.
    if (holdCount_.load() > 0) {
        std::lock_guard<std::mutex> lk(holdLock_);
        const int32_t h = holdCount_.load();
        if (h > 0) {
            holdCount_.store(h - 1);
            if (h > 1)
                return TickResult::Holding;
            line.ClearRTS();
            line.SetDTR();
            return TickResult::HoldEnded;
        }
    }
    idleTicks_.fetch_add(1);
    HartTickCount.fetch_add(1);
    return TickResult::Idle;
}

void HartLink::ResetReceiver()
{
    idleTicks_.store(0);
    frameCount_ = 0;
    preamble_ = 0;
    expected_ = -1;
}

void HartLink::ReceiveByte(uint8_t b)
{
    // Every byte zeroes the idle count; 15 or more idle ticks since the last byte drop a partial
    // frame before this byte is looked at.
    if (idleTicks_.exchange(0) >= IdleAbandonTicks) {
        frameCount_ = 0;
        preamble_ = 0;
        expected_ = -1;
    }

    if (frameCount_ != 0) {
        HartFrameBuffer[frameCount_++] = b;
        xor_ ^= b;
        const bool longFrame = (delimiter_ & 0x80) != 0;
        // The byte count sits at index 7 of a long frame and index 3 of a short one. A short frame
        // with count 4 gets expected_ 8 and completes on its ninth byte, the check byte.
        if (longFrame && frameCount_ == 8)
            expected_ = b + 8;
        else if (!longFrame && frameCount_ == 4)
            expected_ = b + 4;
        // Keeping expected_ at most 255 keeps every stored byte, the check byte included, within
        // HartFrameBuffer.
        if (expected_ > static_cast<int32_t>(RecordSize) - 1) {
            // Longer than a record: dropped.
            frameCount_ = 0;
            preamble_ = 0;
            expected_ = -1;
            return;
        }
        if (expected_ >= 0 && frameCount_ > expected_)
            CompleteFrame();
        return;
    }

    if (b == 0xFF) {
        ++preamble_;
        return;
    }
    // A delimiter counts only after two 0xFF bytes; other bytes before that are ignored without
    // clearing the count.
    if (preamble_ < 2)
        return;
    if (!IsSlaveDelimiter(b)) {
        preamble_ = 0;
        return;
    }
    HartFrameBuffer[0] = b;
    delimiter_ = b;
    xor_ = b;
    frameCount_ = 1;
    expected_ = -1;
}

void HartLink::CompleteFrame()
{
    if (xor_ != 0) {
        if (HartWindowVisible)
            events_.AddListLine("CHK falsch!");
    } else {
        std::memcpy(HartFrameTable[HartFrameWriteIndex], HartFrameBuffer, static_cast<size_t>(frameCount_));
        HartFrameWriteIndex = (HartFrameWriteIndex + 1) % TableSize;
        if (HartWindowVisible)
            ListNewRecords();
    }
    frameCount_ = 0;
    preamble_ = 0;
    expected_ = -1;
    if (!HartPendingTelegram.empty()) {
        HartFrame frame;
        frame.swap(HartPendingTelegram); // emptied before sending, so a nested receive sees none
        events_.SendPendingTelegram(frame);
    }
}

void HartLink::ListNewRecords()
{
    const bool burst = (delimiter_ & 0x01) != 0;
    // Lists every record from the read index up to the write index, applying the burst bit of the
    // frame just completed to each.
    do {
        events_.AddListLine(ListLine(HartFrameTable[HartFrameReadIndex]));
        HartFrameReadIndex = (HartFrameReadIndex + 1) % TableSize;
        HartBurstActive = burst;
        events_.ShowBurst(burst);
    } while (HartFrameReadIndex != HartFrameWriteIndex);
}

std::string HartLink::ListLine(const uint8_t* record)
{
    const uint8_t delimiter = record[0];
    const size_t addressLength = (delimiter & 0x80) ? 5 : 1;
    size_t pos = 0;
    std::string line;
    auto group = [&](size_t n) {
        char hex[4];
        for (size_t i = 0; i < n && pos < RecordSize; ++i, ++pos) {
            std::snprintf(hex, sizeof hex, "%02X", record[pos]);
            line += hex;
        }
    };
    group(1);
    line += ' ';
    group(addressLength);
    line += ' ';
    group(1); // command
    line += ' ';
    // The count is read before its group moves pos. Count 5 gives 2 status bytes and 3 data bytes.
    const uint8_t count = record[pos];
    group(1);
    line += ' ';
    group(count < 2 ? count : 2); // status
    line += ' ';
    group(count > 2 ? count - 2u : 0u); // data
    line += ' ';
    group(1); // check
    return line;
}
