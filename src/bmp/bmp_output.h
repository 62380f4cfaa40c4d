// Writes one archive image as an uncompressed BMP file: a 14-byte file
// header, a 40-byte information header, a colour table for 1, 4 and 8-bit
// images, and the stored rows, each padded to a multiple of 4 bytes, in the
// archive's order (bottom row first, as a positive height says).
#pragma once

#include <optional>

#include "archive/bfa_catalog.h"
#include "archive/image_target.h"
#include "base/game_palette.h"
#include "base/image_outcome.h"
#include "base/out_of_memory.h"
#include "bmp/bmp_headers.h"
#include "platform/stream.h"

namespace tessix {

// Writes the target image into the image file, which is open for writing
// and empty (target.path names it). Fills in `headers` (keeping their
// resolution fields) and writes them; reads the archive, never writing it.
// Returns nothing once the file is written; for an image that
// bmpOutputRefusal refuses, its refusal, and nothing is written. Every
// failure ends the run through errExit; its row buffers are labelled in
// `memory` for the road's out-of-memory text. With the game's palette
// `game`, the colour table's entries past the image's own are the game's.
std::optional<Refusal> bmpOutput(BmpHeaders& headers, const ImageTarget& target, Stream& archive,
                                 Stream& imageFile, AllocationText& memory,
                                 const GamePalette* game = nullptr);

// Why image `index` can't be written in this format, or nothing when it
// can. The menu asks before it opens or creates any file.
std::optional<Refusal> bmpOutputRefusal(const BfaCatalog& catalog, int index);

}  // namespace tessix
