// The main window's commands end to end: device presets, the operating-mode, auto-send and
// edit-line dialogs, the control-character buttons and their right clicks, the time inserts,
// the FTL readout's check-mode bracket, the documents and the COM status window.
#include <QDateTime>
#include <QFile>
#include <QUrl>

#include "platform/sys/Opener.h"
#include "terminal/Formauto.h"
#include "terminal/Formbetriebsartu.h"
#include "terminal/Formcom.h"
#include "terminal/DevicePresets.h"
#include "terminal/Formdevice.h"
#include "terminal/Formeditcontrolu.h"
#include "engine/Routines.h"
#include "terminal/Unixkonverteru.h"
#include "tests/platform/net/Peers.h"
#include "tests/terminal/TermuCommandsFixture.h"
#include "net/Formupdate.h"
#include "net/Udpclientu.h"
#include "terminal/About.h"
#include "terminal/Formfilesend.h"
#include "tools/Formftl.h"
#include "tools/Formftlpw.h"
#include "tools/Formpacket.h"
#include "tools/Formsms.h"
#include "tools/Formmqme.h"

namespace {

// Arms the answer before the menu click, because smDeviceClick runs the dialog modally and returns
// only after it closes; the fixture's timer polls every 5 ms until the dialog is visible, picks
// the entry and closes with result, which is mrOk unless given.
void ChooseDevice(int device, int result = mrOk)
{
    TermuCommandsFixture::Answer(DeviceForm, [device, result] {
        DeviceForm->cbDevice->setCurrentIndex(device);
        return result;
    });
    FormComPort->smDeviceClick();
}

TEST_F(SimCommandsTest, EveryDevicePresetSetsItsLineCheckModeAndEditLine)
{
    struct Case {
        int device;
        TBaudRate baud;
        TDataBits bits;
        TParity parity;
        int flow;
        int checkMode;    // the prior mode is 2
        bool crTrans;
        std::string edit; // bytes of the edit line afterwards ("" : cleared or untouched)
        bool hex;
        int monitor;      // the prior mode is 1
        bool fup, hart;
    } cases[] = {
        {0, br9600, db8, paNone, 1, 2, true, "", false, 1, false, false},
        {1, br4800, db8, paNone, 0, 5, false, "002NL", false, 1, false, false},
        {2, br4800, db7, paEven, 0, 1, false, "/?!\r\n", false, 1, false, false},
        {3, br9600, db8, paNone, 0, 6, true, "", true, 4, false, false},
        {4, br9600, db8, paEven, 2, 3, true, "", false, 1, false, false},
        {5, br38400, db8, paNone, 2, 3, true, "", false, 1, false, false},
        {6, br9600, db8, paEven, 0, 2, true, "", false, 1, false, false},
        {7, br9600, db7, paEven, 0, 2, true, "", false, 1, false, false},
        {8, br38400, db8, paNone, 1, 2, true, "", false, 1, false, false},
        {9, br38400, db8, paEven, 0, 2, true, "", false, 1, false, false},
        {10, br9600, db7, paEven, 0, 1, true, "", false, 1, false, false},
        {11, br9600, db8, paNone, 0, 2, true, "", false, 1, true, false},
        {12, br1200, db8, paOdd, 0, 2, true, "", false, 1, false, true},
        {13, br38400, db8, paNone, 1, 4, true, "", true, 1, false, false},
    };
    // The dialog lists the presets by their names, in the order of the table.
    ASSERT_EQ(DeviceForm->cbDevice->count(), 14);
    // The names come from kDevicePresets, so the dialog's order is the table's and an index picks
    // the same preset in both.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(DeviceForm->cbDevice->itemText(i), QString::fromUtf8(kDevicePresets[i].Name));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // Fresh forms for every preset, so each starts from the same prior state and not from the
        // preset before it.
        DestroyForms();
        CreateForms();
        // A prior state the "unchanged" rows keep: 19200 7O2 with Xon/Xoff, check mode 2 with
        // the receive check off, monitor mode 1.
        Start(Link() + "Baud=18\nBits=4\nParity=2\nStop=3\nFlow=2\n[Kontroll]\nCRC=2\nMonitor=1\n");
        ASSERT_TRUE(FormComPort->ComPort->Active());
        // DeviceIndex is checked first: it records the chosen entry whether or not the preset
        // changes anything else.
        ChooseDevice(c.device);
        EXPECT_EQ(FormComPort->DeviceIndex, c.device);
        EXPECT_EQ(FormComPort->ComPort->BaudRate(), c.baud);
        EXPECT_EQ(FormComPort->ComPort->DataBits(), c.bits);
        EXPECT_EQ(FormComPort->ComPort->Parity(), c.parity);
        // Every preset sets one stop bit, whatever the prior state had.
        EXPECT_EQ(FormComPort->ComPort->StopBits(), sb1);
        EXPECT_EQ(FormComPort->FlowMode, c.flow);
        // The line itself runs with the preset.
        EXPECT_EQ(device_->State().BaudRate, BaudRateValues[c.baud]);
        EXPECT_EQ(device_->State().ByteSize, c.bits == db7 ? 7 : 8);
        EXPECT_EQ(FormComPort->Engine.CheckMode, c.checkMode);
        EXPECT_EQ(FormComPort->Engine.CheckMode, c.checkMode);
        // The prior state had the receive check off, yet after each preset it is on exactly when
        // the resulting check mode is nonzero.
        EXPECT_EQ(FormComPort->Engine.RxCheckOn, c.checkMode != 0);
        EXPECT_EQ(FormComPort->Edit->CrTrans, c.crTrans);
        EXPECT_EQ(EditBytes(), c.edit);
        // Only RAZe and CardReader switch the edit line to hex, and the edit-line dialog's HEX
        // button is kept in step with it.
        EXPECT_EQ(FormComPort->Edit->HexMode(), c.hex);
        // Only RAZe changes the monitor mode, to 4; all other presets keep the prior 1.
        EXPECT_EQ(FormComPort->Display().MonitorMode(), c.monitor);
        EXPECT_EQ(FormComPort->Engine.FupMode, c.fup);
        EXPECT_EQ(FormComPort->Engine.FupMode, c.fup);
        EXPECT_EQ(FormComPort->Engine.HartMode, c.hart);
        EXPECT_EQ(FormEditControl->rbHEX->isChecked(), c.hex);
        // Only the RAZe preset opens the RAZe window.
        EXPECT_EQ(RAZe_Form->isVisible(), c.device == 3);
        // On a serial link no preset asks or warns; any message text is joined into the failure
        // output.
        EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    }
}

