#pragma once
// The packets of the time client, apart from any window: the SNTP request, the texts a 48-byte
// reply is shown with, the test whether a reply answers the request sent (only such a reply may
// set the clock), the texts of a TIME answer, and the zone shift of a received time.
//
// NTP counts seconds from 1900 in 32 bits; the count wraps in February 2036. A seconds value
// after 1970 in the first era, or a non-zero value with the top bit clear (the second era,
// from 2036 on), is a date; 0 and the rest of the first era read "before 1970!".
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Routines.h"

namespace sntp {

constexpr size_t PacketSize = 48;
// Seconds from 1900-01-01 to 1970-01-01.
constexpr uint32_t SecondsTo1970 = 2208988800u;

using Packet = std::array<uint8_t, PacketSize>;

// A client request: version 3 or 4, mode 3; with a timestamp, its seconds (nowUnixSeconds counted
// from 1900, modulo 2^32) and a fraction of one half.
Packet BuildRequest(bool v3, bool withTime, uint32_t nowUnixSeconds);

// The UNIX seconds of an NTP seconds value, false when it reads "before 1970!".
bool NtpSecondsToUnix(uint32_t ntpSeconds, uint32_t& unixSeconds);

// "dd.mm.yyyy hh:mm:ss".
std::string DateText(const DateFields& d);
// Bytes as upper-case hex pairs joined by single blanks: "E0 00 00 00".
std::string HexPairs(const uint8_t* bytes, size_t n);
// One line of the reply's dump: 24 bytes, a full stop after the 4th, 12th and 20th byte, a bar
// after the 8th and 16th, blanks elsewhere.
std::string DumpLine(const uint8_t* bytes24);

// The texts of a 48-byte reply, label by label. Texts are bytes (the reference identifier may
// hold any byte value).
struct ReplyTexts {
    std::string rec1, rec2;             // the dump
    std::array<std::string, 12> words;  // hex of words 0..11
    std::string li, vn, mo, st, po, pr; // the fields of word 0
    std::string ref;                    // the reference identifier as characters
    // Reference, Originate, Receive and Transmit Timestamp: date (or "before 1970!") and
    // fraction.
    std::array<std::string, 4> dates, fractions;
    // The Transmit Timestamp as a date, when it reads as one.
    bool transmitIsDate = false;
    DateFields transmit;
};
ReplyTexts DescribeReply(const uint8_t* reply48);

// Why a datagram may not set the clock.
enum class ReplyFault { None, Length, Leap, Version, Mode, Stratum, TransmitZero, Originate };
// Checks a received datagram against the request it should answer: 48 bytes, leap indicator
// not 3 (server not synchronised), version 3 or 4, mode 4 (server), stratum 1 to 15 (0 is a
// refusal), a non-zero Transmit Timestamp, and the Originate Timestamp equal to the request's
// Transmit Timestamp.
ReplyFault CheckReply(const uint8_t* datagram, size_t length, const Packet& request);
// A short English reason for a fault ("" for None).
const char* ReplyFaultText(ReplyFault f);

// The texts of a TIME answer (4 bytes of seconds from 1900).
struct TimeTexts {
    std::string hex;  // all bytes, for lbRec1
    std::string word; // the 4 bytes, for lb32; empty for another count
    std::string date; // the date, "before 1970!" or "Read n chars"
    bool isDate = false;
    DateFields fields;
};
TimeTexts DescribeTimeAnswer(const uint8_t* bytes, size_t n);

// Shifts UTC date fields by a zone of whole hours on the whole time (the date follows the
// hour across midnight, month and year ends). False when the shifted time lies before 1970 or
// after 2105.
bool ZoneShift(const DateFields& utc, bool plus, int hours, DateFields& local);

} // namespace sntp
