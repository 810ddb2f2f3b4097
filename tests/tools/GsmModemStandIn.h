/*
 * A background thread, started by the constructor and joined by the destructor, reads the master
 * side of the pseudo-terminal and gathers bytes into a command until each carriage return. It logs
 * each command and writes back the echo followed by what Answer returns. Answer keeps the PDU or
 * text mode chosen by the last message-format command, and it lists or deletes entries of store,
 * using Listed to filter them by status and selector. The thread reads store and silent only under
 * one mutex, so a test sets them while holding the lock that Lock returns.
 */
#pragma once
// A GSM modem for the SMS reader's tests, on the far end of a pseudo-terminal: it echoes each
// AT command and answers the ones the reader uses (message format, character set, list in PDU
// or text mode, delete) from its own message store. Written for the tests; it shares no code
// with the program.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Pty.h"

class GsmModemStandIn {
public:
    struct Message {
        int stat = 1;       // 0 rec unread, 1 rec read, 2 sto unsent, 3 sto sent
        std::string text;   // ASCII; '@' and '$' go out as the alphabet's codes 0x00 and 0x02
    };

    // thread_ is declared after every other member, so all of them are initialised before Run
    // starts on the new thread.
    explicit GsmModemStandIn(PtyPair& pty) : pty_(pty), thread_([this] { Run(); }) {}
    ~GsmModemStandIn()
    {
        // Run checks stop_ at least once per 20 ms poll timeout, so join returns shortly after
        // this.
        stop_ = true;
        thread_.join();
    }

    // ---- set before the reader runs (under Lock) ----
    std::map<int, Message> store;
    bool silent = false;                 // answers nothing at all
    std::string deleteError = "ERROR";   // the answer to deleting an empty index

    // Returns a copy taken under the mutex, so the caller can read it while the thread keeps
    // appending.
    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> l(mutex_);
        return commands_;
    }
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

private:
    // stat must be 0 to 3; these are the names that text mode prints and matches against.
    static const char* StatName(int stat)
    {
        static const char* const names[] = {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT"};
        return names[stat];
    }
    // Only '@' and '$' are mapped; every other character passes through unchanged.
    static std::string Codes(const std::string& text)
    {
        std::string codes;
        for (char c : text)
            codes += c == '@' ? '\0' : c == '$' ? '\x02' : c;
        return codes;
    }
    // Each byte becomes two upper-case hex digits; snprintf needs the third byte of b for the
    // terminating null.
    static std::string Hex(const std::vector<uint8_t>& bytes)
    {
        std::string s;
        char b[3];
        for (uint8_t x : bytes) {
            std::snprintf(b, sizeof b, "%02X", x);
            s += b;
        }
        return s;
    }
    // SMS-DELIVER from +31641600986 through +31624000000, 26.08.02 19:37:41 +1 h, 7-bit text.
    static std::string Pdu(const std::string& text)
    {
        // Septets are packed low bits first. For "AB", 0x41 fills 7 bits, then 0x42 shifted left
        // by 7 makes acc 0x2141 with 14 bits, so 0x41 goes out and 0x21 is left over for the last
        // octet.
        const std::string codes = Codes(text);
        std::vector<uint8_t> packed;
        unsigned acc = 0;
        int bits = 0;
        for (char c : codes) {
            acc |= unsigned(uint8_t(c) & 0x7F) << bits;
            bits += 7;
            while (bits >= 8) {
                packed.push_back(uint8_t(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        }
        // The leftover bits fill one more octet, with its high bits zero.
        if (bits > 0)
            packed.push_back(uint8_t(acc & 0xFF));
        // The length byte after the fixed header counts septets, one per character, not packed
        // octets.
        return "07911326040000F0040B911346610089F6000020806291731440" + Hex({uint8_t(codes.size())}) + Hex(packed);
    }

    // In PDU mode the selector is a digit, with 4 taking every message. In text mode it is "all"
    // or a quoted status name in upper or lower case.
    bool Listed(int stat, const std::string& selector, bool pdu) const
    {
        if (pdu)
            return selector == "4" || selector == std::to_string(stat);
        return selector == "\"all\"" || selector == "\"" + std::string(StatName(stat)) + "\"" ||
               (selector.size() > 2 && [&] {
                   std::string lower = StatName(stat);
                   for (char& c : lower)
                       c = char(std::tolower(uint8_t(c)));
                   return selector == "\"" + lower + "\"";
               }());
    }

    std::string Answer(const std::string& cmd)
    {
        if (cmd == "at+cmgf=0" || cmd == "at+cmgf=1") {
            // The mode lasts until the next AT+CMGF, and it starts as text mode because pdu_ is
            // initialised to false.
            pdu_ = cmd.back() == '0';
            return "OK";
        }
        if (cmd == "at+cscs=\"GSM\"")
            return "OK";
        // Messages come out in index order because std::map keeps them sorted; an empty or
        // unmatched store answers only the blank line and OK.
        if (cmd.rfind("at+cmgl=", 0) == 0) {
            const std::string selector = cmd.substr(8);
            std::string out;
            for (auto& [index, m] : store) {
                if (!Listed(m.stat, selector, pdu_))
                    continue;
                if (pdu_) {
                    const std::string pdu = Pdu(m.text);
                    // The length field is the PDU's octet count, at two hex digits per octet, less
                    // its first 8 octets.
                    out += "+CMGL: " + std::to_string(index) + "," + std::to_string(m.stat) + ",," +
                           std::to_string(pdu.size() / 2 - 8) + "\r\n" + pdu + "\r\n";
                } else {
                    out += "+CMGL: " + std::to_string(index) + ",\"" + StatName(m.stat) +
                           "\",\"+31641600986\",,\"02/08/26,19:37:41+04\"\r\n" + Codes(m.text) + "\r\n";
                }
            }
            return out + "\r\nOK";
        }
        if (cmd.rfind("at+cmgd=", 0) == 0) {
            const int index = std::stoi(cmd.substr(8));
            // erase returns 0 when the index holds no message, and then deleteError is the answer
            // instead of OK.
            if (store.erase(index) == 0)
                return deleteError;
            return "OK";
        }
        // Matching is exact and case-sensitive, so upper-case commands or other arguments get
        // ERROR.
        return "ERROR";
    }

    void Run()
    {
        std::string line;
        while (!stop_) {
            pollfd p{pty_.Master(), POLLIN, 0};
            // The timeout lets the loop notice stop_ even while the line is quiet.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(pty_.Master(), buf, sizeof buf);
            if (n <= 0)
                continue;
            for (ssize_t i = 0; i < n; ++i) {
                // Bytes collect in line across reads until a carriage return ends the command; any
                // '\n' stays in the text of the next command.
                if (buf[i] != '\r') {
                    line += buf[i];
                    continue;
                }
                std::string reply;
                {
                    std::lock_guard<std::mutex> l(mutex_);
                    // The command is logged even when silent is set, so a test can check what
                    // reached a modem that never answers.
                    commands_.push_back(line);
                    if (!silent)
                        reply = line + "\r\r\n" + Answer(line) + "\r\n";
                }
                // The reply is sent outside the lock, so a slow write holds up neither Commands
                // nor Lock.
                if (!reply.empty())
                    pty_.Send(reply);
                line.clear();
            }
        }
    }

    PtyPair& pty_;
    std::mutex mutex_;
    std::vector<std::string> commands_;
    bool pdu_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
