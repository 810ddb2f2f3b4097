#pragma once
// FTL devices for the tests, written here from the telegram rules alone. Bytes in, bytes out;
// the tests put them on a pty (PtyDevice below) or call them directly.
//
// FtlMeter answers the readout: the sign-on request with its identification, and each readout
// command whose BCC (and, over TCP, whose parity bits) are right with STX name(value) ETX BCC.
// FtlLineDevice answers line telegrams (three digits, payload, two letters, five-digit sum, CR)
// whose sum is right with the reply the test put under that telegram; a wrong sum gets "E".
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FtlMeter {
public:
    std::string identification = "/ABC5DEF\r\n";
    std::map<std::string, std::string> values{{"zhaa", "060315142530"}, {"zfcb", "23.4 C"}};
    bool parity = false;      // commands come with even parity bits (a TCP link)
    bool silent = false;      // answers nothing
    bool echoOther = false;   // answers under another register name
    std::string before;       // bytes sent ahead of every reply
    bool parityReplies = false; // every byte it sends carries an even parity bit in bit 7
    std::vector<std::string> signOns, commands; // what came right, names only for commands
    int wrongCommands = 0;

    std::string Receive(const std::string& bytes)
    {
        std::string out;
        for (char c : bytes)
            out += Take(uint8_t(c));
        if (parityReplies)
            for (char& c : out)
                if (std::popcount(unsigned(uint8_t(c) & 0x7F)) % 2 != 0)
                    c = char(c | 0x80);
        return out;
    }

    static std::string Reply(const std::string& text)
    {
        std::string r = "\x02" + text + "\x03";
        uint8_t bcc = 0;
        for (size_t i = 1; i < r.size(); ++i)
            bcc ^= uint8_t(r[i]);
        return r + char(bcc);
    }

private:
    std::string Take(uint8_t b)
    {
        in_ += char(b);
        // Sign-on: "/?" ... "!" CR LF.
        if (in_.size() >= 2 && in_.compare(in_.size() - 2, 2, "\r\n") == 0) {
            const size_t at = in_.find("/?");
            if (at != std::string::npos) {
                signOns.push_back(in_.substr(at));
                in_.clear();
                return silent ? "" : before + identification;
            }
        }
        // Readout command: SOH ... ETX BCC.
        const size_t soh = Strip(in_).find('\x01');
        if (soh == std::string::npos) {
            return {};
        }
        std::string cmd = in_.substr(soh);
        const size_t etx = Strip(cmd).find('\x03');
        if (etx == std::string::npos || cmd.size() < etx + 2)
            return {};
        in_.clear();
        bool ok = true;
        if (parity)
            for (char& c : cmd) {
                ok = ok && std::popcount(unsigned(uint8_t(c))) % 2 == 0;
                c = char(c & 0x7F);
            }
        uint8_t bcc = 0;
        for (size_t i = 1; i <= etx; ++i)
            bcc ^= uint8_t(cmd[i]);
        ok = ok && bcc == uint8_t(cmd[etx + 1]) && cmd.compare(0, 4, "\x01R1\x02") == 0 &&
             cmd.compare(etx - 5, 5, "(01) ") == 0;
        if (!ok) {
            ++wrongCommands;
            return {};
        }
        const std::string name = cmd.substr(4, etx - 9);
        commands.push_back(name);
        const auto v = values.find(name);
        if (silent || v == values.end())
            return {};
        return before + Reply((echoOther ? "xyz" : name) + "(" + v->second + ")");
    }
    std::string Strip(std::string s) const
    {
        for (char& c : s)
            c = char(c & 0x7F);
        return s;
    }
    std::string in_;
};

class FtlLineDevice {
public:
    // Reply lines by the telegram's text before its sum ("002NL"); telegrams without one get
    // nothing.
    std::map<std::string, std::string> replies;
    std::vector<std::string> telegrams; // with a right sum, without sum and CR
    int wrongSums = 0;

    static std::string Sum(const std::string& text)
    {
        int sum = 13;
        for (char c : text)
            sum += uint8_t(c);
        char s[16];
        std::snprintf(s, sizeof s, "%05d", sum);
        return s;
    }
    static std::string Line(const std::string& text) { return text + Sum(text) + "\r"; }

    std::string Receive(const std::string& bytes)
    {
        std::string out;
        for (char c : bytes) {
            in_ += c;
            if (c != '\r')
                continue;
            std::string line;
            line.swap(in_);
            line.pop_back();
            if (line.size() < 5 || line.substr(line.size() - 5) != Sum(line.substr(0, line.size() - 5))) {
                ++wrongSums;
                out += Line("E");
                continue;
            }
            const std::string text = line.substr(0, line.size() - 5);
            telegrams.push_back(text);
            const auto r = replies.find(text);
            if (r != replies.end())
                out += r->second;
        }
        return out;
    }

private:
    std::string in_;
};

// Puts a device on the master end of a pty: a thread reads what the port sends and writes the
// device's answers, each cut into pieces that leave a pause apart.
template <class Device>
class PtyDevice {
public:
    PtyDevice(int masterFd, Device& device) : fd_(masterFd), device_(device)
    {
        thread_ = std::thread([this] { Serve(); });
    }
    ~PtyDevice()
    {
        stop_ = true;
        thread_.join();
    }
    // Works on the device while the thread is not touching it.
    void With(const std::function<void(Device&)>& f)
    {
        std::lock_guard lock(mutex_);
        f(device_);
    }
    void Split(size_t pieceSize, int pauseMs)
    {
        std::lock_guard lock(mutex_);
        piece_ = pieceSize;
        pause_ = pauseMs;
    }
    // Bytes the port sent so far.
    std::string Heard()
    {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    void Serve()
    {
        char buf[512];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                continue;
            std::string answer;
            size_t piece = 0;
            int pause = 0;
            {
                std::lock_guard lock(mutex_);
                heard_.append(buf, size_t(n));
                answer = device_.Receive(std::string(buf, size_t(n)));
                piece = piece_ ? piece_ : answer.size();
                pause = pause_;
            }
            // The pieces keep their times from the first one on: a late wake-up on a busy
            // machine delays the piece it wakes for, never all the pieces after it.
            auto due = std::chrono::steady_clock::now();
            for (size_t at = 0; at < answer.size() && !stop_; at += piece) {
                const std::string part = answer.substr(at, piece);
                if (::write(fd_, part.data(), part.size()) < 0)
                    break;
                due += std::chrono::milliseconds(pause);
                if (pause > 0 && at + piece < answer.size())
                    std::this_thread::sleep_until(due);
            }
        }
    }

    int fd_;
    Device& device_;
    std::mutex mutex_;
    std::string heard_;
    size_t piece_ = 0;
    int pause_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
