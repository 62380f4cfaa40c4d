// What an image record must satisfy before PCX output or replace may touch
// any file for it: a size of at least one pixel, a palette that fits the
// 256-colour PCX palette, rows exactly as long as their pixels (the row walk
// counts on it), and a data area inside the archive and its own record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/bfa_catalog.h"

namespace tessix {

// Nothing when image `index` (of a depth PCX takes, 8 or 24) can be
// converted; otherwise what is wrong with its record, for a status text.
std::optional<std::string> pcxImageProblem(const BfaCatalog& catalog, int index);

}  // namespace tessix
