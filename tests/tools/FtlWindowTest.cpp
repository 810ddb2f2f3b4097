// The FTL readout window in the real main window on a pseudo-terminal, with the meter stand-in
// on the far end: the window signs the meter on and shows its date and temperature, whole or
// in pieces with pauses; Stop and closing the window end the polling, and the terminal has its
// check mode back afterwards.
#include <QTimer>
#include <QtTest/QTest>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/platform/net/Peers.h"
#include "tests/terminal/TermuSendFixture.h"
#include "tests/tools/FtlDeviceStandIn.h"
#include "tools/Formftl.h"

namespace {

class FtlWindowTest : public TermuWindowTest {
protected:
    // Runs the window from the main window's menu; step runs every 20 ms while the window is up
    // (the Start button has been clicked by then). A run that takes longer than 20 s is closed.
    void RunWindow(const std::function<void()>& step)
    {
        QTimer watch;
        watch.setInterval(20);
        bool started = false;
        const auto begin = std::chrono::steady_clock::now();
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!FTL_Form->isVisible())
                return;
            if (!started) {
                started = true;
                captions.push_back(FTL_Form->windowTitle().toStdString());
                QTimer::singleShot(0, [] { FTL_Form->btStart->click(); });
                return;
            }
            const std::string caption = FTL_Form->windowTitle().toStdString();
            if (captions.back() != caption)
                captions.push_back(caption);
            if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(20)) {
                FTL_Form->close();
                return;
            }
            step();
        });
        watch.start();
        FormComPort->FTLFunktion1->trigger();
    }

    // Runs the window until the meter's temperature shows, then stops it: the answer and the
    // temperature as shown.
    struct Reading {
        QString answer, temp;
    };
    Reading ReadUntilTemperature()
    {
        Reading r;
        RunWindow([&] {
            if (FTL_Form->lbTemp->text().isEmpty())
                return;
            r.answer = FTL_Form->lbAnswer->text();
            r.temp = FTL_Form->lbTemp->text();
            FTL_Form->btStop->click();
        });
        return r;
    }

    std::vector<std::string> captions;
    PtyPair pty_;
    FtlMeter meter_;
};

TEST_F(FtlWindowTest, SignsTheMeterOnAndShowsItsDateAndTemperature)
{
    struct Case {
        const char* name;
        size_t piece;
        int pauseMs;
    } cases[] = {{"whole replies", 0, 0}, {"replies in pieces of four bytes", 4, 40}};
    StartOn(pty_.SlavePath(), "[Kontroll]\nCRC=5\n");
    ASSERT_EQ(FormComPort->Engine.CheckMode, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captions.clear();
        PtyDevice<FtlMeter> device(pty_.Master(), meter_);
        device.Split(c.piece, c.pauseMs);
        const auto [answer, temp] = ReadUntilTemperature();
        EXPECT_FALSE(FTL_Form->isVisible());
        EXPECT_EQ(answer, "15.03.06 14:25:30 ");
        EXPECT_EQ(temp, QString("23.4 \u00B0C"));
        ASSERT_GE(captions.size(), 2u);
        EXPECT_EQ(captions[0], "FTL-Funktion");
        EXPECT_NE(std::find(captions.begin(), captions.end(), "ABC5DEF"), captions.end());
        // Unframed telegrams, although the terminal's check mode is 5, and back to 5 after.
        const std::string heard = device.Heard();
        EXPECT_EQ(heard.substr(0, 14), ftl::SignOnRequest);
        const std::vector<uint8_t> zhaa = ftl::ReadoutCommand("zhaa", false);
        EXPECT_EQ(heard.substr(14, zhaa.size()), std::string(zhaa.begin(), zhaa.end()));
        EXPECT_EQ(FormComPort->Engine.CheckMode, 5);
        EXPECT_FALSE(FTL_Form->FtlCaptureOn);
        device.With([](FtlMeter& m) {
            EXPECT_EQ(m.wrongCommands, 0);
            EXPECT_GE(m.commands.size(), 2u);
        });
    }
}

