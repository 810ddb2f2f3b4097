/*
 * Finds the user's config folder, a private temporary folder and the running program's path.
 * XdgFolder takes an absolute XDG variable, or else a folder under the home found by HomeFolder.
 * PrivateTempFolder creates the parent folders, then checks and tightens its own folder before
 * returning it.
 */
#include "platform/sys/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // A relative HOME is ignored, and the password entry is used instead.
    if (home && home[0] == '/')
        return home;
    if (passwd* pw = getpwuid(getuid()))
        if (pw->pw_dir)
            return pw->pw_dir;
    return "/";
}

std::string XdgFolder(const char* var, const char* fallback)
{
    const char* v = std::getenv(var);
    std::string s;
    if (v && v[0] == '/')
        s = v;
    else
        s = HomeFolder() + "/" + fallback;
    // Trailing slashes are cut, but a lone "/" stays: "/tmp//" becomes "/tmp".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// mkdir -p for the parents of a folder.
bool MakeParents(const std::string& path)
{
    // Starting at 1 skips the root, and only prefixes that end before a '/' are made, so the last
    // part is created only when the path ends in '/'.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

namespace Paths {

std::string AppDataFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string PrivateTempFolder()
{
    std::string dir = XdgFolder("XDG_CACHE_HOME", ".cache") + "/veltrum";
    if (!MakeParents(dir + "/"))
        return {};
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st{};
    // lstat does not follow links, so a symbolic link fails S_ISDIR; the folder must also belong
    // to the effective user.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return {};
    if ((st.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0)
        return {};
    return dir;
}

std::string ProgramFilePath()
{
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0)
        return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string ProgramFolder()
{
    std::string p = ProgramFilePath();
    size_t slash = p.rfind('/');
    // For "/prog", slash is 0, so the folder is "/" and not an empty string.
    return slash == std::string::npos ? std::string() : p.substr(0, slash == 0 ? 1 : slash);
}

std::string ProgramFileName()
{
    std::string p = ProgramFilePath();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace Paths
