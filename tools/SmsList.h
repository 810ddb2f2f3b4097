#pragma once
// Reading a GSM modem's list of stored short messages ("+CMGL" answers) in PDU and in text
// mode, and the message texts' characters.
//
// The answer is the text the modem-answer wait collects: line feeds dropped, lines ending in
// CR alone. Every reader stops at the end of the answer, whatever a count, a missing comma,
// quotation mark or CR in it would ask for; a list that ends inside an entry ends the listing
// and the entries read so far stay.
//
// Texts are 8-bit (code page 1252).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sms {

struct Entry {
    std::string header; // "Index: 01, SCA: ..., OA: ..., SCTS: ..., 12 Zeichen"
    std::string text;   // the message text
};

// Value of two hex characters: '0'..'9' give 0 to 9, characters from ':' on their code minus 55
// ('A'..'F' give 10 to 15; upper case is expected).
uint8_t HexPairToByte(char high, char low);

// The characters of GSM default-alphabet codes (one code per byte), the same in both modes:
// the control range carries the alphabet's own characters (0x00 '@', 0x02 '$', 0x11 '_', ...;
// those without a code-page character become '?'), an escape followed by a code of the
// extension table gives that character ('{', '}', '[', ']', '~', '\', '^', '|', the euro
// sign), a lone escape '}'; line feed, CR and the printable range stay as they are.
std::string GsmToText(std::string_view codes);

// The septets of GSM 7-bit packing: count septets from the octets (fewer when the octets end
// first).
std::string UnpackSeptets(const std::vector<uint8_t>& octets, size_t count);

// The entries of a "+CMGL" answer in PDU mode (every user data unpacked as 7-bit).
std::vector<Entry> ParsePduList(std::string_view answer);
// The entries of a "+CMGL" answer in text mode.
std::vector<Entry> ParseTextList(std::string_view answer);

// The texts of the status names, indexed by the message selection (0 to 4).
extern const char* const SmsStatusNames[5];

// A modem's answer to a delete that ends the deleting: no answer at all (result 0), "ERROR"
// (result 3), or an answer that starts with "+CMS ERROR" or "+CME ERROR".
bool EndsDeleting(int result, std::string_view answer);

} // namespace sms