TEST_F(FtlWindowTest, ClosingTheWindowStopsThePolling)
{
    StartOn(pty_.SlavePath());
    PtyDevice<FtlMeter> device(pty_.Master(), meter_);
    RunWindow([&] {
        if (FTL_Form->lbAnswer->text().startsWith("15."))
            FTL_Form->close();
    });
    EXPECT_FALSE(FTL_Form->isVisible());
    const size_t heard = device.Heard().size();
    // Nothing more goes out once the window is closed.
    WaitUntil([] { return false; }, 800);
    EXPECT_EQ(device.Heard().size(), heard);
    EXPECT_EQ(FTL_Form->Readout().FunctionNumber, 0);
    EXPECT_FALSE(FTL_Form->Readout().Running);
}

TEST_F(FtlWindowTest, TheStatisticsLabelTogglesAndFollowsTheCounters)
{
    StartOn(pty_.SlavePath());
    PtyDevice<FtlMeter> device(pty_.Master(), meter_);
    const auto statistics = [] {
        const FtlReadout& r = FTL_Form->Readout();
        return QString("%1, %2/%3").arg(r.Loops).arg(r.Requests).arg(r.Replies);
    };
    QString running, shown, followed, hidden;
    RunWindow([&] {
        if (running.isEmpty())
            running = FTL_Form->lbStat->text();
        if (shown.isEmpty() && FTL_Form->lbAnswer->text().startsWith("15.")) {
            QTest::mouseClick(FTL_Form->lbStat, Qt::LeftButton);
            shown = FTL_Form->lbStat->text();
            EXPECT_EQ(shown, statistics());
        } else if (!shown.isEmpty() && followed.isEmpty() && FTL_Form->lbStat->text() != shown) {
            // The counters moved on and the label with them, without another click.
            followed = FTL_Form->lbStat->text();
            EXPECT_EQ(followed, statistics());
            QTest::mouseClick(FTL_Form->lbStat, Qt::LeftButton);
            hidden = FTL_Form->lbStat->text();
            FTL_Form->btStop->click();
        }
    });
    // Start hides the statistics that the show put up; a click shows them, the next hides them.
    EXPECT_EQ(running, "Funktion 1");
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(followed.isEmpty());
    EXPECT_EQ(hidden, "Funktion 1");
}

TEST_F(FtlWindowTest, OverATcpLinkTheCommandsCarryParityAndTheRepliesLoseIt)
{
    // The meter behind a serial-to-network converter at 7E1: it expects even parity in the
    // commands and sends its replies with it.
    int port = 0;
    const int listener = peers::ListenOnFreePort(port);
    ASSERT_GE(listener, 0);
    WriteSettings("[Verbindung]\nEthernet=1\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n");
    ShowWindow();
    int peer = -1;
    ASSERT_TRUE(WaitUntil([&] {
        pollfd p{listener, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (peer = ::accept(listener, nullptr, nullptr)) >= 0;
    }));
    ASSERT_TRUE(WaitUntil([] { return FormComPort->Connect.ClientConnectState() == TcpConnect::State::Connected; }));
    meter_.parity = true;
    meter_.parityReplies = true;
    {
        PtyDevice<FtlMeter> device(peer, meter_);
        const auto [answer, temp] = ReadUntilTemperature();
        EXPECT_EQ(answer, "15.03.06 14:25:30 ");
        EXPECT_EQ(temp, QString("23.4 \u00B0C"));
        EXPECT_NE(std::find(captions.begin(), captions.end(), "ABC5DEF"), captions.end());
        const std::vector<uint8_t> zhaa = ftl::ReadoutCommand("zhaa", true);
        EXPECT_EQ(device.Heard().substr(14, zhaa.size()), std::string(zhaa.begin(), zhaa.end()));
        device.With([](FtlMeter& m) { EXPECT_EQ(m.wrongCommands, 0); });
    }
    ::close(peer);
    ::close(listener);
}

} // namespace
