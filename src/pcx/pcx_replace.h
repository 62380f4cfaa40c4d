// PCX replace: overwrites one image inside the archive, in place, with the
// picture of a PCX file of the same width and height. The archive's size,
// its catalog and every byte outside the image's palette and pixel rows stay
// as they were.
#pragma once

#include <optional>
#include <string>

#include "archive/bfa_catalog.h"
#include "archive/image_job.h"
#include "base/image_outcome.h"
#include "pcx/pcx_header.h"
#include "platform/stream.h"

namespace tessix {

// Why image `index` can't be replaced from a PCX file at all, or nothing:
// PCX here takes 8 and 24-bit images, and a 4-bit image is sent to BMP
// ("Sorry No support for PCX 4-bit images, ...: NAME"). The menu asks
// before it looks for the file.
std::optional<Refusal> pcxReplaceRefusal(const BfaCatalog& catalog, int index);

// Converter: puts the image file (open for reading; job.imagePath names it)
// into image job.index. Reads the file's header into `hdr` (where it stays
// for later outputs), checks the file, its palette, the image record and
// the whole run-length data before the first byte goes into the archive,
// and returns the outcome: replaced, unchanged, (in a check run) what it
// would change, or refused with the archive untouched. A file that ends early, and every read or
// write failure, end the run through errExit.
ImageOutcome pcxReplace(PcxHdr& hdr, const ImageJob& job, Stream& imageFile);

}  // namespace tessix
