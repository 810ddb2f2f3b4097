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

void ReceiveEngine::ResetPacketCapture(bool on)
{
    PacketCaptureState = on ? 1 : 0;
    packet_.clear();
}

void ReceiveEngine::ProcessRxByte(uint8_t b)
{
    if (AtCaptureOn && AtCaptureLength >= 0 && static_cast<size_t>(AtCaptureLength) < AtCaptureBuffer.size())
        AtCaptureBuffer[static_cast<size_t>(AtCaptureLength++)] = b;

    if (FtlCaptureOn)
        FtlReplyBuffer.Put(b);
    else if (FtlLineBusy != 0)
        FtlLineRing.Put(b);

    if (HartMode)
        events_.HartByte(b);
    else
        ReceiveCheck(b);

    if (FupMode && LinkMode == 0) {
        line_.ClearRTS();
        line_.SetRTS();
    }

    if (AutoSend::Triggered(b, AutoSendOn, AutoStartChar))
        events_.StartAutoSendTimer(AutoTime);

    PacketCapture(b);

    Display.ReceivedByte(b);
}

bool ReceiveEngine::DisplayOnly() const
{
    const bool checkIdle = CheckMode != 1 && CheckMode != 2 && CheckMode != 3
                           && (CheckMode != 5 || (!RxCheckOn && sumCount_ == 0));
    return !AtCaptureOn && !FtlCaptureOn && FtlLineBusy == 0 && !HartMode && checkIdle
           && !(FupMode && LinkMode == 0) && !(AutoSendOn && AutoStartChar != 0) && PacketCaptureState == 0;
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
    if (DisplayOnly() && batchCount < MaxBatch) {
        uint8_t buf[MaxBatch];
        const size_t n = ring.Take(buf, MaxBatch - batchCount);
        batchCount += uint32_t(n);
        Display.ReceivedBytes(buf, n);
        return;
    }
    uint8_t b;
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
    if (!RxCheckOn)
        return;
    events_.ShowFrameState(ok ? okText : failText);
    if (!StatisticsOpen)
        return;
    if (ok)
        events_.ShowCheckCount(true, ++CrcOkCount);
    else
        events_.ShowCheckCount(false, ++CrcErrorCount);
}

void ReceiveEngine::CheckXorByte(uint8_t b)
{
    // The byte after ETX is the check byte whatever its value, also when it equals STX or ETX.
    if (checkState_ == 10) {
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
        checkValue_ ^= static_cast<uint32_t>(b - 0x20) << 4;
        checkState_ = 11;
        break;
    case 11:
        checkValue_ ^= static_cast<uint32_t>(b - 0x20);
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
    if (checkState_ == 10)
        checkValue_ &= 0xFFFF;
    checkValue_ -= d * weight[checkState_ - 10];
    if (checkState_ < 13) {
        ++checkState_;
        return;
    }
    const bool ok = checkValue_ == 0 && !badDigit_;
    checkState_ = ok ? 1 : 6;
    Verdict(ok, "CRC ok", "CRC!!!");
}

void ReceiveEngine::CheckSumLine(uint8_t b)
{
    if (!RxCheckOn) {
        sumCount_ = 0;
        return;
    }
    if (sumCount_ > 500)
        sumCount_ = 0;
    sumLine_[sumCount_++] = b;
    if (b != Ascii::CR)
        return;

    const int32_t n = sumCount_ - 1; // the line without its CR
    bool ok = false;
    // A line needs the operation letter and five sum digits; a shorter line, or one whose
    // sum is not five digits, fails.
    bool digits = n >= 6;
    int32_t transmitted = 0;
    for (int32_t i = n - 5; digits && i < n; ++i) {
        digits = sumLine_[i] >= '0' && sumLine_[i] <= '9';
        transmitted = transmitted * 10 + (sumLine_[i] - '0');
    }
    if (digits) {
        const int32_t letterAt = n - 6;
        const uint8_t letter = sumLine_[letterAt];
        int32_t result = transmitted;
        if (letter == 'N' || letter == 'Y') {
            int32_t sum = 13;
            for (int32_t i = 0; i <= letterAt; ++i)
                sum += static_cast<int8_t>(sumLine_[i]);
            result -= sum;
        }
        ok = result == 0;
    }
    Verdict(ok, "SUM ok", "SUM!!!");
    sumCount_ = 0;
    if (Send1State & Send1PreTelegramSent)
        events_.SendEditLine();
}

void ReceiveEngine::PacketCapture(uint8_t b)
{
    switch (PacketCaptureState) {
    case 1:
        if (b == Ascii::STX)
            PacketCaptureState = 2;
        break;
    case 2:
        if (b >= 'p' && b <= 'z') {
            packet_.assign(1, static_cast<char>(b));
            PacketCaptureState = 3;
        } else {
            PacketCaptureState = 1;
        }
        break;
    case 3:
        if (b != Ascii::ETX) {
            if (packet_.size() >= PacketSize - 1) {
                packet_.clear(); // too long for the packet buffer: dropped
                PacketCaptureState = 1;
            } else {
                packet_ += static_cast<char>(b);
            }
            break;
        }
        PacketCaptureState = 1;
        events_.ShowPacket(packet_);
        packet_.clear();
        break;
    default:
        break;
    }
}
