#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "engine/CheckModes.h"
#include "terminal/Formfilesend.h"
#include "tests/support/FakeToolPort.h"

namespace {

// The terminal's side, installed as the tool port: typed bytes go out on one end of a
// pseudo-terminal pair with the running check of the check mode, and the check mode is kept and
// put back the way the terminal does it.
class TerminalOnPty : public FakeToolPort {
public:
    TerminalOnPty()
    {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            return;
        for (int fd : {master_, slave_}) {
            termios t{};
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~TerminalOnPty()
    {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    bool Ok() const { return master_ >= 0 && slave_ >= 0; }

    void SendTypedByte(uint8_t b) override
    {
        Write(b);
        for (uint8_t t : check_.Feed(b, Mode, RxCheck))
            Write(t);
        ++typed;
        if (onTyped)
            onTyped(typed);
    }
    void SuspendCheckMode() override
    {
        SavedCheckMode = Mode;
        Mode = 0;
    }
    void RestoreCheckMode() override { Mode = SavedCheckMode; }

    // Everything that arrived on the other end; waits until `expected` bytes are there, then a
    // little longer for any byte too many.
    std::vector<uint8_t> Received(size_t expected)
    {
        std::vector<uint8_t> got;
        for (;;) {
            pollfd p{slave_, POLLIN, 0};
            int timeout = got.size() < expected ? 2000 : 100;
            if (poll(&p, 1, timeout) <= 0)
                break;
            uint8_t buf[512];
            ssize_t n = ::read(slave_, buf, sizeof buf);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    int SavedCheckMode = 0;
    int typed = 0;
    std::function<void(int)> onTyped;

private:
    void Write(uint8_t b) { ASSERT_EQ(::write(master_, &b, 1), 1); }

    int master_ = -1;
    int slave_ = -1;
    TypedByteCheck check_;
};

class FileSendFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(term.Ok());
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { Application::ResetTerminated(); }

    QString MakeFile(const char* name, const std::vector<uint8_t>& content)
    {
        QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(content.data()), static_cast<qint64>(content.size()));
        return path;
    }
    // The user opens a file through the open dialog (an empty name cancels it).
    void Open(const QString& path)
    {
        Dialogs::ScriptedResponder answers;
        answers.Then(path.isEmpty() ? mrCancel : mrOk, path);
        form.btOpen->click();
        boxes = answers.Requests();
    }
    static std::vector<uint8_t> AllByteValues()
    {
        std::vector<uint8_t> v(256);
        for (int i = 0; i < 256; ++i)
            v[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        return v;
    }

    TerminalOnPty term;
    FakeToolPort::Installed installed{term};
    QTemporaryDir dir;
    TFileSendForm form;
    std::vector<Dialogs::Request> boxes;
};

TEST_F(FileSendFixture, AllByteValuesArriveWholeAndInOrderAndTheCheckModeComesBack)
{
    // Check mode 3 would add a CRC behind the ETX (byte 3) if it were not suspended.
    term.Mode = 3;
    form.show();
    EXPECT_EQ(term.Mode, 0);
    EXPECT_FALSE(form.btSend->isEnabled());
    EXPECT_FALSE(form.lbGesendet->isVisible());

    QString path = MakeFile("bytes.bin", AllByteValues());
    Open(path);
    EXPECT_EQ(form.lbDatei->text(), path);
    EXPECT_EQ(form.SendFileSize, 256);
    EXPECT_EQ(form.SendFileCount, 256);
    ASSERT_TRUE(form.btSend->isEnabled());

    form.btSend->click();
    EXPECT_EQ(term.Received(256), AllByteValues());
    EXPECT_EQ(form.lbBytes->text(), "256");
    EXPECT_TRUE(form.lbGesendet->isVisible());
    EXPECT_TRUE(form.btSend->isEnabled());
    EXPECT_TRUE(form.btOpen->isEnabled());
    EXPECT_TRUE(form.cbCRC->isEnabled());

    // The same file once more, then closing.
    form.btSend->click();
    EXPECT_EQ(term.Received(256), AllByteValues());
    form.close();
    EXPECT_EQ(term.Mode, 3);
    EXPECT_EQ(form.SendFileSize, 0);
    EXPECT_TRUE(form.SendFileBuffer.empty());
}

TEST_F(FileSendFixture, KeepingTheCheckModeFramesTheTypedBytes)
{
    struct Case {
        bool keep;
        std::vector<uint8_t> line;
    } cases[] = {
        {false, {0x02, '1', '2', 0x03}},
        {true, {0x02, '1', '2', 0x03, 0x31 ^ 0x32 ^ 0x03}},
    };
    QString path = MakeFile("telegram.bin", {0x02, '1', '2', 0x03});
    for (auto& c : cases) {
        SCOPED_TRACE(c.keep);
        term.Mode = 1;
        form.show();
        if (c.keep)
            form.cbCRC->click();
        EXPECT_EQ(term.Mode, c.keep ? 1 : 0);
        Open(path);
        form.btSend->click();
        EXPECT_EQ(term.Received(c.line.size()), c.line);
        form.close();
        EXPECT_EQ(term.Mode, 1);
    }
}

TEST_F(FileSendFixture, TheKeepBoxSuspendsAndRestoresAndNothingIsLostOverShows)
{
    term.Mode = 4;
    form.show();
    EXPECT_EQ(term.Mode, 0);
    form.cbCRC->click();
    EXPECT_EQ(term.Mode, 4);
    form.cbCRC->click();
    EXPECT_EQ(term.Mode, 0);
    form.cbCRC->click();
    form.close();
    EXPECT_EQ(term.Mode, 4); // ticked: it stays the user's
    form.show();
    EXPECT_FALSE(form.cbCRC->isChecked());
    EXPECT_EQ(term.Mode, 0);
    form.close();
    form.close();
    EXPECT_EQ(term.Mode, 4);
}

// Closing during a send stops it after the current byte; the count shows what went out and the
// user's check mode is back before anything could save it. The main window closes this window
// first when it is itself closed, which is the same close.
TEST_F(FileSendFixture, ACloseInTheMiddleStopsAfterTheCurrentByteWithTheCheckModeBack)
{
    struct Case {
        const char* name;
        bool keep;
        int stopAfter;
        bool byTermination;
    } cases[] = {
        {"closed by the user", false, 100, false},
        {"closed with the check mode kept", true, 37, false},
        {"closed after the first byte", false, 1, false},
        {"the program ends", false, 200, true},
    };
    QString path = MakeFile("bytes.bin", AllByteValues());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        term.Mode = 2;
        term.typed = 0;
        int checkModeSaved = -1;
        term.onTyped = [&](int n) {
            if (n != c.stopAfter)
                return;
            // Arrives through the message loop the send runs after each byte.
            QTimer::singleShot(0, &form, [&] {
                if (c.byTermination)
                    Application::Terminate();
                form.close();
                checkModeSaved = term.Mode; // what the main window's settings would get
            });
        };
        form.show();
        if (c.keep)
            form.cbCRC->click();
        Open(path);
        form.btSend->click();
        term.onTyped = nullptr;

        // What the line carries: the bytes up to the stop, framed by the check mode when kept.
        std::vector<uint8_t> sent;
        TypedByteCheck framing;
        for (int i = 0; i < c.stopAfter; ++i) {
            sent.push_back(static_cast<uint8_t>(i));
            for (uint8_t t : framing.Feed(static_cast<uint8_t>(i), c.keep ? 2 : 0, false))
                sent.push_back(t);
        }
        EXPECT_EQ(term.Received(sent.size()), sent);
        EXPECT_EQ(form.lbBytes->text(), QString::number(c.stopAfter));
        EXPECT_EQ(form.SendStop, 2);
        EXPECT_EQ(checkModeSaved, 2);
        EXPECT_EQ(term.Mode, 2);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(form.SendFileBuffer.empty());
        EXPECT_TRUE(form.btOpen->isEnabled());
        Application::ResetTerminated();
    }
}

TEST_F(FileSendFixture, OpeningReplacesCancelKeepsAndAFailureLeavesNothingToSend)
{
    QString a = MakeFile("a.bin", {'a', 'b', 'c'});
    QString b = MakeFile("b.bin", {'x', 'y'});
    QString empty = MakeFile("empty.bin", {});
    // A file larger than a send buffer may hold (sparse, so it costs no room).
    QString huge = MakeFile("huge.bin", {});
    ASSERT_TRUE(QFile::resize(huge, TFileSendForm::MaxFileSize + 1));
    const QString box = QStringLiteral(
        "Eine der folgenden Dateioperationen kann nicht durchgeführt werden: Open, Seek, Read, Close.");

    struct Step {
        const char* name;
        QString path;           // empty: the open dialog is cancelled
        QString shownName;
        int size;
        bool sendEnabled;
        bool errorBox;
        std::vector<uint8_t> sent; // what "Datei senden" then puts on the line
    } steps[] = {
        {"a file", a, a, 3, true, false, {'a', 'b', 'c'}},
        {"cancel keeps it", QString(), a, 3, true, false, {'a', 'b', 'c'}},
        {"a second file replaces it", b, b, 2, true, false, {'x', 'y'}},
        {"an empty file", empty, empty, 0, false, false, {}},
        {"a", a, a, 3, true, false, {'a', 'b', 'c'}},
        {"a missing file", dir.filePath("missing.bin"), QString(), 0, false, true, {}},
        {"a", a, a, 3, true, false, {'a', 'b', 'c'}},
        {"a folder", dir.path(), QString(), 0, false, true, {}},
        {"a", a, a, 3, true, false, {'a', 'b', 'c'}},
        {"a file too large", huge, QString(), 0, false, true, {}},
    };
    form.show();
    for (auto& s : steps) {
        SCOPED_TRACE(s.name);
        Open(s.path);
        EXPECT_EQ(form.lbDatei->text(), s.shownName);
        EXPECT_EQ(form.SendFileSize, s.size);
        EXPECT_EQ(form.btSend->isEnabled(), s.sendEnabled);
        bool shownBox = false;
        for (auto& r : boxes)
            if (r.kind == Dialogs::Kind::MessageBox) {
                shownBox = true;
                EXPECT_EQ(r.text, box);
                EXPECT_EQ(r.caption, "Dateifehler");
                EXPECT_EQ(r.type & 0xF, MB_OKCANCEL);
            }
        EXPECT_EQ(shownBox, s.errorBox);
        // Even a send forced past the disabled button sends nothing from a failed open.
        form.btSendClick();
        EXPECT_EQ(term.Received(s.sent.size()), s.sent);
    }
    form.close();
}

} // namespace
