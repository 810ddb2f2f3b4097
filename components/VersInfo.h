#pragma once
// TVersInfo reads the program's version block once, when it is made, and keeps its ten
// standard strings and the translation key it found them under.
#include <string>

#include "platform/gui/Component.h"

namespace VersionBlock {
struct Block;
}

class TVersInfo : public TComponent {
public:
    // Reads the running program's own block.
    explicit TVersInfo(TComponent* AOwner = nullptr);
    // Reads the given block; nullptr stands for a program file without a version block.
    TVersInfo(TComponent* AOwner, const VersionBlock::Block* block);

    // All strings are bytes in the code page of the translation.
    const std::string& LangCharset() const { return langCharset_; }
    const std::string& CompanyName() const { return values_[0]; }
    const std::string& FileDescription() const { return values_[1]; }
    const std::string& FileVersion() const { return values_[2]; }
    const std::string& InternalName() const { return values_[3]; }
    const std::string& LegalCopyright() const { return values_[4]; }
    const std::string& LegalTrademarks() const { return values_[5]; }
    const std::string& OriginalFilename() const { return values_[6]; }
    const std::string& ProductName() const { return values_[7]; }
    const std::string& ProductVersion() const { return values_[8]; }
    const std::string& Comments() const { return values_[9]; }

private:
    void Read(const VersionBlock::Block* block);

    std::string langCharset_;
    std::string values_[10];
};
