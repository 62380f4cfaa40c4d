#include "base/text_format.h"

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

namespace {

// The length of the valid UTF-8 sequence that starts at text[at], or 0 when
// none starts there (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, or a sequence cut short).
size_t utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80;  // the range the second byte must lie in
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void appendEscaped(std::string& out, unsigned value) {
  constexpr const char* kHex = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

}  // namespace

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      if (b < 32 || b == 127) {
        appendEscaped(out, b);
      } else {
        out += static_cast<char>(b);
      }
      ++at;
      continue;
    }
    const size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      // A byte outside any valid sequence: only 0x80-0x9F are controls.
      if (b <= 0x9F) {
        appendEscaped(out, b);
      } else {
        out += static_cast<char>(b);
      }
      ++at;
      continue;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (b == 0xC2 && second <= 0x9F) {
      appendEscaped(out, second);  // U+0080-U+009F
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string reasonSuffix(const std::string& reason) {
  return reason.empty() ? std::string() : " (" + reason + ")";
}

}  // namespace tessix
