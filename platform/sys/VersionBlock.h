#pragma once
// The program's version block: the translation table and the string table that a program file
// carries about itself, made at build time from the project's version. A reader queries it by
// path, "\VarFileInfo\Translation" for the translation table and
// "\StringFileInfo\<language><code page>\<name>" for a string.
#include <cstdint>
#include <string>
#include <vector>

namespace VersionBlock {

struct StringEntry {
    std::string langCharset; // eight upper-case hex digits: language, then code page
    std::string name;
    std::string value;       // bytes in the code page of its translation
};

struct Block {
    std::vector<uint32_t> translations; // low 16 bits language, high 16 bits code page
    std::vector<StringEntry> strings;
};

// The running program's own block: one translation, German (0x0407) with code page 1252, and
// the ten standard strings.
const Block& Program();

// The first entry of the translation table; false when the block has none.
bool QueryTranslation(const Block& block, uint32_t& first);

// Looks up "\StringFileInfo\<lc>\<name>". On success `value` is the string and `length` its
// length in characters including the terminator, as a version query counts it.
bool QueryValue(const Block& block, const std::string& path, std::string& value, unsigned& length);

} // namespace VersionBlock
