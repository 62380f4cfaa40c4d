// ASCII letter case, the only case tessix folds: DOS names and the menu's
// keys treat A to Z as a to z, and every other byte (UTF-8 included) as
// itself, whatever the locale.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace tessix {

// A to Z become a to z; every other byte stays as it is.
constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A to Z made a to z.
inline std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lowerAscii(c); });
  return out;
}

// Whether the texts are equal once A to Z count as a to z.
constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

}  // namespace tessix
