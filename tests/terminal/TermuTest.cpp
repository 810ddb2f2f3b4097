// The main window end to end: offscreen, with a pseudo-terminal or a simulated device as its
// port, settings in a temporary configuration folder, message boxes answered by a script and
// the interface dialog by a hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/comm/Comm.h"
#include "platform/comm/SimDevice.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/IniFile.h"
#include "platform/gui/Text.h"
#include "terminal/Comdialog.h"
#include "terminal/Formcom.h"
#include "terminal/Formk01.h"
#include "terminal/Forms.h"
#include "terminal/Termu.h"
#include "tests/platform/net/Peers.h"
#include "tests/support/Pty.h"
#include "tests/terminal/TermuFixture.h"

namespace {

// Main-window fixture for the serial-port cases. It keeps the parent fixture's offscreen start and
// scripted message boxes, and answers the interface dialog from a queue that each case fills
// before the window is shown.
class TermuTest : public TermuFixture {
protected:
    // The answers in order; cancel once they are used up.
    int AnswerInterfaceDialog(TCommDialog& d) override
    {
        // Counted before an answer is taken, so a case can check how often start-up asked,
        // including showings that ended in a cancel because the queue was empty.
        dialogShown_++;
        if (dialogAnswers_.empty())
            return int(mrCancel);
        // Answers are used front first, so the queue order is the order of the showings. For
        // example, {cancel, Choose(p)} cancels the first showing and picks p on the second.
        auto answer = dialogAnswers_.front();
        dialogAnswers_.erase(dialogAnswers_.begin());
        return answer(d);
    }

    // The memo text is taken with its line breaks, because mode 1 expects its breaks to be
    // compared; the TCP cases strip them instead.
    std::string MemoText() const { return FormComPort->Memo->Text(); }
    bool WaitMemo(const std::string& expected, int ms = 5000)
    {
        return WaitUntil([&] { return MemoText() == expected; }, ms);
    }
    // A dialog answer that chooses a port by name and presses OK.
    static std::function<int(TCommDialog&)> Choose(const std::string& name)
    {
        // Captures the name by value, so the answer stays usable after the caller's string is
        // gone.
        return [name](TCommDialog& d) {
            d.cbName->setCurrentText(QString::fromStdString(name));
            return int(mrOk);
        };
    }

