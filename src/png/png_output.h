// PNG output: one image of the archive as a PNG file. Indexed images (1, 4
// and 8 bits) become palette PNGs of the same depth, their rows as stored;
// 24-bit images 8-bit RGB PNGs, a stored pixel's bytes 2, 1, 0 as red,
// green, blue (as BMP output shows them).
#pragma once

#include <optional>

#include "archive/bfa_catalog.h"
#include "archive/image_target.h"
#include "base/game_palette.h"
#include "base/image_outcome.h"
#include "base/out_of_memory.h"
#include "platform/stream.h"

namespace tessix {

// Why image `index` can't be written as a PNG file, or nothing when it
// can. The menu asks before it opens or creates any file.
std::optional<Refusal> pngOutputRefusal(const BfaCatalog& catalog, int index);

// Writes the target image into the image file, which is open for writing
// and empty (target.path names it), from the archive, which it never
// writes to. The palette holds the image's first entries up to the depth's
// 2^depth, extended with black up to the highest index the pixels use.
// Returns nothing once the file is written; for an image that
// pngOutputRefusal refuses, its refusal, and nothing is written. Every
// failure ends the run through errExit; its row buffers are labelled in
// `memory` for the road's out-of-memory text. With the game's palette
// `game`, an indexed image's palette holds all 2^depth entries: its own,
// then the game's.
std::optional<Refusal> pngOutput(const ImageTarget& target, Stream& archive, Stream& imageFile,
                                 AllocationText& memory, const GamePalette* game = nullptr);

}  // namespace tessix
