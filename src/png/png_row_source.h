// A PNG file as the replace driver reads it into one archive image: its
// rows top row first, as the image's stored rows, or, by colour, as
// indices into the file's PLTE or as colours. Indexed images take palette
// PNGs whose indices fit their depth and the file's PLTE, and the PLTE's
// colours over their first entries (each with the archive's own fourth
// byte); 24-bit images take RGB, grey and palette PNGs, and opaque ones
// with alpha.
#pragma once

#include <memory>
#include <optional>

#include "archive/bfa_catalog.h"
#include "archive/image_target.h"
#include "archive/row_source.h"
#include "base/image_outcome.h"
#include "base/out_of_memory.h"
#include "platform/file_system.h"
#include "platform/stream.h"

namespace tessix {

// Why image `index` can't be replaced from a PNG file at all (16 and 32-bit
// images: "Sorry No support for PNG 32-bit images, ...: NAME"), or nothing.
// Asked before the file is looked for.
std::optional<Refusal> pngReplaceRefusal(const BfaCatalog& catalog, int index);

// Opens `file` (open for reading; target.path names it) for image
// target.index. Refuses, in this order, a 16 or 32-bit image, an image PNG
// can't hold, by colour (`keep`) an image with no palette entries, a file
// that is not PNG, one damaged before its image data, and one of another
// size or kind. Damage in the image data or up to IEND is refused in the
// first pass (an interlaced file's: here), before the pixels' findings:
// see-through pixels first, then the first index past the file's PLTE or
// the image's depth, refused once every row is read.
//
// An interlaced file's rows come pass by pass, so they are put together
// before any row is given: with `rowsFiles`, in a temporary file beside the
// image file (PATH.tessix-rows, made through it and removed when the
// source goes, or when the open fails); with none, which a check run
// gives, no file is made: the rows are put together in memory in bands of
// at most `bandBytes` (but at least one row), the file decoded once a band.
// `gamePalette`: the run has the game's palette, which gives an image
// without entries of its own colours to keep.
inline constexpr size_t PNG_BAND_BYTES = size_t{4} * 1024 * 1024;
std::unique_ptr<RowSource> openPngRows(const ImageTarget& target, Stream& file,
                                       FileSystem* rowsFiles, bool keep, AllocationText& memory,
                                       size_t bandBytes = PNG_BAND_BYTES, bool gamePalette = false);

}  // namespace tessix
