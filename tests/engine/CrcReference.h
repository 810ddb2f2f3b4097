#pragma once
// Check values from an independent implementation (python3-crcmod), for comparing ours with.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

struct ReferenceCrcs {
    uint16_t kermit = 0;
    uint16_t ccitt = 0;
    uint16_t modbus = 0; // standard CRC-16/MODBUS register value (low byte goes first on the wire)
};

// Runs the reference script over every input; returns one result per input, or an empty
// vector when the script could not be run.
inline std::vector<ReferenceCrcs> ReferenceCrcsOf(const std::vector<std::vector<uint8_t>>& inputs)
{
    QTemporaryDir dir;
    const std::string in = dir.path().toStdString() + "/in.txt";
    {
        std::ofstream f(in);
        static const char* hex = "0123456789abcdef";
        for (const auto& v : inputs) {
            for (uint8_t b : v)
                f << hex[b >> 4] << hex[b & 15];
            f << '\n';
        }
    }
    const std::string cmd = std::string(VT_PYTHON) + " " + VT_ENGINE_TEST_DIR "/crc_reference.py < " + in;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return {};
    std::vector<ReferenceCrcs> out;
    char line[64];
    while (std::fgets(line, sizeof line, p)) {
        unsigned k, c, m;
        if (std::sscanf(line, "%x %x %x", &k, &c, &m) == 3)
            out.push_back({static_cast<uint16_t>(k), static_cast<uint16_t>(c), static_cast<uint16_t>(m)});
    }
    if (::pclose(p) != 0 || out.size() != inputs.size())
        return {};
    return out;
}
