/*
 * Turns a broken property into a printed message and an abort, and supplies the byte and text
 * helpers that the checks and their messages are built from.
 */
#include "support/fuzz_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/text_format.h"

namespace tessix::fuzz {

void fail(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string message = strFormatV(fmt, args);
  va_end(args);
  std::fprintf(stderr, "property failed: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

bool terminalSafe(std::string_view text, bool allowNewline) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n' && allowNewline) continue;
    if (b < 32 || b > 126) return false;
  }
  return true;
}

int64_t firstDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  }
  // With no difference in the shared part, the shorter length is the answer: 3 bytes against 5
  // that start the same give 3.
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // A backslash is escaped too, as \x5c, so a literal one cannot be mistaken for the start of an
    // escape.
    if (b >= 32 && b <= 126 && b != '\\') {
      out += c;
    } else {
      out += strFormat("\\x%02x", unsigned{b});
    }
  }
  return out;
}

}  // namespace tessix::fuzz
