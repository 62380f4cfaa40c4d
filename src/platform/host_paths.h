// How the host's paths and file names work. POSIX and Windows each have
// their own file; the rest of tessix asks these functions instead of
// assuming a separator.
#pragma once

#include <string>
#include <string_view>

namespace tessix::host {

// The separator put between a directory and a file name.
char pathSeparator();
// Joins a directory and a file name with the host's separator.
std::string joinPath(std::string_view dir, std::string_view name);
// Removes trailing separators. POSIX keeps a path that is only "/";
// Windows strips backslashes only, down to nothing (c:\ gives c:).
std::string stripTrailingSeparators(std::string path);
// Index of the first character of the path's last component (after the
// last '/', and on Windows also after the last backslash or drive ':').
size_t lastComponentStart(std::string_view path);
// Whether the host's file names ignore letter case.
bool namesIgnoreCase();
// Whether the host opens device names (CON, NUL, COM1, ...) in place of files.
bool hasDeviceNames();

}  // namespace tessix::host
