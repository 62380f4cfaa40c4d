/*
 * Treats '/' as the only separator and file names as case-sensitive, with no reserved device
 * names.
 */
#include "platform/host_paths.h"

namespace tessix::host {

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
  // "a/b" gives 2; without a slash the whole path is the component, and a trailing slash gives
  // path.size().
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool namesIgnoreCase() {
  return false;
}

bool hasDeviceNames() {
  return false;
}

}  // namespace tessix::host
