#include "text_format.h"

#include <cstdio>

namespace tessix {

std::string strFormatV(const char* fmt, va_list args) {
  va_list probe;
  va_copy(probe, args);
  const int needed = std::vsnprintf(nullptr, 0, fmt, probe);
  va_end(probe);
  std::string out;
  if (needed > 0) {
    out.resize(static_cast<size_t>(needed) + 1);
    const int written = std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(written < 0 ? 0 : static_cast<size_t>(needed));
  }
  return out;
}

// printf-style on purpose: the format attribute lets the compiler check every
// call's arguments against its format.
std::string strFormat(const char* fmt, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, fmt);
  std::string out = strFormatV(fmt, args);
  va_end(args);
  return out;
}

}  // namespace tessix
