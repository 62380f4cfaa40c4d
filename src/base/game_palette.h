// The game's own palette (-P): the colours the game draws an indexed
// image's indices past the image's own palette entries in. A plain value,
// read once at the start of a run, that the formats' outputs and the
// by-colour replace take as it is.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tessix {

struct GamePalette {
  // Red, green, blue of each entry; entries past `count` are black.
  std::array<uint8_t, 768> rgb{};
  uint32_t count = 0;   // entries the file gave, at most 256
  bool sixBit = false;  // a raw file of 6-bit values, scaled to 8 bits
  std::string path;     // the file, as the command line gave it

  uint8_t red(uint32_t index) const { return rgb[3 * size_t{index}]; }
  uint8_t green(uint32_t index) const { return rgb[3 * size_t{index} + 1]; }
  uint8_t blue(uint32_t index) const { return rgb[3 * size_t{index} + 2]; }
  // The colour as one number: red << 16 | green << 8 | blue.
  uint32_t colour(uint32_t index) const {
    return uint32_t{red(index)} << 16 | uint32_t{green(index)} << 8 | blue(index);
  }
};

// Gives an image's palette entries past its own `own` ones, up to `reach`,
// the game's colours: red, green, blue and a fourth byte of 0, as the
// archive stores entries. `stored` holds at least `reach` entries.
inline void fillPastEntries(const GamePalette& game, std::span<uint8_t> stored, uint32_t own,
                            uint32_t reach) {
  for (uint32_t e = own; e < reach; ++e) {
    stored[4 * size_t{e}] = game.red(e);
    stored[4 * size_t{e} + 1] = game.green(e);
    stored[4 * size_t{e} + 2] = game.blue(e);
    stored[4 * size_t{e} + 3] = 0;
  }
}

// The note a raw file of 6-bit values gets the first time it gives an
// image colours.
inline std::string sixBitNote(const GamePalette& palette) {
  return "note: " + palette.path + " holds 6-bit colours; scaled to 8 bits";
}

}  // namespace tessix
