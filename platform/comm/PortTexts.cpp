// The texts of the failures that error 5 stands for: a device that has gone, a device the user
// may not open, a device another program holds. Each says what happened on this system and what
// to look at, in German like the rest of the program.
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/comm/CommBackend.h"

namespace comm {

namespace {

std::string ProcessName(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string Described(long pid)
{
    const std::string name = ProcessName(pid);
    return (name.empty() ? std::string("Prozess") : name) + " (PID " + std::to_string(pid) + ")";
}

bool IsNumber(const char* s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// The process whose lock (flock) is on the node: /proc/locks names it for every user.
long LockHolder(const struct stat& node)
{
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        fields >> number >> kind;
        if (kind == "->")
            continue; // a waiter, not a holder
        fields >> mode >> access >> pid >> device;
        unsigned maj = 0, min = 0;
        unsigned long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%lu", &maj, &min, &inode) != 3)
            continue;
        if (maj == major(node.st_dev) && min == minor(node.st_dev) && inode == node.st_ino && pid > 0)
            return pid;
    }
    return 0;
}

// A process with the device open, among those whose descriptors this user may look at.
long OpenerOf(const struct stat& node)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    const long self = long(::getpid());
    long found = 0;
    while (dirent* e = ::readdir(proc)) {
        if (!IsNumber(e->d_name))
            continue;
        const long pid = std::strtol(e->d_name, nullptr, 10);
        if (pid == self)
            continue;
        const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds)
            continue;
        while (dirent* f = ::readdir(fds)) {
            struct stat st;
            if (IsNumber(f->d_name) && ::stat((fdDir + "/" + f->d_name).c_str(), &st) == 0 &&
                S_ISCHR(st.st_mode) && st.st_rdev == node.st_rdev) {
                found = pid;
                break;
            }
        }
        ::closedir(fds);
        if (found)
            break;
    }
    ::closedir(proc);
    return found;
}

} // namespace

std::string HolderOf(const std::string& path)
{
    struct stat node;
    if (::stat(path.c_str(), &node) != 0)
        return {};
    long pid = LockHolder(node);
    if (!pid && S_ISCHR(node.st_mode))
        pid = OpenerOf(node);
    return pid ? Described(pid) : std::string();
}

std::string GroupOf(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {};
    char buf[4096];
    struct group g;
    struct group* res = nullptr;
    if (::getgrgid_r(st.st_gid, &g, buf, sizeof buf, &res) != 0 || !res)
        return {};
    return res->gr_name;
}

std::string GoneText(const std::string& path)
{
    return "Das Gerät " + path + " ist nicht mehr da (abgezogen oder aufgelegt).";
}

std::string BusyText(const std::string& path, const std::string& holder)
{
    if (holder.empty())
        return "Das Gerät " + path + " ist von einem anderen Programm belegt.";
    return "Das Gerät " + path + " ist belegt von " + holder + ".";
}

std::string DeniedText(const std::string& path, const std::string& group)
{
    if (group.empty() || group == "root")
        return "Zugriff auf " + path + " verweigert.";
    return "Zugriff auf " + path + " verweigert: nur Mitglieder der Gruppe " + group +
           " dürfen es öffnen (Benutzer in die Gruppe aufnehmen und neu anmelden).";
}

} // namespace comm
