/*
 * Asks the system for an error code's message, converts it to UTF-8 and trims its end, with the
 * bare number as fallback.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/system_error.h"
#include "platform/wide_text_windows.h"

namespace tessix {

std::string windowsErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // The system allocates the text and stores its address in `text`, hence the cast; inserts are
  // ignored because no arguments are passed for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words =
      n != 0 && text != nullptr ? win::toUtf8(std::wstring_view(text, n)) : std::string();
  LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  if (words.empty()) words = "Windows error " + std::to_string(code);
  return words;
}

}  // namespace tessix
