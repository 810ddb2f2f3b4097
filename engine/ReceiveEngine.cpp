/*
 * Runs each received byte through the receive stages in their fixed order: capture, taps, HART or
 * receive check, FUP pulse, auto-send and display. Checks for modes 1, 2, 3 and 5 keep their
 * progress in checkState_, checkValue_ and the sum line. Counted verdicts go to the status panel
 * and to every tap. Taps may be added or removed while they are being called. tapCalls_ counts the
 * calls in progress, and TapScope delays erasing a removed tap's slot until the outermost call
 * returns. DisplayOnly lets whole batches skip every stage but the display when none of them would
 * act.
 */
#include "engine/ReceiveEngine.h"

#include "engine/CheckModes.h"
#include "engine/Routines.h"

ReceiveEngine::ReceiveEngine(IReceiveEvents& events, ILineControl& line)
    : AtCaptureBuffer(AtCaptureSize), events_(events), line_(line)
{
}

void ReceiveEngine::StartAtCapture()
{
    AtCaptureLength = 0;
    AtCaptureOn = true;
}

void ReceiveEngine::AddTap(IReceiveTap* tap, TapStage stage)
{
    // A null tap and a tap already listed are ignored, so a tap is never called twice for one
    // byte.
    if (!tap)
        return;
    for (const Tap& t : taps_)
        if (t.tap == tap)
            return;
    taps_.push_back({tap, stage});
}

void ReceiveEngine::RemoveTap(IReceiveTap* tap)
{
    for (size_t i = 0; i < taps_.size(); ++i) {
        if (taps_[i].tap != tap)
            continue;
        // Erasing now would shift the indexes a running loop is walking, so the slot is only
        // emptied.
        if (tapCalls_ > 0) {
            // A loop over the taps is running: the slot empties now and goes after the loop.
            taps_[i].tap = nullptr;
            tapsRemoved_ = true;
        } else {
            taps_.erase(taps_.begin() + std::ptrdiff_t(i));
        }
        return;
    }
}

size_t ReceiveEngine::TapCount() const
{
    size_t n = 0;
    for (const Tap& t : taps_)
        n += t.tap != nullptr;
    return n;
}

void ReceiveEngine::DropRemovedTaps()
{
    if (tapCalls_ > 0 || !tapsRemoved_)
        return;
    // Runs only once no tap call is in progress, so no loop index is left pointing at a moved
    // slot.
    std::erase_if(taps_, [](const Tap& t) { return t.tap == nullptr; });
    tapsRemoved_ = false;
}

// While taps are being called, a removed tap only leaves its slot empty; the slots go when the
// outermost call is over, also when a tap threw.
struct ReceiveEngine::TapScope {
    ReceiveEngine& e;
    // The destructor also runs when a tap throws, so the depth count is restored and the emptied
    // slots still go.
    explicit TapScope(ReceiveEngine& engine) : e(engine) { ++e.tapCalls_; }
    ~TapScope()
    {
        --e.tapCalls_;
        e.DropRemovedTaps();
    }
};

// Runs the taps of one stage. Indexes, not iterators: a tap may add taps while it runs.
void ReceiveEngine::RunTaps(TapStage stage, uint8_t b)
{
    if (taps_.empty())
        return;
    const TapScope scope(*this);
    // taps_.size() is read on every pass, so a tap added during the loop is called for this same
    // byte when its stage matches.
    for (size_t i = 0; i < taps_.size(); ++i)
        if (taps_[i].tap && taps_[i].stage == stage)
            taps_[i].tap->RxByte(b);
}

void ReceiveEngine::TapsVerdict(bool ok)
{
    if (taps_.empty())
        return;
    const TapScope scope(*this);
    for (size_t i = 0; i < taps_.size(); ++i)
        if (taps_[i].tap)
            taps_[i].tap->CheckVerdict(ok);
}

bool ReceiveEngine::TapsWantBytes() const
{
    for (const Tap& t : taps_)
        if (t.tap && t.tap->WantsBytes())
            return true;
    return false;
}