TEST_F(SimCommandsTest, ThePresetChosenAtShutdownIsSetUpAgainAtTheNextStart)
{
    Start(Link());
    ChooseDevice(1);
    // What closing the window does, without ending the test's event loops.
    FormComPort->SaveSettings();
    DestroyForms();
    CreateForms();
    FormComPort->show();
    // The show handler is run by hand as the shown window would run it, so start-up settings are
    // loaded without an event loop.
    FormComPort->FormShow(nullptr);
    // The saved index 1 is applied again as the FTL preset: check mode 5, its edit line and CR
    // translation off, not only the number restored.
    EXPECT_EQ(FormComPort->DeviceIndex, 1);
    EXPECT_EQ(FormComPort->Engine.CheckMode, 5);
    EXPECT_EQ(EditBytes(), "002NL");
    EXPECT_FALSE(FormComPort->Edit->CrTrans);
}

TEST_F(SimCommandsTest, AtStartUpThePresetKeepsTheSavedReceiveCheckAndHandshake)
{
    struct Case {
        std::string settings;
        int checkMode;
        bool rxCheck, fup;
    } cases[] = {
        {"[Kontroll]\nCRC=3\nSpace=0\n", 3, false, false},
        {"[Kontroll]\nCRC=3\nSpace=1\n", 3, true, false},
        {"[Kontroll]\nCRC=0\nSpace=1\n", 0, false, false},
        {"[Kontroll]\nCRC=0\nSpace=1\n[Device]\nDevice=1\n", 5, true, false},
        {"[Kontroll]\nFUP=1\n", 0, false, true},
        {"[Kontroll]\nFUP=0\n[Device]\nDevice=11\n", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        DestroyForms();
        CreateForms();
        // At start the preset's check mode wins over a saved CRC (Device=1 turns 0 into 5), the
        // saved Space decides the receive check unless the mode is 0, and FUP comes on from either
        // a saved FUP=1 or the FUP preset even with FUP=0.
        Start(Link() + c.settings);
        EXPECT_EQ(FormComPort->Engine.CheckMode, c.checkMode);
        EXPECT_EQ(FormComPort->Engine.RxCheckOn, c.rxCheck);
        EXPECT_EQ(FormComPort->Engine.RxCheckOn, c.rxCheck);
        EXPECT_EQ(FormComPort->Engine.FupMode, c.fup);
    }
    // A device chosen later sets both from the preset.
    ChooseDevice(0);
    EXPECT_FALSE(FormComPort->Engine.FupMode);
    EXPECT_FALSE(FormComPort->Engine.RxCheckOn);
}

TEST_F(SimCommandsTest, DirektAfterFtlKeepsCheckModeFiveWithRtsCts)
{
    Start(Link());
    ChooseDevice(1);
    ChooseDevice(0);
    // Direkt leaves the check mode as it was, here FTL's 5, while setting its own RTS/CTS flow (1)
    // and 9600 baud.
    EXPECT_EQ(FormComPort->Engine.CheckMode, 5);
    EXPECT_EQ(FormComPort->FlowMode, 1);
    EXPECT_EQ(FormComPort->ComPort->BaudRate(), br9600);
}

TEST_F(SimCommandsTest, CancellingTheDeviceDialogChangesNothing)
{
    Start(Link() + "Baud=18\n[Kontroll]\nCRC=3\n");
    // An engine state set by hand, to see that a cancelled device choice leaves it alone.
    FormComPort->Engine.Send1State = 0x80;
    ChooseDevice(2, mrCancel);
    // No Device entry in the settings, so the index stays at 0.
    EXPECT_EQ(FormComPort->DeviceIndex, 0);
    EXPECT_EQ(FormComPort->ComPort->BaudRate(), br19200);
    EXPECT_EQ(FormComPort->Engine.CheckMode, 3);
    EXPECT_EQ(FormComPort->Engine.Send1State, 0x80);
    EXPECT_EQ(EditBytes(), "");
}

TEST_F(TermuCommandsFixture, OnATcpLinkAPresetAsksFirstAndLeavesThePortAloneButForDdk)
{
    struct Case {
        int device;
        int answer;
        int checkMode;
        TBaudRate baud;
        TParity parity;
    } cases[] = {
        {2, mrNo, 0, br9600, paNone},
        {2, mrYes, 1, br9600, paNone},
        {9, mrYes, 0, br38400, paEven},
    };
    for (const Case& c : cases) {
        // Device times ten plus answer gives each case its own trace label.
        SCOPED_TRACE(c.device * 10 + c.answer);
        DestroyForms();
        CreateForms();
        Start("[Verbindung]\nEthernet=1\nIP=127.0.0.1\nPort=" + std::to_string(peers::FreePort()) + "\n");
        // Earlier messages are dropped, so only the question this click raises is counted.
        boxes_.Clear();
        // The next message box is answered with this result.
        boxes_.Then(c.answer);
        // Armed only when the device dialog will open: the fixture's timer keeps polling until
        // that dialog shows, so an unused answer would close a later run.
        if (c.answer == mrYes)
            Answer(DeviceForm, [&c] {
                DeviceForm->cbDevice->setCurrentIndex(c.device);
                return int(mrOk);
            });
        FormComPort->smDeviceClick();
        ASSERT_EQ(boxes_.Texts().size(), 1);
        EXPECT_EQ(boxes_.Texts()[0],
                  QStringLiteral("TCP/IP (Ethernet) ist aktiv!\nSoll wirklich ein Gerät ausgewählt werden?"));
        EXPECT_EQ(FormComPort->DeviceIndex, c.answer == mrYes ? c.device : 0);
        // IEC's check mode 1 is taken, but its 4800 7E1 line is not; only the DDK preset sets the
        // port, to 38400 with even parity.
        EXPECT_EQ(FormComPort->Engine.CheckMode, c.checkMode);
        EXPECT_EQ(FormComPort->ComPort->BaudRate(), c.baud);
        EXPECT_EQ(FormComPort->ComPort->Parity(), c.parity);
        EXPECT_EQ(FormComPort->ComPort->DataBits(), db8);
        // The TCP link is still the active one, so the serial port stays closed in every case.
        EXPECT_FALSE(FormComPort->ComPort->Active());
    }
}

TEST_F(SimCommandsTest, ControlButtonsInsertIntoTheEditLineOrSendWithTheReceiveWindowFocused)
{
    Start(Link());
    FocusEdit();
    // With the edit line focused the buttons insert instead of sending.
    ASSERT_FALSE(FormComPort->ControlButtonsSend);
    EXPECT_EQ(FormComPort->sbControl[0]->toolTip(), QStringLiteral("Rechtsklick CRC16-CCITT (1021) einfügen"));
    EXPECT_EQ(FormComPort->sbControl[1]->toolTip(), QStringLiteral("Rechtsklick CRC16-Kermit (8408) einfügen"));
    for (QToolButton* b : {FormComPort->sbControl[9], FormComPort->sbNOW, FormComPort->sbUNIX})
        EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    // Anything sent during start-up is taken away, so the checks below see only what the clicks
    // sent.
    device_->TakeSent();
    for (int code : {2, 17, 19, 31})
        FormComPort->sbControl[code]->click();
    EXPECT_EQ(EditBytes(), std::string("\x02\x11\x13\x1F", 4));
    EXPECT_EQ(device_->TakeSent(), "");

    FocusMemo();
    ASSERT_TRUE(FormComPort->ControlButtonsSend);
    // The right-click tooltips on NUL and SOH are only present while the buttons insert.
    EXPECT_TRUE(FormComPort->sbControl[1]->toolTip().isEmpty());
    // Buttons 9, NOW and UNIX turn from blue to black when the receive window has the focus.
    for (QToolButton* b : {FormComPort->sbControl[9], FormComPort->sbNOW, FormComPort->sbUNIX})
        EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(Qt::black));
    for (int code : {0, 3, 27})
        FormComPort->sbControl[code]->click();
    // Waits for three bytes for up to a second; the NUL byte must be sent too.
    EXPECT_EQ(device_->WaitSent(3, 1000), std::string("\x00\x03\x1B", 3));
    // Sending leaves the edit line's earlier inserts untouched.
    EXPECT_EQ(EditBytes(), std::string("\x02\x11\x13\x1F", 4));
    EXPECT_EQ(FormComPort->sbControl[5]->text(), QStringLiteral("ENQ"));
    EXPECT_EQ(FormComPort->sbControl[17]->text(), QStringLiteral("XON"));
    EXPECT_EQ(FormComPort->sbControl[19]->text(), QStringLiteral("XOFF"));
}

