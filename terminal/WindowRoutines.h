#pragma once
// Routines of the windows: a wait that keeps the main loop running, two file writers that
// report a failure in a box, and a digits-only switch for edit boxes.
#include <cstddef>
#include <cstdint>
#include <string>

class QLineEdit;

// Waits ms milliseconds on the main thread while pending events, timers and hand-overs run.
// Returns at once for 0 and as soon as the application is terminating. Off the main thread it
// only sleeps.
void DelayMs(uint32_t ms);

// Creates or overwrites the file and writes the bytes. Result: the number of bytes written, or
// -2 after a "File Error" box "Can't perform create or write!" when anything fails.
int32_t WriteBufferToFile(const std::string& fileName, const uint8_t* data, size_t length);
// Appends the bytes to an existing file. Result: the number of bytes written, or -2 after a
// "File Error" box "Can't perform append!" when the file is missing or anything fails.
int32_t AppendBufferToFile(const std::string& fileName, const uint8_t* data, size_t length);

// Makes an edit box accept digits only.
void SetNumbersOnly(QLineEdit* edit);