    // Each showing of the dialog pops one entry, and an empty queue means cancel.
    std::vector<std::function<int(TCommDialog&)>> dialogAnswers_;
    int dialogShown_ = 0;
};

// The colour expected at the first received byte; kMagenta is expected where a control byte is
// shown in modes 2 and 3.
const DisplayColour kBlue{0, 0, 255};
const DisplayColour kMagenta{255, 0, 255};

TEST_F(TermuTest, BytesFromThePortAppearInEveryMonitorMode)
{
    // Every case feeds the same six bytes (A, B, CR, LF, C, SOH); only the rendering differs by
    // mode.
    struct Case {
        int mode;
        std::string text;
        // In mode 2 CR is drawn as M, 0x0D plus 0x40 giving 0x4D. In mode 3 it is drawn as <CR>.
        // Either way it starts at offset 2, right after "AB".
        size_t controlAt; // a position shown in the control colour, or npos
    } cases[] = {
        {0, "ABC", std::string::npos},
        {1, "AB\n\nC\n", std::string::npos},
        {2, "ABMJCA", 2},
        {3, "AB<CR><LF>C<SOH>", 2},
        {4, "<41><42><0D><0A><43><01>", std::string::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh pseudo-terminal and fresh forms for each case, so neither received text nor the
        // monitor mode carries over into the next case.
        PtyPair pty;
        DestroyForms();
        CreateForms();
        // The port path and the mode go into the settings file before ShowWindow, which opens the
        // port.
        WriteSettings("[Verbindung]\nCOM=" + pty.SlavePath() + "\n[Kontroll]\nMonitor=" + std::to_string(c.mode) +
                      "\n");
        ShowWindow();
        ASSERT_TRUE(FormComPort->ComPort->Active());
        pty.Send(std::string("AB\r\nC\x01", 6));
        ASSERT_TRUE(WaitMemo(c.text)) << MemoText();
        EXPECT_EQ(FormComPort->Memo->ColourAt(0), kBlue);
        if (c.controlAt != std::string::npos) {
            EXPECT_EQ(FormComPort->Memo->ColourAt(c.controlAt), kMagenta);
        }
        // The counter counts bytes taken off the line, 6 in every mode, however many characters
        // the mode displays.
        EXPECT_EQ(FormComPort->StatusBar->PanelText(0), QStringLiteral("Rec: 6"));
        EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    }
}

TEST_F(TermuTest, AFloodArrivesWholeAndInOrderAtThePumpsPace)
{
    PtyPair pty;
    WriteSettings("[Verbindung]\nCOM=" + pty.SlavePath() + "\n[Kontroll]\nMonitor=0\n");
    ShowWindow();
    // More than the port's read size and several pump batches, in lines of 80 characters.
    std::string sent;
    // Each line is 79 zero-padded digits plus LF, 80 bytes. The loop stops at exactly 500 lines,
    // 40000 bytes.
    for (int i = 0; sent.size() < 40000; ++i) {
        char line[81];
        snprintf(line, sizeof line, "%079d\n", i);
        sent += line;
    }
    pty.Send(sent);
    std::string expected;
    for (char ch : sent)
        if (ch != '\n')
            expected += ch;
    // Waits first until the pump has taken every byte; the display may still be behind, so the
    // text is compared in a second wait.
    ASSERT_TRUE(WaitUntil([&] { return FormComPort->ReceivedCount.load() == sent.size(); }, 10000))
        << FormComPort->ReceivedCount.load();
    // Mode 0 drops the line feeds and wraps after 80 characters.
    std::string shown;
    for (char ch : MemoText())
        if (ch != '\n')
            shown += ch;
    // Re-read on every poll, because the receive window may write its last run later than the
    // count reaches its end.
    ASSERT_TRUE(WaitUntil([&] {
        shown.clear();
        for (char ch : MemoText())
            if (ch != '\n')
                shown += ch;
        return shown == expected;
    }));
    // Mode 0 wraps after 80 characters, so the first display line is exactly the first record
    // without its line feed.
    EXPECT_EQ(FormComPort->Memo->Line(0), expected.substr(0, 80));
}

// A burst faster than the display is taken from the line at once, into the ring, and shown at
// the pump's pace. The whole burst must reach the ring at about the pace a pseudo-terminal
// carries it (tens of MB/s), not at the pace of the serial driver's pauses between reads (some
// 120 KB/s), which would hold a real line back or let it overrun the kernel's buffers.
TEST_F(TermuTest, ABurstReachesTheRingAtTheLinesPace)
{
    using Clock = std::chrono::steady_clock;
#if defined(__SANITIZE_THREAD__)
    const double minMBps = 2; // ThreadSanitizer slows every memory access
#else
    const double minMBps = 20;
#endif
    PtyPair pty;
    WriteSettings("[Verbindung]\nCOM=" + pty.SlavePath() + "\n[Kontroll]\nMonitor=0\n");
    ShowWindow();
    ASSERT_TRUE(FormComPort->ComPort->Active());
    // 786432 bytes, enough that a read pace of around 120 KB/s could not pass the threshold.
    const size_t size = 768 * 1024;
    std::string burst(size, '\0');
    // A position-dependent pattern, so a lost, doubled or swapped byte breaks the comparison
    // below.
    for (size_t i = 0; i < size; ++i)
        burst[i] = char((i * 7 + i / 251) & 0xFF);
    // The machine may be busy with other work during one burst: the best of three counts.
    double best = 0;
    // Stops early once an attempt reaches the threshold; otherwise at most three tries, each
    // starting from an emptied buffer.
    for (int attempt = 0; attempt < 3 && best < minMBps; ++attempt) {
        FormComPort->ResetRxBuffer();
        const auto start = Clock::now();
        // Sending runs on its own thread, so this loop can poll the buffer count while the line is
        // still being written.
        std::thread writer([&] { pty.Send(burst); });
        // Polls every 100 µs and gives up after 20 s; the assertion below then reports the
        // shortfall.
        while (FormComPort->RxBufferCount() < size && Clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // The time is taken before the join, so the writer's own return does not count toward the
        // duration.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        writer.join();
        ASSERT_EQ(FormComPort->RxBufferCount(), size);
        // Two bytes larger than the burst, so the copy must return exactly the burst's size rather
        // than fill the spare room.
        std::string got(size + 2, '\0');
        ASSERT_EQ(FormComPort->CopyRxBuffer(reinterpret_cast<uint8_t*>(got.data()), got.size()), size);
        ASSERT_TRUE(got.compare(0, size, burst) == 0) << "bytes lost, doubled or out of order";
        // For example, 786432 bytes in 0.03 s gives about 26 MB/s, which passes the 20 MB/s bar.
        best = std::max(best, double(size) / seconds / 1e6);
    }
    EXPECT_GE(best, minMBps) << "a 768 KiB burst reached the ring at " << best << " MB/s";
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
}

// A burst larger than the ring: once the ring is full the rest waits in the line (the pty's
// writer is held back) instead of overwriting unread bytes, and it follows as soon as the
// consumer makes room. The test takes the pump's place, so the bytes can be checked in order.
TEST_F(TermuTest, ABurstLargerThanTheRingWaitsInTheLineAndArrivesWhole)
{
    using Clock = std::chrono::steady_clock;
    PtyPair pty;
    WriteSettings("[Verbindung]\nCOM=" + pty.SlavePath() + "\n[Kontroll]\nMonitor=0\n");
    ShowWindow();
    ASSERT_TRUE(FormComPort->ComPort->Active());
    // The pump timer is stopped so nothing drains the ring; the case takes the bytes itself
    // further down.
    FormComPort->Timer2->SetEnabled(false);
    // One and a half ring sizes, so about half the burst must wait in the line.
    const size_t size = RxRing::Size + RxRing::Size / 2;
    std::string burst(size, '\0');
    for (size_t i = 0; i < size; ++i)
        burst[i] = char((i * 7 + i / 251) & 0xFF);
    // Set only when Send returns. If it were set while the ring is full, the writer was not held
    // back.
    std::atomic<bool> sent{false};
    std::thread writer([&] {
        pty.Send(burst);
        sent.store(true);
    });
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // Waits until the ring holds all it can hold before looking at the writer.
    while (FormComPort->Ring.Unread() < RxRing::Capacity && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Gives a writer that was not held back time to finish, so the flag check below can catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(FormComPort->Ring.Unread(), RxRing::Capacity);
    EXPECT_FALSE(sent.load()) << "the line was not held back while the ring was full";
    std::string got;
    std::vector<uint8_t> piece(65536);
    // Drains in 64 KiB pieces, sleeping briefly whenever the ring is momentarily empty, until
    // every byte is in or the shared 30 s deadline passes.
    while (got.size() < size && Clock::now() < deadline) {
        const size_t n = FormComPort->Ring.Take(piece.data(), piece.size());
        got.append(reinterpret_cast<const char*>(piece.data()), n);
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Joined only after draining, since the writer can finish only once the ring has made room.
    writer.join();
    ASSERT_EQ(got.size(), size);
    EXPECT_TRUE(got == burst) << "bytes lost, doubled or out of order";
}

TEST_F(TermuTest, AnIdlePumpSlowsDownAndTheFirstByteWakesIt)
{
    PtyPair pty;
    WriteSettings("[Verbindung]\nCOM=" + pty.SlavePath() + "\n");
    ShowWindow();
    // The pump starts at a 10 ms interval; with nothing arriving it lengthens, and the first byte
    // brings it back.
    EXPECT_EQ(FormComPort->Timer2->Interval(), 10u);
    ASSERT_TRUE(WaitUntil([] { return FormComPort->Timer2->Interval() > 10; }, 5000));
    pty.Send("wake");
    EXPECT_TRUE(WaitMemo("wake", 1000));
    EXPECT_EQ(FormComPort->Timer2->Interval(), 10u);
}

// The TCP link to a port with no listener means no bytes arrive from outside; the buffer is filled
// directly.
TEST_F(TermuTest, ThePumpTakesAtMostOneBatchPerTick)
{
    // A client link to a port on this machine that nothing listens on.
    WriteSettings("[Verbindung]\nEthernet=1\nIP=127.0.0.1\nPort=" + std::to_string(peers::FreePort()) + "\n");
    ShowWindow();
    // With the pump timer stopped, every tick below is a manual one.
    FormComPort->Timer2->SetEnabled(false);
    std::vector<uint8_t> bytes(3000, 'x');
    ASSERT_EQ(FormComPort->AppendRx(bytes.data(), bytes.size()), bytes.size());
    // 3000 bytes at 1024 per tick: 1024, then 2048, then the remaining 952 make 3000, and a fourth
    // tick finds nothing.
    for (uint32_t expected : {1024u, 2048u, 3000u, 3000u}) {
        FormComPort->Timer2Timer(nullptr);
        EXPECT_EQ(FormComPort->ReceivedCount.load(), expected);
    }
    // A manual tick leaves the timer's enabled state as it found it.
    EXPECT_TRUE(FormComPort->Timer2->Enabled());
}

TEST_F(TermuTest, SettingsWrittenAtShutdownAreReadAtTheNextStart)
{
    PtyPair pty;
    // A mix of keys the window interprets and keys it only has to carry through to the file
    // written at shutdown.
    WriteSettings("[SNTPForm]\nServer=ntp.example\n[Verbindung]\nCOM=" + pty.SlavePath() +
                  "\nBaud=14\nFlow=2\nRbuffer=8192\n[Kontroll]\nMonitor=2\nLocal=5\nAutoStart=-125\nO1=0\n"
                  "[RAZe]\nAdresse=7\n[SMS]\nArt=-1\n");
    ShowWindow();
    EXPECT_EQ(FormComPort->Display().MonitorMode(), 2);
    EXPECT_TRUE(FormComPort->Display().LocalEcho);
    // AutoStart is read as a signed byte: -125 is 256 - 125 = 131, which is 0x83.
    EXPECT_EQ(FormComPort->Engine.AutoStartChar, 0x83);
    EXPECT_EQ(FormComPort->FlowMode, 2);
    EXPECT_EQ(CommDialog->edRbuf->text(), QStringLiteral("8192"));
    // A left click on the monitor lamp steps the mode.
    Press(FormComPort->pMonitor, Qt::LeftButton);
    EXPECT_EQ(FormComPort->Display().MonitorMode(), 3);
    // Closing closes the port and writes the settings read back below.
    FormComPort->close();
    EXPECT_FALSE(FormComPort->ComPort->Active());

    // Keys with a null value are checked only for presence.
    TIniFile ini(SettingsFile());
    struct Key {
        const char* section;
        const char* key;
        const char* value;
    } keys[] = {
        {"SNTPForm", "Server", "ntp.example"}, {"Verbindung", "COM", pty.SlavePath().c_str()},
        {"Verbindung", "Baud", "14"},          {"Verbindung", "CustomBaud", "9600"},
        {"Verbindung", "Flow", "2"},           {"Verbindung", "Rbuffer", "8192"},
        {"Verbindung", "Ethernet", "0"},       {"Verbindung", "Port", "8000"},
        {"Verbindung", "Error", "0"},          {"Kontroll", "Monitor", "3"},
        {"Kontroll", "Local", "1"},            {"Kontroll", "AutoStart", "-125"},
        {"Kontroll", "O1", "0"},               {"RAZe", "Adresse", "7"},
        {"RAZe", "Timeout", "3000"},           {"SMS", "Art", "4"}, // no such item: "Alles"
        {"Form", "Top", nullptr},              {"Device", "Device", "0"},
    };
    // Every key must exist; CustomBaud, Timeout, Device and others were not in the starting file,
    // so their presence shows that shutdown writes them.
    for (const Key& k : keys) {
        SCOPED_TRACE(std::string(k.section) + "." + k.key);
        ASSERT_TRUE(ini.ValueExists(k.section, k.key));
        if (k.value) {
            EXPECT_EQ(ini.ReadString(k.section, k.key, ""), k.value);
        }
    }

    // A second start from the file written above. Mode 3 must come back from the lamp click, not
    // the 2 the file first held.
    DestroyForms();
    Application::ResetTerminated();
    CreateForms();
    ShowWindow();
    EXPECT_EQ(FormComPort->Display().MonitorMode(), 3);
    EXPECT_EQ(FormComPort->PortName(), pty.SlavePath());
    // The custom baud field shows 9600, the CustomBaud value written at the first shutdown.
    EXPECT_EQ(CommDialog->edBaud->text(), QStringLiteral("9600"));
    EXPECT_TRUE(FormComPort->ComPort->Active());
}

TEST_F(TermuTest, QuittingFromTheMenuWritesTheSettingsAndEnds)
{
    PtyPair pty;
    WriteSettings("[Verbindung]\nCOM=" + pty.SlavePath() + "\n");
    ShowWindow();
    // Set in code, not in the file, so reading 4 back proves that the menu's quit wrote the
    // settings.
    FormComPort->Display().SetMonitorMode(4);
    FormComPort->smEnd->trigger();
    EXPECT_TRUE(Application::Terminated());
    EXPECT_FALSE(FormComPort->ComPort->Active());
    EXPECT_FALSE(FormComPort->Timer2->Enabled());
    EXPECT_EQ(TIniFile(SettingsFile()).ReadInteger("Kontroll", "Monitor", -1), 4);
}

TEST_F(TermuTest, KeysTypedInTheReceiveWindowAreSentAndEchoed)
{
    PtyPair pty;
    WriteSettings("[Verbindung]\nCOM=" + pty.SlavePath() + "\n[Kontroll]\nMonitor=3\nLocal=1\n");
    ShowWindow();
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        std::string sent;
        std::string shown;
    } keys[] = {
        {Qt::Key_A, Qt::NoModifier, "a", "a", "a"},
        {Qt::Key_1, Qt::ControlModifier, "1", std::string(1, '\0'), "<NUL>"},
        {Qt::Key_Backslash, Qt::ControlModifier, "\x1c", "\x1e", "<RS>"},
        {Qt::Key_Minus, Qt::ControlModifier, "-", "\x1f", "<US>"},
        {Qt::Key_C, Qt::ControlModifier, "\x03", "\x03", "<ETX>"},
    };
    std::string shown;
    for (const Key& k : keys) {
        SCOPED_TRACE(k.shown);
        // Key events go straight to the receive window, with the text a keyboard would attach.
        QKeyEvent press(QEvent::KeyPress, k.key, k.mods, k.text);
        QApplication::sendEvent(FormComPort->Memo, &press);
        // Reads exactly as many bytes as the key should send, waiting at most 2 s.
        EXPECT_EQ(pty.Receive(k.sent.size(), 2000), k.sent);
        // The expected text accumulates, because the window keeps every earlier echo.
        shown += k.shown;
        EXPECT_TRUE(WaitMemo(shown)) << MemoText();
    }
    // The echoed printable byte and the start of the control name are drawn in different greens.
    EXPECT_EQ(FormComPort->Memo->ColourAt(0), (DisplayColour{0, 128, 0}));
    EXPECT_EQ(FormComPort->Memo->ColourAt(1), (DisplayColour{0, 255, 0}));
    // One byte per key, five in all.
    EXPECT_EQ(FormComPort->StatusBar->PanelText(1), QStringLiteral("Sent: 5"));
}

TEST_F(TermuTest, OutOfRangeSettingsTakeTheirDefaults)
{
    WriteSettings("[Verbindung]\nEthernet=7\nCOM=COM200\nBaud=99\nParity=-3\n[Kontroll]\nMonitor=12\nCRC=40\n"
                  "[Device]\nDevice=99\n");
    // The same two answers that end the start in the quit case below: OK to the notice, Yes to
    // quitting.
    boxes_.Then(mrOk).Then(mrYes);
    ShowWindow();
    // Each out-of-range value falls back: baud 99 to 9600, parity -3 to none, mode 12 to 0, CRC 40
    // to 0, device 99 to 0.
    EXPECT_EQ(FormComPort->ComPort->BaudRate(), br9600);
    EXPECT_EQ(FormComPort->ComPort->Parity(), paNone);
    EXPECT_EQ(FormComPort->Display().MonitorMode(), 0);
    EXPECT_EQ(FormComPort->Engine.CheckMode, 0);
    EXPECT_EQ(FormComPort->DeviceIndex, 0);
    // Ethernet 7 is no line: the serial port is probed.
    ASSERT_FALSE(boxes_.Texts().isEmpty());
    EXPECT_EQ(boxes_.Texts().front(), QStringLiteral("Achtung COM200 ist nicht verfügbar!!"));
}

TEST_F(TermuTest, AnAbsentPortAsksForAnotherUntilOneOpens)
{
    PtyPair pty;
    WriteSettings("[Verbindung]\nCOM=COM200\n");
    // A single answer: the notice about COM200 comes first, then the dialog picks the
    // pseudo-terminal.
    dialogAnswers_.push_back(Choose(pty.SlavePath()));
    ShowWindow();
    EXPECT_EQ(dialogShown_, 1);
    ASSERT_EQ(boxes_.Texts().size(), 1);
    EXPECT_EQ(boxes_.Texts()[0], QStringLiteral("Achtung COM200 ist nicht verfügbar!!"));
    EXPECT_TRUE(FormComPort->ComPort->Active());
    EXPECT_EQ(FormComPort->PortName(), pty.SlavePath());
    pty.Send("ok");
    EXPECT_TRUE(WaitMemo("ok"));
}

TEST_F(TermuTest, ABusyPortAndACancelledDialogAskWhetherToQuit)
{
    PtyPair busy, free;
    // Opening the slave here keeps it held, so the window's own open finds it busy.
    comm::HANDLE holder = comm::CreateFile(busy.SlavePath());
    ASSERT_TRUE(holder);
    WriteSettings("[Verbindung]\nCOM=" + busy.SlavePath() + "\n");
    // Cancel, answer No to the quit question, then choose the free port.
    boxes_.Then(mrOk).Then(mrNo).Then(mrOk);
    // The first showing is cancelled, which triggers the quit question; the second picks the free
    // port.
    dialogAnswers_.push_back([](TCommDialog&) { return int(mrCancel); });
    dialogAnswers_.push_back(Choose(free.SlavePath()));
    ShowWindow();
    const QString busyText = QStringLiteral("Achtung ") + QString::fromStdString(busy.SlavePath()) +
                             QStringLiteral(" ist bereits belegt!!");
    const QStringList expected{busyText,
                               QStringLiteral("So nicht mein Freund! ;-))\nDu solltest eine Schnittstelle "
                                              "auswählen!\n\nSoll dieses tolle Programm beendet werden?"),
                               busyText};
    EXPECT_EQ(boxes_.Texts(), expected);
    EXPECT_EQ(boxes_.Requests()[1].kind, Dialogs::Kind::MessageDlg);
    // Two showings, matching the two queued answers; none fell back to the empty-queue cancel.
    EXPECT_EQ(dialogShown_, 2);
    EXPECT_EQ(FormComPort->PortName(), free.SlavePath());
    EXPECT_TRUE(FormComPort->ComPort->Active());
    EXPECT_FALSE(Application::Terminated());
    comm::CloseHandle(holder);
}

TEST_F(TermuTest, QuittingAtStartUpOpensNothingAndWritesNoSettings)
{
    WriteSettings("[Verbindung]\nCOM=COM200\n");
    // Snapshot of the file, compared byte for byte after the window closes.
    const std::string before = ReadFile(SettingsFile());
    boxes_.Then(mrOk).Then(mrYes);
    ShowWindow();
    EXPECT_TRUE(Application::Terminated());
    EXPECT_FALSE(FormComPort->Timer2->Enabled());
    EXPECT_FALSE(FormComPort->ComPort->Active());
    FormComPort->close();
    // Closing after a quit at start-up leaves the file exactly as written.
    EXPECT_EQ(ReadFile(SettingsFile()), before);
}

TEST_F(TermuTest, ASettingsFolderThatCannotBeMadeEndsTheStart)
{
    // A plain file stands where the settings folder must be made, so creating the folder fails.
    std::ofstream(config_.path().toStdString() + "/Jov") << "a file, not a folder";
    try {
        ShowWindow();
        // Reached only if ShowWindow returns without throwing.
        FAIL() << "start-up went on";
    } catch (const Exception& e) {
        // The message names the folder with its trailing slash.
        EXPECT_EQ(e.Message(), "Cannot create " + config_.path().toStdString() + "/Jov/");
    }
    EXPECT_FALSE(FormComPort->ComPort->Active());
}

TEST_F(TermuTest, AnUnpluggedPtyClosesThePortWithOneMessageAndOpensAgainOnceItIsBack)
{
    PluggablePty device;
    const std::string path = device.Path();
    WriteSettings("[Verbindung]\nCOM=" + path + "\n");
    ShowWindow();
    ASSERT_TRUE(FormComPort->ComPort->Active());
    device.Unplug();
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Closed"); }))
        << "the port never closed after the unplug";
    EXPECT_FALSE(FormComPort->ComPort->Active());
    // The status label's Tag is 1 while the port is closed by an error and 0 once it is open
    // again.
    EXPECT_EQ(ComForm->lbComStatus->Tag, 1);
    EXPECT_EQ(ComForm->lbComError->text(), QStringLiteral("1"));
    ASSERT_EQ(boxes_.Texts().size(), 1);
    // The message and the status window say that the device has gone.
    const QString gone = "Das Gerät " + QString::fromStdString(path) + " ist nicht mehr da (abgezogen oder aufgelegt).";
    EXPECT_TRUE(boxes_.Texts()[0].endsWith(QString::fromStdString(path) + " meldet Fehler: \n" + gone))
        << boxes_.Texts()[0].toStdString();
    EXPECT_EQ(ComForm->lbComMessage->text(), gone);
    EXPECT_EQ(ComForm->lbComMessage->toolTip(), gone);
    // The re-open timer keeps probing the gone device...
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComError3->Tag >= 3; })) << "the re-open timer stopped probing";
    EXPECT_FALSE(FormComPort->ComPort->Active());
    // Probing adds no further message boxes.
    EXPECT_EQ(boxes_.Texts().size(), 1);
    // ... and opens it once it is back, and reception goes on.
    device.PlugIn();
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Opened"); }))
        << "the port was not opened again";
    device.Pty()->Send("back");
    EXPECT_TRUE(WaitMemo("back")) << MemoText();
    EXPECT_EQ(boxes_.Texts().size(), 1);
}

// Runs the window on a simulated device named "termu", created fresh for each case and named in
// the default settings; cases that need other settings write them again.
class SimPortTest : public TermuTest {
protected:
    void SetUp() override
    {
        TermuTest::SetUp();
        device_ = comm::SimDevice::Create("termu");
        WriteSettings("[Verbindung]\nCOM=sim:termu\n");
    }
    void TearDown() override
    {
        TermuTest::TearDown();
        comm::SimDevice::Remove("termu");
    }
    // The device hangs up and is gone from the system; it comes back as a new device.
    void Unplug()
    {
        device_->Hangup();
        comm::SimDevice::Remove("termu");
    }
    // Replaces device_ with a new object; holders of the old pointer keep the old, hung-up device.
    void PlugIn() { device_ = comm::SimDevice::Create("termu"); }

