/*
 * Tests the file write and append routines, the DelayMs wait and the digits-only edit box. In the
 * file tests, a scripted responder records each message box that would be shown, so the tests
 * check both the returned counts and exactly which box a failure asks for. The DelayMs tests need
 * a running Qt event loop. The last of them clears the application's terminated state so that
 * later tests see a live application.
 */
#include "terminal/WindowRoutines.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QValidator>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handover.h"

namespace {

std::string ReadFile(const std::string& path)
{
    // The file is opened in binary mode so that bytes such as 0x00 and 0xFF come back unchanged.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// ---- files ----

class FileRoutines : public ::testing::Test {
protected:
    // Each test gets a fresh temporary directory, which QTemporaryDir removes together with its
    // contents when the fixture is destroyed.
    QTemporaryDir dir;
    Dialogs::ScriptedResponder boxes;
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
};

TEST_F(FileRoutines, WriteCreatesAndOverwrites)
{
    const std::string f = Path("out.bin");
    const uint8_t first[] = {0x00, 0xFF, 0x41, 0x42};
    // On success the routine returns the number of bytes written, here all four.
    EXPECT_EQ(WriteBufferToFile(f, first, sizeof first), 4);
    const uint8_t second[] = {0x31};
    EXPECT_EQ(WriteBufferToFile(f, second, 1), 1);
    // The one-byte write replaces the four-byte file entirely, so nothing of the first write
    // remains.
    EXPECT_EQ(ReadFile(f), "1");
    // A successful call requests no message box at all.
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
    // The cases are a missing parent directory, an append to a file that does not exist (appending
    // does not create it), and a device on which the write cannot complete.
    const Case cases[] = {
        {false, Path("missing/out.bin"), "Can't perform create or write!"},
        {true, Path("missing.txt"), "Can't perform append!"},
        {false, "/dev/full", "Can't perform create or write!"}, // a write that cannot complete
    };
    for (const auto& c : cases) {
        // Clearing first makes each case count only its own box.
        boxes.Clear();
        const uint8_t data[] = {1, 2, 3};
        const int32_t r = c.append ? AppendBufferToFile(c.path, data, 3) : WriteBufferToFile(c.path, data, 3);
        EXPECT_EQ(r, -2) << c.path;
        ASSERT_EQ(boxes.Requests().size(), 1u) << c.path;
        EXPECT_EQ(boxes.Requests()[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("File Error"));
        // Only the low four bits of the box type are compared; they hold the button set.
        EXPECT_EQ(boxes.Requests()[0].type & 0xF, static_cast<int>(MB_OKCANCEL));
    }
}

// ---- the wait ----

TEST(DelayMs, ZeroReturnsWithoutRunningEvents)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    // A zero wait returns at once: the queued zero-time timer has not fired until the events are
    // processed explicitly on the next lines.
    DelayMs(0);
    EXPECT_FALSE(fired);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

TEST(DelayMs, KeepsTimersAndHandoversRunning)
{
    int ticks = 0;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
    // Over 100 ms a 10 ms timer would tick about ten times; the test asks for at least three to
    // allow for a busy machine.
    t.start(10);
    bool handedOver = false;
    std::thread worker([&] { Handover::Synchronize([&] { handedOver = true; }); });
    const auto start = std::chrono::steady_clock::now();
    DelayMs(100);
    const auto took = std::chrono::steady_clock::now() - start;
    worker.join();
    // The lower bound shows that the full time is waited; the upper bound only has to catch a wait
    // that hangs.
    EXPECT_GE(took, std::chrono::milliseconds(100));
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_GE(ticks, 3);
    // The function passed to Synchronize from the worker thread must have run by the time the wait
    // returns and the worker has joined.
    EXPECT_TRUE(handedOver);
}

TEST(DelayMs, EndsEarlyWhenTheApplicationEnds)
{
    QTimer::singleShot(30, [] { Application::Terminate(); });
    const auto start = std::chrono::steady_clock::now();
    DelayMs(5000);
    const auto took = std::chrono::steady_clock::now() - start;
    // The terminated state is reset before the check, so later tests run with a live application.
    Application::ResetTerminated();
    EXPECT_LT(took, std::chrono::milliseconds(2000));
}

// ---- edit boxes ----

TEST(SetNumbersOnly, EditAcceptsDigitsOnly)
{
    QLineEdit edit;
    SetNumbersOnly(&edit);
    ASSERT_NE(edit.validator(), nullptr);
    // Empty text is accepted, while a minus sign is rejected, so only unsigned digit strings pass.
    const std::pair<QString, QValidator::State> cases[] = {
        {"0123", QValidator::Acceptable}, {"", QValidator::Acceptable}, {"12a", QValidator::Invalid},
        {"-1", QValidator::Invalid},
    };
    for (auto [text, state] : cases) {
        // validate takes the cursor position by reference, so it needs a variable.
        int pos = 0;
        EXPECT_EQ(edit.validator()->validate(text, pos), state) << text.toStdString();
    }
}

} // namespace
