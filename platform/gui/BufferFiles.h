#pragma once
// Two file writers that report a failure in a box.
#include <cstddef>
#include <cstdint>
#include <string>

// Creates or overwrites the file and writes the bytes. Result: the number of bytes written, or
// -2 after a "File Error" box "Can't perform create or write!" when anything fails.
int32_t WriteBufferToFile(const std::string& fileName, const uint8_t* data, size_t length);
// Appends the bytes to an existing file. Result: the number of bytes written, or -2 after a
// "File Error" box "Can't perform append!" when the file is missing or anything fails.
int32_t AppendBufferToFile(const std::string& fileName, const uint8_t* data, size_t length);