    std::shared_ptr<comm::SimDevice> device_;
};

TEST_F(SimPortTest, AGoneDeviceIsReopenedWhenItComesBack)
{
    ShowWindow();
    ASSERT_TRUE(device_->IsOpen());
    // Both modem lines are raised when the port opens.
    EXPECT_TRUE(device_->DTR());
    EXPECT_TRUE(device_->RTS());
    device_->Feed("one ");
    ASSERT_TRUE(WaitMemo("one "));
    Unplug();
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Closed"); }));
    EXPECT_EQ(ComForm->lbComMessage->text(),
              QStringLiteral("Das Gerät sim:termu ist nicht mehr da (abgezogen oder aufgelegt)."));
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComError3->Tag >= 2; }));
    EXPECT_FALSE(FormComPort->ComPort->Active());
    PlugIn();
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Opened"); }));
    // Tag back to 0 and no pending error text once the re-open has succeeded.
    EXPECT_EQ(ComForm->lbComStatus->Tag, 0);
    EXPECT_TRUE(FormComPort->PortErrorText.empty());
    device_->Feed("two");
    // The memo still holds "one " from before the unplug; reception appends to it.
    EXPECT_TRUE(WaitMemo("one two"));
    EXPECT_EQ(boxes_.Texts().size(), 1);
}

