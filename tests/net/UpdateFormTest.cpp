// The update window against python's http.server on loopback: the check with each kind of
// version file, downloads stored and opened, cancelling, and what a hostile server names.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "net/Formupdate.h"
#include "net/HttpGet.h"
#include "net/UpdateCheck.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Opener.h"

#include "sys/VersionTable.h"

// Failures show texts, not bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Polls `done` while pumping posted and pending events for at most 20 ms per round, so network
// replies and timers of this thread keep moving. It returns false only once more than `ms`
// milliseconds passed with the condition still false.
bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // Posted events are delivered first, including deferred ones, and then pending events are
        // processed. Without this the replies the condition waits on would never arrive on this
        // thread.
        QApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in KiB, or -1.
long StatusKiB(const std::string& field)
{
    // A line counts when it starts with `field`, since rfind at position 0 is a prefix test. stol
    // skips the blanks and stops at the unit, so "VmRSS:   1234 kB" gives 1234. A missing file or
    // field gives -1.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

// How far resident memory rose above its level at the start while `run` ran, in MiB; -1 when
// the peak cannot be reset. The kernel's peak is read at the end, and the resident size is
// sampled meanwhile as well.
double PeakGrowthMiB(const std::function<void()>& run)
{
    {
        // A failed open or write leaves the stream false, and the caller then gets -1 instead of a
        // peak measured from an older maximum.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5" << std::flush; // the peak (VmHWM) starts again from the current size
        if (!reset)
            return -1;
    }
    // The baseline is read after the reset, so the kernel peak and the samples are measured from
    // the same level.
    const long before = StatusKiB("VmRSS:");
    long sampled = before;
    QTimer sampler;
    // The timer fires only while `run` pumps this thread's events, and it keeps the largest
    // resident size seen.
    QObject::connect(&sampler, &QTimer::timeout, [&] { sampled = std::max(sampled, StatusKiB("VmRSS:")); });
    sampler.start(5);
    run();
    sampler.stop();
    // Takes the larger of the kernel peak and the sampled peak above the baseline, clamps it at
    // zero and converts KiB to MiB. For example, a baseline of 100000 KiB and a peak of 132768 KiB
    // give 32768 / 1024 = 32.0 MiB. A -1 from StatusKiB goes negative and is clamped to 0.
    return std::max({0L, StatusKiB("VmHWM:") - before, sampled - before}) / 1024.0;
}

// Decodes text `pair` from column `language` of UpdateCheck::UpdateTexts as UTF-8, so expected log
// lines are built from the same table the window uses. Column 0 is the one the German expectations
// further down rely on.
QString Pair(int pair, int language = 0) { return QString::fromUtf8(UpdateCheck::UpdateTexts[pair][language]); }

// Each test gets a fresh loopback server serving root_ and a throwaway cache folder. The opener
// and the save dialog are replaced by handlers that record their calls, so no program is launched
// and no dialog is shown.
class UpdateFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both folders must exist before the server and the cache location point at them.
        ASSERT_TRUE(root_.isValid() && cache_.isValid());
        // Downloads then land under this folder, where Private() looks for them, and no real cache
        // is touched.
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
        peer_.setProgram(QStringLiteral("python3"));
        peer_.setArguments({QStringLiteral(VELTRUM_TEST_DIR "/update_peer.py"), root_.path()});
        peer_.start();
        ASSERT_TRUE(peer_.waitForStarted(5000));
        ASSERT_TRUE(peer_.waitForReadyRead(10000));
        // The server script writes its port as its first line. A missing or non-numeric line makes
        // toInt give 0, which the next assertion rejects.
        port_ = QString::fromLatin1(peer_.readLine()).trimmed().toInt();
        ASSERT_GT(port_, 0);
        // Records every URL the window asks to open and reports success as openerSucceeds_ says.
        Opener::SetHandler([this](const QUrl& u) {
            opened_ << u;
            return openerSucceeds_;
        });
        // Records the proposed file name and answers Cancel when saveTo_ is empty, otherwise OK
        // with saveTo_ as the chosen path.
        Dialogs::SetResponder([this](const Dialogs::Request& r) {
            proposed_ << r.fileName;
            Dialogs::Answer a;
            a.result = saveTo_.isEmpty() ? mrCancel : mrOk;
            a.fileName = saveTo_;
            return a;
        });
        form_ = std::make_unique<TUpdateForm>();
        // Caps the form's HTTP transfers at 5000 ms in these tests; the cancel test below relies
        // on finishing well under this.
        form_->IdHTTP1.TransferTimeoutMs = 5000;
    }
    void TearDown() override
    {
        // The form is destroyed first, while the handlers and the server it talks to are still in
        // place.
        form_.reset();
        Opener::SetHandler({});
        Dialogs::SetResponder({});
        peer_.kill();
        peer_.waitForFinished(3000);
    }

    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path); }

    // Writes into the served folder, whose subfolders must already exist, as the tests'
    // mkpath("pkg") provides. The assertion returns only from this helper.
    void Serve(const QString& name, const QByteArray& content)
    {
        QFile f(root_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // A version file naming `version` for this program, with a download of `fileName`.
    void ServeVersionFile(const QByteArray& version, const QByteArray& fileName = "veltrum-new.deb",
                          const QByteArray& download = "pkg/veltrum-new.deb")
    {
        // Builds an INI-style version file with CRLF lines and sections for version, date,
        // absolute download URL on this server and file name, each keyed by the program's name.
        Serve(QStringLiteral("cur_ver.txt"),
              "[Currentversions]\r\nVeltrum=" + version + "\r\n[VersDate]\r\nVeltrum=24.12.2026\r\n"
              "[DownloadURL]\r\nVeltrum=" + Url(QString::fromLatin1(download)).toLatin1() + "\r\n"
              "[FileName]\r\nVeltrum=" + fileName + "\r\n");
    }

    // Shows the window as ShowUpdate would, but not modally, and waits for the check to end.
    void Check(const QString& url, int language = 0, bool offerInstall = true, bool saveToTemp = true)
    {
        // The settings are set before show(), which starts the check.
        form_->Language = language;
        form_->VersionFileUrl = url;
        form_->OfferInstall = offerInstall;
        form_->SaveToTemp = saveToTemp;
        form_->show();
        // Requiring log text as well as !Busy() keeps the wait from ending before the check has
        // even begun.
        ASSERT_TRUE(WaitFor([this] { return !form_->Memo1->toPlainText().isEmpty() && !form_->Busy(); }));
    }

    // The download runs inside click(): Busy() is already false when click() returns, so callers
    // read the results straight after.
    void Download()
    {
        ASSERT_TRUE(form_->btUpdate->isEnabled());
        form_->btUpdate->click();
        ASSERT_FALSE(form_->Busy());
    }

    QStringList Log() const { return form_->Memo1->toPlainText().split('\n'); }
    // An empty name gives the private folder itself.
    QString Private(const QString& name) const { return cache_.path() + "/veltrum/" + name; }
    // The temporary copy of the version file must not outlive the check, whatever its outcome.
    bool TempVersionFileGone() const { return !QFileInfo::exists(Private(QStringLiteral("cur_ver.tmp"))); }

    QTemporaryDir root_, cache_;
    QProcess peer_;
    int port_ = 0;
    std::unique_ptr<TUpdateForm> form_;
    // URLs the opener was asked to open, in order.
    QList<QUrl> opened_;
    bool openerSucceeds_ = true;
    // The save dialog's answer; empty means Cancel.
    QString saveTo_;
    // File names the save dialog proposed.
    QStringList proposed_;
};

TEST_F(UpdateFormTest, InstalledVersionIsTheProgramsOwn)
{
    // The installed version shown is the one compiled in, and it must parse to a positive version
    // number.
    EXPECT_EQ(form_->VersInfo1->FileVersion(), VELTRUM_FILE_VERSION);
    EXPECT_GT(UpdateCheck::ParseVersionNumber(VELTRUM_FILE_VERSION), 0);
}

// Each case swaps the served version file and checks again on the same form. Each case compares
// the whole log, the Update button, the newest version shown and the cleanup of the temporary
// copy.
TEST_F(UpdateFormTest, CheckLogsAndVerdicts)
{
    // The opening lines of a check; a failed fetch leaves out the fourth.
    const QStringList start = {Pair(8), Pair(9), Pair(10), Pair(11)};
    struct Case {
        const char* name;
        QByteArray versionFile; // empty: nothing served
        QString path;
        QStringList tail;       // the log after the first four lines (or after the first three)
        bool updateEnabled;
        // The text of lbNew, which still shows a version that failed to parse.
        QString newest;
    } cases[] = {
        {"same", "1.0.0.0", "cur_ver.txt", {Pair(14)}, false, "1.0.0.0"},
        {"newer", "1.0.0.1", "cur_ver.txt", {Pair(12)}, true, "1.0.0.1"},
        {"older", "0.9.9.9", "cur_ver.txt", {Pair(15)}, false, "0.9.9.9"},
        {"broken", "1.0", "cur_ver.txt", {Pair(13)}, false, "1.0"},
        {"through a redirect", "1.0.0.0", "redirect/cur_ver.txt", {Pair(14)}, false, "1.0.0.0"},
        {"missing", {}, "cur_ver.txt", {Pair(16), "Error: 404"}, false, ""},
        {"announcing 600 MB", {}, "huge", {Pair(16), "Error: 200"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the previous case's file makes the "missing" case get a 404.
        QFile::remove(root_.filePath("cur_ver.txt"));
        if (!c.versionFile.isEmpty())
            ServeVersionFile(c.versionFile);
        // show() on a visible widget has no effect, so hiding lets Check start a new check.
        form_->hide();
        Check(Url(c.path));
        // For example, "missing" expects Pair(8), Pair(9), Pair(10), Pair(16) and "Error: 404".
        // The huge answer fails with status 200 because its announced size is refused, not because
        // the server failed.
        const QStringList expected = (c.tail.first() == Pair(16) ? start.mid(0, 3) : start) + c.tail;
        EXPECT_EQ(Log(), expected);
        EXPECT_EQ(form_->btUpdate->isEnabled(), c.updateEnabled);
        EXPECT_EQ(form_->lbNew->text(), c.newest);
        EXPECT_FALSE(form_->btCancel->isVisible());
        EXPECT_TRUE(TempVersionFileGone());
    }
    EXPECT_EQ(form_->lbName->text(), "Veltrum");
    EXPECT_EQ(form_->lbCur->text(), VELTRUM_FILE_VERSION);
}

// A version file without a key for this program gives the same verdict as an unparsable version,
// and lbNew keeps its placeholder.
TEST_F(UpdateFormTest, VersionFileForAnotherProgramHasNoEntry)
{
    Serve(QStringLiteral("cur_ver.txt"), "[Currentversions]\nOther=9.0.0.0\n");
    Check(Url(QStringLiteral("cur_ver.txt")));
    EXPECT_EQ(Log().last(), Pair(13));
    EXPECT_EQ(form_->lbNew->text(), "x.y.z.x");
}

// With the server gone the connection fails before any HTTP status exists, and the log shows -1.
TEST_F(UpdateFormTest, NoServerAnswersWithoutAResponseCode)
{
    peer_.kill();
    peer_.waitForFinished(3000);
    Check(Url(QStringLiteral("cur_ver.txt")));
    EXPECT_EQ(Log().mid(3), QStringList({Pair(16), "Error: -1"}));
}

// An unknown language number 7 is turned into 1, and captions and log come out in English.
TEST_F(UpdateFormTest, AnyLanguageButGermanIsEnglish)
{
    ServeVersionFile("1.0.0.0");
    Check(Url(QStringLiteral("cur_ver.txt")), 7);
    EXPECT_EQ(form_->Language, 1);
    EXPECT_EQ(form_->gbProc->title(), "Process");
    EXPECT_EQ(form_->btClose->text(), "Close");
    EXPECT_EQ(Log().last(), "Your program is up to date.");
}

// With saveToTemp, the package goes straight into the private folder and no dialog is asked. The
// Update button is relabelled to install, and the progress bar ends at the byte count, here
// 300000.
TEST_F(UpdateFormTest, DownloadIntoThePrivateFolderThenInstall)
{
    ServeVersionFile("1.0.0.1");
    QDir(root_.path()).mkpath("pkg");
    const QByteArray package(300000, 'p');
    Serve(QStringLiteral("pkg/veltrum-new.deb"), package);
    Check(Url(QStringLiteral("cur_ver.txt")));
    Download();
    const QString stored = Private(QStringLiteral("veltrum-new.deb"));
    EXPECT_EQ(form_->SavedFilePath, stored);
    EXPECT_EQ(Log().mid(5), QStringList({Pair(17), stored, Pair(20), Pair(22)}));
    EXPECT_EQ(form_->btUpdate->text(), Pair(23));
    EXPECT_TRUE(form_->btUpdate->isEnabled());
    EXPECT_EQ(form_->UpdateFlags, 2 | 4);
    EXPECT_EQ(form_->ProgressBar1->value(), package.size());
    QFile f(stored);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), package);
    EXPECT_TRUE(proposed_.isEmpty()) << "no save dialog with the temporary folder";
    EXPECT_TRUE(opened_.isEmpty());
}

// ShowUpdate runs modally, so a 20 ms timer plays the user from inside the modal loop.
TEST_F(UpdateFormTest, ShowUpdateIsTrueOnlyWhenTheDownloadWasOpened)
{
    ServeVersionFile("1.0.0.1");
    QDir(root_.path()).mkpath("pkg");
    Serve(QStringLiteral("pkg/veltrum-new.deb"), "package");
    saveTo_ = root_.filePath("chosen.deb");
    for (bool opens : {false, true}) {
        SCOPED_TRACE(opens);
        openerSucceeds_ = opens;
        opened_.clear();
        // The user clicks Download, then Install; a failed opener leaves the window open, and
        // the user closes it.
        int clicks = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            // Acts only when the window is idle, shown and done with its check.
            if (form_->Busy() || !form_->isVisible() || form_->Memo1->toPlainText().isEmpty())
                return;
            // The first click downloads to saveTo_ through the dialog; the second asks the opener
            // to open the download.
            if (form_->btUpdate->isEnabled() && clicks < 2) {
                ++clicks;
                form_->btUpdate->click();
            } else if (clicks == 2) {
                // The opener failed and the window stayed open, so the user closes it.
                form_->btClose->click();
            }
        });
        user.start(20);
        // Ends the modal loop with -99 after 20 s, so that a stuck window fails the test instead
        // of hanging it.
        QTimer::singleShot(20000, form_.get(), [this] { form_->done(-99); });
        const bool result = form_->ShowUpdate(0, Url(QStringLiteral("cur_ver.txt")), 50, 60, true, false);
        // ShowUpdate returns true only when the opener reported success.
        EXPECT_EQ(result, opens);
        EXPECT_EQ(clicks, 2);
        // The dialog proposes the file name taken from the version file.
        EXPECT_EQ(proposed_.last(), "veltrum-new.deb");
        ASSERT_EQ(opened_.size(), 1);
        EXPECT_EQ(opened_[0], QUrl::fromLocalFile(saveTo_));
        if (!opens) {
            EXPECT_EQ(Log().last(), saveTo_ + " konnte nicht geöffnet werden!");
        }
    }
}

