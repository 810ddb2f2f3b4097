#include "platform/gui/IniFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/gui/Text.h"

namespace {

// In an INI line only spaces and tabs are blanks.
std::string Trim(const std::string& s) { return Text::Trim(s, " \t"); }

// The user's texts for what goes wrong with the file.
std::string Reason(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return "keine Berechtigung";
    case EROFS: return "schreibgeschütztes Dateisystem";
    case ENOENT: return "der Ordner fehlt";
    case ENOTDIR: return "ein Teil des Pfads ist kein Ordner";
    case ELOOP: return "zu viele symbolische Verweise";
    case ENAMETOOLONG: return "der Name ist zu lang";
    case ENOSPC: return "kein Platz auf dem Datenträger";
    case EDQUOT: return "das Speicherkontingent ist erschöpft";
    case EIO: return "Ein-/Ausgabefehler";
    default: return "Fehler " + std::to_string(err) + ", " + std::strerror(err);
    }
}

std::string NotRegular(const std::string& name)
{
    return name + " ist keine gewöhnliche Datei und wird weder gelesen noch geschrieben.";
}

std::string TooLarge(const std::string& name)
{
    return name + " ist größer als " + std::to_string(TIniFile::MaxFileSize / (1024 * 1024)) +
           " MiB und wird weder gelesen noch geschrieben.";
}

std::string Unreadable(const std::string& name, int err)
{
    return name + " kann nicht gelesen werden (" + Reason(err) + ") und wird nicht geschrieben.";
}

// A read-only file and a read-only folder read the same to the user.
std::string CannotWrite(const std::string& name, int err)
{
    if (err == EACCES || err == EPERM || err == EROFS)
        return "Keine Schreibberechtigung für " + name + ": nichts wurde gespeichert.";
    return name + " kann nicht geschrieben werden (" + Reason(err) + "): nichts wurde gespeichert.";
}

// Follows the symbolic links at the end of path, so that a save replaces the file a link leads
// to and not the link; also a link whose target does not exist yet. False after too many links.
bool ResolveLinks(std::string& path)
{
    for (int i = 0; i < 40; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0)
            return false;
        to.resize(size_t(n));
        if (to.empty() || to[0] != '/') {
            const size_t slash = path.rfind('/');
            to = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + to;
        }
        path = to;
    }
    errno = ELOOP;
    return false;
}

} // namespace

struct TIniFile::Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string text;  // the line as it stands in the file, without its line end
    std::string name;  // section or key name, trimmed
    std::string value; // key: the value, trimmed
};

struct TIniFile::Content {
    std::vector<Line> lines;
    std::string eol = "\n";
    bool endsWithEol = true;

    // Index of the header of the first section with this name, or -1.
    long FindSection(const std::string& section) const
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section && Text::SameText(lines[i].name, section))
                return static_cast<long>(i);
        return -1;
    }
    // One past the last line that belongs to the section starting at header h.
    size_t SectionEnd(long h) const
    {
        size_t i = static_cast<size_t>(h) + 1;
        while (i < lines.size() && lines[i].kind != Line::Section)
            ++i;
        return i;
    }
    long FindKey(const std::string& section, const std::string& key) const
    {
        long h = FindSection(section);
        if (h < 0)
            return -1;
        size_t end = SectionEnd(h);
        for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
            if (lines[i].kind == Line::Key && Text::SameText(lines[i].name, key))
                return static_cast<long>(i);
        return -1;
    }
};

TIniFile::TIniFile(const std::string& FileName) : fileName_(FileName) {}

