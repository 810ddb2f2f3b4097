/*
 * Fills the ten version strings from a version block. The translation value found in the block
 * gives the key under which each standard name is looked up in its string table. Both constructors
 * read the block once, while the object is built.
 */
#include "components/VersInfo.h"

#include <cstdio>

#include "platform/sys/VersionBlock.h"

namespace {
const char* const kNames[10] = {"CompanyName",     "FileDescription",  "FileVersion", "InternalName",
                                "LegalCopyright",  "LegalTrademarks",  "OriginalFilename",
                                "ProductName",     "ProductVersion",   "Comments"};
}

TVersInfo::TVersInfo(TComponent* AOwner) : TVersInfo(AOwner, &VersionBlock::Program()) {}

TVersInfo::TVersInfo(TComponent* AOwner, const VersionBlock::Block* block) : TComponent(AOwner)
{
    Read(block);
}

void TVersInfo::Read(const VersionBlock::Block* block)
{
    if (block == nullptr)
        return;
    // A block without a translation table cannot name its string table: it counts as absent,
    // so every string stays empty.
    uint32_t translation = 0;
    if (!VersionBlock::QueryTranslation(*block, translation))
        return;
    char key[9];
    // The low 16 bits come first, then the high 16, each as four hex digits; for example
    // 0x04B00407 gives "040704B0".
    std::snprintf(key, sizeof key, "%04X%04X", translation & 0xFFFFu, translation >> 16);
    langCharset_ = key;
    for (int i = 0; i < 10; ++i) {
        std::string value;
        unsigned length = 0;
        const std::string path = "\\StringFileInfo\\" + langCharset_ + "\\" + kNames[i];
        // A length of at most 1 counts as no value and gives the fallback text, for example "No
        // CompanyName".
        if (VersionBlock::QueryValue(*block, path, value, length) && length > 1)
            values_[i] = value;
        else
            values_[i] = std::string("No ") + kNames[i];
    }
}