TEST_F(SimCommandsTest, RightClicksOnNulSohAndUsAppendCrcsAndAllByteValues)
{
    Start(Link());
    struct Case {
        int button;
        std::string before;
        bool editFocused;
        std::string appended;
    } cases[] = {
        {0, "123456789", true, "\x29\xB1"},
        {1, "123456789", true, "\x21\x89"},
        {0, "", true, ""},
        {1, "", true, ""},
        {0, "123456789", false, ""},
        {31, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        FormComPort->Edit->Clear();
        FormComPort->Edit->SetText(int(c.before.size()), c.before.data());
        if (c.editFocused)
            FocusEdit();
        else
            FocusMemo();
        // Press delivers a mouse press with the right button, which reaches the button's handler
        // without a click.
        Press(FormComPort->sbControl[c.button], Qt::RightButton);
        EXPECT_EQ(EditBytes(), c.before + c.appended);
    }
    FormComPort->Edit->Clear();
    FocusEdit();
    // With the edit line focused, the right click on US appends all 256 byte values in order, NUL
    // included.
    Press(FormComPort->sbControl[31], Qt::RightButton);
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(EditBytes(), all);
    // A right click never clicks: nothing was sent.
    EXPECT_EQ(device_->TakeSent(), "");
}

TEST_F(SimCommandsTest, NowAndUnixPutEightHexDigitsInTheCaseOfHexGross)
{
    Start(Link());
    FocusEdit();
    // The check value is built the way the program builds it, from the local time text through
    // YyMmDdHhMmSsToUnix, so time zone handling cannot make the comparison differ.
    auto unixNow = [] {
        const QByteArray t = QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")).toLatin1();
        return YyMmDdHhMmSsToUnix(t.constData());
    };
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper);
        // The upper-case box in the operating-mode window decides the case of the hex digits
        // inserted.
        FormBArt->cbBigAscii->setChecked(upper);
        FormComPort->Edit->Clear();
        // Taken before and after the click, the two values bound the inserted one even if a second
        // passes in between.
        const uint32_t before = unixNow();
        FormComPort->sbNOW->click();
        const uint32_t after = unixNow();
        const std::string text = EditBytes();
        // Exactly eight characters: the value is zero-padded to eight hex digits.
        ASSERT_EQ(text.size(), 8u);
        const uint32_t value = uint32_t(std::stoul(text, nullptr, 16));
        EXPECT_GE(value, before);
        EXPECT_LE(value, after);
        char expected[9];
        // Formatting the parsed value again with the same pattern checks both the zero padding and
        // the letter case.
        snprintf(expected, sizeof expected, upper ? "%08X" : "%08x", value);
        EXPECT_EQ(text, expected);
    }

    struct Case {
        std::string typed;
        bool upper;
        int result;
        std::string inserted;
    } cases[] = {
        {"09.07.2008 16.30.23", true, mrOk, "4874E79F"},
        {"09.07.2008 16.30.23", false, mrOk, "4874e79f"},
        {"01.01.1970 00.00.00", true, mrOk, "00000000"},
        {"09.07.2008 16.30.23", true, mrCancel, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FormBArt->cbBigAscii->setChecked(c.upper);
        FormComPort->Edit->Clear();
        Answer(UNIXkonverter, [&c] {
            UNIXkonverter->Edit2->setText(QString::fromStdString(c.typed));
            if (c.result == mrOk)
                UNIXkonverter->Button3->click();
            else
                UNIXkonverter->Button2->click();
            // The button click has already set the dialog's result, and returning it closes the
            // run with that same result.
            return UNIXkonverter->result();
        });
        FormComPort->sbUNIX->click();
        EXPECT_EQ(EditBytes(), c.inserted);
    }
}

