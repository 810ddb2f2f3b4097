/*
 * Builds an RTF document in two parts: Add escapes text into body_ and records each distinct
 * colour, and Document puts the font table and the colour table in front of that body. The colour
 * table is filled as colours are first used, so it is only complete once all Add calls are done.
 * pendingCr_ carries a CR from one Add call to the next, so a CR LF pair split across two calls
 * still ends only one paragraph.
 */
#include "platform/gui/RtfWriter.h"

#include <cstdio>
#include <fstream>

RtfWriter::RtfWriter(std::string fontName, int fontSize) : fontName_(std::move(fontName)), fontSize_(fontSize) {}

int RtfWriter::ColourIndex(RtfColour c)
{
    // Linear search; indices start at 1 because the table written by Document begins with an empty
    // default entry. The first colour gets 1, a second distinct one 2, and the first again gives
    // 1.
    for (size_t i = 0; i < colours_.size(); ++i)
        if (colours_[i] == c)
            return static_cast<int>(i) + 1; // entry 0 of the table is the default colour
    colours_.push_back(c);
    return static_cast<int>(colours_.size());
}

void RtfWriter::Add(std::string_view text, RtfColour colour)
{
    if (text.empty())
        return;
    const int index = ColourIndex(colour);
    // currentColour_ starts at -1, so the first Add always writes a colour switch; later ones
    // write it only on a change.
    if (index != currentColour_) {
        body_ += "\\cf" + std::to_string(index) + ' ';
        currentColour_ = index;
    }
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (pendingCr_) {
            pendingCr_ = false;
            if (c == '\n')
                continue; // the LF of a CR LF pair: the paragraph has ended already
        }
        switch (c) {
        case '\\': body_ += "\\\\"; break;
        case '{': body_ += "\\{"; break;
        case '}': body_ += "\\}"; break;
        case '\t': body_ += "\\tab "; break;
        case '\r':
            body_ += "\\par\n";
            pendingCr_ = true;
            break;
        case '\n': body_ += "\\par\n"; break;
        default:
            // Byte 0x80 is written as \'80, and a control byte 0x01 as \'01.
            if (c >= 0x80 || c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\'%02x", c);
                body_ += hex;
            } else {
                body_ += static_cast<char>(c);
            }
        }
    }
}

std::string RtfWriter::Document() const
{
    std::string d = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\fonttbl{\\f0\\fmodern\\fcharset0 " + fontName_ + ";}}\n";
    d += "{\\colortbl ;";
    for (const auto& c : colours_)
        d += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" + std::to_string(c.b) + ';';
    // \fs counts half points: 10 pt gives \fs20.
    d += "}\n\\f0\\fs" + std::to_string(fontSize_ * 2) + ' ';
    d += body_;
    d += "}\n";
    return d;
}

bool RtfWriter::SaveToFile(const std::string& path) const
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    const std::string d = Document();
    f.write(d.data(), static_cast<std::streamsize>(d.size()));
    f.close();
    // close flushes; a failed write or flush leaves the stream failed, so this reports it.
    return !f.fail();
}