TEST_F(SimPortTest, AReopenThatFailsOnTheSameErrorKeepsProbingUntilTheLineHolds)
{
    ShowWindow();
    ASSERT_TRUE(device_->IsOpen());
    // Only the next read fails, which sends the port down the error path.
    device_->FailNext(comm::CommOp::Read, comm::ERROR_GEN_FAILURE);
    device_->Feed("x");
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Closed"); }))
        << "waited for the read error to close the port";
    // The device answers the open, then fails the modem-line setting with the same error.
    device_->FailNext(comm::CommOp::Escape, comm::ERROR_GEN_FAILURE);
    // lbComError2's Tag counts re-opens that failed with the pending error.
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComError2->Tag >= 1; })) << "waited for the failed re-open";
    // Both conditions are needed: the port open, and the pending error cleared, which only a
    // complete re-open does.
    ASSERT_TRUE(WaitUntil([] { return FormComPort->ComPort->Active() && FormComPort->PortErrorText.empty(); })) << "waited for the re-open after the failed one; status "
                                << ComForm->lbComStatus->text().toStdString() << ", pending '"
                                << FormComPort->PortErrorText << "'";
    EXPECT_EQ(ComForm->lbComStatus->text(), QStringLiteral("Opened"));
    EXPECT_EQ(boxes_.Texts().size(), 1);
    device_->Feed("back");
    EXPECT_TRUE(WaitUntil([&] { return MemoText().find("back") != std::string::npos; })) << MemoText();
}

