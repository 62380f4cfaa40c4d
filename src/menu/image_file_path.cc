/*
 * Builds an image file's path and, where file names are case-sensitive, finds a replacement file
 * whose name differs only in ASCII case.
 */
#include "menu/image_file_path.h"

#include <algorithm>
#include <vector>

#include "base/ascii_case.h"
#include "platform/host_paths.h"

namespace tessix {

std::string imageFilePath(const std::string& imageDir, const std::string& imageName, bool bmp) {
  return host::joinPath(imageDir, imageName + (bmp ? ".bmp" : ".pcx"));
}

std::string findReplacementFile(FileSystem& fs, const std::string& dir, const std::string& path) {
  if (host::namesIgnoreCase() || fs.exists(path)) return path;
  const std::string wanted = path.substr(host::lastComponentStart(path));
  const std::vector<std::string> entries = fs.list(dir);
  std::vector<std::string> matches;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(matches),
               [&](const std::string& entry) { return equalIgnoringAsciiCase(entry, wanted); });
  // Sorted so that the pick does not hang on the listing's order: for logo.bmp, LOGO.BMP is tried
  // before Logo.bmp, as capitals sort first.
  std::sort(matches.begin(), matches.end());
  for (const std::string& entry : matches) {
    std::string candidate = host::joinPath(dir, entry);
    // A folder of that name is no replacement file; a real file may follow.
    if (!fs.isDirectory(candidate)) return candidate;
  }
  // Nothing matched: the caller gets back the path it asked for.
  return path;
}

}  // namespace tessix
