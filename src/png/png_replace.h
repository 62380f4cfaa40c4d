// PNG replace: overwrites one image inside the archive, in place, with the
// picture of a PNG file of the same width and height. The archive's size,
// its catalog and every byte outside the image's palette and pixel rows stay
// as they were.
#pragma once

#include <optional>
#include <string>

#include "archive/bfa_catalog.h"
#include "archive/image_job.h"
#include "base/image_outcome.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "png/png_row_source.h"

namespace tessix {

// pngReplaceRefusal: png/png_row_source.h.

// Converter: puts the image file (open for reading; job.imagePath names it)
// into image job.index. Reads and checks the whole file, up to its IEND,
// before the first byte goes into the archive, and returns the outcome:
// replaced, unchanged, (in a check run) what it would change, or refused
// with the archive untouched. Indexed images take palette PNGs whose indices fit their depth
// and the file's PLTE, and the PLTE's colours over their first entries;
// 24-bit images take RGB, grey and palette PNGs, and opaque ones with
// alpha. An interlaced file is put together in a temporary file beside the
// image file (made through `fs`, removed before the return). A damaged or
// cut-short file, and every read or write failure, end the run through
// errExit.
ImageOutcome pngReplace(const ImageJob& job, Stream& imageFile, FileSystem& fs);

}  // namespace tessix
