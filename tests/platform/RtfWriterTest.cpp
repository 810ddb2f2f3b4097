/*
 * Checks that RtfWriter escapes text into RTF control words, builds its colour table only from
 * colours that text was actually added with, and writes to disk exactly the bytes Document
 * returns.
 */
#include "platform/gui/RtfWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::string Body(const std::string& doc)
{
    // The text after the font size, without the closing brace.
    const size_t start = doc.find("\\fs20 ");
    // The offset 6 skips the six characters of "\fs20 ", and the length stops before the last '}',
    // which closes the document group.
    return doc.substr(start + 6, doc.rfind('}') - start - 6);
}

TEST(RtfWriter, EscapesText)
{
    // The first colour used becomes \cf1. A backslash or brace gains a backslash. Bytes outside
    // printable ASCII become \'hh. CR LF, a lone LF and a lone CR each become one \par and a
    // newline, and a tab becomes \tab followed by a space.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\\cf1 plain"},
        {"a\\b{c}", "\\cf1 a\\\\b\\{c\\}"},
        {"\xe4\x80\xff", "\\cf1 \\'e4\\'80\\'ff"},
        {"x\r\ny\nz\rw", "\\cf1 x\\par\ny\\par\nz\\par\nw"},
        {"a\tb\x01", "\\cf1 a\\tab b\\'01"},
    };
    for (const auto& [text, body] : cases) {
        RtfWriter w;
        w.Add(text, {0, 0, 255});
        EXPECT_EQ(Body(w.Document()), body) << text;
    }
}

TEST(RtfWriter, ColourTableInOrderOfUse)
{
    RtfWriter w("Courier New", 10);
    w.Add("rx", {0, 0, 255});
    w.Add("ctl", {255, 0, 255});
    w.Add("more", {0, 0, 255});
    w.Add("", {1, 2, 3}); // no text: no colour
    const std::string d = w.Document();
    EXPECT_EQ(d.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    EXPECT_NE(d.find("{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}}"), std::string::npos);
    EXPECT_NE(d.find("{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue255;}"), std::string::npos);
    EXPECT_EQ(Body(d), "\\cf1 rx\\cf2 ctl\\cf1 more");
    // Braces balance, so readers see one group.
    int depth = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        // A backslash escapes the next character, so an escaped brace is stepped over and not
        // counted.
        if (d[i] == '\\') { ++i; continue; }
        if (d[i] == '{') ++depth;
        if (d[i] == '}') { --depth; ASSERT_GE(depth, 0); }
    }
    EXPECT_EQ(depth, 0);
}

TEST(RtfWriter, SavesToAFile)
{
    QTemporaryDir dir;
    RtfWriter w;
    w.Add("abc\n", {0, 128, 0});
    const std::string path = dir.path().toStdString() + "/out.rtf";
    ASSERT_TRUE(w.SaveToFile(path));
    std::ifstream f(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), w.Document());
    // A folder that does not exist makes the save report failure.
    EXPECT_FALSE(w.SaveToFile(dir.path().toStdString() + "/missing/out.rtf"));
}

} // namespace
