#pragma once
// The update check without its window: version numbers, the version file, the texts of the log
// and the file name a download is stored under.
#include <string>

namespace UpdateCheck {

// "a.b.c.d" gives a * 10000000 + b * 100000 + c * 1000 + d. A text that does not start with a
// digit, has other than four numeric parts, or whose value does not fit a 32-bit signed number
// gives -1.
int ParseVersionNumber(const std::string& text);

// The update window's texts: 26 pairs, German [pair][0] first, then English [pair][1].
constexpr int kUpdateTextCount = 26;
extern const char* const UpdateTexts[kUpdateTextCount][2];

// The entries of a version file for one program, with the defaults for missing keys.
struct VersionFileEntry {
    std::string currentVersion; // [Currentversions]
    std::string versionDate;    // [VersDate]
    std::string downloadUrl;    // [DownloadURL]
    std::string fileName;       // [FileName]
};
VersionFileEntry ReadVersionFile(const std::string& iniPath, const std::string& internalName);

// The file name a download is stored under: the last component of what the server named (a
// server never chooses the folder), at most 255 bytes. A name that leaves nothing usable
// (empty, "." or "..") becomes the default "xyz.zyx".
std::string SafeFileName(const std::string& serverName);

} // namespace UpdateCheck
