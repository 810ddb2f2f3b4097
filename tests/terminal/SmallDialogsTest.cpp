/*
 * Checks four of the terminal's dialogs run modally (operating mode, device choice, auto-send
 * values, edit-line options) and the COM status window shown on its own: their captions, list
 * contents, start states, how values go in and come back, and the result each way of closing
 * gives. Each modal case sets the controls inside the callback RunModal runs while the dialog is
 * up, then reads the values back after it returns. ExpectCancelWays is shared by the modal
 * dialogs: Cancel must be the default button, and the Cancel button, Esc and the close box must
 * each end the run with mrCancel.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/comm/CommBackend.h"
#include "terminal/Formauto.h"
#include "terminal/Formbetriebsartu.h"
#include "terminal/Formcom.h"
#include "terminal/Formdevice.h"
#include "terminal/Formeditcontrolu.h"
#include "tests/terminal/ModalRun.h"

namespace {

// Every modal dialog closes the same three ways with Cancel.
template <class Dialog>
void ExpectCancelWays(Dialog* d, QPushButton* cancel)
{
    // As the default button, Cancel is what Enter presses, so a stray Enter never confirms the
    // dialog.
    EXPECT_TRUE(cancel->isDefault());
    // The same dialog object is run three times, so it must open again cleanly after each close.
    EXPECT_EQ(RunModal(d, [cancel] { cancel->click(); }), mrCancel);
    EXPECT_EQ(RunModal(d, [d] { QTest::keyClick(d, Qt::Key_Escape); }), mrCancel);
    // Closing through the window's close box must count as Cancel too, not leave mrNone.
    EXPECT_EQ(RunModal(d, [d] { d->close(); }), mrCancel);
}

TEST(OperatingModeDialogTest, ListsAndStartStateAreTheTerminals)
{
    TFormBArt d;
    EXPECT_EQ(d.windowTitle(), "Betriebsart einstellen");
    // The item texts are collected in order, so the comparison checks the count and the position
    // of each entry, and the position is the index stored as the mode.
    QStringList mon, crc;
    for (int i = 0; i < d.cbMon->count(); ++i)
        mon << d.cbMon->itemText(i);
    for (int i = 0; i < d.cbCRC->count(); ++i)
        crc << d.cbCRC->itemText(i);
    EXPECT_EQ(mon, QStringList({"Alle Zeichen ausgeben", "Zeichen <20H -> neue Zeile", "Zeichen <20H +40H",
                                "Zeichen <20H im Klartext", "Alle Zeichen Hexadezimal"}));
    EXPECT_EQ(crc, QStringList({"Ohne CRC/BCC", "BCC-XOR (IEC)", "BCC-XOR (DFÜ)", "CRC16 (VER910)",
                                "LRC (CardReader)", "SUM (FTL)"}));
    // Upper-case hex and the fast display option are ticked in a fresh dialog.
    EXPECT_TRUE(d.cbBigAscii->isChecked());
    EXPECT_TRUE(d.cbO1->isChecked());
    // HexTimeFormat follows the upper-case box, giving the printf format later used for the time
    // inserts: ticked gives upper-case hex digits, unticked lower-case.
    EXPECT_STREQ(d.HexTimeFormat(), "%08X");
    d.cbBigAscii->setChecked(false);
    EXPECT_STREQ(d.HexTimeFormat(), "%08x");
    // The controls carry object names, so a lookup by name finds the same widgets the members
    // point to.
    EXPECT_EQ(d.findChild<QComboBox*>("cbCRC"), d.cbCRC);
    EXPECT_EQ(d.findChild<QCheckBox*>("cbRecBCC"), d.cbRecBCC);
}

// The six values of each TOperatingMode in the cases are read in the order the comparisons below
// check them: MonitorMode, LocalEcho, CheckMode, RxCheckOn, FupMode, FastDisplay.
TEST(OperatingModeDialogTest, OkTakesTheChoicesWithTheReceiveCheckRule)
{
    struct Case {
        const char* name;
        TOperatingMode start;
        std::function<void(TFormBArt&)> user;
        TOperatingMode expected;
    } cases[] = {
        {"no check mode turns the receive check off whatever the box shows",
         {0, false, 1, true, false, true},
         [](TFormBArt& d) {
             // The start has check mode 1 with the receive check on; choosing index 0 must switch
             // the receive check off even though the box is ticked.
             d.cbCRC->setCurrentIndex(0);
             d.cbRecBCC->setChecked(true);
         },
         {0, false, 0, false, false, true}},
        {"a check mode takes the box",
         {0, false, 0, false, false, true},
         [](TFormBArt& d) {
             // With a real check mode the receive check follows the box: index 3 ticked gives mode
             // 3 with the check on.
             d.cbCRC->setCurrentIndex(3);
             d.cbRecBCC->setChecked(true);
         },
         {0, false, 3, true, false, true}},
        {"monitor mode, echo, FUP and display come back",
         {4, true, 5, false, false, true},
         [](TFormBArt& d) {
             d.cbMon->setCurrentIndex(2);
             d.cbLocal->setChecked(false);
             d.cbFup->setChecked(true);
             d.cbO1->setChecked(false);
         },
         {2, false, 5, false, true, false}},
        {"the RAZe check mode has no entry and stays",
         {4, false, 6, true, false, true}, [](TFormBArt&) {}, {4, false, 6, true, false, true}},
        {"a monitor mode out of range stays",
         {9, false, 1, false, false, true}, [](TFormBArt&) {}, {9, false, 1, false, false, true}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFormBArt d;
        // WriteSettings loads the start into the controls; ReadSettings is handed the start too,
        // so a value no control can show comes back unchanged.
        d.WriteSettings(c.start);
        // Check mode 6 lies past the six entries (indices 0 to 5), so the box selects nothing.
        if (c.start.CheckMode == 6) {
            EXPECT_EQ(d.cbCRC->currentIndex(), -1);
        }
        // ASSERT rather than EXPECT: without OK the values read back would mean nothing.
        ASSERT_EQ(RunModal(&d, [&] {
                      c.user(d);
                      d.BitBtn1->click();
                  }),
                  mrOk);
        TOperatingMode got = d.ReadSettings(c.start);
        EXPECT_EQ(got.MonitorMode, c.expected.MonitorMode);
        EXPECT_EQ(got.LocalEcho, c.expected.LocalEcho);
        EXPECT_EQ(got.CheckMode, c.expected.CheckMode);
        EXPECT_EQ(got.RxCheckOn, c.expected.RxCheckOn);
        EXPECT_EQ(got.FupMode, c.expected.FupMode);
        EXPECT_EQ(got.FastDisplay, c.expected.FastDisplay);
    }
}

TEST(OperatingModeDialogTest, CancelWays)
{
    TFormBArt d;
    ExpectCancelWays(&d, d.btAbbruch);
}

TEST(DeviceDialogTest, FourteenPresetsAndTheChosenIndex)
{
    TDeviceForm d;
    EXPECT_EQ(d.windowTitle(), "Geräte Auswahl");
    QStringList items;
    for (int i = 0; i < d.cbDevice->count(); ++i)
        items << d.cbDevice->itemText(i);
    EXPECT_EQ(items, QStringList({"Direkt, 9600, 8N1", "FTL, 4800, 8N1", "IEC, 4800, 7E1", "RAZe", "VER910",
                                  "VER910, Modem", "MRG2200", "DSfG-DFÜ", "DSfG-DFÜ, Modem", "DSfG-DFÜ, DDK",
                                  "LAKS", "FUP", "HART", "CardReader"}));

    // SetDeviceIndex preselects the entry the dialog opens with.
    d.SetDeviceIndex(2);
    EXPECT_EQ(d.cbDevice->currentIndex(), 2);
    ASSERT_EQ(RunModal(&d, [&] {
                  d.cbDevice->setCurrentIndex(12);
                  d.btOK->click();
              }),
              mrOk);
    // The argument is what comes back when nothing is selected; here the box's 12 wins over it.
    EXPECT_EQ(d.ChosenDevice(2), 12);

    // An index from a damaged settings file selects nothing, and OK keeps it rather than
    // handing back -1.
    d.SetDeviceIndex(20);
    EXPECT_EQ(d.cbDevice->currentIndex(), -1);
    ASSERT_EQ(RunModal(&d, [&] { d.btOK->click(); }), mrOk);
    EXPECT_EQ(d.ChosenDevice(20), 20);
    // The cancel checks run on the dialog that has already been shown twice.
    ExpectCancelWays(&d, d.btAbbruch);
}

TEST(AutoSendDialogTest, ValuesGoInAsDecimalTextAndComeBackOnOk)
{
    TAutoForm d;
    EXPECT_EQ(d.windowTitle(), "Automatik");
    // A fresh dialog holds zero-padded defaults, while WriteValues below writes plain decimal
    // without padding.
    EXPECT_EQ(d.Edit1->text(), "001000");
    EXPECT_EQ(d.Edit2->text(), "003");
    struct Case {
        const char* time;
        const char* trigger;
        int32_t expectedTime;
        uint8_t expectedTrigger;
    } cases[] = {
        {"250", "13", 250, 13},
        {"001000", "000", 1000, 0},
        {"500", "255", 500, 255},
        {"abc", "256", 2000, 7}, // neither is taken
        {"", "-1", 2000, 7},
        {"40", "x", 40, 7},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " / " + c.trigger);
        // Both values are reset before each case, so a field that is not taken shows up as 2000 or
        // 7.
        int32_t autoTime = 2000;
        uint8_t trigger = 7;
        d.WriteValues(autoTime, trigger);
        EXPECT_EQ(d.Edit1->text(), "2000");
        EXPECT_EQ(d.Edit2->text(), "7");
        ASSERT_EQ(RunModal(&d, [&] {
                      d.Edit1->clear();
                      QTest::keyClicks(d.Edit1, c.time);
                      d.Edit2->clear();
                      QTest::keyClicks(d.Edit2, c.trigger);
                      d.BitBtn1->click();
                  }),
                  mrOk);
        // ReadValues overwrites a variable only when its field parses: the time takes any decimal
        // number, leading zeros read as decimal, while the trigger takes only 0 to 255, so "256",
        // "-1" and "x" leave 7.
        d.ReadValues(autoTime, trigger);
        EXPECT_EQ(autoTime, c.expectedTime);
        EXPECT_EQ(trigger, c.expectedTrigger);
    }
    ExpectCancelWays(&d, d.Button2);
}

TEST(EditLineDialogTest, EachControlClosesWithItsResult)
{
    TFormEditControl d;
    EXPECT_EQ(d.windowTitle(), "Editzeile");
    // A dialog that has not run yet has no result.
    EXPECT_EQ(d.result(), mrNone);
    EXPECT_TRUE(d.rbASCII->isChecked());
    struct Case {
        const char* name;
        std::function<void()> user;
        int result;
    } cases[] = {
        {"ASCII", [&] { d.rbASCII->click(); }, 129},
        {"HEX", [&] { d.rbHEX->click(); }, 130},
        {"ASCII again after HEX", [&] { d.rbASCII->click(); }, 129},
        {"clear", [&] { d.Button1->click(); }, 132},
        {"Abbruch", [&] { d.Button2->click(); }, 3},
        {"close box", [&] { d.close(); }, 2},
        {"Esc", [&] { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
    };
    // The cases run one after another on one dialog; each click on a control closes it with that
    // control's code, the close box and Esc give the same code, 2, and Abbruch gives 3.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunModal(&d, c.user), c.result);
    }
}

TEST(EditLineDialogTest, TickingHexInCodeNeitherClosesNorSetsAResult)
{
    TFormEditControl d;
    bool stillOpen = false;
    int result = RunModal(&d, [&] {
        // Setting the radio button from code, unlike a click, must not close the dialog.
        d.rbHEX->setChecked(true);
        // Queued events run first, so a deferred close would already have hidden the dialog before
        // the visibility check.
        QApplication::processEvents();
        stillOpen = d.isVisible();
        d.Button2->click();
    });
    EXPECT_TRUE(stillOpen);
    // Result 3 is Abbruch's, so ticking HEX set no result of its own.
    EXPECT_EQ(result, 3);
    EXPECT_TRUE(d.rbHEX->isChecked());
}

// A port error's text runs over several lines in the narrow status window: the window makes
// room for every line instead of squeezing the label, and keeps its width.
TEST(ComStatusWindowTest, AnErrorTextOfSeveralLinesIsShownWhole)
{
    TComForm f;
    // Shown and settled first, so the measured size is the laid-out one, not the size before the
    // first layout.
    f.show();
    QApplication::processEvents();
    const QSize size = f.size();
    const int width = size.width();
    for (const std::string& text : {comm::GoneText("/dev/ttyUSB0"), comm::DeniedText("/dev/ttyUSB0", "dialout")}) {
        SCOPED_TRACE(text);
        f.lbComMessage->setText(QString::fromStdString(text));
        // Several rounds, because a relayout can post further layout events of its own.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        EXPECT_EQ(f.width(), width);
        const QLabel* m = f.lbComMessage;
        // Taller than one line at the label's width means the text really wraps, so the room
        // checks below are not trivially met.
        EXPECT_GT(m->heightForWidth(m->width()), m->fontMetrics().lineSpacing()) << "the text wraps";
        EXPECT_GE(m->height(), m->heightForWidth(m->width())) << "every line has room";
        EXPECT_LT(m->geometry().bottom(), f.lbComError->geometry().top()) << "nothing overlaps the counters";
    }
    // A one-line text must bring back the exact original size, so the window shrinks again and
    // does not keep the grown height.
    f.lbComMessage->setText(QStringLiteral("ok"));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(f.size(), size) << "short again";
}

} // namespace
