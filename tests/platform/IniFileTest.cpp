/*
 * Tests TIniFile against real files in a temporary folder. It covers defaults for a missing file,
 * integer and bool parsing, names compared without case, and values that are trimmed and unquoted.
 * Writes must keep every foreign line and replace the file by a new one with the same mode, also
 * through symlinks. Paths that are not regular files, files over MaxFileSize and files without
 * permission are never read or replaced. Put and Get move raw bytes, so CRLF and other bytes reach
 * the parser unchanged.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/gui/IniFile.h"
#include "tests/support/AsUser.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    std::string Path() const { return dir_.path().toStdString() + "/veltrum.INI"; }
    void Put(const std::string& text) const
    {
        std::ofstream(Path(), std::ios::binary) << text;
    }
    std::string Get() const
    {
        std::ifstream in(Path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    QTemporaryDir dir_;
};

// Writes to a missing file create it, with sections in the order first written, bools as 1 and 0,
// and a blank line between sections.
TEST_F(IniFileTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("Form", "Top", "x"), "x");
    EXPECT_EQ(ini.ReadInteger("Form", "Top", 100), 100);
    EXPECT_TRUE(ini.ReadBool("Verbindung", "Error", true));
    EXPECT_FALSE(ini.SectionExists("Form"));
    EXPECT_TRUE(ini.ReadSections().empty());
    ini.WriteInteger("Form", "Top", -5);
    ini.WriteBool("Verbindung", "Error", true);
    ini.WriteBool("Verbindung", "Local", false);
    EXPECT_EQ(Get(), "[Form]\nTop=-5\n\n[Verbindung]\nError=1\nLocal=0\n");
}

// Accepts decimal numbers with a sign or surrounding blanks, hex after 0x or $ (0x1F gives 31, $10
// gives 16) and a quoted number. Anything else gives the default -1, including 3000000000, which
// does not fit an int.
TEST_F(IniFileTest, IntegerAndBoolReading)
{
    Put("[K]\n"
        "dec=42\nneg=-17\nplus=+3\nblank=  8  \nhex=0x1F\ndollar=$10\n"
        "word=abc\nempty=\nmixed=12abc\nbig=3000000000\nfloat=1.5\nquoted=\"7\"\n");
    TIniFile ini(Path());
    struct Case {
        const char* key;
        int expected;
    } cases[] = {
        {"dec", 42},   {"neg", -17},  {"plus", 3},      {"blank", 8},   {"hex", 31},  {"dollar", 16},
        {"word", -1},  {"empty", -1}, {"mixed", -1},    {"big", -1},    {"float", -1}, {"quoted", 7},
        {"missing", -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(ini.ReadInteger("K", c.key, -1), c.expected) << c.key;

    // Any nonzero number is true, and a value that is not a number gives the default.
    struct BoolCase {
        const char* key;
        bool def;
        bool expected;
    } bools[] = {
        {"dec", false, true}, {"neg", false, true}, {"word", true, true}, {"word", false, false},
        {"empty", true, true}, {"missing", false, false},
    };
    for (auto& b : bools)
        EXPECT_EQ(ini.ReadBool("K", b.key, b.def), b.expected) << b.key;
    // The file is rewritten after the object was made, and the next read sees the new content.
    Put("[K]\nzero=0\n");
    EXPECT_FALSE(ini.ReadBool("K", "zero", true));
}

TEST_F(IniFileTest, NamesIgnoreCaseAndValuesAreTrimmedAndUnquoted)
{
    // Balanced single or double quotes are removed. An unbalanced or mismatched quote stays part
    // of the value.
    Put("[Verbindung]\r\n  COM = COM3  \r\nIP='10.0.0.1'\r\nQ=\"a\r\nHalf=\"x'\r\n[ÄRGER]\r\nÖl=1\r\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("verbindung", "com", ""), "COM3");
    EXPECT_EQ(ini.ReadString("VERBINDUNG", "Ip", ""), "10.0.0.1");
    EXPECT_EQ(ini.ReadString("Verbindung", "Q", ""), "\"a");
    EXPECT_EQ(ini.ReadString("Verbindung", "Half", ""), "\"x'");
    // Latin-1 letters in the Windows code page fold too.
    EXPECT_EQ(ini.ReadInteger("\xE4rger", "\xF6l", 0), 0); // file above is UTF-8: no match
    Put("[\xC4RGER]\n\xD6l=1\n");
    // Rewritten in single-byte Latin-1, the upper-case section and key now match the lower-case
    // bytes asked for.
    EXPECT_EQ(ini.ReadInteger("\xE4rger", "\xF6l", 0), 1);
}

TEST_F(IniFileTest, FirstMatchWinsAndWritesGoToIt)
{
    // Of duplicates, the first section and the first key win. The write replaces that line and
    // takes the key's spelling as written.
    Put("[A]\nk=1\nK=2\n[a]\nk=3\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    ini.WriteInteger("a", "K", 9);
    EXPECT_EQ(Get(), "[A]\nK=9\nK=2\n[a]\nk=3\n");
}

TEST_F(IniFileTest, WriteKeepsOtherSectionsKeysCommentsAndOrder)
{
    // The time client's sections live in the same file and are not ours.
    const std::string before =
        "; written by hand\r\n"
        "[SNTPForm]\r\nTop=10\r\nLeft=20\r\n\r\n"
        "[Form]\r\nTop=100\r\nLeft=100\r\n\r\n"
        "[Server]\r\nName=ptbtime1.ptb.de\r\nweird line\r\n";
    Put(before);
    TIniFile ini(Path());
    // Existing keys change in place, and a new key goes at the end of its section, before the
    // blank line. A new section is appended, and the file's CRLF endings, comment and unknown line
    // survive.
    ini.WriteInteger("Form", "Top", 250);
    ini.WriteInteger("Form", "Width", 681);
    ini.WriteString("Kontroll", "CRC", "3");
    EXPECT_EQ(Get(),
              "; written by hand\r\n"
              "[SNTPForm]\r\nTop=10\r\nLeft=20\r\n\r\n"
              "[Form]\r\nTop=250\r\nLeft=100\r\nWidth=681\r\n\r\n"
              "[Server]\r\nName=ptbtime1.ptb.de\r\nweird line\r\n\r\n"
              "[Kontroll]\r\nCRC=3\r\n");
}

// Each write merges into what is on disk, not into the object's own view, so neither object undoes
// the other's keys.
TEST_F(IniFileTest, TwoObjectsOnOneFileDoNotUndoEachOther)
{
    TIniFile terminal(Path());
    TIniFile timeClient(Path());
    terminal.WriteInteger("Form", "Top", 1);
    timeClient.WriteString("Server", "Name", "pool.ntp.org");
    terminal.WriteInteger("Form", "Left", 2);
    EXPECT_EQ(terminal.ReadString("Server", "Name", ""), "pool.ntp.org");
    EXPECT_EQ(timeClient.ReadInteger("Form", "Top", 0), 1);
    EXPECT_EQ(timeClient.ReadInteger("Form", "Left", 0), 2);
}

TEST_F(IniFileTest, SectionsKeysAndDeletion)
{
    // A section without keys is listed by ReadSections, yet SectionExists reports false. A line
    // starting with ';' is a comment, not a key.
    Put("[A]\nx=1\ny=2\n[Empty]\n[B]\nz=3\n;c=4\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "Empty", "B"}));
    EXPECT_EQ(ini.ReadSection("a"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(ini.ReadSection("B"), (std::vector<std::string>{"z"}));
    EXPECT_TRUE(ini.SectionExists("b"));
    EXPECT_FALSE(ini.SectionExists("Empty"));
    EXPECT_FALSE(ini.SectionExists("None"));
    EXPECT_TRUE(ini.ValueExists("A", "Y"));
    EXPECT_FALSE(ini.ValueExists("A", "z"));
    EXPECT_FALSE(ini.ValueExists("B", ";c"));

    // Deleting matches without case, and deleting a missing key changes nothing.
    ini.DeleteKey("A", "X");
    ini.DeleteKey("A", "missing");
    EXPECT_EQ(Get(), "[A]\ny=2\n[Empty]\n[B]\nz=3\n;c=4\n");
    // Erasing removes the header together with its keys.
    ini.EraseSection("a");
    EXPECT_EQ(Get(), "[Empty]\n[B]\nz=3\n;c=4\n");
    ini.WriteString("Empty", "k", "v");
    EXPECT_EQ(Get(), "[Empty]\nk=v\n[B]\nz=3\n;c=4\n");
}

TEST_F(IniFileTest, LineBreaksInAValueCannotInjectKeys)
{
    TIniFile ini(Path());
    ini.WriteString("S", "Name", "a\nEthernet=2\r\nb");
    EXPECT_FALSE(ini.ValueExists("S", "Ethernet"));
    // Each line break becomes a space, so "a\nEthernet=2\r\nb" reads back as "a Ethernet=2  b" and
    // no new key appears.
    EXPECT_EQ(ini.ReadString("S", "Name", ""), "a Ethernet=2  b");
}

TEST_F(IniFileTest, ValuesAreBytes)
{
    TIniFile ini(Path());
    std::string bytes = "\x80\xE4\xFF\x01";
    // High and control bytes are stored and read back unchanged.
    ini.WriteString("S", "B", bytes);
    EXPECT_EQ(ini.ReadString("S", "B", ""), bytes);
}

TEST_F(IniFileTest, WriteReplacesTheFileAndKeepsItsMode)
{
    Put("[A]\nk=1\n");
    chmod(Path().c_str(), 0600);
    struct stat before{};
    stat(Path().c_str(), &before);
    TIniFile ini(Path());
    ini.WriteInteger("A", "k", 2);
    struct stat after{};
    stat(Path().c_str(), &after);
    // The new file gets the old file's mode 0600.
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file took the old one's place
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"veltrum.INI"});
}

TEST_F(IniFileTest, WriteThroughASymlinkKeepsTheLinkAndTheTargetsMode)
{
    const std::string dir = dir_.path().toStdString();
    struct Case {
        const char* name;
        std::string linkTo; // as the link holds it
        bool targetExists;
    } cases[] = {
        {"absolute", Path(), true},
        {"relative", "veltrum.INI", true},
        {"chain", dir + "/middle.INI", true},
        {"target not there yet", "new.INI", false},
    };
    // The chain case goes link.INI to middle.INI to veltrum.INI.
    ASSERT_EQ(symlink("veltrum.INI", (dir + "/middle.INI").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = dir + "/link.INI";
        ::unlink(link.c_str());
        ::unlink((dir + "/new.INI").c_str());
        Put("[A]\nk=1\n");
        chmod(Path().c_str(), 0640);
        ASSERT_EQ(symlink(c.linkTo.c_str(), link.c_str()), 0);
        // The write goes through the link, which stays a link, while its regular target takes the
        // new content. A relative or missing target resolves beside the link.
        TIniFile ini(link);
        ini.WriteInteger("A", "k", 5);
        struct stat st{};
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        const std::string target = c.targetExists ? Path() : dir + "/new.INI";
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        if (c.targetExists) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_EQ(Get(), "[A]\nk=5\n");
        }
        EXPECT_EQ(ini.ReadInteger("A", "k", 0), 5);
    }
}

// What stands at the path is no settings file: reading gives the defaults at once (nothing
// waits for a FIFO's writer, nothing reads a device without end) and a write raises and
// leaves the thing as it was.
TEST_F(IniFileTest, ThingsThatAreNoSettingsFileAreNeitherReadNorReplaced)
{
    const std::string dir = dir_.path().toStdString();
    const std::string fifo = dir + "/fifo", folder = dir + "/folder", huge = dir + "/huge.INI";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        std::ofstream out(huge, std::ios::binary);
        // One byte of comment beyond MaxFileSize pushes the file over the bound.
        out << "[A]\nk=1\n;" << std::string(TIniFile::MaxFileSize, 'x') << "\n";
    }
    struct Case {
        const char* name;
        std::string path;
        std::string target; // the thing a link leads to, or empty
        const char* problem;
    } cases[] = {
        {"fifo", fifo, "", "ist keine gewöhnliche Datei"},
        {"link to a fifo", dir + "/l1.INI", fifo, "ist keine gewöhnliche Datei"},
        {"folder", folder, "", "ist keine gewöhnliche Datei"},
        {"link to /dev/zero", dir + "/l2.INI", "/dev/zero", "ist keine gewöhnliche Datei"},
        {"link to /dev/null", dir + "/l3.INI", "/dev/null", "ist keine gewöhnliche Datei"},
        {"file larger than the bound", huge, "", "ist größer als 4 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.target.empty()) {
            ASSERT_EQ(symlink(c.target.c_str(), c.path.c_str()), 0);
        }
        struct stat before{};
        ASSERT_EQ(stat(c.path.c_str(), &before), 0);
        TIniFile ini(c.path);

        // Read on another thread, so that a read that blocks fails the test instead of hanging it.
        auto read = std::async(std::launch::async, [&] { return ini.ReadInteger("A", "k", 7); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the read blocks";
            // Lets a read stuck on the FIFO end, so that the task can be waited for and the next
            // case can run.
            const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            read.wait();
            ::close(release);
            continue;
        }
        EXPECT_EQ(read.get(), 7);
        // The problem names the path as given, the link's own path for a link, followed by the
        // reason.
        EXPECT_NE(ini.FileProblem().find(c.path + " " + c.problem), std::string::npos) << ini.FileProblem();

        try {
            ini.WriteInteger("A", "k", 2);
            ADD_FAILURE() << "the write went through";
        } catch (const EIniFileException& e) {
            // The raised message is exactly the recorded problem.
            EXPECT_EQ(e.Message(), ini.FileProblem());
        }
        struct stat after{};
        ASSERT_EQ(stat(c.path.c_str(), &after), 0);
        // Inode, size and mode are unchanged, so the write touched nothing.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (!c.target.empty()) {
            ASSERT_EQ(lstat(c.path.c_str(), &after), 0);
            EXPECT_TRUE(S_ISLNK(after.st_mode));
        }
    }
    // Nothing was left beside them.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot).size(), 6);
}

TEST_F(IniFileTest, AFileUpToTheBoundIsReadAndWrittenWhole)
{
    // A long line (a hand-pasted blob) among real keys: everything is read and kept.
    const std::string blob = ";" + std::string(TIniFile::MaxFileSize - 64, 'y');
    // 8 + (MaxFileSize - 64) + 9 bytes is 47 bytes under the bound, so the file is read and
    // rewritten whole.
    Put("[A]\nk=1\n" + blob + "\n[B]\nz=3\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.FileProblem(), "");
    EXPECT_EQ(ini.ReadInteger("B", "z", 0), 3);
    ini.WriteInteger("A", "k", 2);
    EXPECT_EQ(Get(), "[A]\nk=2\n" + blob + "\n[B]\nz=3\n");
}

// File modes hold for an ordinary user only: root writes a read-only file and reads an
// unreadable one.
TEST_F(IniFileTest, PermissionsOfTheFileAndItsFolderHoldForAnOrdinaryUser)
{
    RUN_AS_ORDINARY_USER();
    const std::string dir = dir_.path().toStdString();
    const std::string text = "[A]\nk=1\n";
    struct Case {
        const char* name;
        mode_t fileMode; // 0: no file
        mode_t dirMode;
        int read;             // what ReadInteger("A", "k", 7) gives
        const char* problem;  // FileProblem(), in part; "" for none
        const char* raised;   // what a write raises
    } cases[] = {
        {"read-only file", 0444, 0755, 1, "", "Keine Schreibberechtigung für @: nichts wurde gespeichert."},
        {"read-only folder", 0644, 0555, 1, "", "Keine Schreibberechtigung für @: nichts wurde gespeichert."},
        {"read-only folder, no file", 0, 0555, 7, "", "Keine Schreibberechtigung für @: nichts wurde gespeichert."},
        {"unreadable file", 0200, 0755, 7, "@ kann nicht gelesen werden (keine Berechtigung)",
         "@ kann nicht gelesen werden (keine Berechtigung) und wird nicht geschrieben."},
    };
    // Replaces the first '@' with the file's path.
    auto fill = [&](std::string t) {
        const size_t at = t.find('@');
        return at == std::string::npos ? t : t.replace(at, 1, Path());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(dir.c_str(), 0755);
        ::unlink(Path().c_str());
        if (c.fileMode) {
            Put(text);
            ASSERT_EQ(::chmod(Path().c_str(), c.fileMode), 0);
        }
        // The folder is left writable while the file is prepared, and only then does it get the
        // case's mode.
        ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);
        struct stat before{};
        const bool existed = stat(Path().c_str(), &before) == 0;

        TIniFile ini(Path());
        EXPECT_EQ(ini.ReadInteger("A", "k", 7), c.read);
        EXPECT_NE(ini.FileProblem().find(fill(c.problem)), std::string::npos) << ini.FileProblem();
        try {
            ini.WriteInteger("A", "k", 2);
            ADD_FAILURE() << "the write went through";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), fill(c.raised));
        }
        ::chmod(dir.c_str(), 0755);
        struct stat after{};
        // A failed write neither creates nor deletes the file.
        EXPECT_EQ(stat(Path().c_str(), &after) == 0, existed);
        if (existed) {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            ::chmod(Path().c_str(), 0644);
            EXPECT_EQ(Get(), text);
        }
        // No temporary file is left behind.
        EXPECT_LE(QDir(dir_.path()).entryList(QDir::Files).size(), 1);
    }
}

TEST_F(IniFileTest, WriteIntoAMissingFolderRaises)
{
    TIniFile ini(dir_.path().toStdString() + "/no/such/folder/x.INI");
    // Writing into a missing folder raises, and reads still give the default.
    EXPECT_THROW(ini.WriteInteger("A", "k", 1), EIniFileException);
    EXPECT_EQ(ini.ReadInteger("A", "k", 7), 7);
}

} // namespace