TEST_F(SimCommandsTest, NowRightClickInCheckModeFiveAppendsTheDateTelegram)
{
    Start(Link() + "[Kontroll]\nCRC=5\n");
    FocusEdit();
    // With check mode 5 the right click on NOW appends to what is there: three digits here, then a
    // two-byte head, a 17-character date and time, and a two-byte tail, 24 bytes in all.
    FormComPort->Edit->SetText(3, "123");
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy HH:mm:ss"));
    Press(FormComPort->sbNOW, Qt::RightButton);
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy HH:mm:ss"));
    const std::string text = EditBytes();
    ASSERT_EQ(text.size(), 24u) << text;
    EXPECT_EQ(text.substr(0, 5), "123#U");
    EXPECT_EQ(text.substr(22), "NS");
    const QString stamp = QString::fromStdString(text.substr(5, 17));
    // The stamp may fall on either side of a second boundary, so both readings are accepted.
    EXPECT_TRUE(stamp == before || stamp == after) << text;

    // In any other check mode the same right click appends nothing.
    FormComPort->Engine.CheckMode = 1;
    FormComPort->Edit->Clear();
    Press(FormComPort->sbNOW, Qt::RightButton);
    EXPECT_EQ(EditBytes(), "");
}

TEST_F(SimCommandsTest, TheOperatingModeDialogShowsTheModesAndTakesThemOnlyOnOk)
{
    Start(Link() + "[Kontroll]\nCRC=3\nSpace=1\nMonitor=2\n");
    struct Case {
        int result;
        int checkIndex;
        bool rxBox;
        int monitor;
        int checkMode, expectMonitor;
        bool rxCheck, crTrans;
    } cases[] = {
        {mrCancel, 5, true, 4, 3, 2, true, true},
        {mrOk, 0, true, 4, 0, 4, false, true},
        {mrOk, 5, true, 1, 5, 1, true, false},
        {mrOk, 1, false, 0, 1, 0, false, true},
    };
    // The cases run in sequence on one window, so each starts from the modes the case before left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkIndex * 10 + c.result);
        // Read before the dialog opens and captured by value, since the checks inside run while
        // the dialog is up.
        const int shownCheck = FormComPort->Engine.CheckMode;
        const int shownMonitor = FormComPort->Display().MonitorMode();
        Answer(FormBArt, [&c, shownCheck, shownMonitor] {
            // The dialog shows the window's values.
            EXPECT_EQ(FormBArt->cbCRC->currentIndex(), shownCheck);
            EXPECT_EQ(FormBArt->cbMon->currentIndex(), shownMonitor);
            FormBArt->cbCRC->setCurrentIndex(c.checkIndex);
            FormBArt->cbRecBCC->setChecked(c.rxBox);
            FormBArt->cbMon->setCurrentIndex(c.monitor);
            return c.result;
        });
        FormComPort->smModeClick();
        // Cancel keeps check mode 3 and monitor mode 2; OK with index 0 turns the receive check
        // off despite the box; index 5 turns CR translation off, and index 1 brings it back.
        EXPECT_EQ(FormComPort->Engine.CheckMode, c.checkMode);
        EXPECT_EQ(FormComPort->Engine.CheckMode, c.checkMode);
        EXPECT_EQ(FormComPort->Engine.RxCheckOn, c.rxCheck);
        EXPECT_EQ(FormComPort->Engine.RxCheckOn, c.rxCheck);
        EXPECT_EQ(FormComPort->Display().MonitorMode(), c.expectMonitor);
        EXPECT_EQ(FormComPort->Edit->CrTrans, c.crTrans);
    }
}

