// Where an image's file is, for output and for replace.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "replace/image_formats.h"

namespace tessix {

// The image file's path: the directory, the host's separator, the image's
// name and the format's extension: ".bmp", ".pcx" or ".png".
std::string imageFilePath(const std::string& imageDir, const std::string& imageName, Format format);

// The file to replace from. When `path` (a file directly in `dir`) does not
// exist on a host whose names keep letter case, a file in `dir` whose name
// differs from it only in letter case stands in (SKY.BMP for sky.bmp, as a
// folder copied from DOS holds them); among several, the first in byte
// order. Otherwise `path` itself.
std::string findReplacementFile(FileSystem& fs, const std::string& dir, const std::string& path);

}  // namespace tessix
