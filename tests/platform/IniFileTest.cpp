#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/gui/IniFile.h"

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
    Put("[K]\nzero=0\n");
    EXPECT_FALSE(ini.ReadBool("K", "zero", true));
}

TEST_F(IniFileTest, NamesIgnoreCaseAndValuesAreTrimmedAndUnquoted)
{
    Put("[Verbindung]\r\n  COM = COM3  \r\nIP='10.0.0.1'\r\nQ=\"a\r\nHalf=\"x'\r\n[ÄRGER]\r\nÖl=1\r\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("verbindung", "com", ""), "COM3");
    EXPECT_EQ(ini.ReadString("VERBINDUNG", "Ip", ""), "10.0.0.1");
    EXPECT_EQ(ini.ReadString("Verbindung", "Q", ""), "\"a");
    EXPECT_EQ(ini.ReadString("Verbindung", "Half", ""), "\"x'");
    // Latin-1 letters in the Windows code page fold too.
    EXPECT_EQ(ini.ReadInteger("\xE4rger", "\xF6l", 0), 0); // file above is UTF-8: no match
    Put("[\xC4RGER]\n\xD6l=1\n");
    EXPECT_EQ(ini.ReadInteger("\xE4rger", "\xF6l", 0), 1);
}

TEST_F(IniFileTest, FirstMatchWinsAndWritesGoToIt)
{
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

    ini.DeleteKey("A", "X");
    ini.DeleteKey("A", "missing");
    EXPECT_EQ(Get(), "[A]\ny=2\n[Empty]\n[B]\nz=3\n;c=4\n");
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
    EXPECT_EQ(ini.ReadString("S", "Name", ""), "a Ethernet=2  b");
}

TEST_F(IniFileTest, ValuesAreBytes)
{
    TIniFile ini(Path());
    std::string bytes = "\x80\xE4\xFF\x01";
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
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file took the old one's place
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"veltrum.INI"});
}

TEST_F(IniFileTest, WriteThroughASymlinkKeepsTheLink)
{
    Put("[A]\nk=1\n");
    std::string link = dir_.path().toStdString() + "/link.INI";
    ASSERT_EQ(symlink(Path().c_str(), link.c_str()), 0);
    TIniFile ini(link);
    ini.WriteInteger("A", "k", 5);
    struct stat st{};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Get(), "[A]\nk=5\n");
}

TEST_F(IniFileTest, WriteIntoAMissingFolderRaises)
{
    TIniFile ini(dir_.path().toStdString() + "/no/such/folder/x.INI");
    EXPECT_THROW(ini.WriteInteger("A", "k", 1), EIniFileException);
    EXPECT_EQ(ini.ReadInteger("A", "k", 7), 7);
}

} // namespace
