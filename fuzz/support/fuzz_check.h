// What a fuzz target does when a property that must hold does not: print
// what was seen and abort, which libFuzzer reports as a finding and saves
// the input that caused it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessix::fuzz {

// Prints "property failed: <message>" to standard error and aborts.
[[noreturn, gnu::format(printf, 1, 2)]] void fail(const char* fmt, ...);

// Aborts with the message unless the condition holds.
#define FUZZ_CHECK(cond, ...)                       \
  do {                                              \
    if (!(cond)) ::tessix::fuzz::fail(__VA_ARGS__); \
  } while (0)

// Whether text is safe to show on a terminal: printable ASCII, plus the
// line feed when allowed.
bool terminalSafe(std::string_view text, bool allowNewline);

// The first byte offset where two blocks differ, or -1 when they are equal
// (a difference in length counts at the shorter one's end).
int64_t firstDifference(std::span<const uint8_t> a, std::span<const uint8_t> b);

// A printable rendering of text for messages: control bytes as \xNN.
std::string escaped(std::string_view text);

}  // namespace tessix::fuzz
