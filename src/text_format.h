// printf-style formatting into a growing std::string, so that no message is
// ever cut short by a fixed buffer.
#pragma once

#include <cstdarg>
#include <string>

namespace tessix {

// Formats like printf and returns the whole text, however long.
[[gnu::format(printf, 1, 2)]] std::string strFormat(const char* fmt, ...);
[[gnu::format(printf, 1, 0)]] std::string strFormatV(const char* fmt, va_list args);

}  // namespace tessix
