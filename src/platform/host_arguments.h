// The program's command line as the host gives it: the arguments as UTF-8
// text, the invocation path first, and the host's rule for what starts an
// option group. POSIX passes argv through; Windows reads its wide command
// line, so that paths outside the ANSI code page survive.
#pragma once

#include <string>
#include <vector>

namespace tessix {

std::vector<std::string> hostArguments(int argc, char** argv);

namespace host {

// Whether an argument starting with this character is an option group: '-'
// on POSIX, where '/' begins a path; '-' or '/' on Windows, as on DOS.
bool isOptionStart(char c);

// Whether a whole argument asks for the usage screen the host's own way
// besides "--help": "/?" on Windows, as DOS programs take it; none on POSIX.
bool isHelpRequest(const std::string& arg);

}  // namespace host

}  // namespace tessix
