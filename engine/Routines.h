#pragma once
// Free routines shared by the terminal, the device tools and the network tools: CRC-16
// variants, base-64 device numbers, hex text, UNIX time conversions and an IPv4 text check.
// None keeps state between calls; all are re-entrant and may run on any thread. The routines
// that need the windows are in platform/gui/Delay.h (DelayMs), platform/gui/BufferFiles.h (the
// file writers) and components/NumbersOnly.h (SetNumbersOnly).
//
// Texts are NUL-terminated 8-bit strings; every reader stops at the NUL, so a short text is
// never read beyond its end.
#include <cstddef>
#include <cstdint>
#include <string>

// Calendar fields, in this order. No time zone is applied anywhere: the fields that go in
// come out again.
struct DateFields {
    int32_t Year = 1970;  // four digits
    int32_t Month = 1;    // 1..12
    int32_t Day = 1;      // 1..31
    int32_t Hour = 0;     // 0..23
    int32_t Minute = 0;   // 0..59
    int32_t Second = 0;   // 0..59
};

// CRC-16/KERMIT: reflected polynomial 0x8408, initial value 0, no final XOR; 0 for length 0.
uint16_t Crc16Kermit(const uint8_t* data, size_t length);
// One step of Crc16Kermit: crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF].
void Crc16KermitByte(uint8_t byte, uint16_t& crc);
// CRC-16/CCITT-FALSE: polynomial 0x1021 most significant bit first, initial value 0xFFFF.
uint16_t Crc16Ccitt(const uint8_t* data, size_t length);
// CRC-16/MODBUS with its two bytes exchanged: sending the result's high byte first and its low
// byte second gives the standard Modbus wire order.
uint16_t Crc16Modbus(const uint8_t* data, size_t length);

// Reads base-64 digits ('0'..'o', least significant first) from the start of text, at most 6.
// value receives their number (modulo 2^32); the result is the count of digits read.
int Ascii6ToInt(const char* text, uint32_t& value);
// Value of a fixed-width field (width 1..6, larger widths count as 6) of base-64 digits: leading
// blanks are skipped, the first other character is the least significant digit. 0 for an
// all-blank field. Characters are taken as they come (no digit check), but the field ends at a
// NUL.
uint32_t Ascii6FieldToInt(const char* text, int width);
// Up to 8 hex digits, first digit most significant, ending at the first other character.
uint32_t HexTextToU32(const char* text);

// UNIX seconds of the 12-character text "yymmddhhmmss" for the year 2000 + yy. Each character
// counts with its low 4 bits; a text shorter than 12 characters counts its missing characters
// as '0'. Month 0 or above 12 counts as January, a year beyond 2106 as 1970.
uint32_t YyMmDdHhMmSsToUnix(const char* text);
// UNIX seconds of the fields. Out-of-range fields are corrected in the caller's record first:
// second, minute, hour above range become 0, day above 31 becomes 1, month outside 1..12
// becomes 1. Years outside 1970..2106 count as 1970. Day 0 counts like day 1.
uint32_t DateFieldsToUnix(DateFields& fields);
// The calendar fields (Gregorian, years from 1970) of UNIX seconds.
void UnixToDateFields(uint32_t seconds, DateFields& fields);

// Length of a dotted-quad address at the start of text (a colon and a port may follow), or 0.
int IsIPv4Address(const char* text);

// printf into a string of whatever length the result needs; empty when the format fails. No
// locale is set here: callers format integers and text, or convert floats themselves.
std::string FormatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

