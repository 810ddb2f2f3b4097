/*
 * Builds the running program's version block once and answers lookups in it. QueryTranslation
 * hands back the first translation entry, and QueryValue splits a "\StringFileInfo\<lc>\<name>"
 * path and matches both parts against each string entry without regard to case.
 */
#include "platform/sys/VersionBlock.h"

#include "platform/gui/Text.h"
#include "sys/VersionTable.h"

namespace VersionBlock {

namespace {

// The key of every string entry; it is the translation pushed below, written as language then code
// page.
constexpr const char* kGerman1252 = "040704E4";

Block MakeProgramBlock()
{
    Block b;
    // Language in the low 16 bits and code page in the high 16 bits, as Block::translations
    // expects.
    b.translations.push_back(0x0407u | (0x04E4u << 16));
    auto add = [&b](const char* name, std::string value) {
        b.strings.push_back({kGerman1252, name, std::move(value)});
    };
    // Texts in code page 1252.
    add("CompanyName", "Jov");
    add("FileDescription", "Terminal f\xFCr serielle Leitungen und TCP-Verbindungen");
    add("FileVersion", VELTRUM_FILE_VERSION);
    add("InternalName", "Veltrum");
    add("LegalCopyright", "Copyright \xA9 2026 Jov");
    add("LegalTrademarks", "Veltrum");
    add("OriginalFilename", "veltrum");
    add("ProductName", "Veltrum f\xFCr Linux");
    add("ProductVersion", VELTRUM_PRODUCT_VERSION);
    add("Comments", "Terminal f\xFCr Feldger\xE4te");
    return b;
}

} // namespace

const Block& Program()
{
    // Built on the first call only; later calls return the same object.
    static const Block block = MakeProgramBlock();
    return block;
}

bool QueryTranslation(const Block& block, uint32_t& first)
{
    if (block.translations.empty())
        return false;
    first = block.translations.front();
    return true;
}

bool QueryValue(const Block& block, const std::string& path, std::string& value, unsigned& length)
{
    static const std::string prefix = "\\StringFileInfo\\";
    // The path must be longer than the prefix, so the bare prefix is refused, and the prefix is
    // compared without case.
    if (path.size() <= prefix.size() || !Text::SameText(path.substr(0, prefix.size()), prefix))
        return false;
    const std::string rest = path.substr(prefix.size());
    const size_t slash = rest.find('\\');
    // A path with no second separator, such as "\StringFileInfo\040704E4", names no string and
    // fails.
    if (slash == std::string::npos)
        return false;
    const std::string lc = rest.substr(0, slash);
    const std::string name = rest.substr(slash + 1);
    // The first entry that matches both key and name wins.
    for (const StringEntry& e : block.strings) {
        if (Text::SameText(e.langCharset, lc) && Text::SameText(e.name, name)) {
            // The value ends at its first NUL, as a C string read from the block would.
            value = e.value.substr(0, e.value.find('\0'));
            // The length counts the terminator: "Veltrum" gives 8.
            length = static_cast<unsigned>(value.size()) + 1;
            return true;
        }
    }
    return false;
}

} // namespace VersionBlock
