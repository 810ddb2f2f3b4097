#pragma once
// INI files with the platform's rules.
//
// Every call reads the file afresh and every write goes to the file at once, so two objects on
// the same file (the terminal's sections and the time client's) never undo each other's
// writes and nothing written is lost if the program dies later. A write replaces the file
// atomically (a temporary file in the same folder, then rename), keeping every other section,
// key, comment and their order.
//
// Names of sections and keys compare without regard to case; the first match wins. Values are
// bytes in the Windows code page, trimmed of blanks, with one surrounding pair of quotes
// removed on reading. Integers are written as decimal text and read as decimal, or as
// hexadecimal after "$" or "0x", with an optional sign; a missing key or a value that is not
// such a whole number in 32-bit range gives the default. Booleans are written as "1" and "0" and
// read as integers: any number other than 0 is true.
//
// Only a regular file of at most MaxFileSize bytes is read or replaced. Anything else at the
// path (a folder, a FIFO, a device, a link to one, a file that never ends) is neither opened
// for long nor read without bound: reads give the defaults and writes raise, and the thing
// stays as it was. A file without write permission is not replaced either, although the
// folder would allow it. A symbolic link stays a link: its target is written.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/gui/Exceptions.h"

class EIniFileException : public Exception {
public:
    explicit EIniFileException(const std::string& Msg) : Exception(Msg) {}
};

class TIniFile {
public:
    explicit TIniFile(const std::string& FileName);

    // Far above any real settings file; a larger one counts as unreadable.
    static constexpr size_t MaxFileSize = 4 * 1024 * 1024;

    const std::string& FileName() const { return fileName_; }

    // Why the file cannot be read (not a regular file, too large, no permission), as a German
    // text for the user; empty when it can be read or does not exist yet. Such a file is
    // never written through this object.
    std::string FileProblem() const;

    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;

    // Writes raise EIniFileException, with a German text for the user, when the file cannot be
    // read whole or cannot be written; the file then stays as it was. A line break in a value
    // would end the line and start a new key, so line breaks are written as blanks.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

    // A section exists when it holds at least one key.
    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Ident) const;
    // The key names of a section, and the names of all sections, in file order.
    std::vector<std::string> ReadSection(const std::string& Section) const;
    std::vector<std::string> ReadSections() const;

    void EraseSection(const std::string& Section);
    void DeleteKey(const std::string& Section, const std::string& Ident);

    // Writes are never held back; nothing to do.
    void UpdateFile() {}

private:
    struct Line;
    struct Content;
    Content Load(bool forWrite = false) const;
    std::string ReadAll(std::string& data) const;
    void Save(const Content& c) const;

    std::string fileName_;
};
