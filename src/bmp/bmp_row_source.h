// A BMP file as the replace driver reads it into one archive image: its
// rows bottom row first (top row first from a top-down file), as the
// image's stored rows, or, by colour, as indices into the file's colour
// table or as colours.
#pragma once

#include <memory>

#include "archive/image_target.h"
#include "archive/row_source.h"
#include "base/out_of_memory.h"
#include "bmp/bmp_headers.h"
#include "platform/stream.h"

namespace tessix {

// Opens `file` (open for reading; target.path names it) for image
// target.index. Reads the file's headers into `headers` first, so that a
// later output carries their fields even when the file is refused; then
// refuses, in this order, a file that is not BMP or ends inside its
// headers, an image BMP can't hold, by colour (`keep`) an image with no
// palette entries, a file that can't give the image (its layout, size or
// depth), and one cut short before its colour table or last row. Rows with
// an index the image can't take, and run-length data that ends early, are
// refused at the first such row; see-through pixels (a 32-bit file with an
// alpha mask, for a 24-bit image or by colour) once every row is read. A
// 32-bit file gives a 24-bit image its pixels without their fourth bytes.
// `gamePalette`: the run has the game's palette, which gives an image
// without entries of its own colours to keep.
std::unique_ptr<RowSource> openBmpRows(BmpHeaders& headers, const ImageTarget& target, Stream& file,
                                       bool keep, AllocationText& memory, bool gamePalette = false);

}  // namespace tessix
