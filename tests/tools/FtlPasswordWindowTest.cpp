// The FTL password and rights window in the real main window (check mode 5) on a
// pseudo-terminal, with the line device stand-in on the far end judging every telegram's sum:
// the levels on the lamps, the identification in the caption and the window's width, the
// passwords, the ES lamp and the rights labels; replies whole and in pieces with pauses.
#include <QTimer>
#include <QtTest/QTest>

#include <string>

#include "tests/terminal/TermuSendFixture.h"
#include "tests/tools/FtlDeviceStandIn.h"
#include "tools/Formftlpw.h"

namespace {

class FtlPasswordWindowTest : public TermuWindowTest {
protected:
    void SetUp() override
    {
        TermuWindowTest::SetUp();
        device_.replies = {
            {"002NL", FtlLineDevice::Line("002    4NL")},
            {"044NL", FtlLineDevice::Line("044ABCDxyz8.24----SN0000012345NL")},
            {"002ABCDEFGHIJKLNL", FtlLineDevice::Line("820   30NL")},
            {"003NS", FtlLineDevice::Line("003    0NS")},
            {"000002NM", FtlLineDevice::Line("000 002 00A5NM")},
        };
    }
    struct Lamps {
        bool kunde, lief, ftl, es;
        friend bool operator==(const Lamps&, const Lamps&) = default;
    };
    static Lamps LampsNow()
    {
        return {FTLpwForm->ledKunde->LedOn(), FTLpwForm->ledLief->LedOn(), FTLpwForm->ledFTL->LedOn(),
                FTLpwForm->ledES->LedOn()};
    }
    // Runs the main loop until the far end heard this much more, and the transaction is over.
    static void Settle(PtyDevice<FtlLineDevice>& device, const std::string& tail)
    {
        EXPECT_TRUE(WaitUntil([&] {
            const std::string h = device.Heard();
            return h.size() >= tail.size() && h.compare(h.size() - tail.size(), tail.size(), tail) == 0 &&
                   !FTLpwForm->Link().Busy();
        })) << tail;
    }

    PtyPair pty_;
    FtlLineDevice device_;
};

TEST_F(FtlPasswordWindowTest, LevelsIdentificationPasswordsAndRights)
{
    struct Case {
        const char* name;
        size_t piece;
        int pauseMs;
    } cases[] = {{"whole replies", 0, 0}, {"replies in pieces of three bytes", 3, 30}};
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=5\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyDevice<FtlLineDevice> device(pty_.Master(), device_);
        device.Split(c.piece, c.pauseMs);

        // Shown: the levels, then the identification.
        FTLpwForm->show();
        Settle(device, "002NL00313\r044NL00319\r");
        EXPECT_EQ(LampsNow(), (Lamps{false, true, false, true}));
        EXPECT_EQ(FTLpwForm->windowTitle(), "ABCD8.24SN0000012345");
        EXPECT_EQ(FTLpwForm->width(), 405);

        // The passwords as typed, each in its place.
        for (QLineEdit* e : {FTLpwForm->edFTL, FTLpwForm->edLief, FTLpwForm->edKunde})
            e->clear();
        QTest::keyClicks(FTLpwForm->edFTL, "ABCD");
        QTest::keyClicks(FTLpwForm->edLief, "EFGH");
        QTest::keyClicks(FTLpwForm->edKunde, "IJKL");
        FTLpwForm->btSend->click();
        Settle(device, "002ABCDEFGHIJKLNL01159\r");
        EXPECT_EQ(LampsNow(), (Lamps{true, true, true, false}));

        // Rights block 2: bits 0, 2, 5 and 7.
        FTLpwForm->brRights->click();
        Settle(device, "000002NM00458\r");
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(FTLpwForm->lbB[size_t(k)]->isEnabled(), k == 0 || k == 2 || k == 5 || k == 7) << k;

        // A click on the ES lamp ends the ES level and reads the levels again.
        QTest::mouseClick(FTLpwForm->ledES, Qt::LeftButton, {}, QPoint(7, 7));
        Settle(device, "003NS00321\r002NL00313\r");
        EXPECT_EQ(LampsNow(), (Lamps{false, true, false, true}));

        device.With([](FtlLineDevice& d) { EXPECT_EQ(d.wrongSums, 0); });
        FTLpwForm->hide();
        for (QLabel* l : FTLpwForm->lbB)
            l->setEnabled(false);
    }
}

TEST_F(FtlPasswordWindowTest, WithoutAnIdentificationTheWindowIsNarrowAndClicksWaitTheirTurn)
{
    device_.replies.erase("044NL");
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=5\n");
    PtyDevice<FtlLineDevice> device(pty_.Master(), device_);
    FTLpwForm->setFixedWidth(405);
    // While the identification is awaited, a click on Lesen is ignored.
    bool clicked = false;
    QTimer click;
    click.setInterval(10);
    QObject::connect(&click, &QTimer::timeout, [&] {
        if (clicked || !FTLpwForm->Link().Busy() || device.Heard().find("044NL") == std::string::npos)
            return;
        clicked = true;
        EXPECT_EQ(FTLpwForm->Link().TransactionState, 2);
        FTLpwForm->btRead->click();
    });
    click.start();
    FTLpwForm->show();
    EXPECT_TRUE(WaitUntil([&] { return clicked && !FTLpwForm->Link().Busy(); }));
    EXPECT_EQ(FTLpwForm->width(), 202);
    EXPECT_EQ(FTLpwForm->windowTitle(), "FTL-Passwort");
    EXPECT_EQ(device.Heard(), "002NL00313\r044NL00319\r");
}

} // namespace
