// Sending a file through the real main window over a pseudo-terminal: every byte value arrives
// whole and in order, the check mode is suspended while the window is open and back afterwards,
// also when the program is closed meanwhile, and a file that cannot be read sends nothing.
#include <QTemporaryDir>

#include "platform/gui/IniFile.h"
#include "terminal/Formfilesend.h"
#include "tests/terminal/TermuCommandsFixture.h"

namespace {

class FileSendTest : public TermuCommandsFixture {
protected:
    void SetUp() override
    {
        TermuCommandsFixture::SetUp();
        ASSERT_TRUE(files_.isValid());
        Start("[Verbindung]\nCOM=" + pty_.SlavePath() + "\n[Kontroll]\nCRC=1\n");
        ASSERT_TRUE(FormComPort->ComPort->Active());
        pty_.Drain(50);
    }
    std::string AllBytesFile()
    {
        const std::string path = files_.path().toStdString() + "/all.bin";
        std::string bytes;
        for (int b = 0; b < 256; ++b)
            bytes += char(b);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The user opens the file send window and loads path.
    void OpenFile(const std::string& path)
    {
        FormComPort->smFileSend->trigger();
        ASSERT_TRUE(FileSendForm->isVisible());
        boxes_.Then(mrOk, QString::fromStdString(path));
        FileSendForm->btOpen->click();
    }

    PtyPair pty_;
    QTemporaryDir files_;
};

TEST_F(FileSendTest, AFileOfEveryByteValueArrivesWholeAndTheCheckModeComesBack)
{
    OpenFile(AllBytesFile());
    EXPECT_EQ(FormComPort->Engine.CheckMode, 0);
    ASSERT_TRUE(FileSendForm->btSend->isEnabled());
    FileSendForm->btSend->click();
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(pty_.Receive(256, 3000), all);
    EXPECT_EQ(FileSendForm->lbBytes->text(), QStringLiteral("256"));
    EXPECT_EQ(FormComPort->SentCount.load(), 256u);
    FileSendForm->close();
    EXPECT_EQ(FormComPort->Engine.CheckMode, 1);
    EXPECT_EQ(FormComPort->Engine.CheckMode, 1);
}

TEST_F(FileSendTest, ClosingTheProgramWithTheWindowOpenSavesTheUsersCheckMode)
{
    OpenFile(AllBytesFile());
    ASSERT_EQ(FormComPort->Engine.CheckMode, 0);
    // What closing the main window does, without ending the test's event loops.
    FormComPort->SaveSettings();
    EXPECT_FALSE(FileSendForm->isVisible());
    EXPECT_EQ(FormComPort->Engine.CheckMode, 1);
    TIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadInteger("Kontroll", "CRC", -1), 1);
}

TEST_F(FileSendTest, AFileThatCannotBeReadGivesItsMessageAndSendsNothing)
{
    OpenFile(files_.path().toStdString() + "/missing.bin");
    ASSERT_FALSE(boxes_.Requests().empty());
    EXPECT_EQ(boxes_.Requests().back().caption, QStringLiteral("Dateifehler"));
    EXPECT_FALSE(FileSendForm->btSend->isEnabled());
    FileSendForm->btSendClick();
    EXPECT_EQ(pty_.Drain(200), "");
    EXPECT_EQ(FormComPort->SentCount.load(), 0u);
}

} // namespace
