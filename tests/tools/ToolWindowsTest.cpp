// The statistics window, the packet view and the SMS reader in the real program, offscreen: the
// statistics and the packet view fed by the terminal's receive engine, the SMS reader talking to
// a GSM modem stand-in on a pseudo-terminal.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <sstream>

#include "platform/gui/Application.h"
#include "tests/terminal/TermuSendFixture.h"
#include "tests/tools/GsmModemStandIn.h"
#include "tools/Formpacket.h"
#include "tools/Formsms.h"
#include "tools/Formstatist.h"
#include "tools/ListView.h"

namespace {

// STX and ETX frame each packet fed to the receive engine; the packet view collects what lies
// between them.
const std::string kStx = "\x02", kEtx = "\x03";
// The line the decoder adds for a text it cannot assign; it is expected after every unrecognised
// packet or SMS.
const std::string kUnknown = " SMS von einem unbekannten Ger\xE4t!";
// A RIZ900 current-values text and its decoded lines.
const std::string kCurrentValues = "pSTATION000010>DKh0M1Ap1!000`o";
const std::vector<std::string> kCurrentValuesLines = {
    " RIZ900 STATION00001  01.01.2000 00:00:00 M", "  Z\xE4hler: 1, Analogeing\xE4nge: 1, Raster: 1 Minute, EADR A",
    "  KZ A:000000001", "  AW 1:0001.500"};

// Concatenates the expected-line groups in the order given. This lets a packet's raw text, its
// decoded lines and the empty separator line be written as separate pieces.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Each test calls StartOn with the slave side of the fixture's own pseudo-terminal, so the forms
// checked belong to a running terminal.
class ToolWindowsTest : public TermuWindowTest {
protected:
    // Bytes through the terminal's receive engine, as the receive pump hands them on.
    static void Receive(const std::string& bytes)
    {
        // Skips the serial port: the bytes go straight into the engine within this call, so counts
        // and lines are checked right after it returns.
        FormComPort->Engine.ProcessRxBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    static void RightClickStatusBar(Qt::MouseButton button = Qt::RightButton) { Press(FormComPort->StatusBar, button); }
    // Reads the whole file in binary so the RTF escapes compare byte for byte; a missing file
    // gives an empty string.
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    PtyPair pty_;
};

// ---- statistics ----

TEST_F(ToolWindowsTest, StatisticsCountOnlyWhileTheWindowIsOpen)
{
    // The settings turn on a receive check. good and bad differ only in the last checksum
    // character, so one passes it and the other fails.
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=3\nSpace=1\n");
    const std::string good = kStx + "12" + kEtx + "6BFB", bad = kStx + "12" + kEtx + "6BFC";
    // Received while the window is closed, so nothing is counted.
    Receive(good);
    EXPECT_EQ(FormCRC->CrcOkCount, 0u);
    EXPECT_FALSE(FormCRC->isVisible());

    // A left click does nothing; the right click opens it at a third of the terminal's width.
    RightClickStatusBar(Qt::LeftButton);
    EXPECT_FALSE(FormCRC->isVisible());
    RightClickStatusBar();
    ASSERT_TRUE(FormCRC->isVisible());
    // Tag holds this value while the window is open and 0 after it closes; the tests use it as the
    // open marker.
    EXPECT_EQ(FormCRC->Tag, 0x5AA5);
    EXPECT_EQ(FormCRC->pos(), QPoint(FormComPort->x() + FormComPort->width() / 3, FormComPort->y()));
    EXPECT_EQ(FormCRC->lbCRCok->text(), "0");

    // Three frames in one call are counted one by one, two good and one bad.
    Receive(good + good + bad);
    EXPECT_EQ(FormCRC->lbCRCok->text(), "2");
    EXPECT_EQ(FormCRC->lbCRCwrong->text(), "1");

    // Clicking again while open neither resets nor moves it.
    FormCRC->move(7, 9);
    RightClickStatusBar();
    EXPECT_EQ(FormCRC->pos(), QPoint(7, 9));
    EXPECT_EQ(FormCRC->CrcOkCount, 2u);

    // Closed: nothing counted, the labels keep their numbers.
    FormCRC->close();
    // Closing clears Tag, and from then on received frames leave both counters alone.
    EXPECT_EQ(FormCRC->Tag, 0);
    Receive(good + bad);
    EXPECT_EQ(FormCRC->CrcOkCount, 2u);
    EXPECT_EQ(FormCRC->CrcErrorCount, 1u);
    EXPECT_EQ(FormCRC->lbCRCok->text(), "2");

    // Re-opening starts from zero.
    RightClickStatusBar();
    // Opening again zeroes the counters and the labels before any frame is counted.
    EXPECT_EQ(FormCRC->CrcOkCount, 0u);
    EXPECT_EQ(FormCRC->lbCRCok->text(), "0");
    EXPECT_EQ(FormCRC->lbCRCwrong->text(), "0");
    Receive(bad);
    EXPECT_EQ(FormCRC->lbCRCwrong->text(), "1");
    FormCRC->close();

    // Without the receive check the click does nothing.
    FormComPort->Engine.RxCheckOn = false;
    RightClickStatusBar();
    EXPECT_FALSE(FormCRC->isVisible());
}

// Escape hides the window without a close: it stops counting all the same, and the status bar
// opens it again from zero.
TEST_F(ToolWindowsTest, StatisticsHiddenByEscapeStopCountingAndOpenAgain)
{
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=3\nSpace=1\n");
    const std::string good = kStx + "12" + kEtx + "6BFB";
    RightClickStatusBar();
    ASSERT_TRUE(FormCRC->isVisible());
    Receive(good);
    EXPECT_EQ(FormCRC->CrcOkCount, 1u);

    // Escape goes to the window as a key press, with no close call, and must still clear Tag.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(FormCRC, &escape);
    EXPECT_FALSE(FormCRC->isVisible());
    EXPECT_EQ(FormCRC->Tag, 0);
    Receive(good);
    EXPECT_EQ(FormCRC->CrcOkCount, 1u);

    RightClickStatusBar();
    ASSERT_TRUE(FormCRC->isVisible());
    EXPECT_EQ(FormCRC->CrcOkCount, 0u);
    EXPECT_EQ(FormCRC->lbCRCok->text(), "0");
    FormCRC->close();
}

// The FTL preset starts the sum line afresh: characters of a line cut off before it do not
// spoil the next reply's sum.
TEST_F(ToolWindowsTest, TheFtlPresetStartsTheSumLineAfresh)
{
    // CRC=5 selects the sum-line check that the FTL preset works with.
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=5\nSpace=1\n");
    RightClickStatusBar();
    ASSERT_TRUE(FormCRC->isVisible());
    // Two characters of an unfinished line sit in the sum line.
    Receive("00");
    EXPECT_EQ(FormComPort->Engine.SumLineCount(), 2);
    // The preset empties the sum line. Without that, the "00" would join the next reply and spoil
    // its sum.
    FormComPort->PresetEditLine(1);
    EXPECT_EQ(FormComPort->Engine.SumLineCount(), 0);
    // A complete reply ending in CR; it counts as good only because the earlier characters were
    // dropped.
    Receive("001Y00247\r");
    EXPECT_EQ(FormCRC->lbCRCok->text(), "1");
    EXPECT_EQ(FormCRC->lbCRCwrong->text(), "0");
}

// ---- packet view ----

TEST_F(ToolWindowsTest, PacketsAreCollectedWhileTheBoxIsTicked)
{
    StartOn(pty_.SlavePath());
    // Capture starts off with default settings, so the packet below shows nothing.
    EXPECT_EQ(PacketForm->PacketCaptureState, 0);
    Receive(kStx + "p12" + kEtx);
    EXPECT_TRUE(listview::Lines(PacketForm->REdit).empty());

    PacketForm->cbShow->click();
    // Ticking the box sets state 1, waiting for an STX.
    EXPECT_EQ(PacketForm->PacketCaptureState, 1);
    // Each shown packet gives its raw text, its decoded lines and an empty line. The "Ap" packet
    // adds nothing to the list.
    Receive(kStx + "p12" + kEtx + kStx + "Ap" + kEtx + kStx + kCurrentValues + kEtx);
    EXPECT_EQ(listview::Lines(PacketForm->REdit),
              Join({{"p12", kUnknown, ""}, {kCurrentValues}, kCurrentValuesLines, {""}}));

    // Unticking inside a packet drops it; ticking again waits for the next STX.
    PacketForm->REdit->clear();
    // The untick comes in the middle of a packet, after "p1". Ticking again then ignores the "3"
    // and ETX until the next STX.
    Receive(kStx + "p1");
    PacketForm->cbShow->click();
    EXPECT_EQ(PacketForm->PacketCaptureState, 0);
    Receive("2" + kEtx);
    PacketForm->cbShow->click();
    Receive("3" + kEtx + kStx + "xyz" + kEtx);
    EXPECT_EQ(listview::Lines(PacketForm->REdit), (std::vector<std::string>{"xyz", kUnknown, ""}));

    // A packet longer than the buffer is dropped whole; the next one comes through.
    PacketForm->REdit->clear();
    // 1100 characters overflow the packet buffer, so that packet is dropped. The RUR905 text
    // packet after it shows normally.
    Receive(kStx + "p" + std::string(1100, '1') + kEtx + kStx + "tRUR905 a" + kEtx);
    EXPECT_EQ(listview::Lines(PacketForm->REdit),
              (std::vector<std::string>{"tRUR905 a", " Text-SMS von einem RUR905", ""}));
}

TEST_F(ToolWindowsTest, ThePacketListIsSavedAsRichTextAndClearedByTheRightButton)
{
    StartOn(pty_.SlavePath());
    // The directory and the files saved in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const std::string empty = dir.path().toStdString() + "/leer.rtf";
    // Answers the save dialog with OK and this file name.
    boxes_.Then(mrOk, QString::fromStdString(empty));
    PacketForm->btStore->click();
    const std::string doc = ReadAll(empty);
    // Even an empty list gives a document that starts with the RTF header and has no paragraph.
    EXPECT_EQ(doc.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(doc.find("\\par"), std::string::npos);

    // The braces must come out escaped, and the ä of the unknown-device line must come out as
    // \'e4.
    PacketForm->ShowPacket("p{1}");
    const std::string named = dir.path().toStdString() + "/pakete";
    // A name without extension gets ".rtf" added.
    boxes_.Then(mrOk, QString::fromStdString(named));
    PacketForm->btStore->click();
    const std::string saved = ReadAll(named + ".rtf");
    EXPECT_NE(saved.find("p\\{1\\}\\par"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Ger\\'e4t!\\par"), std::string::npos) << saved;

    // A left press leaves the list as it is; only the right press clears it.
    Press(PacketForm->REdit->viewport(), Qt::LeftButton);
    EXPECT_FALSE(listview::Lines(PacketForm->REdit).empty());
    Press(PacketForm->REdit->viewport(), Qt::RightButton);
    EXPECT_TRUE(listview::Lines(PacketForm->REdit).empty());
}

// ---- SMS reader ----

class SmsReaderTest : public ToolWindowsTest {
protected:
    void Store(std::map<int, GsmModemStandIn::Message> messages)
    {
        auto l = modem_.Lock();
        modem_.store = std::move(messages);
    }
    // Reads with the selection and mode given, noting whether the window was hidden and the
    // buttons off while the modem answered.
    std::vector<std::string> Read(int select, bool pdu)
    {
        SMSform->show();
        SMSform->REdit->clear();
        SMSform->cbSelect->setCurrentIndex(select);
        SMSform->cbPDU->setChecked(pdu);
        // Armed before the click so that it fires while the read waits for the modem; the flags it
        // sets record what the window looked like then.
        QTimer::singleShot(150, [this] {
            hiddenDuringRead_ = !SMSform->isVisible();
            buttonsOffDuringRead_ = !SMSform->btSMSread->isEnabled() && !SMSform->btSMSclear->isEnabled();
        });
        SMSform->btSMSread->click();
        // After the read, the window is shown again and reading is enabled again.
        EXPECT_TRUE(SMSform->isVisible());
        EXPECT_TRUE(SMSform->btSMSread->isEnabled());
        return listview::Lines(SMSform->REdit);
    }
    size_t StoreSize()
    {
        auto l = modem_.Lock();
        return modem_.store.size();
    }
    // Keeps only the delete commands, in the order the modem got them.
    std::vector<std::string> DeleteCommands()
    {
        std::vector<std::string> d;
        for (const std::string& c : modem_.Commands())
            if (c.rfind("at+cmgd=", 0) == 0)
                d.push_back(c);
        return d;
    }

    // Built on pty_, which the base class constructs before this member.
    GsmModemStandIn modem_{pty_};
    bool hiddenDuringRead_ = false, buttonsOffDuringRead_ = false;
};

// Keyed by storage index. Only message 2 is the one returned for the "rec unread" selection below.
const std::map<int, GsmModemStandIn::Message> kMessages = {
    {1, {1, "tRUR905 Pegel"}},
    {2, {0, kCurrentValues}},
    {3, {1, "Preis 5$ @ Lager"}},
    {4, {1, "Hi"}},
};

TEST_F(SmsReaderTest, ListsTheStoredMessagesAlikeInPduAndTextMode)
{
    StartOn(pty_.SlavePath());
    Store(kMessages);

    // Selection 4 in PDU mode sends the mode and then the list command with the number 4.
    const std::vector<std::string> pdu = Read(4, true);
    EXPECT_TRUE(hiddenDuringRead_);
    EXPECT_TRUE(buttonsOffDuringRead_);
    EXPECT_EQ(modem_.Commands(), (std::vector<std::string>{"at+cmgf=0", "at+cmgl=4"}));
    const std::string pduHeader = ", SCA: +31624000000, OA: +31641600986, SCTS: 26.08.02 19:37:41+04, ";
    EXPECT_EQ(pdu, Join({{"Index: 01" + pduHeader + "13 Zeichen", "tRUR905 Pegel", " Text-SMS von einem RUR905", ""},
                         {"Index: 02" + pduHeader + "30 Zeichen", kCurrentValues},
                         kCurrentValuesLines,
                         {""},
                         {"Index: 03" + pduHeader + "16 Zeichen", "Preis 5$ @ Lager", kUnknown, ""},
                         {"Index: 04" + pduHeader + "2 Zeichen", "Hi", kUnknown, ""}}));

    const std::vector<std::string> text = Read(4, false);
    // Text mode first sets the GSM character set, and selection 4 becomes "all".
    EXPECT_EQ(modem_.Commands(), (std::vector<std::string>{"at+cmgf=0", "at+cmgl=4", "at+cscs=\"GSM\"", "at+cmgf=1",
                                                           "at+cmgl=\"all\""}));
    ASSERT_EQ(text.size(), pdu.size());
    const std::string textHeader = ", OA: +31641600986, SCTS: 26.08.02 19:37:41+04";
    // Only the index lines differ between the modes. The text header has no SCA and no character
    // count, while substr(0, 9) keeps the "Index: 01" part.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i].rfind("Index: ", 0) == 0)
            EXPECT_EQ(text[i], text[i].substr(0, 9) + textHeader);
        else
            EXPECT_EQ(text[i], pdu[i]) << i;
    }

    // One kind of message only.
    const std::vector<std::string> unread = Read(0, false);
    EXPECT_EQ(modem_.Commands().back(), "at+cmgl=\"rec unread\"");
    ASSERT_FALSE(unread.empty());
    EXPECT_EQ(unread[1], kCurrentValues);
    // The unread list holds the index line, the text, its decoded lines and the empty line.
    EXPECT_EQ(unread.size(), kCurrentValuesLines.size() + 3);
}

TEST_F(SmsReaderTest, NoAnswerListsThatNothingCame)
{
    StartOn(pty_.SlavePath());
    {
        auto l = modem_.Lock();
        modem_.silent = true;
    }
    // A modem that stays silent and an empty store give the same two lines.
    EXPECT_EQ(Read(4, true), (std::vector<std::string>{"Keine SMS empfangen!", ""}));
    // An empty store: the list is "OK" alone.
    {
        auto l = modem_.Lock();
        modem_.silent = false;
    }
    EXPECT_EQ(Read(4, true), (std::vector<std::string>{"Keine SMS empfangen!", ""}));
}

TEST_F(SmsReaderTest, DeletingEndsAtTheFirstIndexTheModemRefuses)
{
    StartOn(pty_.SlavePath());
    // Each case sets the error answered to refused deletes, the "all" box, the range, the delete
    // commands expected and the messages left.
    struct Case {
        const char* name;
        std::string error;
        bool all;
        const char *from, *to;
        std::vector<std::string> commands;
        size_t left;
    } cases[] = {
        {"all, plain error", "ERROR", true, "1", "35",
         {"at+cmgd=1", "at+cmgd=2", "at+cmgd=3", "at+cmgd=4", "at+cmgd=5"}, 0},
        {"all, verbose error", "+CMS ERROR: 321", true, "1", "35",
         {"at+cmgd=1", "at+cmgd=2", "at+cmgd=3", "at+cmgd=4", "at+cmgd=5"}, 0},
        {"range", "ERROR", false, "2", " 3", {"at+cmgd=2", "at+cmgd=3"}, 2},
        {"range backwards sends nothing", "ERROR", false, "3", "1", {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(kMessages);
        {
            auto l = modem_.Lock();
            modem_.deleteError = c.error;
        }
        const size_t before = modem_.Commands().size();
        // The box is toggled by click so its handler runs, which enables the range fields only
        // when "all" is off.
        if (SMSform->cbAll->isChecked() != c.all)
            SMSform->cbAll->click();
        EXPECT_EQ(SMSform->edVon->isEnabled(), !c.all);
        SMSform->edVon->setText(c.from);
        SMSform->edBis->setText(c.to);
        SMSform->btSMSclear->click();
        const auto all = modem_.Commands();
        // Only the commands sent by this case count, so the earlier ones are cut off.
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.commands);
        EXPECT_EQ(StoreSize(), c.left);
        EXPECT_TRUE(SMSform->btSMSclear->isEnabled());
        EXPECT_TRUE(SMSform->btSMSread->isEnabled());
    }
    // None of the cases shows a message box, not even the ones that end on an error.
    EXPECT_TRUE(boxes_.Texts().isEmpty());
}

TEST_F(SmsReaderTest, ABadRangeIsReportedBeforeAnythingIsSent)
{
    StartOn(pty_.SlavePath());
    Store(kMessages);
    SMSform->cbAll->click();
    // An empty, non-numeric or negative start value must give one message that names the "Von"
    // field.
    for (const char* from : {"", "x", "-1"}) {
        SCOPED_TRACE(from);
        boxes_.Clear();
        SMSform->edVon->setText(from);
        SMSform->edBis->setText("3");
        SMSform->btSMSclear->click();
        ASSERT_EQ(boxes_.Texts().size(), 1);
        EXPECT_TRUE(boxes_.Texts()[0].contains(QStringLiteral("Von")));
        EXPECT_TRUE(SMSform->btSMSclear->isEnabled());
    }
    // A bad range stops the deleting before any delete command is sent.
    EXPECT_TRUE(DeleteCommands().empty());
}

// A modem that does not answer ends the deleting after its first wait, not after 9999 of them.
TEST_F(SmsReaderTest, DeletingEndsWhenTheModemDoesNotAnswer)
{
    StartOn(pty_.SlavePath());
    {
        auto l = modem_.Lock();
        modem_.silent = true;
    }
    // "All" is ticked by default, so the delete starts at index 1 with no upper bound.
    ASSERT_TRUE(SMSform->cbAll->isChecked());
    SMSform->btSMSclear->click();
    EXPECT_EQ(DeleteCommands(), (std::vector<std::string>{"at+cmgd=1"}));
    EXPECT_TRUE(SMSform->btSMSclear->isEnabled());
}

TEST_F(SmsReaderTest, TheSelectionAndModeAreKeptInTheSettingsFile)
{
    StartOn(pty_.SlavePath(), "[SMS]\nArt=-1\nPDU=1\n");
    // Art=-1 shows up as the last entry, index 4, and PDU=1 as a ticked box.
    EXPECT_EQ(SMSform->cbSelect->currentIndex(), 4);
    EXPECT_TRUE(SMSform->cbPDU->isChecked());
    SMSform->cbSelect->setCurrentIndex(1);
    SMSform->cbPDU->setChecked(false);
    FormComPort->SaveSettings();
    const std::string ini = ReadSettingsFile();
    // Both values are saved together under [SMS], with Art first.
    EXPECT_NE(ini.find("[SMS]\nArt=1\nPDU=0\n"), std::string::npos) << ini;
}

} // namespace