TEST_F(SimPortTest, ALossDuringTheReopenIsNotForgotten)
{
    // On the K01 port the open waits half a second before the control string, running the event
    // loop: the device goes again inside that wait, and the port's thread reports it there.
    K01Form->K01Port = "sim:termu";
    ShowWindow();
    ASSERT_TRUE(device_->IsOpen());
    Unplug();
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Closed"); }))
        << "waited for the port to close after the device went";
    PlugIn();
    // The device opens only inside the re-open, so the first look that finds it open is made
    // from the open's own wait.
    std::shared_ptr<comm::SimDevice> back = device_;
    bool lostInside = false;
    QTimer watch;
    // Fires every millisecond, also while the re-open runs the event loop in its wait, so the
    // first time it sees the device open falls inside that wait.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!back->IsOpen())
            return;
        watch.stop();
        back->Hangup();
        // WaitUntil runs a nested event loop inside the slot, letting the port's thread report the
        // hang-up before the re-open returns.
        lostInside = WaitUntil([] { return !FormComPort->ComPort->Active(); });
    });
    watch.start(1);
    ASSERT_TRUE(WaitUntil([&] { return !watch.isActive(); })) << "waited for the re-open to open the device";
    ASSERT_TRUE(lostInside) << "waited, inside the re-open, for the port's thread to report the second loss";
    // Removing the device makes further probes fail until the next PlugIn.
    comm::SimDevice::Remove("termu");
    EXPECT_FALSE(FormComPort->ComPort->Active());
    EXPECT_GE(ComForm->lbComError2->Tag, 1) << "the second loss counts as the pending error again";
    // Still pending: the timer goes on probing and the device is opened once it is back.
    const int probes = ComForm->lbComError3->Tag;
    EXPECT_TRUE(WaitUntil([&] { return ComForm->lbComError3->Tag >= probes + 2; }))
        << "waited for the re-open timer to go on probing";
    EXPECT_FALSE(FormComPort->PortErrorText.empty());
    EXPECT_EQ(ComForm->lbComStatus->Tag, 1);
    PlugIn();
    EXPECT_TRUE(WaitUntil([] { return FormComPort->ComPort->Active() && FormComPort->PortErrorText.empty(); }))
        << "waited for the device to be opened again";
    EXPECT_EQ(boxes_.Texts().size(), 1);
}

