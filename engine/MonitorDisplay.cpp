/*
 * Turns received and echoed bytes into text, following the monitor mode, and collects that text in
 * coloured runs. ShowByte picks each byte's form. Every character then passes through PutChar,
 * PutSpan or LineBreak. These keep the column count, wrap after 80 characters and fill
 * DisplayPending. Flush moves pending text into runs_ at each colour change and line end, so each
 * run has one colour until the window takes them with TakeRuns.
 */
#include "engine/MonitorDisplay.h"

#include <algorithm>

namespace {

// Indexed by the control code itself, 0 through 31; Mnemonic returns an empty string for any code
// from 32 up.
const char* const kMnemonics[32] = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<XON>", "<DC2>", "<XOFF>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>",
};

} // namespace

const char* MonitorDisplay::Mnemonic(uint8_t code) { return code < 32 ? kMnemonics[code] : ""; }

DisplayColour MonitorDisplay::LampColour(int mode)
{
    switch (mode) {
    case 1: return {0, 128, 0};
    case 2: return {0, 255, 0};
    case 3: return {255, 255, 0};
    case 4: return {255, 255, 255};
    default: return {128, 0, 0};
    }
}

// Anything outside 0..4 becomes 0, so ShowByte only ever sees the five defined modes.
void MonitorDisplay::SetMonitorMode(int mode) { monitorMode_ = (mode >= 0 && mode <= 4) ? mode : 0; }

void MonitorDisplay::StepMonitorMode() { SetMonitorMode(monitorMode_ >= 4 ? 0 : monitorMode_ + 1); }

void MonitorDisplay::ReceivedByte(uint8_t b) { ShowByte(b, DisplayColours::Received, DisplayColours::Control); }

void MonitorDisplay::ReceivedBytes(const uint8_t* data, size_t n)
{
    // Modes 0 and 1 show printable bytes as they are and either drop a control code or end the
    // line with it: printable stretches go in whole. The other modes go byte by byte.
    if (monitorMode_ != 0 && monitorMode_ != 1) {
        for (size_t i = 0; i < n; ++i)
            ReceivedByte(data[i]);
        return;
    }
    const uint8_t* p = data;
    const uint8_t* const end = data + n;
    while (p < end) {
        const uint8_t* q = p;
        // Every byte from 0x20 up, 0x80..0xFF included, counts as printable here, matching the
        // test in ShowByte.
        while (q < end && *q >= 0x20)
            ++q;
        if (q > p) {
            SetDisplayColour(DisplayColours::Received);
            PutSpan(reinterpret_cast<const char*>(p), size_t(q - p));
        }
        // In mode 1 each control code in the run is its own line break, so "AB\r\nC" gives "AB",
        // two line ends, then "C"; mode 0 drops them.
        for (; q < end && *q < 0x20; ++q)
            if (monitorMode_ == 1)
                LineBreak();
        p = q;
    }
}

void MonitorDisplay::EchoByte(uint8_t b)
{
    if (LocalEcho)
        ShowByte(b, DisplayColours::Echo, DisplayColours::EchoControl);
}

void MonitorDisplay::AppendToDisplay(int code)
{
    if (code == -1) {
        LineBreak();
    } else if (code >= 257) {
        SetDisplayColour(DisplayColours::EchoControl);
        // Codes from 257 carry the byte plus 256, so 269 shows byte 13 in the echo control colour.
        PutChar(static_cast<char>(static_cast<uint8_t>(code - 256)));
    } else {
        SetDisplayColour(DisplayColours::Echo);
        PutChar(static_cast<char>(static_cast<uint8_t>(code)));
    }
}