TEST_F(SimCommandsTest, TheRazeCheckModeSurvivesTheOperatingModeDialog)
{
    Start(Link());
    ChooseDevice(3);
    ASSERT_EQ(FormComPort->Engine.CheckMode, 6);
    // OK without touching anything: the dialog has no entry for mode 6, so it must hand the RAZe
    // mode back unchanged.
    Answer(FormBArt, [] { return int(mrOk); });
    FormComPort->smModeClick();
    EXPECT_EQ(FormComPort->Engine.CheckMode, 6);
}

TEST_F(SimCommandsTest, TheAutoSendDialogTakesItsValuesOnlyOnOk)
{
    Start(Link() + "[Kontroll]\nAutoTime=1500\nAutoStart=13\n");
    Answer(AutoForm, [] {
        // The dialog is loaded with the engine's current values from the settings.
        EXPECT_EQ(AutoForm->Edit1->text().toInt(), 1500);
        EXPECT_EQ(AutoForm->Edit2->text().toInt(), 13);
        AutoForm->Edit1->setText(QStringLiteral("250"));
        AutoForm->Edit2->setText(QStringLiteral("3"));
        // Cancel after changing both fields must leave the engine's values as they were.
        return int(mrCancel);
    });
    FormComPort->smAutoClick();
    EXPECT_EQ(FormComPort->Engine.AutoTime, 1500);
    EXPECT_EQ(FormComPort->Engine.AutoStartChar, 13);
    Answer(AutoForm, [] {
        AutoForm->Edit1->setText(QStringLiteral("250"));
        AutoForm->Edit2->setText(QStringLiteral("3"));
        return int(mrOk);
    });
    FormComPort->smAutoClick();
    EXPECT_EQ(FormComPort->Engine.AutoTime, 250);
    EXPECT_EQ(FormComPort->Engine.AutoStartChar, 3);
}