TEST_F(SimPortTest, AReadErrorOnThePortsThreadTakesTheErrorRoad)
{
    ShowWindow();
    device_->FailNext(comm::CommOp::Read, comm::ERROR_GEN_FAILURE);
    device_->Feed("lost");
    // One message box for the read error; the device itself stays present.
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Closed"); }));
    EXPECT_FALSE(FormComPort->ComPort->Active());
    EXPECT_EQ(boxes_.Texts().size(), 1);
    // The device is still there: the re-open timer opens it again and reception goes on.
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Opened"); }));
    device_->Feed("back");
    EXPECT_TRUE(WaitUntil([&] { return MemoText().find("back") != std::string::npos; })) << MemoText();
}

TEST_F(SimPortTest, WithTheStatusWindowShownAnErrorClosesAndReopensSilently)
{
    ShowWindow();
    ComForm->show();
    // With the status window shown, the close and re-open raise no message box at all.
    Unplug();
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Closed"); }));
    PlugIn();
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Opened"); }));
    EXPECT_TRUE(boxes_.Texts().isEmpty());
    ComForm->close();
}

TEST_F(SimPortTest, APendingPortErrorNeverReopensThePortUnderATcpLink)
{
    ShowWindow();
    Unplug();
    ASSERT_TRUE(WaitUntil([] { return ComForm->lbComStatus->text() == QStringLiteral("Closed"); }));
    // A client link to a port on this machine that nothing listens on.
    const int port = peers::FreePort();
    // Switches the link to a TCP client on a port with no listener, while the serial error is
    // still pending.
    dialogAnswers_.push_back([port](TCommDialog& d) {
        d.cbName->setCurrentText(TCommDialog::ClientText);
        d.EditIP->setText(QStringLiteral("127.0.0.1"));
        d.EditPort->setText(QString::number(port));
        return int(mrOk);
    });
    FormComPort->btComClick();
    EXPECT_EQ(FormComPort->Link(), LinkKind::TcpClient);
    EXPECT_EQ(FormComPort->ClientPort, port);
    EXPECT_EQ(FormComPort->Connect.ClientConnectState(), TcpConnect::State::KeepTrying);
    PlugIn();
    // The condition never holds, so this only runs the event loop for 400 ms, time enough for a
    // probe to open the device if one still ran.
    WaitUntil([] { return false; }, 400);
    EXPECT_FALSE(device_->IsOpen());
    EXPECT_FALSE(FormComPort->ComPort->Active());
    EXPECT_TRUE(FormComPort->Timer2->Enabled());
}

