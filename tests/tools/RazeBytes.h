// Byte helpers shared by the RAZe tests and the archive benchmark: hex text as bytes, the
// Modbus CRC, and the corrector's reply frame (0xCC, address, function, data, the 16-bit sum
// low byte first, 0xEE). Written from the frame rules, sharing nothing with the product's own
// framing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace razetest {

using Bytes = std::vector<uint8_t>;

// "CC 02 30" as {0xCC, 0x02, 0x30}: two hex digits a byte, spaces between them skipped.
inline Bytes Hex(const std::string& text)
{
    Bytes b;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return b;
}

// Closes a frame: the 16-bit sum of every byte so far (low byte first), then the end byte.
inline Bytes WithSum(Bytes r)
{
    unsigned sum = 0;
    for (uint8_t b : r)
        sum += b;
    r.push_back(uint8_t(sum));
    r.push_back(uint8_t(sum >> 8));
    r.push_back(0xEE);
    return r;
}

// CRC-16/MODBUS bit by bit, as the protocol's documents give it.
inline uint16_t ModbusCrc(const Bytes& b)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t x : b) {
        crc ^= x;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// A Modbus frame closed with its CRC, low byte first.
inline Bytes WithCrc(Bytes b)
{
    const uint16_t crc = ModbusCrc(b);
    b.push_back(uint8_t(crc));
    b.push_back(uint8_t(crc >> 8));
    return b;
}

// A reply: 0xCC, address, function, data, the 16-bit sum (low, high), 0xEE.
inline Bytes RazeReplyFrame(uint8_t function, const Bytes& data, uint8_t address = 2)
{
    Bytes r{0xCC, address, function};
    r.insert(r.end(), data.begin(), data.end());
    return WithSum(std::move(r));
}

} // namespace razetest