TEST_F(SimCommandsTest, TheEditLineOptionsSwitchModeClearOrChangeNothing)
{
    Start(Link());
    struct Case {
        std::function<void()> choose;
        bool startHex;
        bool hex;
        std::string bytes;
    } cases[] = {
        {[] { FormEditControl->rbHEX->click(); }, false, true, "AB"},
        {[] { FormEditControl->rbASCII->click(); }, true, false, "AB"},
        {[] { FormEditControl->Button1->click(); }, false, false, ""},
        {[] { FormEditControl->Button2->click(); }, true, true, "AB"},
        {[] { FormEditControl->close(); }, false, false, "AB"},
    };
    // The cases have no names, so the running index labels each one.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        FormComPort->Edit->Clear();
        FormComPort->Edit->SetHexMode(c.startHex);
        FormComPort->Edit->SetText(2, "AB");
        // The radio buttons are set to match the starting mode, so clicking the other one is a
        // real change and clicking the same one would not be.
        FormEditControl->rbASCII->setChecked(!c.startHex);
        FormEditControl->rbHEX->setChecked(c.startHex);
        Answer(FormEditControl, [&c] {
            c.choose();
            // Returns whatever result the click or close left in the dialog, which the run then
            // ends with.
            return FormEditControl->result();
        });
        // A right click on the edit line's viewport opens the edit-line options.
        Press(FormComPort->Edit->viewport(), Qt::RightButton);
        EXPECT_EQ(FormComPort->Edit->HexMode(), c.hex);
        // HEX and ASCII switch the mode and keep the bytes, Button1 clears them, and Abbruch or
        // the close box change nothing.
        EXPECT_EQ(EditBytes(), c.bytes);
    }
}