std::string TIniFile::ReadAll(std::string& data) const
{
    data.clear();
    // Judged before opening: opening a FIFO waits for a writer, and a device may answer an
    // open with side effects of its own.
    struct stat st {};
    if (::stat(fileName_.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : Unreadable(fileName_, errno);
    if (!S_ISREG(st.st_mode))
        return NotRegular(fileName_);
    if (size_t(st.st_size) > MaxFileSize)
        return TooLarge(fileName_);
    const int fd = ::open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::string() : Unreadable(fileName_, errno);
    std::string problem;
    // The path may have changed between the look and the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = NotRegular(fileName_);
    char buf[8192];
    while (problem.empty()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            problem = Unreadable(fileName_, errno);
        if (n <= 0)
            break;
        if (data.size() + size_t(n) > MaxFileSize)
            problem = TooLarge(fileName_); // a file that grows while it is read
        else
            data.append(buf, size_t(n));
    }
    ::close(fd);
    if (!problem.empty())
        data.clear();
    return problem;
}

std::string TIniFile::FileProblem() const
{
    std::string data;
    return ReadAll(data);
}

TIniFile::Content TIniFile::Load(bool forWrite) const
{
    Content c;
    std::string data;
    const std::string problem = ReadAll(data);
    // Reading goes on with the defaults; a write must not replace a file it could not read.
    if (!problem.empty() && forWrite)
        throw EIniFileException(problem);
    if (data.empty())
        return c;
    size_t lf = data.find('\n');
    if (lf != std::string::npos && lf > 0 && data[lf - 1] == '\r')
        c.eol = "\r\n";
    c.endsWithEol = data.back() == '\n';
    size_t pos = 0;
    while (pos < data.size()) {
        size_t e = data.find('\n', pos);
        std::string text = data.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
        pos = e == std::string::npos ? data.size() : e + 1;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        Line l;
        l.text = text;
        std::string t = Trim(text);
        if (!t.empty() && t[0] == '[') {
            size_t close = t.find(']');
            l.kind = Line::Section;
            l.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        } else if (!t.empty() && t[0] != ';') {
            size_t eq = t.find('=');
            if (eq != std::string::npos) {
                l.kind = Line::Key;
                l.name = Trim(t.substr(0, eq));
                l.value = Trim(t.substr(eq + 1));
            }
        }
        c.lines.push_back(std::move(l));
    }
    return c;
}

void TIniFile::Save(const Content& c) const
{
    std::string data;
    for (size_t i = 0; i < c.lines.size(); ++i) {
        data += c.lines[i].text;
        if (i + 1 < c.lines.size() || c.endsWithEol)
            data += c.eol;
    }

    // Replace the file that the name leads to: a symbolic link stays a link.
    std::string target = fileName_;
    if (!ResolveLinks(target))
        throw EIniFileException(CannotWrite(fileName_, errno));

    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        throw EIniFileException(CannotWrite(fileName_, errno));
    if (exists && !S_ISREG(st.st_mode))
        throw EIniFileException(NotRegular(fileName_));
    // The rename below needs only the folder's permission; the file's own must hold too.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw EIniFileException(CannotWrite(fileName_, errno));

    std::string tmp = target + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        throw EIniFileException(CannotWrite(fileName_, errno));
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw EIniFileException(CannotWrite(fileName_, err));
    };
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        // Root writing a user's file leaves it the user's.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            (void)!::fchown(fd, st.st_uid, st.st_gid);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        fail(errno);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw EIniFileException(CannotWrite(fileName_, err));
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw EIniFileException(CannotWrite(fileName_, err));
    }
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const
{
    Content c = Load();
    long k = c.FindKey(Section, Ident);
    if (k < 0)
        return Default;
    std::string v = c.lines[static_cast<size_t>(k)].value;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const
{
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    std::string value = Value;
    for (char& ch : value)
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    Content c = Load(true);
    Line kl;
    kl.kind = Line::Key;
    kl.name = Ident;
    kl.value = Trim(value);
    kl.text = Ident + "=" + value;

    long k = c.FindKey(Section, Ident);
    if (k >= 0) {
        c.lines[static_cast<size_t>(k)] = kl;
    } else {
        long h = c.FindSection(Section);
        if (h < 0) {
            // A new section goes at the end, after a blank line when the file has content.
            if (!c.lines.empty() && !Trim(c.lines.back().text).empty())
                c.lines.push_back(Line{});
            Line sl;
            sl.kind = Line::Section;
            sl.name = Section;
            sl.text = "[" + Section + "]";
            c.lines.push_back(sl);
            c.lines.push_back(kl);
        } else {
            // After the section's last non-blank line, so blank lines between sections stay.
            size_t end = c.SectionEnd(h);
            size_t at = end;
            while (at > static_cast<size_t>(h) + 1 && Trim(c.lines[at - 1].text).empty())
                --at;
            c.lines.insert(c.lines.begin() + static_cast<long>(at), kl);
        }
    }
    c.endsWithEol = true;
    Save(c);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const
{
    std::vector<std::string> keys;
    Content c = Load();
    long h = c.FindSection(Section);
    if (h < 0)
        return keys;
    size_t end = c.SectionEnd(h);
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
        if (c.lines[i].kind == Line::Key)
            keys.push_back(c.lines[i].name);
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> names;
    Content c = Load();
    for (auto& l : c.lines) {
        if (l.kind != Line::Section)
            continue;
        bool seen = false;
        for (auto& n : names)
            seen = seen || Text::SameText(n, l.name);
        if (!seen)
            names.push_back(l.name);
    }
    return names;
}

bool TIniFile::SectionExists(const std::string& Section) const { return !ReadSection(Section).empty(); }

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const
{
    return Load().FindKey(Section, Ident) >= 0;
}

void TIniFile::EraseSection(const std::string& Section)
{
    Content c = Load(true);
    bool changed = false;
    // Every section of that name goes, with its lines up to the next section.
    for (long h; (h = c.FindSection(Section)) >= 0;) {
        size_t end = c.SectionEnd(h);
        c.lines.erase(c.lines.begin() + h, c.lines.begin() + static_cast<long>(end));
        changed = true;
    }
    if (changed)
        Save(c);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    Content c = Load(true);
    long k = c.FindKey(Section, Ident);
    if (k < 0)
        return;
    c.lines.erase(c.lines.begin() + k);
    Save(c);
}
