// The RAZe window end to end: the real terminal on a pseudo-terminal with the RAZe device preset,
// its requests going out through the edit line, and the device played by a stand-in written
// here (its own protocol) or by pymodbus's RTU server on a socat pair (the Modbus read).
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/Pty.h"
#include "tests/tools/RazeBytes.h"
#include "tests/terminal/TermuFixture.h"
#include "tools/Formmqme.h"
#include "tools/RazeProtocol.h"
#include "platform/sys/Opener.h"

namespace {

using razetest::Bytes;
using razetest::Hex;

// The corrector's own protocol from the frame rules: every request is 20 bytes, 0xCC ... 0xEE
// with the low byte of its sum at 17; a reply carries its 16-bit sum low byte first. Answers
// current data (0x30) and system data (0x93), or misbehaves as told.
class RazeStandIn {
public:
    // Answer replies normally and Silent sends nothing. Garbled flips one byte near the end of the
    // reply. Short sends a frame whose data is cut down.
    enum class Mode { Answer, Silent, Garbled, Short };
    Mode mode = Mode::Answer;
    // Only frames whose byte 1 equals this address, and Modbus reads whose first byte equals it,
    // are answered.
    uint8_t address = 2;
    // The number of 35-byte records in the reply to function 0x01.
    int archiveRecords = 0; // records of the archive reply
    float t = 15, p = 101.5f, qvb = 9.25f, qvn = 10.5f; // the live values
    // Requests are logged for the assertions: Modbus reads in one list, 20-byte frames in the
    // other.
    std::vector<Bytes> modbusRequests;
    std::vector<Bytes> requests;

    // Takes what has arrived (without waiting) and answers each complete request.
    void Serve(PtyPair& pty)
    {
        // A poll timeout of 0 drains whatever is readable without blocking. A read of 0 or an
        // error returns before any parsing.
        pollfd p{pty.Master(), POLLIN, 0};
        while (::poll(&p, 1, 0) > 0) {
            uint8_t buf[256];
            const ssize_t n = ::read(pty.Master(), buf, sizeof buf);
            if (n <= 0)
                return;
            in_.insert(in_.end(), buf, buf + n);
        }
        // Eight bytes are enough for a Modbus read. The address followed by 0x03 is taken as one
        // before the 20-byte frame rules are applied.
        while (in_.size() >= 8) {
            if (in_[0] == address && in_[1] == 0x03) {
                // A Modbus read of the live values.
                Bytes req(in_.begin(), in_.begin() + 8);
                in_.erase(in_.begin(), in_.begin() + 8);
                modbusRequests.push_back(req);
                if (mode != Mode::Silent) {
                    const Bytes reply = ModbusAnswer();
                    pty.Send(std::string(reply.begin(), reply.end()));
                }
                continue;
            }
            if (in_.size() < 20)
                break;
            // Skips bytes one at a time until a frame start 0xCC lines up.
            if (in_[0] != 0xCC) {
                in_.erase(in_.begin());
                continue;
            }
            Bytes req(in_.begin(), in_.begin() + 20);
            in_.erase(in_.begin(), in_.begin() + 20);
            // Byte 17 must be the low byte of the sum of bytes 0 to 16. Byte 18 must be 0, byte 19
            // must be 0xEE and byte 1 must be the address, or the frame is dropped with no reply.
            // Trace for the first window test's request: CC + 02 + 30 = FE, which is the value at
            // byte 17.
            uint8_t sum = 0;
            for (int i = 0; i < 17; ++i)
                sum = uint8_t(sum + req[i]);
            if (req[17] != sum || req[18] != 0 || req[19] != 0xEE || req[1] != address)
                continue;
            requests.push_back(req);
            const Bytes reply = Answer(req[2]);
            if (!reply.empty())
                pty.Send(std::string(reply.begin(), reply.end()));
        }
    }

private:
    // Every reply is built with this device's address, so a change of address here also shows in
    // the replies.
    Bytes Frame(uint8_t function, const Bytes& data) const
    {
        return razetest::RazeReplyFrame(function, data, address);
    }
    Bytes Answer(uint8_t function) const
    {
        if (mode == Mode::Silent)
            return {};
        Bytes r;
        if (function == 0x30) {
            // 07.12.2024 13:45:30, QVn 10, 3 million + 0.5 m³, 15 °C, 101.5 kPa, alarm 8001, battery.
            r = Frame(0x30, Hex("00 00 20 24 12 07 13 45 30 04 50 00 00 00 03 00 40 00 00 04 78 00 00 07 65 80 00 01 80 40"));
        } else if (function == 0x93) {
            // Bytes not set stay zero. The window test reads 05.51, 650 and 9600 back from the
            // ones set here.
            Bytes d(151, 0);
            d[143 - 3] = 0x05; // firmware 05.51
            d[144 - 3] = 0x51;
            d[31 - 3 + 1] = 0x06; // Vmax 650
            d[31 - 3 + 2] = 0x50;
            d[152 - 3] = 3; // 9600 baud
            r = Frame(0x93, d);
        } else if (function == 0x01) {
            r = Frame(0x01, ArchiveArea());
        } else {
            // A setting or the save command: its echo.
            r = Frame(function, Bytes(4, 0));
        }
        // The flipped byte no longer matches the sum the reply carries, and the window reports
        // "BCC falsch!".
        if (mode == Mode::Garbled)
            r[r.size() - 3] ^= 0x5A;
        // Takes frame bytes 3 to 19, 17 bytes in all, as the data of a new, well-formed frame. For
        // 0x30 that is 17 of the 30 data bytes, and the window reports "Antwort zu kurz!".
        if (mode == Mode::Short) {
            r = Frame(function, Bytes(r.begin() + 3, r.begin() + 20));
        }
        return r;
    }