TEST_F(SimCommandsTest, TheSendButtonFollowsTheEditLine)
{
    Start(Link());
    struct Case {
        int checkMode;
        std::string text;
        bool enabled;
    } cases[] = {
        {0, "", false}, {0, "A", true}, {5, "12", false}, {5, "123", true}, {1, "12", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkMode * 10 + int(c.text.size()));
        FormComPort->Engine.CheckMode = c.checkMode;
        FormComPort->Edit->Clear();
        // Automatic sending is switched on before each text, so a disabled button can be seen
        // switching it off again.
        FormComPort->Engine.AutoSendOn = true;
        FormComPort->Edit->SetText(int(c.text.size()), c.text.data());
        EXPECT_EQ(FormComPort->sbSend->isEnabled(), c.enabled);
        // An edit line that cannot be sent ends automatic sending.
        if (!c.enabled) {
            EXPECT_FALSE(FormComPort->Engine.AutoSendOn);
        }
    }
}

TEST_F(SimCommandsTest, TheFtlWindowRunsModalAtTheMainWindow)
{
    Start(Link() + "[Kontroll]\nCRC=5\n");
    // A known position, so the FTL window's own position can be compared with it.
    FormComPort->move(140, 90);
    QPoint at;
    Answer(FTL_Form, [&at] {
        at = FTL_Form->pos();
        return int(mrOk);
    });
    FormComPort->FTLFunktion1->trigger();
    EXPECT_EQ(at, FormComPort->pos());
    EXPECT_FALSE(FTL_Form->isVisible());
    // The FTL readout ends with the terminal's check mode still 5.
    EXPECT_EQ(FormComPort->Engine.CheckMode, 5); // the terminal leaves its check mode to the window
}

