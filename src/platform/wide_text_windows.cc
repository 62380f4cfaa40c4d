/*
 * Converts in two calls: the first has no output buffer and returns the length needed, the second
 * fills a string of that size. Empty, oversized and failed input all give an empty string.
 */
#include "platform/wide_text_windows.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>

namespace tessix::win {

std::wstring toWide(std::string_view utf8) {
  // The API takes lengths as int, and the cast below relies on this check.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int inLen = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLen, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLen, out.data(), n);
  return out;
}

std::string toUtf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int inLen = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLen, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLen, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace tessix::win