    // 15 registers, big-endian: Vn total (double), QVn, QVb, t, p (floats), zeros.
    Bytes ModbusAnswer() const
    {
        // The byte count is 30 for 15 registers: 8 bytes of double, 16 bytes of four floats and 6
        // zero bytes. Each value is written most significant byte first, and WithCrc appends the
        // check bytes.
        Bytes r{address, 0x03, 30};
        const uint64_t vn = std::bit_cast<uint64_t>(1234.5678);
        for (int i = 7; i >= 0; --i)
            r.push_back(uint8_t(vn >> (8 * i)));
        for (float v : {qvn, qvb, t, p}) {
            const uint32_t u = std::bit_cast<uint32_t>(v);
            for (int i = 3; i >= 0; --i)
                r.push_back(uint8_t(u >> (8 * i)));
        }
        r.insert(r.end(), 6, 0);
        return razetest::WithCrc(r);
    }

    // Record i carries i in the integer digits of its Vn total.
    Bytes ArchiveArea() const
    {
        // Each record is 35 bytes. The area length comes first as two bytes, low byte first. For
        // 300 records that is 10500 = 0x2904, sent as 04 29.
        const Bytes record = Hex("24 12 07 13 45 30 00 00 00 00 00 67 89 00 12 34 56 00 00 00 98 76 54 32 00 01 23 45 00 10 13 25 01 05 50");
        const size_t area = size_t(archiveRecords) * record.size();
        Bytes d{uint8_t(area), uint8_t(area >> 8)};
        for (int i = 0; i < archiveRecords; ++i) {
            Bytes r = record;
            // Puts i as four BCD digits into bytes 9 and 10. For i = 123 they become 0x01 and
            // 0x23, and the CSV shows "0000000123,6789".
            r[9] = uint8_t((i / 1000 % 10) << 4 | (i / 100 % 10));
            r[10] = uint8_t((i / 10 % 10) << 4 | (i % 10));
            d.insert(d.end(), r.begin(), r.end());
        }
        return d;
    }