TEST_F(SimPortTest, TheInterfaceDialogAppliesTheSerialChoice)
{
    ShowWindow();
    ASSERT_TRUE(device_->IsOpen());
    auto other = comm::SimDevice::Create("other");
    dialogAnswers_.push_back([](TCommDialog& d) {
        // The listed name carries a trailing marker after spaces; the port name must come out as
        // plain "sim:other".
        d.cbName->setCurrentText(QStringLiteral("sim:other    *"));
        d.cbBaud->setCurrentIndex(brCustom);
        d.edBaud->setText(QStringLiteral("187500"));
        d.cbFlow->setCurrentIndex(1);
        return int(mrOk);
    });
    FormComPort->btComClick();
    EXPECT_FALSE(device_->IsOpen());
    ASSERT_TRUE(other->IsOpen());
    EXPECT_EQ(FormComPort->PortName(), "sim:other");
    EXPECT_EQ(FormComPort->ComPort->CustomBaudRate(), 187500);
    EXPECT_EQ(other->State().BaudRate, 187500u);
    EXPECT_EQ(FormComPort->ComPort->FlowControl().RTS(), rcHandshake);
    EXPECT_TRUE(FormComPort->ComPort->Options().Contains(opOutputCTSFlow));
    // The status panel shows the custom rate with 8 data bits, 1 stop bit and no parity.
    EXPECT_EQ(FormComPort->StatusBar->PanelText(3), QStringLiteral("187500 8 1 none"));

    // A wrong number changes nothing and the line comes back as it was.
    dialogAnswers_.push_back([](TCommDialog& d) {
        d.cbName->setCurrentText(QStringLiteral("sim:termu"));
        // A receive buffer size that is not a number; the conversion error leaves Format1Click
        // while the open line stays as it was.
        d.edRbuf->setText(QStringLiteral("viel"));
        return int(mrOk);
    });
    EXPECT_THROW(FormComPort->Format1Click(), EConvertError);
    EXPECT_TRUE(other->IsOpen());
    EXPECT_EQ(FormComPort->PortName(), "sim:other");
    EXPECT_TRUE(FormComPort->Timer2->Enabled());

    // Cancel re-opens the previous line.
    FormComPort->btComClick();
    EXPECT_TRUE(other->IsOpen());
    comm::SimDevice::Remove("other");
}

TEST_F(SimPortTest, ARightClickOnTheLampsShowsTheStatusWindowAboveTheMainWindow)
{
    ShowWindow();
    FormComPort->move(200, 400);
    Press(FormComPort->gbSignals, Qt::RightButton);
    ASSERT_TRUE(ComForm->isVisible());
    EXPECT_EQ(ComForm->frameGeometry().left(), FormComPort->frameGeometry().left());
    // QRect's bottom() is top + height - 1, so adding 1 gives the row right under the status
    // window, which must be the main window's top.
    EXPECT_EQ(ComForm->frameGeometry().bottom() + 1, FormComPort->frameGeometry().top());
    // The group's Tag is 1 while the status window is shown and 0 after it closes.
    EXPECT_EQ(ComForm->gbComStatus->Tag, 1);
    EXPECT_EQ(ComForm->lbComStatus->text(), QStringLiteral("ComOpen"));
    ComForm->close();
    EXPECT_EQ(ComForm->gbComStatus->Tag, 0);
}

