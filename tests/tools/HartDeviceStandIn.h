#pragma once
// A HART field device for the tests, written here from the frame rules alone: it answers
// command 0 at its polling address (short frame) with its identity, a few universal commands
// to its long address, switches burst mode on and off with command 109, sends burst frames
// while it is on (alternating the master bit) and, on request, one reply with a wrong check
// byte. Bytes in, bytes out; the tests put it on a line or call it directly.
#include <cstdint>
#include <string>
#include <vector>

class HartDeviceStandIn {
public:
    uint8_t pollingAddress = 3;
    uint8_t manufacturer = 0x1A, deviceType = 0x2B, id[3] = {0x3C, 0x4D, 0x5E};
    bool bursting = false;
    bool corruptNextReply = false;
    int preamble = 5;
    // Master frames received with a correct check byte, from the delimiter through the data.
    std::vector<std::string> requests;

    // Bytes from the master; returns the device's answers to the frames they complete.
    std::string Receive(const std::string& bytes)
    {
        std::string out;
        for (char ch : bytes)
            out += Take(uint8_t(ch));
        return out;
    }

    // The next burst frame: command 1 with PV 20 (units 39), to the primary and the secondary
    // master in turn.
    std::string NextBurstFrame()
    {
        burstPrimary_ = !burstPrimary_;
        return Frame(0x81, LongAddress(burstPrimary_ ? 0x80 : 0x00), 0x01, 0x00,
                     std::string("\x27\x41\xA0\x00\x00", 5));
    }

    // The long address as the device puts it into its frames.
    std::string LongAddress(uint8_t masterBit) const
    {
        return std::string{char((manufacturer & 0x3F) | masterBit | (bursting ? 0x40 : 0)), char(deviceType),
                           char(id[0]), char(id[1]), char(id[2])};
    }

private:
    std::string Take(uint8_t b)
    {
        if (frame_.empty()) {
            if (b == 0xFF) {
                ++ff_;
                return {};
            }
            if (ff_ >= 2 && (b == 0x02 || b == 0x82)) {
                frame_ += char(b);
                ff_ = 0;
                return {};
            }
            ff_ = 0;
            return {};
        }
        frame_ += char(b);
        const size_t head = (uint8_t(frame_[0]) & 0x80) ? 8 : 4; // delimiter, address, command, count
        if (frame_.size() < head + 1)
            return {};
        const size_t total = head + uint8_t(frame_[head - 1]) + 1; // with the check byte
        if (frame_.size() < total)
            return {};
        std::string f;
        f.swap(frame_);
        uint8_t x = 0;
        for (char c : f)
            x ^= uint8_t(c);
        if (x != 0)
            return {}; // a frame with a wrong check byte is not answered
        f.pop_back();
        requests.push_back(f);
        return Answer(f, head);
    }

    std::string Answer(const std::string& f, size_t head)
    {
        const bool longFrame = head == 8;
        const uint8_t master = uint8_t(f[1]) & 0x80;
        const uint8_t command = uint8_t(f[head - 2]);
        const std::string data = f.substr(head);
        if (!longFrame) {
            if ((uint8_t(f[1]) & 0x3F) != pollingAddress || command != 0)
                return {};
            return Frame(0x06, std::string(1, char(pollingAddress | master)), 0x00, 0x00, Identity());
        }
        const std::string own = LongAddress(0);
        if ((uint8_t(f[1]) & 0x3F) != (uint8_t(own[0]) & 0x3F) || f.substr(2, 4) != own.substr(1, 4))
            return {};
        std::string reply;
        switch (command) {
        case 0:
            reply = Identity();
            break;
        case 1:
            reply = std::string("\x27\x41\xA0\x00\x00", 5);
            break;
        case 2:
            reply = std::string("\x41\x40\x00\x00\x42\x48\x00\x00", 8);
            break;
        case 109:
            if (data.size() != 1)
                return Frame(0x86, LongAddress(master), command, 0x05, {});
            bursting = data[0] != 0;
            reply = data;
            break;
        default:
            return Frame(0x86, LongAddress(master), command, 0x40, {});
        }
        return Frame(0x86, LongAddress(master), command, 0x00, reply);
    }

    std::string Identity() const
    {
        return std::string{char(0xFE), char(manufacturer), char(deviceType), 0x05, 0x05, 0x01, 0x01, 0x02, 0x0C,
                           char(id[0]), char(id[1]),       char(id[2])};
    }

    std::string Frame(uint8_t delimiter, const std::string& address, uint8_t command, uint8_t response,
                      const std::string& data)
    {
        std::string f(1, char(delimiter));
        f += address;
        f += char(command);
        f += char(data.size() + 2);
        f += char(response);
        f += char(0x00); // device status
        f += data;
        uint8_t x = 0;
        for (char c : f)
            x ^= uint8_t(c);
        if (corruptNextReply) {
            x ^= 0x55;
            corruptNextReply = false;
        }
        return std::string(size_t(preamble), '\xFF') + f + char(x);
    }

    std::string frame_;
    int ff_ = 0;
    bool burstPrimary_ = false;
};
