#pragma once
// The device presets of the device dialog, one row each, in the dialog's order: the port
// settings a device needs, the check mode and receive modes it runs with, and how the edit line
// is set up for it. The main window applies a row when a device is chosen and at start-up.
#include <cstddef>

#include "serial/ComPort.h"

struct DevicePreset {
    const char* Name; // the dialog's entry
    // The serial line (one stop bit); flow 0 "ohne", 1 "RTS/CTS", 2 "Xon/Xoff".
    TBaudRate Baud;
    TDataBits Bits;
    TParity Parity;
    int Flow;
    // The check mode, or -1: the mode in force stays.
    int CheckMode;
    // The monitor mode, or -1: the mode in force stays.
    int MonitorMode;
    bool Fup;
    bool Hart;
    // The edit line translates Enter into CR.
    bool CrTrans;
    // The edit line gets the focus and is cleared, then filled with EditText and EditTail.
    bool NewEditLine;
    // Set as the line's text, then EditTail typed into it byte by byte.
    const char* EditText;
    const char* EditTail;
    // The edit line (and the edit-control dialog's choice) switch to hex.
    bool HexEdit;
};

constexpr int kDeviceCount = 14;
// The RAZe reader: its own window opens with the preset and the edit line sends no button.
constexpr int kRazeDevice = 3;
// The DSfG-DFÜ line over the DDK: its baud rate and parity are kept for the serial line even
// while a TCP link is active.
constexpr int kDdkDevice = 9;
// The card reader: telegrams framed for it.
constexpr int kCardReaderDevice = 13;

extern const DevicePreset kDevicePresets[kDeviceCount];
