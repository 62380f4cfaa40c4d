/*
 * Finds a name in a folder's listing with letter case set aside from a given character on, sorting
 * the matches because a listing comes in no promised order.
 */
#include "platform/file_system.h"

#include <algorithm>

#include "base/ascii_case.h"

namespace tessix {

std::vector<std::string> namesInAnyCase(FileSystem& fs, const std::string& dir,
                                        std::string_view name, size_t foldFrom) {
  // Capped because substr throws past the end; a larger foldFrom thus demands an exact match.
  const size_t exact = std::min(foldFrom, name.size());
  std::vector<std::string> found;
  for (std::string& entry : fs.list(dir)) {
    const std::string_view e(entry);
    if (e.size() == name.size() && e.substr(0, exact) == name.substr(0, exact) &&
        equalIgnoringAsciiCase(e.substr(exact), name.substr(exact))) {
      found.push_back(std::move(entry));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tessix
