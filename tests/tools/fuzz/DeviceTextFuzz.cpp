// libFuzzer target: any bytes as a device text. The decoder must stay within the text, end,
// and give no more lines than the text can carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/DeviceText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines;
    DecodeDeviceText(std::string_view(reinterpret_cast<const char*>(data), size), lines);
    if (lines.size() > size + 8)
        std::abort();
    return 0;
}