    Bytes in_;
};

class RazeWindowTest : public TermuFixture {
protected:
    // The terminal on device path with the RAZe preset and short waits (1 s for the first
    // byte, 100 ms of quiet after the last).
    void StartOn(const std::string& device)
    {
        // The settings are written before ShowWindow so that the window starts with this device
        // path, address 2 and these waits.
        WriteSettings("[Device]\nDevice=3\n[Verbindung]\nCOM=" + device +
                      "\n[RAZe]\nAdresse=2\nTimeout=1000\nRecTimeout=100\n");
        ShowWindow();
        ASSERT_TRUE(FormComPort->ComPort->Active());
        ASSERT_NE(RAZe_Form, nullptr);
        ASSERT_TRUE(RAZe_Form->isVisible());
    }
    // Waits for the request under way to end, serving the stand-in meanwhile.
    bool AwaitEnd(int timeoutMs = 5000)
    {
        // The device answers only when Serve runs, so each poll serves it before checking the
        // session. The result is false if the request is still under way after timeoutMs.
        return WaitUntil(
            [&] {
                device_.Serve(pty_);
                return !RAZe_Form->Session().Outstanding();
            },
            timeoutMs);
    }
    std::string Label(const char* name) const { return RAZe_Form->LabelText(name); }
    // Sends a bare right-button press at (3,3). On btSend this starts the Modbus read; on
    // btParameter it starts the export.
    static void RightPress(QWidget* w)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Each character is sent as a KeyPress carrying only its text, with key code 0, so the box's
    // key filter decides what stays. No key release is sent.
    static void Type(QWidget* w, const QString& keys)
    {
        for (QChar c : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
    }

    PtyPair pty_;
    RazeStandIn device_;
};

TEST_F(RazeWindowTest, CurrentAndSystemDataThroughTheTerminalsLine)
{
    StartOn(pty_.SlavePath());
    // While the window is up, the terminal is minimised and its own send button is disabled.
    EXPECT_TRUE(FormComPort->isMinimized());
    EXPECT_FALSE(FormComPort->sbSend->isEnabled());
    EXPECT_EQ(FormComPort->Engine.CheckMode, 6);

    RAZe_Form->btSend->click();
    EXPECT_FALSE(RAZe_Form->btSend->isEnabled());
    EXPECT_FALSE(RAZe_Form->btParameter->isEnabled());
    EXPECT_FALSE(RAZe_Form->btArchiv->isEnabled());
    ASSERT_TRUE(AwaitEnd());
    ASSERT_EQ(device_.requests.size(), 1u);
    EXPECT_EQ(device_.requests[0], Hex("CC 02 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FE 00 EE"));
    EXPECT_EQ(Label("lbUhrzeit"), "07.12.2024 13:45:30");
    EXPECT_EQ(Label("lbQVn"), "10,00");
    EXPECT_EQ(Label("lbVges"), "3000000,50");
    EXPECT_EQ(Label("lbP"), "101,50");
    EXPECT_EQ(Label("lbPowTxt"), "Batterie");
    EXPECT_EQ(Label("lbMessage"), "");
    // 36 is the whole reply: 3 bytes before the 30 data bytes and 3 after.
    EXPECT_EQ(Label("lbRec"), "36");
    EXPECT_TRUE(RAZe_Form->btSend->isEnabled());

    // System data: function typed as the user does, lower case turned upper case.
    RAZe_Form->edFunction->clear();
    // 'x' is dropped by the filter, so "9x3" becomes "93".
    Type(RAZe_Form->edFunction, "9x3");
    EXPECT_EQ(RAZe_Form->edFunction->text(), "93");
    RAZe_Form->edData->clear();
    RAZe_Form->btSend->click();
    ASSERT_TRUE(AwaitEnd());
    ASSERT_EQ(device_.requests.size(), 2u);
    EXPECT_EQ(device_.requests[1][2], 0x93);
    EXPECT_EQ(Label("lbFW"), "05.51");
    EXPECT_EQ(Label("lbVmax"), "650");
    EXPECT_EQ(Label("lbBR"), "9600");
    // The firmware bytes 05 51 are read as the number 551.
    EXPECT_EQ(RAZe_Form->Session().FirmwareVersion, 551);
    // No message box came up anywhere in the test.
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
}

// Each edit box with a key filter, typed into as the user does: what the box then holds.
TEST_F(RazeWindowTest, TypedKeysPassTheirBoxesFilter)
{
    StartOn(pty_.SlavePath());
    // edFunction keeps hex digits and upper-cases them. edData also keeps ',' and '-'. edNew keeps
    // '+' but not the '±' key. edTMin turns '.' into ','. edQMax keeps digits only.
    struct Case {
        const char* box;
        QString typed;
        QString held;
    } cases[] = {
        {"edFunction", "a3g", "A3"},
        {"edFunction", QString::fromUtf8("9\u00e43"), "93"},
        {"edData", QString::fromUtf8("1\u00e4,-b."), "1,-B"},
        {"edNew", QString::fromUtf8("+\u00b101,25"), "+01,25"},
        {"edTMin", "-1.5a", "-1,5"},
        {"edQMax", QString::fromUtf8("6\u00e450e"), "650"},
    };
    for (const Case& c : cases) {
        auto* box = RAZe_Form->findChild<QLineEdit*>(c.box);
        ASSERT_NE(box, nullptr) << c.box;
        // The length limit is lifted so that only the key filter decides what stays; edNew would
        // otherwise be held to its template's length.
        box->setMaxLength(32767);
        box->clear();
        Type(box, c.typed);
        EXPECT_EQ(box->text(), c.held) << c.box << " " << c.typed.toStdString();
    }
}

TEST_F(RazeWindowTest, SilentGarbledAndShortRepliesAreReported)
{
    StartOn(pty_.SlavePath());
    struct Case {
        RazeStandIn::Mode mode;
        const char* message;
    } cases[] = {
        {RazeStandIn::Mode::Silent, "Keine Antwort!"},
        {RazeStandIn::Mode::Garbled, "BCC falsch!"},
        {RazeStandIn::Mode::Short, "Antwort zu kurz!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Clearing between cases means the "0,0" and date checks show that the failed reply wrote
        // nothing.
        RAZe_Form->btClearClick();
        device_.mode = c.mode;
        RAZe_Form->btSend->click();
        ASSERT_TRUE(AwaitEnd());
        EXPECT_EQ(Label("lbMessage"), c.message);
        EXPECT_EQ(Label("lbQVn"), "0,0");
        EXPECT_EQ(Label("lbDatum"), "00.00.0000");
        EXPECT_TRUE(RAZe_Form->btSend->isEnabled());
    }
    // Each of the first two modes counts once in its own counter. The short reply counts in
    // neither.
    EXPECT_EQ(RAZe_Form->Session().NoAnswerCount, 1u);
    EXPECT_EQ(RAZe_Form->Session().BccErrorCount, 1u);
}

TEST_F(RazeWindowTest, OneRequestAtATime)
{
    StartOn(pty_.SlavePath());
    // A silent device keeps the first request outstanding for the whole one-second wait.
    device_.mode = RazeStandIn::Mode::Silent;
    RAZe_Form->btSend->click();
    // Neither a second click, the handler itself, nor a right click starts another request.
    RAZe_Form->btSend->click();
    // Calling the handler directly, bypassing the disabled button, must also be turned away.
    RAZe_Form->btSendClick(RAZe_Form->btSend);
    RightPress(RAZe_Form->btSend);
    // Serves for 200 ms and never ends early, so any extra request would have time to arrive.
    WaitUntil([&] {
        device_.Serve(pty_);
        return false;
    }, 200);
    EXPECT_EQ(device_.requests.size(), 1u);
    EXPECT_EQ(pty_.Drain(50), "") << "no Modbus request went out";
    // The silent request ends after its wait of about 1 s.
    ASSERT_TRUE(AwaitEnd());
    EXPECT_EQ(RAZe_Form->Session().RequestCount, 1u);
    EXPECT_EQ(RAZe_Form->Session().ModbusRequestCount, 0u);
}

TEST_F(RazeWindowTest, AFieldThatIsNoNumberIsReportedAndNothingIsSent)
{
    StartOn(pty_.SlavePath());
    // Each of the three number fields in turn: its bad text brings up one message box and starts
    // no request. The text stays in the field so the user can correct it, and the test then
    // restores it.
    for (QLineEdit* field : {RAZe_Form->edTimeout, RAZe_Form->edRecTimeout, RAZe_Form->edAddress}) {
        const QString kept = field->text();
        field->setText("1x");
        boxes_.Clear();
        RAZe_Form->btSend->click();
        EXPECT_EQ(boxes_.Texts().size(), 1);
        EXPECT_FALSE(RAZe_Form->Session().Outstanding());
        EXPECT_TRUE(RAZe_Form->btSend->isEnabled());
        EXPECT_EQ(field->text(), "1x");
        field->setText(kept);
    }
    WaitUntil([&] {
        device_.Serve(pty_);
        return false;
    }, 100);
    EXPECT_TRUE(device_.requests.empty());
}

TEST_F(RazeWindowTest, ClosingTheWindowGivesTheTerminalBackOrEndsTheProgram)
{
    StartOn(pty_.SlavePath());
    ASSERT_TRUE(FormComPort->isMinimized());
    // Shown normally, the terminal takes over again when the window closes.
    FormComPort->showNormal();
    RAZe_Form->close();
    EXPECT_FALSE(RAZe_Form->isVisible());
    EXPECT_TRUE(FormComPort->sbSend->isEnabled());
    EXPECT_FALSE(Application::Terminated());

    RAZe_Form->show();
    // Shown again, the window minimises the terminal once more, so this close ends the program.
    ASSERT_TRUE(FormComPort->isMinimized());
    RAZe_Form->close();
    EXPECT_TRUE(Application::Terminated()) << "the terminal was out of sight: the program ends";
}

// The layout buttons, the double clicks that show the hidden groups and the two documents.
TEST_F(RazeWindowTest, LayoutTogglesAndDocuments)
{
    StartOn(pty_.SlavePath());
    QWidget* korr = RAZe_Form->gbKorr;
    const bool expanded = korr->isVisibleTo(RAZe_Form);
    // Two presses return gbKorr to its starting visibility, whatever that was.
    RAZe_Form->btExpand->click();
    EXPECT_NE(korr->isVisibleTo(RAZe_Form), expanded);
    RAZe_Form->btExpand->click();
    EXPECT_EQ(korr->isVisibleTo(RAZe_Form), expanded);

    // The terminal is minimised while the window is up: "-" brings it back and shrinks the
    // window, a second press hides it again and expands.
    ASSERT_TRUE(FormComPort->isMinimized());
    RAZe_Form->btQZ->click();
    EXPECT_FALSE(FormComPort->isMinimized());
    EXPECT_FALSE(korr->isVisibleTo(RAZe_Form));
    RAZe_Form->btQZ->click();
    EXPECT_TRUE(FormComPort->isMinimized());
    EXPECT_TRUE(korr->isVisibleTo(RAZe_Form));

    auto doubleClick = [](QWidget* w) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    ASSERT_FALSE(RAZe_Form->gbDecTest->isVisibleTo(RAZe_Form));
    // A double click on gbActData shows gbDecTest. A double click on gbCommand toggles the four
    // timeout widgets, showing them on the first and hiding them on the second.
    doubleClick(RAZe_Form->gbActData);
    EXPECT_TRUE(RAZe_Form->gbDecTest->isVisibleTo(RAZe_Form));
    ASSERT_FALSE(RAZe_Form->edTimeout->isVisibleTo(RAZe_Form));
    doubleClick(RAZe_Form->gbCommand);
    for (QWidget* w : {static_cast<QWidget*>(RAZe_Form->lbTimeout), static_cast<QWidget*>(RAZe_Form->edTimeout),
                       static_cast<QWidget*>(RAZe_Form->lbRecTimeout), static_cast<QWidget*>(RAZe_Form->edRecTimeout)})
        EXPECT_TRUE(w->isVisibleTo(RAZe_Form)) << w->objectName().toStdString();
    doubleClick(RAZe_Form->gbCommand);
    EXPECT_FALSE(RAZe_Form->edRecTimeout->isVisibleTo(RAZe_Form));

    // The two documents beside the program file open with the desktop's handler.
    std::vector<QString> opened;
    // The handler records each URL instead of opening it.
    Opener::SetHandler([&](const QUrl& u) {
        opened.push_back(u.toLocalFile());
        return true;
    });
    const QString folder = QCoreApplication::applicationDirPath();
    std::vector<QString> made;
    // Empty documents are created only where none exist, and only those are removed afterwards.
    for (const char* name : {"/QZ_RAZe.pdf", "/QZM_01_t.pdf"}) {
        const QString doc = folder + QString::fromLatin1(name);
        if (!QFile::exists(doc) && QFile(doc).open(QIODevice::WriteOnly))
            made.push_back(doc);
    }
    RAZe_Form->btHelp->click();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), RAZe_Form->Label14->mapToGlobal(QPointF(3, 3)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(RAZe_Form->Label14, &press);
    // The handler is reset before the checks, so no later test calls a lambda that refers to this
    // test's vector.
    Opener::SetHandler({});
    for (const QString& doc : made)
        QFile::remove(doc);
    // The order matters: the help button opens the first document, and the press on Label14 opens
    // the second.
    EXPECT_EQ(opened, (std::vector<QString>{folder + "/QZ_RAZe.pdf", folder + "/QZM_01_t.pdf"}));
}

TEST_F(RazeWindowTest, TheBoxesAreKeptInTheSettings)
{
    StartOn(pty_.SlavePath());
    EXPECT_EQ(RAZe_Form->edTimeout->text(), "1000");
    EXPECT_EQ(RAZe_Form->edRecTimeout->text(), "100");
    RAZe_Form->edAddress->setText("17");
    // A box without a number is saved as the default, 3000, not as its text.
    RAZe_Form->edTimeout->setText("abc");
    FormComPort->SaveSettings();
    const std::string ini = ReadSettingsFile();
    EXPECT_NE(ini.find("Adresse=17"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Timeout=3000"), std::string::npos) << "a box without a number keeps the default";
}

TEST_F(RazeWindowTest, ASettingIsWrittenAndSaved)
{
    StartOn(pty_.SlavePath());
    EXPECT_FALSE(RAZe_Form->btTransmit->isEnabled()) << "nothing chosen yet";
    // The row is found by its shown name, so a renamed table entry fails here.
    const int row = RAZe_Form->cbValues->findText("t-Offset");
    ASSERT_GE(row, 0);
    RAZe_Form->cbValues->setCurrentIndex(row);
    emit RAZe_Form->cbValues->activated(row);
    EXPECT_TRUE(RAZe_Form->btTransmit->isEnabled());
    EXPECT_EQ(RAZe_Form->edNew->text(), QString::fromUtf8("±00,00"));
    RAZe_Form->edNew->clear();
    Type(RAZe_Form->edNew, "-1,25");
    RAZe_Form->cbSave->setChecked(true);
    RAZe_Form->btTransmit->click();
    EXPECT_FALSE(RAZe_Form->btTransmit->isEnabled()) << "locked while the setting waits";
    // The echo of 0x71 alone leaves the save pending. The wait needs both requests and TransmitTag
    // back at 0.
    ASSERT_TRUE(WaitUntil([&] {
        device_.Serve(pty_);
        return device_.requests.size() == 2 && !RAZe_Form->Session().Outstanding() && RAZe_Form->Session().TransmitTag == 0;
    }));
    EXPECT_EQ(device_.requests[0], raze::RazeRequestFrame(2, 0x71, "010125" + std::string(22, '0')));
    EXPECT_EQ(device_.requests[1], raze::RazeRequestFrame(2, 0x88, "010125" + std::string(22, '0')));
    EXPECT_EQ(Label("lbCMessage"), "Eingestellt, gesichert");
    EXPECT_EQ(RAZe_Form->edFunction->text(), "30");
    EXPECT_FALSE(RAZe_Form->cbSave->isChecked());
    EXPECT_TRUE(RAZe_Form->btTransmit->isEnabled());

    // A value that would change on its way is refused before anything goes out.
    RAZe_Form->edNew->setText("1-,25");
    RAZe_Form->btTransmit->click();
    EXPECT_EQ(Label("lbCMessage"), "Vorzeichen hier nicht erlaubt!");
    EXPECT_FALSE(RAZe_Form->Session().Outstanding());

    // A fraction typed into a row without decimals: the box takes only the template's two
    // characters, so "1,5" stands there as "1,"; it is refused, not sent as 1.
    const int mode = RAZe_Form->cbValues->findText("Modus Impulsausgang");
    ASSERT_GE(mode, 0);
    RAZe_Form->cbValues->setCurrentIndex(mode);
    emit RAZe_Form->cbValues->activated(mode);
    RAZe_Form->edNew->clear();
    Type(RAZe_Form->edNew, "1,5");
    RAZe_Form->btTransmit->click();
    EXPECT_EQ(Label("lbCMessage"), "Komma hier nicht erlaubt!");
    EXPECT_FALSE(RAZe_Form->Session().Outstanding()) << "nothing went out";
}

TEST_F(RazeWindowTest, TheParametersAreReadAndExported)
{
    StartOn(pty_.SlavePath());
    QTemporaryDir dir;
    const QString file = dir.path() + "/para";
    // Before system data were read the export does nothing.
    RightPress(RAZe_Form->btParameter);
    EXPECT_TRUE(boxes_.Requests().empty());

    RAZe_Form->btParameter->click();
    ASSERT_TRUE(WaitUntil([&] {
        device_.Serve(pty_);
        // The window's test group is hidden, so the read has only its two steps and no Modbus read
        // follows.
        return device_.requests.size() == 2 && !RAZe_Form->Session().Outstanding() && RAZe_Form->Session().ParameterTag == 0;
    }));
    EXPECT_EQ(device_.requests[0][2], 0x93);
    EXPECT_EQ(device_.requests[1][2], 0x30);
    EXPECT_EQ(RAZe_Form->edFunction->text(), "30");

    // Queues the file dialog's answer. The export adds ".CSV" to the name chosen.
    boxes_.Then(mrOk, file);
    RightPress(RAZe_Form->btParameter);
    const std::string csv = ReadFile(file.toStdString() + ".CSV");
    ASSERT_FALSE(csv.empty());
    const std::string header = "Parameter\r\nBezeichner;Wert;Einheit;Nummer;\r\n";
    EXPECT_EQ(csv.substr(0, header.size()), header);
    for (const char* line : {"\r\nDatum;07.12.2024;;30.006\r\n", "\r\nFW;05.51;;93.144\r\n",
                             "\r\nVn gesamt;3000000,50;m\xB3;MB.002\r\n", "\r\nQVmax 20mA;650;m\xB3/h;93.032\r\n",
                             "\r\nBaudrate;9600;;93.153\r\n"})
        EXPECT_NE(csv.find(line), std::string::npos) << line;
    // 61 line ends for the title, the column header and 59 parameter rows.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 61);
}

TEST_F(RazeWindowTest, AnArchiveOfSeveralHundredRecordsBecomesACsvFile)
{
    StartOn(pty_.SlavePath());
    QTemporaryDir dir;
    device_.archiveRecords = 300;
    RAZe_Form->edFunction->setText("9A");
    // Queues the two dialog answers in order: yes to the question, then the file name.
    boxes_.Then(mrYes).Then(mrOk, dir.path() + "/archiv.csv");
    RAZe_Form->btArchiv->click();
    // 300 records take longer to arrive than the default wait allows, hence 20 s.
    ASSERT_TRUE(AwaitEnd(20000));
    ASSERT_EQ(device_.requests.size(), 1u);
    EXPECT_EQ(device_.requests[0][2], 0x01);
    EXPECT_EQ(RAZe_Form->edFunction->text(), "9A") << "the function comes back as it was";
    std::string expected = "Archiv\r\nDatum;Zeit;Vn;Qn;Vb;Qb;p;t\r\n";
    for (int i = 0; i < 300; ++i) {
        char vn[16];
        // Fills i with zeros to ten digits, matching the BCD digits placed in each record's Vn.
        std::snprintf(vn, sizeof vn, "%010d", i);
        expected += "07.12.24;13:45:30;" + std::string(vn) + ",6789;001234,56;0000009876,5432;000123,45;001013,25;-05,50\r\n";
    }
    EXPECT_EQ(ReadFile((dir.path() + "/archiv.csv").toStdString()), expected);
    // lbRec counts the whole reply: 3 bytes before the data, the 2 length bytes, 300 × 35 record
    // bytes and 3 bytes after, 10508 in all.
    EXPECT_EQ(Label("lbRec"), std::to_string(3 + 2 + 300 * 35 + 3));

    // A file that cannot be made is reported, and nothing is left behind.
    boxes_.Clear();
    boxes_.Then(mrYes).Then(mrOk, dir.path() + "/missing/archiv.csv");
    device_.archiveRecords = 2;
    RAZe_Form->btArchiv->click();
    ASSERT_TRUE(AwaitEnd(20000));
    // Three boxes are asked for: the two queued answers and then the error box for the file.
    ASSERT_EQ(boxes_.Requests().size(), 3u);
    EXPECT_EQ(boxes_.Requests()[2].caption, "File Error") << boxes_.Texts().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing/archiv.csv"));
}

TEST_F(RazeWindowTest, AnAnalysisPollsTheDeviceAndLogsItsEvents)
{
    StartOn(pty_.SlavePath());
    QTemporaryDir dir;
    const QString log = dir.path() + "/analyse.csv";
    // The limit is set above the device's 15 °C so that the analysis logs a t-Min event.
    RAZe_Form->findChild<QLineEdit*>("edTMin")->setText("+20,00"); // the device's 15 °C lies below
    boxes_.Then(mrYes).Then(mrOk, log);
    RAZe_Form->btStart->click();
    EXPECT_EQ(RAZe_Form->btStart->text(), "Stop");
    EXPECT_FALSE(RAZe_Form->gbCommand->isEnabled()) << "no requests of the user's own while it runs";
    ASSERT_TRUE(WaitUntil([&] {
        device_.Serve(pty_);
        // Two Modbus reads mean at least two full cycles have run.
        return device_.modbusRequests.size() >= 2;
    }, 20000));
    RAZe_Form->btStart->click(); // the end comes at the next tick without a pending request
    ASSERT_TRUE(WaitUntil([&] {
        device_.Serve(pty_);
        return RAZe_Form->Analysis().AnalysisState == 0;
    }, 20000));
    EXPECT_TRUE(RAZe_Form->gbCommand->isEnabled());
    EXPECT_EQ(RAZe_Form->btStart->text(), "Start");
    EXPECT_GE(device_.requests.size(), 2u);
    for (const Bytes& r : device_.requests)
        EXPECT_EQ(r[2], 0x30) << "each cycle reads current data, then the Modbus values";
    EXPECT_EQ(Label("lbTMin"), "15.00");
    EXPECT_EQ(Label("lbTCMin"), "1");

    const std::string text = ReadFile(log.toStdString());
    // rfind with position 0 succeeds only when the text starts with this header.
    EXPECT_EQ(text.rfind("RAZe-Analyse;;;;;;\r\nEreignis;PC-Zeit;RAZe-Zeit;", 0), 0u);
    const size_t start = text.find("\r\nAnalyse Start;");
    const size_t tmin = text.find("\r\nt-Min;");
    const size_t end = text.find("\r\nAnalyse Ende;");
    ASSERT_NE(start, std::string::npos) << text;
    ASSERT_NE(tmin, std::string::npos) << text;
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_LT(start, tmin);
    EXPECT_LT(tmin, end);
    EXPECT_NE(text.find(";15,00;20,00;1;10,50;9,25;15,00;101,50;3,98;8001;", tmin), std::string::npos) << text;
    // Written after the end marker: t-min occurred once, and the Modbus response count follows.
    EXPECT_NE(text.find("\r\nt-min kommt;1\r\n", end), std::string::npos);
    EXPECT_NE(text.find("\r\nMB-Responses;", end), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The Modbus read against pymodbus's RTU server

class RazeModbusTest : public RazeWindowTest {
protected:
    void SetUp() override
    {
        // socat links two pseudo-terminals. The window opens link_ and the Python server opens
        // server_. Both links must exist before either side starts.
        RazeWindowTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        link_ = dir_.path().toStdString() + "/raze";
        server_ = dir_.path().toStdString() + "/server";
        socat_.start("socat", {"pty,raw,echo=0,link=" + QString::fromStdString(link_),
                               "pty,raw,echo=0,link=" + QString::fromStdString(server_)});
        ASSERT_TRUE(socat_.waitForStarted(5000)) << "socat not available";
        ASSERT_TRUE(WaitUntil([&] { return ::access(link_.c_str(), F_OK) == 0 && ::access(server_.c_str(), F_OK) == 0; }));
    }
    void TearDown() override
    {
        // The terminal lets go of the line before the line goes.
        RazeWindowTest::TearDown();
        StopServer();
        socat_.kill();
        socat_.waitForFinished(5000);
    }
    // Starts the server holding these registers from register 1 on.
    void StartServer(const std::vector<uint16_t>& registers)
    {
        StopServer();
        // Register values are passed to the server as four-digit hex numbers separated by commas.
        QString values;
        for (uint16_t r : registers)
            values += QString::asprintf("%04X,", r);
        // Merged channels put the server's error output into what is read, so it appears when the
        // "ready" check fails.
        server_proc_.setProcessChannelMode(QProcess::MergedChannels);
        server_proc_.start(VT_PYTHON, {VT_RAZE_TEST_DIR "/raze_modbus_server.py", QString::fromStdString(server_), "2", values});
        ASSERT_TRUE(server_proc_.waitForStarted(5000));
        // Returns when the server prints its first line or stops running, whichever comes first.
        ASSERT_TRUE(WaitUntil([&] { return server_proc_.canReadLine() || server_proc_.state() != QProcess::Running; }, 20000));
        ASSERT_EQ(server_proc_.readLine().trimmed().toStdString(), "ready") << server_proc_.readAll().toStdString();
    }
    void StopServer()
    {
        if (server_proc_.state() != QProcess::NotRunning) {
            server_proc_.kill();
            server_proc_.waitForFinished(5000);
        }
    }
    // Big-endian registers of a double and of a float.
    static void Put(std::vector<uint16_t>& regs, double v)
    {
        // A double fills four registers, most significant first; a float fills two.
        const uint64_t u = std::bit_cast<uint64_t>(v);
        for (int i = 3; i >= 0; --i)
            regs.push_back(uint16_t(u >> (16 * i)));
    }
    static void Put(std::vector<uint16_t>& regs, float v)
    {
        const uint32_t u = std::bit_cast<uint32_t>(v);
        regs.push_back(uint16_t(u >> 16));
        regs.push_back(uint16_t(u));
    }

    QTemporaryDir dir_;
    std::string link_, server_;
    QProcess socat_, server_proc_;
};

TEST_F(RazeModbusTest, RightClickReadsTheLiveValues)
{
    std::vector<uint16_t> regs;
    // Vn as a double, then QVn, QVb, t and p as floats, then a second double that only the
    // firmware-551 read reaches.
    Put(regs, 1234567.891);
    Put(regs, 10.5f);
    Put(regs, 9.25f);
    Put(regs, -3.75f);
    Put(regs, 101.4f);
    Put(regs, 7654321.5);
    StartServer(regs);
    StartOn(link_);
    // The server is a Python process: on a busy machine its first byte may take longer than the
    // stand-in's second, and a wait that ends first shows nothing.
    RAZe_Form->edTimeout->setText("5000");

    struct Case {
        int32_t firmware;
        std::string vbTotal;
    } cases[] = {
        {550, "0,0"}, // 15 registers: no operating total (the label keeps its cleared text)
        {551, "7654321.5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        // The firmware number decides how many registers are read: 550 leaves lbVbGes as it was,
        // 551 fills it.
        RAZe_Form->Session().FirmwareVersion = c.firmware;
        // Reset for each case, so the 550 case shows that nothing wrote the label.
        RAZe_Form->Label("lbVbGes")->setText("0,0");
        const uint32_t before = RAZe_Form->Session().ModbusResponseCount;
        RightPress(RAZe_Form->btSend);
        ASSERT_TRUE(RAZe_Form->Session().Outstanding());
        ASSERT_TRUE(WaitUntil([&] { return !RAZe_Form->Session().Outstanding(); }, 10000))
            << "the Modbus read's end: the reply, or 5 s without a first byte";
        EXPECT_EQ(RAZe_Form->Session().ModbusResponseCount, before + 1);
        EXPECT_EQ(Label("lbVges"), "1234567.89");
        EXPECT_EQ(Label("lbVnGes"), "1234567.8910");
        EXPECT_EQ(Label("lbQVn"), "10.50");
        EXPECT_EQ(Label("lbQVbMess"), "9.25");
        EXPECT_EQ(Label("lbT"), "-3.75");
        EXPECT_EQ(Label("lbP"), "101.40");
        EXPECT_EQ(Label("lbVbGes"), c.vbTotal);
        EXPECT_EQ(Label("lbMessage"), "");
        EXPECT_EQ(RAZe_Form->Session().SendTag, 0);
    }
    // Another unit answers nothing the window takes: the labels stay cleared, no message.
    RAZe_Form->edTimeout->setText("1000");
    // No unit 5 answers on the line, so the read ends when its one-second wait runs out, with the
    // labels still cleared.
    RAZe_Form->edAddress->setText("5");
    RightPress(RAZe_Form->btSend);
    ASSERT_TRUE(WaitUntil([&] { return !RAZe_Form->Session().Outstanding(); }, 5000))
        << "the Modbus read's end after 1 s without a reply";
    EXPECT_EQ(Label("lbQVn"), "0,0");
    EXPECT_EQ(Label("lbMessage"), "");
}

} // namespace
