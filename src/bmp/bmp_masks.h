// BI_BITFIELDS pixels: channel masks and moving 16 and 32-bit pixels from a
// file's masks into the archive's own layout. Pure functions.
//
// The archive's 16-bit pixels are 5-5-5 (unused top bit, then red, green,
// blue, high to low); its 32-bit pixels are the bytes blue, green, red and
// a fourth byte: the layouts BMP files without masks have.
#pragma once

#include <cstdint>
#include <span>

namespace tessix {

struct BmpMasks {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
};

// The archive's layout for 16 or 32-bit pixels.
BmpMasks archiveMasks(uint32_t bitsPerPixel);

// Whether each mask is one run of `width` bits inside a pixel of
// bitsPerPixel bits, with no two overlapping.
bool masksHaveWidth(const BmpMasks& masks, uint32_t width, uint32_t bitsPerPixel);

// Moves the channels of each 16 or 32-bit pixel of `in` (little-endian
// pixels, masks as given, each of the archive's channel width) into the
// archive's layout in `out`, with the unused bits 0. in and out are the
// same length.
void remapMaskedRow(std::span<const uint8_t> in, uint32_t bitsPerPixel, const BmpMasks& masks,
                    std::span<uint8_t> out);

}  // namespace tessix
