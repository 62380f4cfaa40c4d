/*
 * Builds an image's file path and, for a replace, tries other letter cases of its name when that
 * path is missing.
 */
#include "replace/image_file_path.h"

#include "platform/host.h"

namespace tessix {

std::string imageFilePath(const std::string& imageDir, const std::string& imageName,
                          Format format) {
  // The same extensions stand in each ImageFormat entry, so change both together.
  const char* extension = format == Format::Pcx ? ".pcx" : format == Format::Png ? ".png" : ".bmp";
  return host::joinPath(imageDir, imageName + extension);
}

std::string findReplacementFile(FileSystem& fs, const std::string& dir, const std::string& path) {
  // Hosts that ignore case skip the existence check too.
  if (host::namesIgnoreCase() || fs.exists(path)) return path;
  const std::string wanted = path.substr(host::lastComponentStart(path));
  for (const std::string& entry : namesInAnyCase(fs, dir, wanted)) {
    std::string candidate = host::joinPath(dir, entry);
    // A folder of that name is no replacement file; a real file may follow.
    if (!fs.isDirectory(candidate)) return candidate;
  }
  // Nothing stood in, so this path may not exist.
  return path;
}

}  // namespace tessix
