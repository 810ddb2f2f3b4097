/*
 * Turns a dotted version text into one comparable integer, holds the update window's texts in both
 * languages, reads one program's entries from a version file, and reduces a server-given name to a
 * file name. The functions share no state and need no order of calls.
 */
#include "net/UpdateCheck.h"

#include <cstdint>

#include "platform/gui/IniFile.h"

namespace UpdateCheck {

// Each part is read as its leading digits, and anything up to the next full stop is skipped:
// "1.2b.3.4" gives 1 * 10000000 + 2 * 100000 + 3 * 1000 + 4 = 10203004. An empty part such as
// "1..2.3.4" ends the loop after one part, which gives -1.
int ParseVersionNumber(const std::string& text)
{
    // Parts keep their own decimal places while b and c stay below 100 and d below 1000.
    static const int64_t weights[4] = {10000000, 100000, 1000, 1};
    size_t pos = 0;
    int parts = 0;
    int64_t sum = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (parts == 4)
            return -1;
        int64_t number = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            number = number * 10 + (text[pos] - '0');
            // Checking each number here keeps number * weights[parts] within int64_t, since
            // INT32_MAX * 10000000 is still far below 2^63.
            if (number > INT32_MAX)
                return -1;
            ++pos;
        }
        sum += number * weights[parts];
        if (sum > INT32_MAX)
            return -1;
        ++parts;
        // On to the next full stop, then past it.
        while (pos < text.size() && text[pos] != '.')
            ++pos;
        if (pos < text.size())
            ++pos;
    }
    return parts == 4 ? static_cast<int>(sum) : -1;
}

const char* const UpdateTexts[kUpdateTextCount][2] = {
    {"Ablauf", "Process"},
    {"Installierte Version:", "Installed version:"},
    {"Aktuelle Version:", "Current version:"},
    {"Beenden", "Close"},
    {"Dieses Fenster schließen", "Close this window"},
    {"Abbrechen", "Cancel"},
    {"Download abbrechen", "Cancel download"},
    {"Verfügbares Update laden und installieren", "Download and install availabel update"},
    {"Installierte Version ermitteln.", "Identifying installed version."},
    {"Verbinde zum Updateserver.", "Connecting to Updateserver."},
    {"Das kann dauern, bitte etwas Geduld.", "This will take some time, be patient."},
    {"Aktuellste Version ermitteln.", "Identifying current version."},
    {"Es ist ein neuere Version verfügbar.", "A newer version is available."},
    {"Keine Versionsinfo verfügbar!", "No version info available!"},
    {"Das Programm ist auf dem aktuellen Stand.", "Your program is up to date."},
    {"Deine Version ist aktueller!! :-))", "You use a more recent program!! :-))"},
    {"Konnte Updatefile nicht finden!", "Could not find the update file!"},
    {"Datei-Download gestartet.", "File download in process."},
    {"Download vom Benutzer abgebrochen!", "Download canceled by the user!"},
    {"Benutzer speichert runtergeladene Datei nicht!", "User doesn't store downloaded file!"},
    {"wurde erfolgreich gespeichert.", "successfully stored."},
    {"wurde nicht gespeichert! Warum?", "was not stored! Why?"},
    {"Das Update kann nun installiert werden.", "Ready to install the update."},
    {"Installiere Update.", "Install update."},
    {"Zur Installation Programm beenden!", "Terminate program for installation!"},
    {"Der Download war nicht erfolgreich!", "File download failed!"},
};

// internalName is the key in each of the four sections; a missing key yields the placeholder
// default shown.
VersionFileEntry ReadVersionFile(const std::string& iniPath, const std::string& internalName)
{
    TIniFile ini(iniPath);
    VersionFileEntry e;
    e.currentVersion = ini.ReadString("Currentversions", internalName, "x.y.z.x");
    e.versionDate = ini.ReadString("VersDate", internalName, "TT.MM.JJJJ");
    e.downloadUrl = ini.ReadString("DownloadURL", internalName, "http://update.invalid/");
    e.fileName = ini.ReadString("FileName", internalName, "xyz.zyx");
    return e;
}

std::string SafeFileName(const std::string& serverName)
{
    std::string name = serverName;
    // Only the text after the last slash or backslash is kept, so "a/b\\c.exe" gives "c.exe" and
    // "dir/" gives an empty name.
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos)
        name = name.substr(cut + 1);
    // A NUL or a line break has no place in a file name.
    std::string clean;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20)
            clean += c;
    if (clean.size() > 255)
        clean.resize(255);
    if (clean.empty() || clean == "." || clean == "..")
        return "xyz.zyx";
    return clean;
}

} // namespace UpdateCheck