void ReceiveEngine::ProcessRxByte(uint8_t b)
{
    // Bytes beyond the buffer end are dropped and AtCaptureLength stops growing; a negative length
    // writes nothing.
    if (AtCaptureOn && AtCaptureLength >= 0 && static_cast<size_t>(AtCaptureLength) < AtCaptureBuffer.size())
        AtCaptureBuffer[static_cast<size_t>(AtCaptureLength++)] = b;

    RunTaps(TapStage::Capture, b);

    if (HartMode)
        events_.HartByte(b);
    else
        ReceiveCheck(b);

    // Clearing then setting RTS gives one pulse on the line for each byte, on serial links only.
    if (FupMode && LinkMode == LinkKind::Serial) {
        line_.ClearRTS();
        line_.SetRTS();
    }

    if (AutoSend::Triggered(b, AutoSendOn, AutoStartChar))
        events_.StartAutoSendTimer(AutoTime);

    RunTaps(TapStage::Packet, b);

    Display.ReceivedByte(b);
}

bool ReceiveEngine::DisplayOnly() const
{
    // Mode 5 counts as idle only while the check is off and the sum line is empty, because
    // CheckSumLine resets a leftover count on the next byte.
    const bool checkIdle = CheckMode != 1 && CheckMode != 2 && CheckMode != 3
                           && (CheckMode != 5 || (!RxCheckOn && sumCount_ == 0));
    return !AtCaptureOn && !HartMode && checkIdle && !(FupMode && LinkMode == LinkKind::Serial)
           && !(AutoSendOn && AutoStartChar != 0) && (taps_.empty() || !TapsWantBytes());
}

