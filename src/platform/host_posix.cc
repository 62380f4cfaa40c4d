#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#include <cstring>
#include <ctime>

#include "platform/host.h"
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/text_format.h"

namespace tessix {

std::vector<std::string> hostArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

namespace host {

bool isHelpRequest(const std::string& /*arg*/) {
  return false;
}

bool isOptionStart(char c) {
  return c == '-';
}

char pathSeparator() {
  return '/';
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  out += '/';
  out += name;
  return out;
}

std::string stripTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

size_t lastComponentStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool namesIgnoreCase() {
  return false;
}

bool hasDeviceNames() {
  return false;
}

}  // namespace host

void keepFreedBlocksForReuse() {
#if defined(__GLIBC__)
  // Blocks up to 4 MiB come from the heap rather than a mapping of their
  // own, and up to 16 MiB of freed heap stay with the process.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

int64_t secondsNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

std::string localTimeText(int64_t secondsSince1970) {
  const auto t = static_cast<time_t>(secondsSince1970);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return "(unknown time)";
  return strFormat("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// tessix is one thread: strerror's shared buffer is read before the next call.
std::string errnoText(int code) {
  return std::strerror(code);
}

}  // namespace tessix
