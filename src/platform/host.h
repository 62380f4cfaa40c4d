// What tessix asks of its host beyond files, streams and the console: the
// command line, the rules of paths and file names, the allocator, the clock
// and the system's words for a failed call. host_posix.cc and
// host_windows.cc each answer for their host; the rest of tessix asks these
// functions instead of assuming a separator or a C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessix {

// --- The command line

// The program's command line as the host gives it: the arguments as UTF-8
// text, the invocation path first. POSIX passes argv through; Windows reads
// its wide command line, so that paths outside the ANSI code page survive.
std::vector<std::string> hostArguments(int argc, char** argv);

namespace host {

// Whether an argument starting with this character is an option group: '-'
// on POSIX, where '/' begins a path; '-' or '/' on Windows, as on DOS.
bool isOptionStart(char c);

// Whether a whole argument asks for the usage screen the host's own way
// besides "--help": "/?" on Windows, as DOS programs take it; none on POSIX.
bool isHelpRequest(const std::string& arg);

// --- Paths and file names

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

}  // namespace host

// --- The allocator: how it treats the blocks tessix frees

// Every image gets its own row blocks, line buffers and file buffers, each
// a few hundred KiB, freed when the image is done. By default the C
// library hands such blocks back to the system and the next image faults
// fresh pages in again, which costs more than the copying itself. Called
// once at the start: freed blocks then stay in the process for the next
// image, so memory stays as flat as before, without the page faults.
void keepFreedBlocksForReuse();

// --- The clock and time zone, for what the user is shown about when a run happened

// Seconds since 1970 (UTC), now.
int64_t secondsNow();
// The moment as the user's local date and time to the second:
// "2026-03-14 09:26:40". Two runs of one minute tell apart by it.
std::string localTimeText(int64_t secondsSince1970);

// --- The system's own words for why a call failed, for the messages that
// name the reason ("can't keep the old bytes in FOLDER: No space left on device")

// The C library's text for an errno value.
std::string errnoText(int code);

#ifdef _WIN32
// Windows' text for a GetLastError() value, without the line end it gives.
std::string windowsErrorText(unsigned long code);
#endif

}  // namespace tessix
