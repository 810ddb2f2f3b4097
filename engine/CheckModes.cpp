#include "engine/CheckModes.h"

#include <cstdio>

#include "engine/Routines.h"

namespace {

// The check that follows ETX in modes 1 to 3: the XOR byte, the XOR as two characters
// 0x20..0x2F, or the CRC as four upper-case hex digits.
void AppendEtxCheck(std::vector<uint8_t>& v, int mode, uint8_t x, uint16_t crc)
{
    if (mode == 1) {
        v.push_back(x);
    } else if (mode == 2) {
        v.push_back(static_cast<uint8_t>((x >> 4) | 0x20));
        v.push_back(static_cast<uint8_t>((x & 0x0F) | 0x20));
    } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", crc);
        v.insert(v.end(), hex, hex + 4);
    }
}

// Modes 1 to 3: the check over the frame that ends at the first ETX. Returns false when the
// telegram holds no ETX (it is then sent unchanged).
bool FrameAtEtx(std::vector<uint8_t>& v, int mode, bool rxCheckOn, std::vector<std::string>& panel)
{
    uint8_t x = 0;
    uint16_t crc = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const uint8_t b = v[i];
        if (b == Ascii::STX) {
            x = 0;
            crc = 0;
            if (mode == 3 && rxCheckOn)
                panel.push_back("AC-STX");
            continue;
        }
        x ^= b;
        Crc16KermitByte(b, crc);
        if (b != Ascii::ETX)
            continue;
        v.resize(i + 1);
        if (mode == 3 && rxCheckOn)
            panel.push_back("AC-ETX");
        AppendEtxCheck(v, mode, x, crc);
        return true;
    }
    return false;
}

// Reads a two-digit decimal field at offset; digits stop early at a non-digit.
uint32_t DecimalField(const std::vector<uint8_t>& v, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = offset; i < offset + 2 && i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        value = value * 10 + (v[i] - '0');
    return value;
}

// Check mode 5, the FTL line: three digits, payload, two letters, five-digit sum, CR.
void FtlLineTelegram(std::vector<uint8_t>& v, uint8_t& send1State)
{
    const size_t length = v.size();
    const uint8_t p = length >= 2 ? v[length - 2] : 0;
    const uint8_t q = v[length - 1];

    if (length >= 5 && p == 'N' && q != 'L' && send1State == 0) {
        v.assign(FtlPreTelegram.begin(), FtlPreTelegram.end());
        send1State |= Send1PreTelegramSent;
        return;
    }
    if (q == Ascii::CR) {
        // Sent as it stands. The awaited follow-up is this telegram, so it ends here too;
        // otherwise every further reply line would send it again.
        send1State &= static_cast<uint8_t>(~Send1PreTelegramSent);
        return;
    }
    if (v.size() >= 4 && v[3] == '#') {
        if (p == 'N')
            v.resize(v.size() - 2);
        if (v.size() == 22 && v[4] == 'U') {
            // Date and time "dd.mm.yy hh:nn:ss" packed into one number.
            const uint32_t day = DecimalField(v, 5), month = DecimalField(v, 8), year = DecimalField(v, 11);
            const uint32_t hour = DecimalField(v, 14), minute = DecimalField(v, 17), second = DecimalField(v, 20);
            const uint32_t y = year < 80 ? year + 20 : year;
            const uint32_t packed = second / 2 + minute * 32 + hour * 2048 + day * 65536 + month * 2097152u +
                                    y * 33554432u;
            char digits[16];
            std::snprintf(digits, sizeof digits, "%010u", packed);
            v.resize(3);
            v.insert(v.end(), digits, digits + 10);
            v.push_back(p);
            v.push_back(q);
        }
    }
    if (v.size() == 3)
        v.push_back('N');
    if (v.size() == 4)
        v.push_back('L');
    int sum = 0;
    for (uint8_t b : v)
        sum += b;
    char text[16];
    std::snprintf(text, sizeof text, "%05d", sum + 13);
    for (const char* c = text; *c; ++c)
        v.push_back(static_cast<uint8_t>(*c));
    v.push_back(Ascii::CR);
    send1State &= static_cast<uint8_t>(~Send1PreTelegramSent);
}

} // namespace

const char* CheckModeName(int checkMode)
{
    static const char* const names[] = {"Ohne CRC/BCC", "BCC-XOR (IEC)", "BCC-XOR (DFÜ)",
                                        "CRC16 (VER910)", "LRC (CardReader)", "SUM (FTL)"};
    return checkMode >= 0 && checkMode < 6 ? names[checkMode] : "";
}

FramedTelegram FrameTelegram(const uint8_t* data, size_t length, int checkMode, bool cardReader, bool rxCheckOn,
                             uint8_t& send1State)
{
    FramedTelegram out;
    if (length == 0)
        return out;
    auto& v = out.bytes;
    v.reserve(length + 3 + 16);
    if (cardReader) {
        const size_t n = length - 1;
        v.push_back(0x60);
        v.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
        v.push_back(static_cast<uint8_t>(n & 0xFF));
    }
    v.insert(v.end(), data, data + length);

    switch (checkMode) {
    case 1:
    case 2:
    case 3:
        FrameAtEtx(v, checkMode, rxCheckOn, out.panelTexts);
        break;
    case 4: {
        uint8_t x = 0;
        for (uint8_t b : v)
            x ^= b;
        v.push_back(x);
        break;
    }
    case 5:
        FtlLineTelegram(v, send1State);
        break;
    default: // 0, 6: unchanged
        break;
    }
    return out;
}

std::vector<uint8_t> TypedByteCheck::Feed(uint8_t b, int checkMode, bool rxCheckOn, std::vector<std::string>* panelTexts)
{
    std::vector<uint8_t> trailer;
    switch (checkMode) {
    case 1:
    case 2:
        if (b == Ascii::STX) {
            xor_ = 0;
            break;
        }
        xor_ ^= b;
        if (b == Ascii::ETX)
            AppendEtxCheck(trailer, checkMode, xor_, 0);
        break;
    case 3:
        if (b == Ascii::STX) {
            crc_ = 0;
            if (rxCheckOn && panelTexts)
                panelTexts->push_back("MCI-STX");
            break;
        }
        Crc16KermitByte(b, crc_);
        if (b == Ascii::ETX) {
            if (rxCheckOn && panelTexts)
                panelTexts->push_back("MCI-ETX");
            AppendEtxCheck(trailer, checkMode, 0, crc_);
        }
        break;
    default:
        break;
    }
    return trailer;
}
