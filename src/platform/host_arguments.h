// The program's command line as UTF-8 text, the invocation path first.
// POSIX passes argv through; Windows reads its wide command line, so that
// paths outside the ANSI code page survive.
#pragma once

#include <string>
#include <vector>

namespace tessix {

std::vector<std::string> hostArguments(int argc, char** argv);

}  // namespace tessix
