// The system's own words for why a call failed, for the messages that name
// the reason ("can't keep the old bytes in FOLDER: No space left on device").
#pragma once

#include <string>

namespace tessix {

// The C library's text for an errno value.
std::string errnoText(int code);

#ifdef _WIN32
// Windows' text for a GetLastError() value, without the line end it gives.
std::string windowsErrorText(unsigned long code);
#endif

}  // namespace tessix