void MonitorDisplay::ShowByte(uint8_t b, DisplayColour normal, DisplayColour control)
{
    if (monitorMode_ == 4) {
        // Every byte of a stream passes here in this mode: no formatting call per byte.
        static constexpr char digits[] = "0123456789ABCDEF";
        // The two nibbles index the digit string, so 0x1A becomes "<1A>" in the normal colour,
        // control code or not.
        const char hex[] = {'<', digits[b >> 4], digits[b & 15], '>', '\0'};
        SetDisplayColour(normal);
        PutText(hex);
        return;
    }
    if (b >= 0x20) {
        SetDisplayColour(normal);
        PutChar(static_cast<char>(b));
        return;
    }
    switch (monitorMode_) {
    case 1:
        LineBreak();
        break;
    case 2:
        SetDisplayColour(control);
        // Adding 0x40 shows a control code as its caret letter: 0x01 becomes 'A', 0x1B becomes
        // '['.
        PutChar(static_cast<char>(b + 0x40));
        break;
    case 3:
        SetDisplayColour(control);
        PutText(Mnemonic(b));
        break;
    default: // mode 0 shows no control codes
        break;
    }
}

void MonitorDisplay::PutText(const char* s)
{
    while (*s)
        PutChar(*s++);
}

void MonitorDisplay::PutChar(char c)
{
    // Flushes when there is no room for this character plus the '\n' a wrap may add, so
    // DisplayPending stays within PendingSize.
    if (DisplayPending.size() + 2 > PendingSize)
        Flush();
    DisplayPending += c;
    pendingFlag_ = true;
    // The character placed at column 79 is the 80th, so it also ends the line and flushes.
    if (displayColumn_ >= MaxColumn) {
        DisplayPending += '\n';
        Flush();
        // A wrapped line adds 79 + 3 = 82, because the column is not advanced for its last
        // character.
        displayTextLength_ += displayColumn_ + 3;
        displayColumn_ = 0;
    } else {
        ++displayColumn_;
    }
}

void MonitorDisplay::PutSpan(const char* s, size_t n)
{
    DisplayPending.reserve(PendingSize);
    while (n > 0) {
        // Where a line is full or the pending buffer is about to be flushed, one character at a
        // time; in between, as many as fit before either happens.
        if (displayColumn_ >= MaxColumn || DisplayPending.size() + 2 > PendingSize) {
            PutChar(*s++);
            --n;
            continue;
        }
        // With column 70, 10 pending and 20 left, take is min(20, 9, 245) = 9. That leaves column
        // 79, so the next character goes through PutChar and wraps.
        const size_t take = std::min({n, size_t(MaxColumn - displayColumn_), size_t(PendingSize - 1) - DisplayPending.size()});
        DisplayPending.append(s, take);
        pendingFlag_ = true;
        displayColumn_ += int(take);
        s += take;
        n -= take;
    }
}

void MonitorDisplay::LineBreak()
{
    if (DisplayPending.size() + 1 > PendingSize)
        Flush();
    DisplayPending += '\n';
    pendingFlag_ = true;
    Flush();
    displayTextLength_ += displayColumn_ + 3;
    displayColumn_ = 0;
}

void MonitorDisplay::Flush()
{
    if (DisplayPending.empty())
        return;
    // Pending text in the last run's colour extends that run, which keeps adjacent runs of one
    // colour merged.
    if (!runs_.empty() && runs_.back().colour == colour_)
        runs_.back().text += DisplayPending;
    else
        runs_.push_back({colour_, DisplayPending});
    DisplayPending.clear();
}

void MonitorDisplay::SetDisplayColour(DisplayColour colour)
{
    if (colour == colour_)
        return;
    Flush();
    colour_ = colour;
}

bool MonitorDisplay::IdleFlush()
{
    // A tick that finds new text only clears the flag; the following quiet tick flushes it.
    if (pendingFlag_)
        pendingFlag_ = false;
    else
        Flush();
    return !runs_.empty();
}

std::vector<DisplayRun> MonitorDisplay::TakeRuns()
{
    std::vector<DisplayRun> out;
    // Swapping hands the list over and leaves runs_ empty in one step.
    out.swap(runs_);
    return out;
}

void MonitorDisplay::Clear()
{
    displayTextLength_ = 0;
    displayColumn_ = 0;
    DisplayPending.clear();
    pendingFlag_ = false;
    runs_.clear();
}