void ReceiveEngine::ProcessRxBytes(const uint8_t* data, size_t n)
{
    if (DisplayOnly()) {
        Display.ReceivedBytes(data, n);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        ProcessRxByte(data[i]);
}

void ReceiveEngine::PumpBatch(RxRing& ring, uint32_t& batchCount)
{
    // Fast path: the stack buffer holds MaxBatch bytes, and taking MaxBatch - batchCount keeps the
    // tick's total within MaxBatch.
    if (DisplayOnly() && batchCount < MaxBatch) {
        uint8_t buf[MaxBatch];
        const size_t n = ring.Take(buf, MaxBatch - batchCount);
        batchCount += uint32_t(n);
        Display.ReceivedBytes(buf, n);
        return;
    }
    uint8_t b;
    // Byte by byte, so batchCount already includes every byte processed before a stage throws.
    while (batchCount < MaxBatch && ring.Take(&b, 1) == 1) {
        ++batchCount;
        ProcessRxByte(b);
    }
}

void ReceiveEngine::ReceiveCheck(uint8_t b)
{
    switch (CheckMode) {
    case 1: CheckXorByte(b); break;
    case 2: CheckXorChars(b); break;
    case 3: CheckCrcHex(b); break;
    case 5: CheckSumLine(b); break;
    default: break;
    }
}

void ReceiveEngine::Panel(const char* text)
{
    if (RxCheckOn)
        events_.ShowFrameState(text);
}

void ReceiveEngine::Verdict(bool ok, const char* okText, const char* failText)
{
    // Without the receive check turned on, a verdict reaches neither the panel nor the taps.
    if (!RxCheckOn)
        return;
    events_.ShowFrameState(ok ? okText : failText);
    TapsVerdict(ok);
}

void ReceiveEngine::CheckXorByte(uint8_t b)
{
    // The byte after ETX is the check byte whatever its value, also when it equals STX or ETX.
    if (checkState_ == 10) {
        // The check byte completes the XOR: frame bytes through ETX, XORed with it, must give 0.
        // STX is not included.
        checkValue_ ^= b;
        Panel(checkValue_ == 0 ? "XOR ok" : "XOR!!!");
        checkValue_ = 0;
        checkState_ = 0;
        return;
    }
    if (b == Ascii::STX) {
        checkValue_ = 0;
        checkState_ = 0;
        Panel("STX");
        return;
    }
    // ETX is folded in before the state changes, so it is part of the checked value.
    checkValue_ ^= b;
    if (b == Ascii::ETX) {
        checkState_ = 10;
        Panel("ETX");
    }
}

void ReceiveEngine::CheckXorChars(uint8_t b)
{
    if (b == Ascii::STX) {
        checkValue_ = 0;
        checkState_ = 0;
        return;
    }
    switch (checkState_) {
    case 0:
        checkValue_ ^= b;
        if (b == Ascii::ETX)
            checkState_ = 10;
        break;
    case 10:
        // The two characters carry the high and low nibble plus 0x20. For an XOR of 0x5A they are
        // 0x25 and 0x2A: 0x50 ^ 0x0A cancels it to 0.
        checkValue_ ^= static_cast<uint32_t>(b - 0x20) << 4;
        checkState_ = 11;
        break;
    case 11:
        checkValue_ ^= static_cast<uint32_t>(b - 0x20);
        // 1 and 6 fall to the default branch, so later bytes are ignored until the next STX.
        checkState_ = checkValue_ == 0 ? 1 : 6;
        break;
    default: // verdict given: wait for the next STX
        break;
    }
}

void ReceiveEngine::CheckCrcHex(uint8_t b)
{
    if (b == Ascii::STX) {
        checkValue_ = 0;
        checkState_ = 0;
        badDigit_ = false;
        Panel("STX");
        return;
    }
    if (checkState_ == 0) {
        uint16_t crc = static_cast<uint16_t>(checkValue_);
        // The CRC runs over every byte after STX up to and including ETX, starting from 0.
        Crc16KermitByte(b, crc);
        checkValue_ = crc;
        if (b == Ascii::ETX) {
            checkState_ = 10;
            Panel("ETX");
        }
        return;
    }
    if (checkState_ < 10 || checkState_ > 13)
        return; // verdict given: wait for the next STX

    // Only '0'-'9' and 'A'-'F' are digits of the check; anything else fails the frame.
    uint32_t d = 0;
    if (b >= '0' && b <= '9')
        d = b - '0';
    else if (b >= 'A' && b <= 'F')
        d = b - 'A' + 10;
    else
        badDigit_ = true;
    static constexpr uint32_t weight[4] = {4096, 256, 16, 1};
    // Keeps only the 16-bit CRC before the digits are subtracted from it.
    if (checkState_ == 10)
        checkValue_ &= 0xFFFF;
    // The four digits are subtracted by weight, and a match ends at 0. A CRC of 0x1A2B with "1A2B"
    // takes away 4096 + 2560 + 32 + 11 = 6699, which is 0x1A2B.
    checkValue_ -= d * weight[checkState_ - 10];
    if (checkState_ < 13) {
        ++checkState_;
        return;
    }
    // A lower-case or other non-digit character fails the frame even when the arithmetic happens
    // to reach 0.
    const bool ok = checkValue_ == 0 && !badDigit_;
    checkState_ = ok ? 1 : 6;
    Verdict(ok, "CRC ok", "CRC!!!");
}

void ReceiveEngine::CheckSumLine(uint8_t b)
{
    if (!RxCheckOn) {
        // Keeps the count at 0 while the check is off, which DisplayOnly relies on.
        sumCount_ = 0;
        return;
    }
    // Restarting past 500 characters keeps the writes inside the 512-byte buffer.
    if (sumCount_ > 500)
        sumCount_ = 0;
    SumLineBuffer[sumCount_++] = b;
    if (b != Ascii::CR)
        return;

    const int32_t n = sumCount_ - 1; // the line without its CR
    bool ok = false;
    // A line needs the operation letter and five sum digits; a shorter line, or one whose
    // sum is not five digits, fails.
    bool digits = n >= 6;
    int32_t transmitted = 0;
    // Reads the last five characters before the CR as a decimal number, stopping at the first
    // non-digit.
    for (int32_t i = n - 5; digits && i < n; ++i) {
        digits = SumLineBuffer[i] >= '0' && SumLineBuffer[i] <= '9';
        transmitted = transmitted * 10 + (SumLineBuffer[i] - '0');
    }
    if (digits) {
        const int32_t letterAt = n - 6;
        const uint8_t letter = SumLineBuffer[letterAt];
        int32_t result = transmitted;
        if (letter == 'N' || letter == 'Y') {
            // For "Y00102\r", n is 6, the digits give 102 and the letter 'Y' at index 0 gives 13 +
            // 89 = 102, so the line passes. Any letter other than N or Y passes only with 00000.
            int32_t sum = 13;
            for (int32_t i = 0; i <= letterAt; ++i)
                sum += static_cast<int8_t>(SumLineBuffer[i]);
            result -= sum;
        }
        ok = result == 0;
    }
    Verdict(ok, "SUM ok", "SUM!!!");
    sumCount_ = 0;
    // The edit line goes out only after the verdict, and only while the send state marks the
    // pre-telegram as sent.
    if (Send1State & Send1PreTelegramSent)
        events_.SendEditLine();
}
