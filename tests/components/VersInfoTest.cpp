// The version reader over the program's own block and over blocks that lack parts.
#include <gtest/gtest.h>

#include "components/VersInfo.h"
#include "platform/sys/VersionBlock.h"

#include "sys/VersionTable.h"

namespace {

std::vector<std::string> All(const TVersInfo& v)
{
    return {v.CompanyName(),     v.FileDescription(), v.FileVersion(), v.InternalName(),   v.LegalCopyright(),
            v.LegalTrademarks(), v.OriginalFilename(), v.ProductName(), v.ProductVersion(), v.Comments()};
}

const std::vector<std::string> kNoTexts = {
    "No CompanyName",      "No FileDescription", "No FileVersion", "No InternalName",    "No LegalCopyright",
    "No LegalTrademarks",  "No OriginalFilename", "No ProductName", "No ProductVersion", "No Comments"};

} // namespace

TEST(VersInfo, ProgramBlockIsGermanWithAllTenStrings)
{
    TVersInfo v;
    EXPECT_EQ(v.LangCharset(), "040704E4");
    EXPECT_EQ(v.InternalName(), "Veltrum");
    EXPECT_EQ(v.FileVersion(), VELTRUM_FILE_VERSION);
    EXPECT_EQ(v.ProductVersion(), VELTRUM_PRODUCT_VERSION);
    for (const std::string& s : All(v))
        EXPECT_FALSE(s.empty() || s.rfind("No ", 0) == 0) << s;
}

TEST(VersInfo, BlocksWithMissingParts)
{
    using VersionBlock::Block;
    const uint32_t german = 0x0407u | (0x04E4u << 16);
    const uint32_t english = 0x0409u | (0x04B0u << 16);

    // No block at all: every string empty.
    TVersInfo none(nullptr, nullptr);
    EXPECT_EQ(none.LangCharset(), "");
    EXPECT_EQ(All(none), std::vector<std::string>(10));

    // A block without a translation table names no string table: treated as no block.
    Block noTranslation;
    noTranslation.strings.push_back({"040704E4", "InternalName", "X"});
    EXPECT_EQ(All(TVersInfo(nullptr, &noTranslation)), std::vector<std::string>(10));

    // Strings under another translation than the first: the key shows the first, every name
    // reads its "No " text.
    Block other;
    other.translations = {english, german};
    other.strings.push_back({"040704E4", "InternalName", "Veltrum"});
    TVersInfo o(nullptr, &other);
    EXPECT_EQ(o.LangCharset(), "040904B0");
    EXPECT_EQ(All(o), kNoTexts);

    // An empty value reads as missing; a single character is a value; a value stops at a NUL.
    Block partial;
    partial.translations = {german};
    partial.strings.push_back({"040704e4", "productversion", ""});
    partial.strings.push_back({"040704E4", "Comments", "c"});
    partial.strings.push_back({"040704E4", "FileVersion", std::string("1.2\0junk", 8)});
    TVersInfo p(nullptr, &partial);
    EXPECT_EQ(p.ProductVersion(), "No ProductVersion");
    EXPECT_EQ(p.Comments(), "c");
    EXPECT_EQ(p.FileVersion(), "1.2");
    EXPECT_EQ(p.CompanyName(), "No CompanyName");
}
