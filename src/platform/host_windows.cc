#include "platform/host.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h (CommandLineToArgvW) needs windows.h's types before it.
#include <shellapi.h>

#include <cstring>
#include <ctime>

#include "base/text_format.h"
#include "platform/wide_text_windows.h"

namespace tessix {

std::vector<std::string> hostArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(win::toUtf8(wide[i]));
  LocalFree(wide);
  return args;
}

namespace host {

bool isHelpRequest(const std::string& arg) {
  return arg == "/?";
}

bool isOptionStart(char c) {
  return c == '-' || c == '/';
}

// Windows keeps the DOS rules: '\' between directory and name, trailing
// backslashes stripped.
char pathSeparator() {
  return '\\';
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  out += '\\';
  out += name;
  return out;
}

std::string stripTrailingSeparators(std::string path) {
  // Backslashes only, down to nothing: c:\ gives c:, and \ gives "".
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

size_t lastComponentStart(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

bool namesIgnoreCase() {
  return true;
}

bool hasDeviceNames() {
  return true;
}

}  // namespace host

// The Windows heap keeps freed blocks of this size for reuse by itself.
void keepFreedBlocksForReuse() {}

int64_t secondsNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

std::string localTimeText(int64_t secondsSince1970) {
  const auto t = static_cast<time_t>(secondsSince1970);
  struct tm local {};
  if (localtime_s(&local, &t) != 0) return "(unknown time)";
  return strFormat("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// tessix is one thread: strerror's shared buffer is read before the next call.
std::string errnoText(int code) {
  return std::strerror(code);
}

std::string windowsErrorText(unsigned long code) {
  wchar_t* text = nullptr;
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
