// The main window's start and end with whatever a user's settings path holds: damaged text, a
// file too large, no permission, a folder, a FIFO or a device in the file's place, a link. Rows
// about permissions run as an ordinary user (root passes every file mode and a terminal's
// exclusive mode).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>

#include "platform/comm/Comm.h"
#include "platform/gui/IniFile.h"
#include "terminal/Comdialog.h"
#include "tests/support/AsUser.h"
#include "tests/support/Pty.h"
#include "tests/terminal/TermuFixture.h"

namespace {

// How the path looked: compared before the start and after the end.
struct Snapshot {
    bool exists = false, link = false;
    mode_t mode = 0;
    ino_t inode = 0;
    std::string content;

    static Snapshot Of(const std::string& path)
    {
        Snapshot s;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return s;
        s.exists = true;
        s.link = S_ISLNK(st.st_mode);
        if (::stat(path.c_str(), &st) == 0) {
            s.mode = st.st_mode;
            s.inode = st.st_ino;
            if (S_ISREG(st.st_mode) && (st.st_mode & 0444) == 0444)
            {
                std::ifstream in(path, std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                s.content = text.str();
            }
        }
        return s;
    }
    bool operator==(const Snapshot&) const = default;
};

class SettingsFileTest;

struct Row {
    const char* name;
    bool asUser;
    void (*make)(SettingsFileTest&); // lays out the configuration folder
    const char* startText;           // the one message at start-up ("@" the path), or nullptr
    const char* endText;             // the one message at the end, or nullptr
    int monitor;                     // the monitor mode read at start-up
    bool written;                    // the end writes the settings (else the path stays as it was)
    bool byMenu = false;             // the program ends through "Beenden" instead of the window's close
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class SettingsFileTest : public TermuFixture, public ::testing::WithParamInterface<Row> {
public:
    using TermuFixture::config_;
    using TermuFixture::SettingsFile;
    std::string Jov() const { return config_.path().toStdString() + "/Jov"; }
    // The settings text with the port this test's window opens.
    std::string WithPort(const std::string& more) const
    {
        return "[Verbindung]\nCOM=" + pty_->SlavePath() + "\n" + more;
    }
    void Folder() const { ::mkdir(Jov().c_str(), 0755); }
    void Put(const std::string& text) const
    {
        Folder();
        std::ofstream(SettingsFile(), std::ios::binary) << text;
    }

    std::unique_ptr<PtyPair> pty_;

protected:
    void TearDown() override
    {
        TCommDialog::ExecuteHook = nullptr;
        ::chmod(Jov().c_str(), 0755);
        TermuFixture::TearDown();
    }
    QStringList TextsWithPath() const
    {
        QStringList texts;
        for (const QString& t : boxes_.Texts())
            if (t.contains(QString::fromStdString(SettingsFile())))
                texts << t;
        return texts;
    }
    QString Fill(const char* text) const
    {
        return QString::fromUtf8(text).replace('@', QString::fromStdString(SettingsFile()));
    }
};

const Row kRows[] = {
    {"Garbage", false,
     [](SettingsFileTest& t) {
         std::string junk;
         for (int i = 0; i < 4096; ++i)
             junk += char((i * 7919) % 251 + 1);
         t.Put(junk + "\n[Kontr\n=\n[]\n" + t.WithPort("[Kontroll]\nMonitor=3\n") + junk);
     },
     nullptr, nullptr, 3, true},
    {"NulBytes", false,
     [](SettingsFileTest& t) {
         t.Put(t.WithPort(std::string("[Kontroll]\nMoni\0tor=2\nMonitor=3\0\n\0\0\0\n", 30)));
     },
     nullptr, nullptr, 0, true},
    {"OneMiBLine", false,
     [](SettingsFileTest& t) { t.Put(";" + std::string(1 << 20, 'z') + "\n" + t.WithPort("[Kontroll]\nMonitor=3\n")); },
     nullptr, nullptr, 3, true},
    {"TenMBLine", false,
     [](SettingsFileTest& t) { t.Put(t.WithPort("[Kontroll]\nMonitor=3\n;" + std::string(10000000, 'z') + "\n")); },
     "@ ist größer als 4 MiB und wird weder gelesen noch geschrieben.\nDas Programm startet mit den "
     "Grundeinstellungen.",
     nullptr, 0, false},
    {"MissingSections", false, [](SettingsFileTest& t) { t.Put(t.WithPort("")); }, nullptr, nullptr, 0, true},
    {"OutOfRange", false,
     [](SettingsFileTest& t) { t.Put(t.WithPort("[Kontroll]\nMonitor=99\nCRC=-4\n[Device]\nDevice=77\n")); },
     nullptr, nullptr, 0, true},
    {"ReadOnlyFolder", true,
     [](SettingsFileTest& t) {
         t.Put(t.WithPort("[Kontroll]\nMonitor=3\n"));
         ::chmod(t.Jov().c_str(), 0555);
     },
     nullptr, "Keine Schreibberechtigung für @: nichts wurde gespeichert.", 3, false},
    {"ReadOnlyFile", true,
     [](SettingsFileTest& t) {
         t.Put(t.WithPort("[Kontroll]\nMonitor=3\n"));
         ::chmod(t.SettingsFile().c_str(), 0444);
     },
     nullptr, "Keine Schreibberechtigung für @: nichts wurde gespeichert.", 3, false, true},
    {"UnreadableFile", true,
     [](SettingsFileTest& t) {
         t.Put(t.WithPort("[Kontroll]\nMonitor=3\n"));
         ::chmod(t.SettingsFile().c_str(), 0200);
     },
     "@ kann nicht gelesen werden (keine Berechtigung) und wird nicht geschrieben.\nDas Programm startet mit "
     "den Grundeinstellungen.",
     nullptr, 0, false},
    {"FolderInThePlaceOfTheFile", false,
     [](SettingsFileTest& t) {
         t.Folder();
         ::mkdir(t.SettingsFile().c_str(), 0755);
     },
     "@ ist keine gewöhnliche Datei und wird weder gelesen noch geschrieben.\nDas Programm startet mit den "
     "Grundeinstellungen.",
     nullptr, 0, false},
    {"Fifo", false,
     [](SettingsFileTest& t) {
         t.Folder();
         ::mkfifo(t.SettingsFile().c_str(), 0644);
     },
     "@ ist keine gewöhnliche Datei und wird weder gelesen noch geschrieben.\nDas Programm startet mit den "
     "Grundeinstellungen.",
     nullptr, 0, false},
    {"LinkToDevZero", false,
     [](SettingsFileTest& t) {
         t.Folder();
         ::symlink("/dev/zero", t.SettingsFile().c_str());
     },
     "@ ist keine gewöhnliche Datei und wird weder gelesen noch geschrieben.\nDas Programm startet mit den "
     "Grundeinstellungen.",
     nullptr, 0, false},
    {"HugeFile", false,
     [](SettingsFileTest& t) { t.Put(t.WithPort(std::string(TIniFile::MaxFileSize, '\n'))); },
     "@ ist größer als 4 MiB und wird weder gelesen noch geschrieben.\nDas Programm startet mit den "
     "Grundeinstellungen.",
     nullptr, 0, false},
    {"LinkToAFileElsewhere", true,
     [](SettingsFileTest& t) {
         const std::string elsewhere = t.config_.path().toStdString() + "/kept.INI";
         std::ofstream(elsewhere) << t.WithPort("[Kontroll]\nMonitor=3\n");
         ::chmod(elsewhere.c_str(), 0640);
         t.Folder();
         ::symlink("../kept.INI", t.SettingsFile().c_str());
     },
     nullptr, nullptr, 3, true},
};

TEST_P(SettingsFileTest, StartAndEndHoldAndTheFileIsWrittenOrLeftAsItWas)
{
    const Row& row = GetParam();
    if (row.asUser)
        RUN_AS_ORDINARY_USER();
    pty_ = std::make_unique<PtyPair>();
    // Where the file gives no port, the interface dialog picks this test's.
    TCommDialog::ExecuteHook = [this](TCommDialog& d) {
        d.cbName->setCurrentText(QString::fromStdString(pty_->SlavePath()));
        return int(mrOk);
    };
    row.make(*this);
    const Snapshot before = Snapshot::Of(SettingsFile());

    // A start that blocks on the path fails the row instead of hanging the suite.
    std::promise<void> started;
    auto watchdog = std::async(std::launch::async, [path = SettingsFile(), done = started.get_future()] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return false;
        ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK)); // releases a reader waiting on a FIFO
        return true;
    });
    ShowWindow();
    started.set_value();
    EXPECT_FALSE(watchdog.get()) << "the start blocked on the settings path";

