/*
 * Splits the process's wide command line and converts each piece to UTF-8; argc and argv serve
 * only when that split fails.
 */
#include "platform/host_arguments.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h (CommandLineToArgvW) needs windows.h's types before it.
#include <shellapi.h>

#include "platform/wide_text_windows.h"

namespace tessix {

std::vector<std::string> hostArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(win::toUtf8(wide[i]));
  // The pointers and their text share one block, so this single call frees both, after every
  // argument has been converted.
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

}  // namespace host

}  // namespace tessix