TEST_F(SimPortTest, TheLinesAreSetAfterEveryOpen)
{
    struct Case {
        const char* settings;
        bool rts;
        QColor lamp;
    } cases[] = {
        {"Flow=0", true, LinkColours::Lime},
        {"Flow=2", true, LinkColours::Lime},
        {"Flow=1", true, LinkColours::Lime},
    };
    // Each case starts from fresh forms; the last one leaves Flow=1 open, which the lamp clicks
    // after the loop rely on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        DestroyForms();
        CreateForms();
        WriteSettings(std::string("[Verbindung]\nCOM=sim:termu\n") + c.settings + "\n");
        ShowWindow();
        ASSERT_TRUE(device_->IsOpen());
        EXPECT_TRUE(device_->DTR());
        EXPECT_EQ(device_->RTS(), c.rts);
        EXPECT_EQ(FormComPort->pRTSled->Colour(), c.lamp);
        EXPECT_EQ(FormComPort->pDTRled->Colour(), LinkColours::Lime);
    }
    // The lamps drive the lines.
    FormComPort->Memo->setFocus();
    FormComPort->pDTRledClick();
    // The DTR lamp drops the line and turns from Lime to Green.
    EXPECT_FALSE(device_->DTR());
    EXPECT_EQ(FormComPort->pDTRled->Colour(), LinkColours::Green);
    // Under RTS/CTS the handshake owns RTS: a click changes nothing.
    FormComPort->pRTSledClick();
    EXPECT_TRUE(device_->RTS());
}

TEST_F(SimPortTest, TheK01PortGetsItsStringOnOpenAndKeepsTheUsersSettingsInTheFile)
{
    WriteSettings("[Verbindung]\nCOM=sim:termu\nBaud=18\nRbuffer=4096\n");
    struct K01Values {
        // Sets the K01 port and string before the window starts and clears them in the destructor,
        // so a failed assertion cannot leave them set for later cases.
        K01Values()
        {
            K01Form->K01Port = "sim:termu";
            std::strcpy(K01Form->K01String, "K01INIT");
        }
        ~K01Values()
        {
            K01Form->K01Port.clear();
            K01Form->K01String[0] = '\0';
        }
    } k01;
    ShowWindow();
    // Seven bytes, the length of "K01INIT", within 3 s of the open.
    EXPECT_EQ(device_->WaitSent(7, 3000), "K01INIT");
    // The K01 port's settings are not written over the user's own.
    FormComPort->ComPort->BufferSizes().SetInput(8192);
    FormComPort->close();
    TIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadInteger("Verbindung", "Rbuffer", 0), 4096);
    EXPECT_EQ(ini.ReadInteger("Verbindung", "Baud", 0), 18);
    // No custom rate was chosen, so none is written; the link kind still is.
    EXPECT_FALSE(ini.ValueExists("Verbindung", "CustomBaud"));
    EXPECT_TRUE(ini.ValueExists("Verbindung", "Ethernet"));
}

TEST_F(SimPortTest, TheRingLampFollowsTheRingLine)
{
    ShowWindow();
    // The lamp must turn Red while the ring line is on and Maroon once it drops.
    device_->SetModemStatus(comm::MS_RING_ON);
    EXPECT_TRUE(WaitUntil([] { return FormComPort->PanelRingLed->Colour() == LinkColours::Red; }));
    device_->SetModemStatus(0);
    EXPECT_TRUE(WaitUntil([] { return FormComPort->PanelRingLed->Colour() == LinkColours::Maroon; }));
}

TEST_F(SimPortTest, TheReceivedTextIsSavedAsRichText)
{
    WriteSettings("[Verbindung]\nCOM=sim:termu\n[Kontroll]\nMonitor=3\n");
    ShowWindow();
    // Braces and a control byte, to check that both survive the rich-text escaping.
    device_->Feed(std::string("{A}\x02", 4));
    ASSERT_TRUE(WaitMemo("{A}<STX>"));
    const std::string path = config_.path().toStdString() + "/saved.rtf";
    // Answers the save dialog with OK and this path.
    boxes_.Then(mrOk, QString::fromStdString(path));
    FormComPort->Speichern1->trigger();
    ASSERT_EQ(boxes_.Requests().size(), 1u);
    EXPECT_EQ(boxes_.Requests()[0].kind, Dialogs::Kind::SaveFile);
    const std::string rtf = ReadFile(path);
    // Colour-table entries for the blue of ordinary text and the magenta of control names.
    EXPECT_NE(rtf.find("\\red0\\green0\\blue255"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\red255\\green0\\blue255"), std::string::npos) << rtf;
    // RTF escapes the braces with backslashes; the control name is written as plain text.
    EXPECT_NE(rtf.find("\\{A\\}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("<STX>"), std::string::npos) << rtf;
}

TEST_F(SimPortTest, ClearingTheReceiveWindowRestartsTheCounters)
{
    ShowWindow();
    device_->Feed("hello");
    ASSERT_TRUE(WaitMemo("hello"));
    // A right click on the receive window's viewport clears it and resets the receive counter.
    Press(FormComPort->Memo->viewport(), Qt::RightButton);
    EXPECT_EQ(MemoText(), "");
    EXPECT_EQ(FormComPort->StatusBar->PanelText(0), QStringLiteral("Rec: 0"));
    device_->Feed("x");
    EXPECT_TRUE(WaitMemo("x"));
    // Text after the clear is drawn in the ordinary received colour again.
    EXPECT_EQ(FormComPort->Memo->ColourAt(0), kBlue);
}

} // namespace