    QStringList expected;
    if (row.startText)
        expected << Fill(row.startText);
    EXPECT_EQ(TextsWithPath(), expected);
    EXPECT_EQ(FormComPort->Display().MonitorMode(), row.monitor);
    EXPECT_TRUE(FormComPort->ComPort->Active());
    EXPECT_EQ(FormComPort->PortName(), pty_->SlavePath());

    FormComPort->Display().SetMonitorMode(4);
    if (row.byMenu)
        FormComPort->smEnd->trigger();
    else
        FormComPort->close();
    EXPECT_TRUE(Application::Terminated());
    if (row.endText)
        expected << Fill(row.endText);
    EXPECT_EQ(TextsWithPath(), expected);

    const Snapshot after = Snapshot::Of(SettingsFile());
    if (row.written) {
        EXPECT_EQ(TIniFile(SettingsFile()).ReadInteger("Kontroll", "Monitor", -1), 4);
        EXPECT_EQ(after.link, before.link);
        EXPECT_EQ(after.mode, before.mode);
    } else {
        EXPECT_TRUE(after == before) << "the settings path changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SettingsFileTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A port that the start probes and closes opens again: its far end stays open all along, as a
// virtual port's does, and the exclusive mode of the probe must not outlive the probe.
TEST_F(TermuFixture, AProbedPortOpensForAnOrdinaryUser)
{
    RUN_AS_ORDINARY_USER();
    PtyPair pty;
    QDir().mkpath(config_.path() + "/Jov");
    std::ofstream(SettingsFile()) << "[Verbindung]\nCOM=" << pty.SlavePath() << "\n";
    ShowWindow();
    EXPECT_TRUE(FormComPort->ComPort->Active());
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('\n').toStdString();
    pty.Send("ok");
    EXPECT_TRUE(WaitUntil([] { return FormComPort->Memo->Text() == "ok"; }));
    FormComPort->close();
}

} // namespace
