#pragma once
// A small rich-text (RTF) writer for the saves of the receive window and the text lists: runs
// of 8-bit text (Windows code page 1252), each in one colour, in one fixed font.
//
// Text bytes pass as they are: '\', '{' and '}' are escaped, bytes from 0x80 and control
// codes are written as \'hh (code page 1252), a tab as \tab. A line feed, a CR LF pair or a
// lone CR ends a paragraph (\par).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RtfColour {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const RtfColour&, const RtfColour&) = default;
};

class RtfWriter {
public:
    // fontSize in points.
    explicit RtfWriter(std::string fontName = "Courier New", int fontSize = 10);

    // Appends text in a colour.
    void Add(std::string_view text, RtfColour colour);
    // The whole document.
    std::string Document() const;
    // Writes the document; false when the file cannot be written completely.
    bool SaveToFile(const std::string& path) const;

private:
    int ColourIndex(RtfColour c);

    std::string fontName_;
    int fontSize_;
    std::vector<RtfColour> colours_;
    std::string body_;
    int currentColour_ = -1;
    bool pendingCr_ = false;
};
