// The update check's plain parts: version numbers, the version file, the stored file's name.
#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

#include "net/UpdateCheck.h"

using namespace UpdateCheck;

TEST(UpdateCheck, ParseVersionNumber)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"1.2.3.4", 10203004},     {"01.02.03.04", 10203004}, {"1.2.3", -1},          {"1.2.3.4.5", -1},
        {"x.y.z.x", -1},           {"", -1},                  {"1..2.3", -1},         {"1.100.0.0", 20000000},
        {"2.0.0.0", 20000000},     {"1.2.3.4.", 10203004},    {" 1.2.3.4", -1},       {"1a.2.3.4", 10203004},
        {"214.74.83.647", 2147483647}, {"214.74.83.648", -1}, {"215.0.0.0", -1},     {"99999999999.0.0.0", -1}, {"0.0.0.99999999999", -1},
        {"1.0.0.0", 10000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseVersionNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(UpdateCheck, TextsInBothLanguages)
{
    EXPECT_STREQ(UpdateTexts[0][0], "Ablauf");
    EXPECT_STREQ(UpdateTexts[0][1], "Process");
    EXPECT_STREQ(UpdateTexts[25][0], "Der Download war nicht erfolgreich!");
    EXPECT_STREQ(UpdateTexts[14][1], "Your program is up to date.");
    // Index 0 of each entry holds the German text and index 1 the English one, and no entry may be
    // empty in either language.
    for (int i = 0; i < kUpdateTextCount; ++i) {
        EXPECT_STRNE(UpdateTexts[i][0], "") << i;
        EXPECT_STRNE(UpdateTexts[i][1], "") << i;
    }
}

TEST(UpdateCheck, VersionFileEntriesAndDefaults)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("cur_ver.tmp").toStdString();
    std::ofstream(path) << "[currentversions]\r\nVELTRUM=1.2.3.4\r\nOther=9.9.9.9\r\n"
                           "[VersDate]\r\nVeltrum=01.02.2027\r\n[FileName]\r\nVeltrum=veltrum-1.2.3.4.deb\r\n";
    // The key in the file is "VELTRUM" and the lookup uses "Veltrum", so the expectations show
    // that matching ignores case. The lines end in CRLF.
    const VersionFileEntry e = ReadVersionFile(path, "Veltrum");
    EXPECT_EQ(e.currentVersion, "1.2.3.4");
    EXPECT_EQ(e.versionDate, "01.02.2027");
    EXPECT_EQ(e.fileName, "veltrum-1.2.3.4.deb");
    EXPECT_EQ(e.downloadUrl, "http://update.invalid/");

    // A program with no entries gets placeholder values for version, date and file name.
    const VersionFileEntry none = ReadVersionFile(path, "Unknown");
    EXPECT_EQ(none.currentVersion, "x.y.z.x");
    EXPECT_EQ(none.versionDate, "TT.MM.JJJJ");
    EXPECT_EQ(none.fileName, "xyz.zyx");
}

TEST(UpdateCheck, StoredFileNameIsTheLastComponentOnly)
{
    const struct {
        std::string server;
        std::string stored;
    } cases[] = {
        {"veltrum.deb", "veltrum.deb"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\evil.exe", "evil.exe"},
        {"dir/", "xyz.zyx"},
        {"..", "xyz.zyx"},
        {".", "xyz.zyx"},
        {"", "xyz.zyx"},
        {std::string("a\nb\0c", 5), "abc"},
        {std::string(300, 'n'), std::string(255, 'n')},
    };
    // Only the last component after either kind of slash is kept, control characters are dropped,
    // length is capped at 255, and empty, "." or ".." names become "xyz.zyx".
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName(c.server), c.stored) << c.server;
}
