#pragma once
// Where the program keeps its files.
#include <string>

namespace Paths {

// The user's folder for application settings, without a trailing '/': $XDG_CONFIG_HOME when
// it is an absolute path, else ~/.config. The folder need not exist yet.
std::string AppDataFolder();

// A folder for temporary files that only this user can enter (mode 0700):
// ($XDG_CACHE_HOME, else ~/.cache) + "/veltrum", created when missing. A path that exists but
// is not a directory of this user (or is a symbolic link) is refused. Returns an empty string
// when the folder cannot be had.
std::string PrivateTempFolder();

// The program file: its full path, its folder (without a trailing '/') and its name.
std::string ProgramFilePath();
std::string ProgramFolder();
std::string ProgramFileName();

} // namespace Paths
