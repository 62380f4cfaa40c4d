// PCX output: one image of the archive as a run-length encoded PCX file,
// version 5. An 8-bit image becomes one 8-bit plane with the 256-colour
// palette after the pixel data; a 24-bit image three 8-bit planes (a stored
// pixel's bytes 0, 1, 2 as red, green, blue) and no palette.
#pragma once

#include <optional>

#include "archive/bfa_catalog.h"
#include "archive/image_target.h"
#include "base/game_palette.h"
#include "base/image_outcome.h"
#include "base/out_of_memory.h"
#include "pcx/pcx_header.h"
#include "platform/stream.h"

namespace tessix {

// Writes the target image into the image file, which is open for writing
// and empty (target.path names it), from the archive, which it never
// writes to. Fills in `hdr` and writes it, keeping its resolutions,
// palette type and screen sizes as they stand. Returns nothing once the
// file is written; for an image that pcxOutputRefusal refuses, its
// refusal, and nothing is written. Every failure ends the run through
// errExit; its line buffers are labelled in `memory` for the road's
// out-of-memory text. With the game's palette `game`, the 256-colour
// palette's entries past the image's own are the game's.
std::optional<Refusal> pcxOutput(PcxHdr& hdr, const ImageTarget& target, Stream& archive,
                                 Stream& imageFile, AllocationText& memory,
                                 const GamePalette* game = nullptr);

// Why image `index` can't be written in this format, or nothing when it
// can. The menu asks before it opens or creates any file.
std::optional<Refusal> pcxOutputRefusal(const BfaCatalog& catalog, int index);

}  // namespace tessix
