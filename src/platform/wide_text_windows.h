// Windows speaks UTF-16 in its wide API; tessix keeps all text as UTF-8.
// These convert at the edge. Included only by the Windows platform files.
#pragma once

#include <string>
#include <string_view>

namespace tessix::win {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring toWide(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string toUtf8(std::wstring_view wide);

}  // namespace tessix::win
