// The game's palette and the images the palette tests share.
#pragma once

#include <string>

#include "base/game_palette.h"
#include "gen/archive_builder.h"

namespace tessix::test {

// The game's colours: red falls and blue rises with the index, green
// steps by 5, so that a red and blue swapped, or an entry off by one,
// shows; no two entries alike.
inline GamePalette testGamePalette() {
  GamePalette game;
  for (uint32_t i = 0; i < 256; ++i) {
    game.rgb[3 * i] = static_cast<uint8_t>(255 - i);
    game.rgb[3 * i + 1] = static_cast<uint8_t>(i * 5 + 1);
    game.rgb[3 * i + 2] = static_cast<uint8_t>(i);
  }
  game.count = 256;
  game.path = "game.pal";
  return game;
}

// An image whose pixels use the indices its depth reaches (as far as its
// size lets the drawing go), with only its first `own` palette entries
// stored.
inline gen::GenImage fewEntries(const std::string& name, uint16_t x, uint16_t y, uint8_t bits,
                                uint16_t own) {
  gen::GenImage img = gen::drawnImage(name, x, y, bits, static_cast<uint16_t>(1U << bits), 9);
  img.palEntries = own;
  img.palette.resize(size_t{4} * own);
  return img;
}

}  // namespace tessix::test
