#include "platform/host_paths.h"

// Windows keeps the DOS rules: '\' between directory and name, trailing
// backslashes stripped.
namespace tessix::host {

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

}  // namespace tessix::host
