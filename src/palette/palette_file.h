// Reading the game's palette (-P) from a file: a raw palette of 768 bytes
// (8-bit or 6-bit values), an ACT file of 772, a JASC-PAL or GIMP palette
// text, or the palette or colour table of a BMP, PCX or PNG image (an
// image exported from the same archive serves). The reading itself is a
// pure function over the file's bytes; loadGamePalette is its one edge.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/game_palette.h"
#include "platform/file_system.h"

namespace tessix {

// Bytes of a file's start that the reading looks at: a palette text, a
// raw palette, an image's headers and colour table, or a PNG's chunks up
// to its PLTE, all lie within them.
inline constexpr size_t PALETTE_HEAD_BYTES = size_t{1} << 20;
// Bytes of a file's end: a 256-colour PCX image's palette and its mark.
inline constexpr size_t PALETTE_TAIL_BYTES = 769;

// What the reading is given of one file.
struct PaletteFileBytes {
  std::span<const uint8_t> head;  // its first min(size, PALETTE_HEAD_BYTES) bytes
  std::span<const uint8_t> tail;  // its last min(size, PALETTE_TAIL_BYTES) bytes
  uint64_t size = 0;              // its whole length
};

// The palette, or why the file holds none.
struct PaletteRead {
  std::optional<GamePalette> palette;  // its path left empty
  std::string reason;                  // what the file is: "it holds a JPEG image"
};

PaletteRead readPaletteFile(const PaletteFileBytes& bytes);

// Reads the palette file at `path`; a file that can't be read or holds no
// palette ends the run: "main() Reading palette file: PATH (REASON)".
GamePalette loadGamePalette(FileSystem& fs, const std::string& path);

}  // namespace tessix