TEST_F(UpdateFormTest, DownloadOutcomes)
{
    QDir(root_.path()).mkpath("pkg");
    Serve(QStringLiteral("pkg/ok.deb"), "package");
    struct Case {
        const char* name;
        // The file name announced by the version file, and the path of the download on the server.
        QByteArray fileName, download;
        bool offerInstall, saveToTemp;
        QString chosen;              // the save dialog's answer; empty: cancelled
        QStringList tail;            // the log after "Datei-Download gestartet."
        QString storedAs;            // empty: nothing stored
    } cases[] = {
        {"no offer to install", "ok.deb", "pkg/ok.deb", false, true, {}, {"@", Pair(20), Pair(24)}, "ok.deb"},
        {"save dialog cancelled", "ok.deb", "pkg/ok.deb", true, false, {}, {Pair(19)}, {}},
        {"not found", "ok.deb", "pkg/none.deb", true, true, {}, {Pair(25), "Error: 404"}, {}},
        {"shorter than announced", "ok.deb", "short", true, true, {}, {Pair(25), "Error: 200"}, {}},
        {"a path that climbs", "../../evil.deb", "pkg/ok.deb", false, true, {}, {"@", Pair(20), Pair(24)},
         "evil.deb"},
        {"an absolute path", "/tmp/evil2.deb", "pkg/ok.deb", false, true, {}, {"@", Pair(20), Pair(24)},
         "evil2.deb"},
    };
    // Each case serves a new version file and checks again on the same form with its own settings
    // and dialog answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServeVersionFile("1.0.0.1", c.fileName, c.download);
        saveTo_ = c.chosen;
        form_->hide();
        Check(Url(QStringLiteral("cur_ver.txt")), 0, c.offerInstall, c.saveToTemp);
        Download();
        QStringList tail = c.tail;
        if (!c.storedAs.isEmpty())
            tail.replace(0, Private(c.storedAs));
        EXPECT_EQ(Log().mid(6), tail);
        // Whatever the outcome, Update is disabled and Close is still enabled.
        EXPECT_FALSE(form_->btUpdate->isEnabled());
        EXPECT_TRUE(form_->btClose->isEnabled());
        if (!c.storedAs.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(Private(c.storedAs)));
        }
    }
    // What failed or was not stored left nothing behind.
    EXPECT_EQ(QDir(Private(QString())).entryList(QDir::Files), QStringList({"evil.deb", "evil2.deb", "ok.deb"}));
    // The climbing and absolute names created nothing outside the private folder.
    EXPECT_FALSE(QFileInfo::exists(root_.path() + "/../evil.deb"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil2.deb"));
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(UpdateFormTest, HostileServersNeitherFloodMemoryNorHoldTheWindow)
{
    // 200 << 20 = 209715200 bytes, that is 200 MiB.
    constexpr qint64 kLarge = qint64(200) << 20;
    struct Case {
        const char* name;
        QByteArray download;
        QStringList tail;  // the log after "Datei-Download gestartet."; "@": the stored path
        qint64 storedSize; // -1: nothing stored
        int maxMs;
        int deadlineMs;    // the download's overall deadline
    } cases[] = {
        {"announces 600 MB, over the bound", "huge", {Pair(25), "Error: 200"}, -1, 3000, 60000},
        {"200 MiB within the bound", "zeros/" + QByteArray::number(kLarge), {"@", Pair(20), Pair(22)}, kLarge, 60000,
         60000},
        // The trickle of 40 bytes takes 10 s.
        {"trickles past the deadline", "trickle", {Pair(25), "Error: 200"}, -1, 6000, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases get 60 s. The trickle gets 1.5 s against the 10 s it would need, so
        // only the deadline can end it.
        form_->DownloadLimits.deadlineMs = c.deadlineMs;
        ServeVersionFile("1.0.0.1", "big.deb", c.download);
        form_->hide();
        Check(Url(QStringLiteral("cur_ver.txt")));
        QElapsedTimer t;
        t.start();
        // Only the download is measured, not the check before it.
        const double growth = PeakGrowthMiB([this] { Download(); });
        const qint64 ms = t.elapsed();
        std::cout << c.name << ": peak memory +" << growth << " MiB, " << ms << " ms" << std::endl;
        // Without a resettable peak the growth would be meaningless, so the case stops here.
        ASSERT_GE(growth, 0) << "the peak of resident memory could not be reset";
        // Under 32 MiB even for a 200 MiB body, so the body must be written as it arrives rather
        // than held in memory.
        EXPECT_LT(growth, 32);
        EXPECT_LT(ms, c.maxMs);
        QStringList tail = c.tail;
        if (c.storedSize >= 0)
            tail.replace(0, Private(QStringLiteral("big.deb")));
        EXPECT_EQ(Log().mid(6), tail);
        // Only a whole download is left in the folder, and nothing besides it.
        const QStringList left = QDir(Private(QString())).entryList(QDir::Files);
        EXPECT_EQ(left, c.storedSize >= 0 ? QStringList{"big.deb"} : QStringList{});
        if (c.storedSize >= 0) {
            EXPECT_EQ(QFileInfo(Private(QStringLiteral("big.deb"))).size(), c.storedSize);
        }
        // Leaves the private folder empty for the next case.
        QFile::remove(Private(QStringLiteral("big.deb")));
    }
}

TEST_F(UpdateFormTest, StoredOnAnotherFileSystem)
{
    // The download arrives in the private folder; a place on another file system gets a copy,
    // and the private folder keeps nothing.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/veltrum-test-XXXXXX"));
    // Skips when /dev/shm is unusable or is the same device as the cache, since then no copy
    // across file systems would happen.
    if (!elsewhere.isValid() || QStorageInfo(elsewhere.path()).device() == QStorageInfo(cache_.path()).device())
        GTEST_SKIP() << "no second file system at /dev/shm";
    QDir(root_.path()).mkpath("pkg");
    const QByteArray package(300000, 'q');
    Serve(QStringLiteral("pkg/veltrum-new.deb"), package);
    ServeVersionFile("1.0.0.1");
    saveTo_ = elsewhere.filePath("chosen.deb");
    // saveToTemp is false, so the dialog is asked, and it answers with the path on the other file
    // system.
    Check(Url(QStringLiteral("cur_ver.txt")), 0, true, false);
    Download();
    EXPECT_EQ(Log().mid(6), QStringList({saveTo_, Pair(20), Pair(22)}));
    QFile f(saveTo_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), package);
    EXPECT_EQ(QDir(Private(QString())).entryList(QDir::Files), QStringList());
}

TEST_F(UpdateFormTest, CancelEndsAStalledTransfer)
{
    ServeVersionFile("1.0.0.1", "big.deb", "stall");
    Check(Url(QStringLiteral("cur_ver.txt")));
    // After 300 ms the stalled download is underway: Cancel is shown and some bytes have arrived.
    // Only then is it cancelled.
    QTimer::singleShot(300, form_.get(), [this] {
        EXPECT_TRUE(form_->btCancel->isVisible());
        EXPECT_GT(form_->ProgressBar1->value(), 0);
        form_->btCancel->click();
    });
    QElapsedTimer t;
    t.start();
    Download();
    // Well under the 5000 ms transfer timeout, so it was the click that ended the transfer.
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_EQ(Log().mid(6), QStringList({Pair(18)}));
    EXPECT_EQ(form_->ProgressBar1->value(), 0);
    EXPECT_FALSE(form_->btCancel->isVisible());
    EXPECT_EQ(form_->UpdateFlags, 1);
    EXPECT_EQ(QDir(Private(QString())).entryList(QDir::Files), QStringList());

    // Cancelling the check itself: the version file is the stalled one.
    form_->hide();
    // Cancels while the version file itself stalls; the log then holds the three opening lines and
    // the cancel text.
    QTimer::singleShot(300, form_.get(), [this] { form_->btCancel->click(); });
    Check(Url(QStringLiteral("stall")));
    EXPECT_EQ(Log().mid(3), QStringList({Pair(18)}));
    EXPECT_TRUE(TempVersionFileGone());
}

TEST_F(UpdateFormTest, ClosingDuringATransferCancelsItThenCloses)
{
    ServeVersionFile("1.0.0.1", "big.deb", "stall");
    Check(Url(QStringLiteral("cur_ver.txt")));
    // Closing the window in mid-transfer cancels the transfer. The window then closes with
    // mrCancel and leaves no partial file behind.
    QTimer::singleShot(300, form_.get(), [this] { form_->close(); });
    Download();
    EXPECT_EQ(Log().last(), Pair(18));
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(form_->result(), mrCancel);
    EXPECT_EQ(QDir(Private(QString())).entryList(QDir::Files), QStringList());
}

// Covers THttpGet alone, with a memory buffer as sink.
TEST(HttpGet, BoundsOfSizeAndTime)
{
    // Without the window: the body goes to the sink as it arrives; an answer over the bound is
    // refused, one announced over it before any of its body is read, and a trickle ends at the
    // deadline.
    QTemporaryDir root;
    // A 5000-byte file whose length the server announces.
    QFile f(root.filePath("big"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'b'));
    f.close();
    QProcess peer;
    peer.start(QStringLiteral("python3"), {QStringLiteral(VELTRUM_TEST_DIR "/update_peer.py"), root.path()});
    // The server writes its port as the first line.
    ASSERT_TRUE(peer.waitForReadyRead(10000));
    const int port = QString::fromLatin1(peer.readLine()).trimmed().toInt();
    struct Case {
        const char* path;
        qint64 maxBytes;
        int deadlineMs;
        bool ok;
        // The exact byte count when the call succeeds, and an upper bound when it fails.
        qint64 mostInSink;
        int maxMs;
    } cases[] = {
        {"big", 5000, 10000, true, 5000, 5000},
        {"big", 4999, 10000, false, 0, 5000},
        {"unannounced/5000", 5000, 10000, true, 5000, 5000},
        {"unannounced/5000", 1000, 10000, false, 1000, 5000},
        {"trickle", 1000, 1000, false, 40, 4000},
    };
    // One client serves every case, so each Get must start afresh.
    THttpGet get;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " up to " + std::to_string(c.maxBytes));
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(get.Get(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(c.path), sink, c.maxBytes,
                          c.deadlineMs),
                  c.ok);
        EXPECT_LT(t.elapsed(), c.maxMs);
        // Even refused answers report 200, because the refusal comes from the client after the
        // status arrived.
        EXPECT_EQ(get.ResponseCode(), 200);
        if (c.ok) {
            EXPECT_EQ(sink.size(), c.mostInSink);
        } else {
            EXPECT_LE(sink.size(), c.mostInSink);
        }
    }
    peer.kill();
    peer.waitForFinished(3000);
}

} // namespace
