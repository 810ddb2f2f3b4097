/*
 * Drives TK01Form as a user would, through radio buttons, combo lists, the text line and the OK
 * and cancel buttons. The dialog builds a control text from the choices. On OK it writes
 * K01String: two 0xFE bytes, "BLUE", the text, 0xFF and a terminating NUL. OK also fills the line
 * fields K01Baud, K01DataBits, K01Parity, K01StopBits and K01Port. The fixture shows the dialog
 * before each test, and the loops show it again after each OK so that the next case starts from a
 * shown dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <string>
#include <vector>

#include "terminal/Formk01.h"

namespace {

// The dialog as the user sees it after showing it.
class K01Fixture : public ::testing::Test {
protected:
    void SetUp() override { d.show(); }
    void TearDown() override { d.hide(); }

    // A list choice made by the user.
    static void Choose(QComboBox* list, int index)
    {
        // setCurrentIndex emits no activated signal, which Qt raises only for user choices, so the
        // signal is emitted by hand to reach the dialog's handlers.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    void RightClickK01()
    {
        // Only a press is sent, with no release; each call toggles the text line between read-only
        // and editable.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(d.edK01, &press);
    }
    QStringList BaudItems() const
    {
        QStringList items;
        for (int i = 0; i < d.cbBaud->count(); ++i)
            items << d.cbBaud->itemText(i);
        return items;
    }
    std::vector<uint8_t> StringBytes() const
    {
        std::vector<uint8_t> out;
        // Copies bytes up to and including the first NUL, so the expected vectors end in 0 and any
        // bytes after it are ignored.
        for (char c : d.K01String) {
            out.push_back(static_cast<uint8_t>(c));
            if (c == 0)
                break;
        }
        return out;
    }

    // gtest builds a new fixture for each test, so every test starts with a fresh dialog and its
    // default choices.
    TK01Form d;
};

TEST_F(K01Fixture, ChoicesBuildTheTextAndOkTheControlStringAndLine)
{
    struct Case {
        const char* name;
        QRadioButton* (*type)(TK01Form&);
        bool longPulse;
        int bits, parity, stop, baud;
        const char* text;
        TBaudRate rate;
        TDataBits dataBits;
        TParity par;
        TStopBits stopBits;
    } cases[] = {
        {"ZVEI 7N1 300", [](TK01Form& f) { return f.rbZVEI; }, false, 0, 0, 0, 0, "07N10", br300, db7, paNone, sb1},
        {"ZVEI 8O2 19200", [](TK01Form& f) { return f.rbZVEI; }, false, 1, 1, 1, 6, "08O26", br19200, db8, paOdd, sb2},
        {"IRDA long 8E1 57600", [](TK01Form& f) { return f.rbIRDA; }, true, 1, 2, 0, 5, "118E15", br57600, db8, paEven,
         sb1},
        {"IRDA short 8O2 9600", [](TK01Form& f) { return f.rbIRDA; }, false, 1, 1, 1, 2, "108O22", br9600, db8, paOdd,
         sb2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Example "ZVEI 8O2 19200": the text is '0' for ZVEI, then '8', 'O', '2', then baud index
        // 6, giving "08O26". IRDA inserts a pulse digit after its leading '1': '1' for long, '0'
        // for short.
        c.type(d)->click();
        (c.longPulse ? d.rbLPuls : d.rbSPuls)->click();
        Choose(d.cbBits, c.bits);
        Choose(d.cbParity, c.parity);
        Choose(d.cbStop, c.stop);
        Choose(d.cbBaud, c.baud);
        EXPECT_EQ(d.edK01->text().toStdString(), c.text);
        d.btOK->click();
        std::vector<uint8_t> expected = {0xFE, 0xFE, 'B', 'L', 'U', 'E'};
        for (const char* p = c.text; *p; ++p)
            expected.push_back(static_cast<uint8_t>(*p));
        expected.push_back(0xFF);
        expected.push_back(0);
        EXPECT_EQ(StringBytes(), expected);
        EXPECT_EQ(d.K01Baud, c.rate);
        EXPECT_EQ(d.K01DataBits, c.dataBits);
        EXPECT_EQ(d.K01Parity, c.par);
        EXPECT_EQ(d.K01StopBits, c.stopBits);
        d.show();
    }
}

TEST_F(K01Fixture, NotK01SendsNothingButKeepsTheLineParameters)
{
    d.rbNot->click();
    // The Not K01 list holds eight rates, so index 7 is 115200.
    EXPECT_EQ(BaudItems(), QStringList({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    Choose(d.cbBaud, 7);
    Choose(d.cbBits, 0);
    Choose(d.cbParity, 1);
    Choose(d.cbStop, 1);
    // OK then writes no control string (first byte NUL), yet bits index 0, parity 1 and stop 1
    // still give 7, odd and 2.
    EXPECT_TRUE(d.edK01->text().startsWith("No K01!"));
    d.btOK->click();
    EXPECT_EQ(d.K01String[0], 0);
    EXPECT_EQ(d.K01Baud, br115200);
    EXPECT_EQ(d.K01DataBits, db7);
    EXPECT_EQ(d.K01Parity, paOdd);
    EXPECT_EQ(d.K01StopBits, sb2);
}

// Switching type keeps the baud index where the new list has it and resets it to 0 otherwise:
// index 7 exists only in the Not K01 list.
TEST_F(K01Fixture, TypeChangesKeepTheBaudIndexOnlyWhereTheListHoldsIt)
{
    struct Step {
        const char* name;
        QRadioButton* (*type)(TK01Form&);
        int chosen;       // baud index chosen before the switch, -1 none
        QRadioButton* (*to)(TK01Form&);
        int index;        // index afterwards
        const char* item; // its text
        bool pulse;       // pulse group enabled
    } steps[] = {
        {"IRDA 5 to ZVEI keeps 5", [](TK01Form& f) { return f.rbIRDA; }, 5, [](TK01Form& f) { return f.rbZVEI; }, 5,
         "9600", false},
        {"Not K01 7 to IRDA gives 0", [](TK01Form& f) { return f.rbNot; }, 7, [](TK01Form& f) { return f.rbIRDA; }, 0,
         "2400", true},
        {"Not K01 7 to ZVEI gives 0", [](TK01Form& f) { return f.rbNot; }, 7, [](TK01Form& f) { return f.rbZVEI; }, 0,
         "300", false},
        {"ZVEI 6 to Not K01 keeps 6", [](TK01Form& f) { return f.rbZVEI; }, 6, [](TK01Form& f) { return f.rbNot; }, 6,
         "57600", false},
    };
    for (auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.type(d)->click();
        Choose(d.cbBaud, s.chosen);
        s.to(d)->click();
        EXPECT_EQ(d.cbBaud->currentIndex(), s.index);
        EXPECT_EQ(d.cbBaud->currentText(), s.item);
        // The text's last character is the baud index.
        EXPECT_TRUE(d.edK01->text().endsWith(QString::number(s.index)));
        // Only IRDA enables the pulse group.
        EXPECT_EQ(d.gbPuls->isEnabled(), s.pulse);
        d.btOK->click();
        TK01BaudList list = K01BaudList(d.Type());
        // K01Baud is the entry at the chosen index in the rate list of the current type.
        EXPECT_EQ(d.K01Baud, list.rates[s.index]);
        d.show();
    }
}

// With the line made editable, OK reads bits, parity and stop from the typed text; missing
// characters fall back to the lists, here 7N1. The baud stays at ZVEI index 3, br2400. The typed
// text goes unchanged into K01String.
TEST_F(K01Fixture, AnEditedTextGivesTheLineWhateverTheListsShow)
{
    d.rbZVEI->click();
    Choose(d.cbBits, 0);
    Choose(d.cbParity, 0);
    Choose(d.cbStop, 0);
    Choose(d.cbBaud, 3);
    EXPECT_TRUE(d.edK01->isReadOnly());
    RightClickK01();
    ASSERT_FALSE(d.edK01->isReadOnly());

    struct Case {
        const char* typed;
        TDataBits bits;
        TParity parity;
        TStopBits stop;
    } cases[] = {
        {"08E2x", db8, paEven, sb2},
        {"07X1", db7, paOdd, sb1},
        {"18O12", db8, paOdd, sb2},  // IRDA layout: pulse '8', bits 'O', parity '1', stop '2'
        {"0", db7, paNone, sb1},     // missing characters: the lists' values
        {"09", db8, paNone, sb1},
        {"", db7, paNone, sb1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.typed);
        d.edK01->clear();
        QTest::keyClicks(d.edK01, c.typed);
        d.btOK->click();
        EXPECT_EQ(d.K01DataBits, c.bits);
        EXPECT_EQ(d.K01Parity, c.parity);
        EXPECT_EQ(d.K01StopBits, c.stop);
        EXPECT_EQ(d.K01Baud, br2400);
        std::string s(d.K01String);
        EXPECT_EQ(s, std::string("\xFE\xFE" "BLUE") + c.typed + "\xFF");
        d.show();
    }
}

TEST_F(K01Fixture, TheControlStringNeverOutgrowsItsTwentyBytes)
{
    RightClickK01();
    ASSERT_FALSE(d.edK01->isReadOnly());
    d.edK01->clear();
    // The edit accepts at most 12 characters: 2 + 4 + 12 + 0xFF + NUL fills K01String's 20 bytes.
    QTest::keyClicks(d.edK01, "0123456789ABCDEFGHIJ");
    EXPECT_EQ(d.edK01->text(), "0123456789AB");
    d.btOK->click();
    EXPECT_EQ(std::string(d.K01String), std::string("\xFE\xFE" "BLUE" "0123456789AB" "\xFF"));

    // Back to read-only, a longer text set there is cut at the same bound.
    d.show();
    // The writable state survived the show, so this click makes the line read-only again.
    RightClickK01();
    EXPECT_TRUE(d.edK01->isReadOnly());
    d.edK01->setText("ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ");
    d.btOK->click();
    // A 30-character text set in code is cut as well: 0xFF lands at index 18 and NUL at index 19.
    EXPECT_EQ(static_cast<uint8_t>(d.K01String[18]), 0xFF);
    EXPECT_EQ(d.K01String[19], 0);
    EXPECT_EQ(std::string(d.K01String).size(), 19u);
}

TEST_F(K01Fixture, RightClickTogglesReadOnlyAndTheShowRebuildsTheText)
{
    d.rbIRDA->click();
    Choose(d.cbBaud, 1);
    RightClickK01();
    EXPECT_FALSE(d.edK01->isReadOnly());
    RightClickK01();
    EXPECT_TRUE(d.edK01->isReadOnly());
    d.edK01->setText("junk");
    d.hide();
    d.show();
    // Showing again discards "junk" and rebuilds the text from the choices: IRDA with the default
    // short pulse, 8E1 and baud index 1 give "108E11".
    EXPECT_EQ(d.edK01->text(), "108E11");
}

// Typed digits become "COM" plus at most three digits, and other characters are dropped;
// "/dev/ttyUSB0" is kept as typed.
TEST_F(K01Fixture, PortIsComAndTheNumberOrAPathAndStaysEmptyUntilOk)
{
    EXPECT_TRUE(d.K01Port.empty());
    struct Case {
        const char* typed;
        const char* port;
    } cases[] = {
        {"3", "COM3"},
        {"123", "COM123"},
        {"1234", "COM123"}, // three digits at most
        {"1a2", "COM12"},   // digits only
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.typed);
        d.edCOM->clear();
        QTest::keyClicks(d.edCOM, c.typed);
        d.btOK->click();
        EXPECT_EQ(d.K01Port, c.port);
        d.show();
    }
}

TEST_F(K01Fixture, CancelLeavesTheResultFields)
{
    d.rbIRDA->click();
    // The first OK with the default port line gives K01Port "COM1", which cancel must leave in
    // place.
    d.btOK->click();
    std::string before(d.K01String);
    TBaudRate baud = d.K01Baud;
    d.show();
    d.rbNot->click();
    Choose(d.cbBaud, 0);
    d.edCOM->setText("9");
    d.btAbbruch->click();
    EXPECT_EQ(std::string(d.K01String), before);
    EXPECT_EQ(d.K01Baud, baud);
    EXPECT_EQ(d.K01Port, "COM1");
    // Cancel leaves the string, baud and port from the earlier OK, and the dialog's result is
    // mrCancel.
    EXPECT_EQ(d.result(), mrCancel);
}

} // namespace
