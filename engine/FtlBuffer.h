#pragma once
#include <cstdint>

// A 1024-byte buffer filled at a running index that wraps to 0 after position 1023.
struct FtlBuffer {
    static constexpr uint32_t Size = 1024;
    uint8_t Data[Size] = {};
    uint32_t WriteIndex = 0;
    static uint32_t Next(uint32_t i) { return i >= Size - 1 ? 0 : i + 1; } // the ring order, for readers
    void Put(uint8_t b)
    {
        if (WriteIndex >= Size)
            WriteIndex = 0;
        Data[WriteIndex] = b;
        WriteIndex = WriteIndex >= Size - 1 ? 0 : WriteIndex + 1;
    }
};
