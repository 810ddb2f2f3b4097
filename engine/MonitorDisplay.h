#pragma once
// The receive window's text, without the window: turns received and typed (echoed) bytes into
// coloured runs of text by the monitor mode, with an 80-character hard wrap.
//
// Text collects in a small pending buffer and moves into the list of finished runs when it is
// flushed: at every line end, at every colour change, and by the receive pump's idle flush.
// The window takes the finished runs once per pump tick (TakeRuns) and appends each at the end
// of its document in the run's colour; it never writes in place of the user's selection.
//
// Run text is 8-bit (received bytes stay as they are; the window converts through cp1252). A
// line end is a single '\n'.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DisplayColour {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const DisplayColour&, const DisplayColour&) = default;
};

struct DisplayRun {
    DisplayColour colour;
    std::string text;
};

namespace DisplayColours {
constexpr DisplayColour Received{0, 0, 255};     // blue: received bytes, every byte in mode 4
constexpr DisplayColour Control{255, 0, 255};    // magenta: received control codes, modes 2 and 3
constexpr DisplayColour Echo{0, 128, 0};         // green: typed bytes
constexpr DisplayColour EchoControl{0, 255, 0};  // lime: typed control codes, modes 2 and 3
} // namespace DisplayColours

class MonitorDisplay {
public:
    static constexpr int MaxColumn = 79;        // a line holds at most 80 characters
    static constexpr int PendingSize = 256;

    // 0 "Alle Zeichen ausgeben", 1 "Zeichen <20H -> neue Zeile", 2 "Zeichen <20H +40H",
    // 3 "Zeichen <20H im Klartext", 4 "Alle Zeichen Hexadezimal".
    int MonitorMode() const { return monitorMode_; }
    // Values outside 0..4 (a damaged settings file) count as 0.
    void SetMonitorMode(int mode);
    // Steps 0, 1, 2, 3, 4, 0, ... (left click on the monitor lamp).
    void StepMonitorMode();
    bool LocalEcho = false;

    // One received byte (the last stage of the per-byte receive processing).
    void ReceivedByte(uint8_t b);
    // A sequence of received bytes; the same text, runs and counts as ReceivedByte for each.
    void ReceivedBytes(const uint8_t* data, size_t n);
    // One typed byte by the echo rules of the monitor mode; shows nothing when LocalEcho is off.
    void EchoByte(uint8_t b);
    // The echo entry: -1 is a line break, codes from 257 show the byte code - 256 in the echo
    // control colour, other codes the byte in the echo colour.
    void AppendToDisplay(int code);

    // Moves the pending text into the finished runs.
    void Flush();
    // Flushes the pending text when the colour changes, then uses the new colour.
    void SetDisplayColour(DisplayColour colour);
    // Receive pump, once per tick: text appended since the last tick stays pending one more
    // tick; otherwise pending text is flushed. Returns true when there are runs to write.
    bool IdleFlush();

    // The finished runs, oldest first (adjacent runs of one colour merged); the list is emptied.
    std::vector<DisplayRun> TakeRuns();
    bool HasRuns() const { return !runs_.empty(); }

    // Clearing the receive window: counts restart and pending text is dropped with it. The
    // current colour stays.
    void Clear();

    int DisplayColumn() const { return displayColumn_; }
    // Running text position of the end of the text: each finished line adds its column count
    // plus 3.
    int DisplayTextLength() const { return displayTextLength_; }
    DisplayColour CurrentColour() const { return colour_; }
    bool PendingFlag() const { return pendingFlag_; }

    // "<NUL>" ... "<US>" (17 is "<XON>", 19 "<XOFF>").
    static const char* Mnemonic(uint8_t code);
    // Colour of the monitor lamp: maroon, green, lime, yellow, white for modes 0 to 4.
    static DisplayColour LampColour(int mode);

private:
    void ShowByte(uint8_t b, DisplayColour normal, DisplayColour control);
    void PutChar(char c);
    // Printable characters of one colour, as PutChar for each.
    void PutSpan(const char* s, size_t n);
    void PutText(const char* s);
    void LineBreak();

    int monitorMode_ = 0;
    std::string DisplayPending; // text not yet moved into the finished runs
    bool pendingFlag_ = false;
    DisplayColour colour_{0, 0, 0};
    int displayColumn_ = 0;
    int displayTextLength_ = 0;
    std::vector<DisplayRun> runs_;
};
