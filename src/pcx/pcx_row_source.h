// PCX replace: a PCX file of an image's width and height, opened as the
// rows the replace driver puts into the image in place. An 8-bit image
// takes any indexed file (one 8-bit plane with the 256-colour palette at
// the file's end, one 4-bit plane or two to four 1-bit planes with the
// header's 16 colours), a 24-bit image those or three 8-bit planes (or
// four, the fourth an alpha plane whose pixels must all be opaque); by
// colour (-k) an 8-bit image takes three or four planes too.
#pragma once

#include <memory>
#include <optional>

#include "archive/bfa_catalog.h"
#include "archive/image_target.h"
#include "archive/row_source.h"
#include "base/image_outcome.h"
#include "base/out_of_memory.h"
#include "pcx/pcx_header.h"
#include "platform/stream.h"

namespace tessix {

// Why image `index` can't be replaced from a PCX file at all, or nothing:
// PCX here takes 8 and 24-bit images, and a 4-bit image is sent to BMP
// ("Sorry No support for PCX 4-bit images, ...: NAME"). Asked before the
// file is looked for.
std::optional<Refusal> pcxReplaceRefusal(const BfaCatalog& catalog, int index);

// Opens `file` (open for reading, at its start) for the image: reads its
// 128-byte header into `header` first, whatever follows (a later output
// carries its fields over), then refuses (ImageRefused) in this order: a
// header cut short (damaged), the image's depth, its record, by colour an
// image without palette entries, the file (not PCX, its size and kind, its
// lines' length), an 8-bit plane's missing 256-colour palette, a file too
// short for one (damaged). The rows come top first, the file's first scan
// line the archive's last stored row; a scan line past the end of the
// run-length data (or, in an 8-bit plane, into its palette block) is
// refused as damaged where it is read, see-through pixels in an alpha
// plane once every row is read. `keep`: by colour, the rows are Indices
// into the file's colour table, or Colours for three or four planes; else
// StoredBytes, with the table's first entries as the palette an 8-bit
// image takes (fourth bytes 0). `gamePalette`: the run has the game's
// palette, which gives an image without entries of its own colours to keep.
std::unique_ptr<RowSource> openPcxRows(PcxHdr& header, const ImageTarget& target, Stream& file,
                                       bool keep, AllocationText& memory, bool gamePalette = false);

}  // namespace tessix
