// printf-style formatting into a growing std::string, so that no message is
// ever cut short by a fixed buffer; and the one rule by which every path and
// name tessix prints reaches the screen as plain printable text.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace tessix {

// Formats like printf and returns the whole text, however long.
[[gnu::format(printf, 1, 2)]] std::string strFormat(const char* fmt, ...);
[[gnu::format(printf, 1, 0)]] std::string strFormatV(const char* fmt, va_list args);

// The text with every control character that could reach a terminal shown
// as "\x" and two upper-case hex digits: the bytes below 32 and 127; a byte
// 0x80-0x9F that is no part of a valid UTF-8 sequence; and the code points
// U+0080-U+009F written in UTF-8 (C2 80 to C2 9F, the C1 controls, which
// terminals act on), shown by their code point (\x9B). All other valid
// UTF-8 stays as it is, and so do backslashes (Windows paths) and bytes
// 0xA0-0xFF that are no part of a valid sequence, which terminals show but
// never act on. A text that holds no such character comes back unchanged,
// so the rule may be applied twice.
std::string printableText(std::string_view text);

// The system's reason for a failed call as a fatal message ends with it:
// " (No such file or directory)", or "" when the system gave none.
std::string reasonSuffix(const std::string& reason);

}  // namespace tessix