TEST_F(SimCommandsTest, DocumentsAndTheHomePageOpenThroughTheDesktop)
{
    Start(Link());
    std::vector<QUrl> opened;
    // The handler records each URL the program asks the desktop to open, so nothing is really
    // opened.
    Opener::SetHandler([&opened](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    const QString pdf = QString::fromStdString(Paths::ProgramFolder()) + QStringLiteral("/Veltrum.pdf");
    // An empty file is made only when none exists, and removed afterwards, so an installed file is
    // left alone.
    const bool madePdf = !QFile::exists(pdf);
    if (madePdf) {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FormComPort->PDFHilfe1->trigger();
    FormComPort->smInternet->trigger();
    // The handler is reset before the asserts, because a failing ASSERT returns early and would
    // leave it installed.
    Opener::SetHandler({});
    if (madePdf)
        QFile::remove(pdf);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toLocalFile(), pdf);
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("http"));
}

TEST_F(SimCommandsTest, MenuEntriesShowTheirWindows)
{
    Start(Link());
    struct Case {
        QAction* action;
        QDialog* window;
        bool modal;
        int answer; // what the user closes a modal window with
    } cases[] = {
        {FormComPort->Packet1, PacketForm, false, mrOk},
        {FormComPort->smSMS, SMSform, false, mrOk},
        {FormComPort->smFileSend, FileSendForm, false, mrOk},
        {FormComPort->NTPServerabrufen1, SNTPForm, true, mrOk},
        // The update window's OK would mean "installer started, end the program".
        {FormComPort->smUpdate, UpdateForm, true, mrCancel},
        {FormComPort->smInfo, JovAboutBox, true, mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action->text().toStdString());
        bool shown = false;
        // Only modal windows are answered: their trigger blocks until they close, while the others
        // are simply shown.
        if (c.modal)
            Answer(c.window, [&shown, &c] {
                shown = true;
                return c.answer;
            });
        c.action->trigger();
        if (c.modal)
            EXPECT_TRUE(shown);
        else
            EXPECT_TRUE(c.window->isVisible());
        // Each window is closed, so the next case starts with nothing open.
        c.window->close();
    }
}

TEST_F(SimCommandsTest, UnixRightClickInCheckModeFiveShowsThePasswordWindowAboveTheMainWindow)
{
    Start(Link() + "[Kontroll]\nCRC=5\n");
    // The main window is put at a known place before the password window is shown.
    FormComPort->move(100, 50);
    Press(FormComPort->sbUNIX, Qt::RightButton);
    ASSERT_TRUE(FTLpwForm->isVisible());
    // The main window is moved down to y 200, and the password window is put at y 10 above it, at
    // the same x.
    EXPECT_EQ(FormComPort->y(), 200);
    EXPECT_EQ(FTLpwForm->y(), 10);
    EXPECT_EQ(FTLpwForm->x(), FormComPort->x());
}

TEST_F(TermuCommandsFixture, TheComStatusWindowTogglesItsModeAndClearsItsCounters)
{
    ComForm->show();
    EXPECT_EQ(ComForm->gbComStatus->Tag, 1);
    // A right click toggles the Tag between 1 and 0; a left click leaves it.
    Press(ComForm->gbComStatus, Qt::RightButton);
    EXPECT_EQ(ComForm->gbComStatus->Tag, 0);
    Press(ComForm->gbComStatus, Qt::LeftButton);
    EXPECT_EQ(ComForm->gbComStatus->Tag, 0);
    Press(ComForm->gbComStatus, Qt::RightButton);
    EXPECT_EQ(ComForm->gbComStatus->Tag, 1);

    ComForm->lbComError->Tag = 3;
    ComForm->lbComError->setText(QStringLiteral("3"));
    ComForm->lbComError2->setText(QStringLiteral("2"));
    ComForm->lbComError3->setText(QStringLiteral("17"));
    ComForm->lbComMessage->setText(QStringLiteral("Timeout"));
    // The double click is built and sent directly, so it reaches the group box at once.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), ComForm->gbComStatus->mapToGlobal(QPointF(3, 3)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ComForm->gbComStatus, &dbl);
    EXPECT_EQ(ComForm->lbComMessage->text(), QStringLiteral("---"));
    // The double click blanks the message and the three counters and keeps their old texts in the
    // message's tooltip.
    EXPECT_EQ(ComForm->lbComMessage->toolTip(), QStringLiteral("cleared 3, 2, 17"));
    for (QLabel* l : {ComForm->lbComError, ComForm->lbComError2, ComForm->lbComError3})
        EXPECT_EQ(l->text(), QStringLiteral("---"));
    EXPECT_EQ(ComForm->lbComError->Tag, 3);
    ComForm->close();
    // Closing the window resets the Tag to 0, although the toggles had left it at 1.
    EXPECT_EQ(ComForm->gbComStatus->Tag, 0);
}

} // namespace
