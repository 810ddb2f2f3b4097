/*
 * Tests WriteBufferToFile and AppendBufferToFile on files in a temporary folder. Both return the
 * number of bytes written. A write replaces any earlier content, and an append extends it. Any
 * failure returns -2 and asks for exactly one "File Error" box, which the scripted responder
 * records instead of showing.
 */
#include "platform/gui/BufferFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/gui/Dialogs.h"

namespace {

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class FileRoutines : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Records each message box requested during the test.
    Dialogs::ScriptedResponder boxes;
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
};

TEST_F(FileRoutines, WriteCreatesAndOverwrites)
{
    const std::string f = Path("out.bin");
    const uint8_t first[] = {0x00, 0xFF, 0x41, 0x42};
    EXPECT_EQ(WriteBufferToFile(f, first, sizeof first), 4);
    const uint8_t second[] = {0x31};
    // The second write of one byte leaves only that byte, so a write truncates the file.
    EXPECT_EQ(WriteBufferToFile(f, second, 1), 1);
    EXPECT_EQ(ReadFile(f), "1");
    EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(FileRoutines, AppendAddsAtTheEnd)
{
    const std::string f = Path("log.txt");
    WriteBufferToFile(f, reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(AppendBufferToFile(f, reinterpret_cast<const uint8_t*>("de"), 2), 2);
    EXPECT_EQ(ReadFile(f), "abcde");
    EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(FileRoutines, FailuresShowTheFileErrorBox)
{
    struct Case {
        bool append;
        std::string path;
        const char* text;
    };
    const Case cases[] = {
        {false, Path("missing/out.bin"), "Can't perform create or write!"},
        {true, Path("missing.txt"), "Can't perform append!"},
        {false, "/dev/full", "Can't perform create or write!"}, // a write that cannot complete
    };
    for (const auto& c : cases) {
        boxes.Clear();
        const uint8_t data[] = {1, 2, 3};
        // The three failures are a missing folder, appending to a missing file, and a device that
        // refuses the data.
        const int32_t r = c.append ? AppendBufferToFile(c.path, data, 3) : WriteBufferToFile(c.path, data, 3);
        EXPECT_EQ(r, -2) << c.path;
        ASSERT_EQ(boxes.Requests().size(), 1u) << c.path;
        EXPECT_EQ(boxes.Requests()[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("File Error"));
        // Masking with 0xF keeps the button set of the Windows-style flags, which must be
        // OK/Cancel.
        EXPECT_EQ(boxes.Requests()[0].type & 0xF, static_cast<int>(MB_OKCANCEL));
    }
}

} // namespace
