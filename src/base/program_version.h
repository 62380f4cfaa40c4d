// The program's version, as the usage screen and the files it writes name it.
#pragma once

#include <string>

namespace tessix {

// The second blank-separated word of the revision text ("$Revision: 1.32 $"
// gives "1.32").
std::string programVersion();

}  // namespace tessix
