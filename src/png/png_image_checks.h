// What an image record must satisfy before PNG output or replace may touch
// any file for it: a depth PNG holds as the archive stores it, a palette of
// at most 256 entries, at least one pixel, and a data area inside the
// archive and its own record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/bfa_catalog.h"

namespace tessix {

// The refusal of a 16 or 32-bit image, in both modes ("Sorry No support for
// PNG 32-bit images, use BMP format instead: NAME"), or nothing.
std::optional<std::string> pngDepthRefusal(const BfaCatalog& catalog, int index);

// Nothing when image `index` (any depth but 16 and 32) can be converted;
// otherwise what is wrong with its record, for a status text.
std::optional<std::string> pngImageProblem(const BfaCatalog& catalog, int index);

}  // namespace tessix
