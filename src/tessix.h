// The program's run: the command line, the archive name and image
// directory, the catalog, and the hand-over to the list or the menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/bfa_catalog.h"
#include "options.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tessix {

// What the command line asks for: a run of `options`, the usage screen
// (asked for, or after a mistake, which `mistake` names), or the version
// line.
struct CommandLine {
  enum Kind { Run, Help, Version, Mistake } kind = Run;
  std::string mistake;
  Options options;  // a run's, whole only when kind is Run
};

// Parses the arguments after the program name into the options: the flags,
// the format, the directories and the archive name (the last one given
// counts). "--help" anywhere (on Windows "/?" too) asks for the usage screen
// and "--version" for the version.
CommandLine parseArguments(const std::vector<std::string>& args);

// Cuts the archive name at the first '.' of its last path component, after
// that component's leading dots: ../car.sets/tvr2.bfa gives ../car.sets/tvr2.
std::string cutArchiveName(const std::string& name);

// The program's name as the usage screen shows it: the invocation path's
// last component, cut at its first '.' after leading dots, lower-cased.
std::string programName(std::string_view invocation);

// The usage screen, ending with its final newline.
std::string usageText(std::string_view invocation);

// Prints the usage screen and ends the run: with exit status 0 when it was
// asked for (`mistake` empty), else with 2 after a line naming the mistake.
[[noreturn]] void usage(Console& console, std::string_view invocation, const std::string& mistake);

// The whole run, argv[0] being the invocation path. Returns the exit status:
// 0 after a normal run or the usage screen asked for, 1 after a fatal error
// (printed as "\nError: <message>\n"; with -j on standard error, and on
// standard output as the last JSON line), 2 after a mistake in the command
// line, 3 after a batch run (-a) that refused a file the user can mend, a
// check run (-n) in the menu in which an image would be refused, or a
// taking back that left an image alone.
int runTessix(const std::vector<std::string>& argv, Console& console, FileSystem& fs);

}  // namespace tessix
