// Whether an archive image can be a BMP file at all, checked before any
// file is opened, created or written.
#pragma once

#include <optional>
#include <string>

#include "archive/bfa_catalog.h"

namespace tessix {

// What keeps image `index` from being written as, or replaced from, a BMP
// file: a depth BMP has no uncompressed form for, more palette entries than
// a colour table holds, no pixels, a file too large for BMP's 32-bit sizes,
// or a data area outside its record or the archive. Nothing when it can be.
std::optional<std::string> bmpImageProblem(const BfaCatalog& catalog, int index);

}  // namespace tessix
