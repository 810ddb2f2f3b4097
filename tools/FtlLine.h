#pragma once
// The FTL line protocol of the password and rights window: telegrams of three digits, a
// payload, a two-letter operation, a five-digit checksum and CR; one transaction at a time over
// the line ring that the terminal fills while a transaction waits; and the readings of the
// replies (password levels, identification, rights block). Plain code: the window supplies the
// line and the waits through IFtlLineHost.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/FtlBuffer.h"

namespace ftl {

// Blanks every character below 0x20 or above 0x7F, then appends the checksum (the byte sum of
// the line plus 13, five digits) and CR.
std::string FinishLine(const std::string& line);
std::string ReadLine(int number);                                // "%03dNL"
std::string SetLine(int number, const std::string& payload);     // "%03d%sNS"
std::string RightsLine(int block);                               // "000%03dNM"
// "002" + FTL + Lief + Kunde + "NL", each password in four characters (shorter ones filled with
// blanks, so every field keeps its place).
std::string PasswordLine(const std::string& ftl, const std::string& lief, const std::string& kunde);

// The decimal value of characters 0 to 2 of a reply.
int ReplyCode(const std::string& reply);
// The decimal number from character `from` on: leading blanks and a sign allowed, up to the
// first non-digit; 0 when there is none.
int64_t DecimalFrom(const std::string& text, size_t from);

// The open password levels from a level value.
struct Levels {
    bool kunde = false, lief = false, ftl = false, es = false;
    friend bool operator==(const Levels&, const Levels&) = default;
};
Levels LevelsOf(int64_t value);

// The 20-character identification of a reply to read 44, or nothing when the reply is not one
// (code other than 44, or too short to hold its characters 3 to 29).
std::optional<std::string> IdentificationOf(const std::string& reply);
// 405 (rights shown) or 202 (passwords only) for an identification, or for none.
int WindowWidthFor(const std::optional<std::string>& identification);
// The rights value of a reply to rights block n; 0 for any other reply, and for 0xFFFF.
uint32_t RightsOf(const std::string& reply, int block);

} // namespace ftl

class IFtlLineHost {
public:
    virtual ~IFtlLineHost() = default;
    virtual void SendLine(const std::string& line) = 0;
    // Waits ms milliseconds; received bytes reach the line ring meanwhile.
    virtual void Wait(uint32_t ms) = 0;
};

class FtlLineLink {
public:
    // The longest reply taken; a device that sends more without a CR has sent no reply.
    static constexpr size_t ReplyCapacity = 256;

    explicit FtlLineLink(IFtlLineHost& host) : host_(host) {}

    // The line ring (FtlLineRing), this reader's place in it, and the transaction state: 0 idle,
    // 1 sending, 2 waiting for the reply. The terminal fills the ring while the state is not 0.
    FtlBuffer FtlLineRing;
    uint32_t ReadIndex = 0;
    int32_t TransactionState = 0;

    void Put(uint8_t b) { FtlLineRing.Put(b); }
    // A transaction runs (set until it returns, whatever closes the window meanwhile).
    bool Busy() const { return busy_; }
    // The window closed: the ring stops filling.
    void Reset()
    {
        FtlLineRing.WriteIndex = 0;
        ReadIndex = 0;
        TransactionState = 0;
    }

    // Sends the line and collects the reply up to and including its first CR, ten tries 100 ms
    // apart. Returns the reply's length, or 0 with an empty reply.
    int32_t TransactFtlLine(const std::string& line, std::string& reply);
    int32_t FinishFtlLine(const std::string& line, std::string& reply)
    {
        return TransactFtlLine(ftl::FinishLine(line), reply);
    }
    int32_t FormatReadCommand(int number, std::string& reply) { return FinishFtlLine(ftl::ReadLine(number), reply); }
    int32_t FormatSetCommand(int number, const std::string& payload, std::string& reply)
    {
        return FinishFtlLine(ftl::SetLine(number, payload), reply);
    }

private:
    IFtlLineHost& host_;
    bool busy_ = false;
};
