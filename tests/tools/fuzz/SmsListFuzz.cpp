// libFuzzer target: any bytes as a modem's "+CMGL" answer, read in PDU and in text mode, each
// message text then through the device-text decoder, as the SMS reader does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/DeviceText.h"
#include "tools/SmsList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    for (const auto& entries : {sms::ParsePduList(answer), sms::ParseTextList(answer)}) {
        for (const sms::Entry& e : entries) {
            std::vector<std::string> lines;
            DecodeDeviceText(e.text, lines);
        }
    }
    return 0;
}
