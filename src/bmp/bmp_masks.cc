/*
 * Checks a file's channel masks and moves pixels from those masks to the archive's. remapMaskedRow
 * relies on masks that masksHaveWidth accepts for the archive's channel width: it shifts channels
 * but never scales them.
 */
#include "bmp/bmp_masks.h"

#include <bit>

namespace tessix {

namespace {

struct Channel {
  uint32_t mask;
  int shift;
};

Channel channelOf(uint32_t mask) {
  // countr_zero(0) is 32, and shifting a 32-bit value that far is undefined, so an empty mask gets
  // shift 0.
  return {mask, mask == 0 ? 0 : std::countr_zero(mask)};
}

}  // namespace

BmpMasks archiveMasks(uint32_t bitsPerPixel) {
  if (bitsPerPixel == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0x00FF0000, 0x0000FF00, 0x000000FF};
}

bool masksHaveWidth(const BmpMasks& masks, uint32_t width, uint32_t bitsPerPixel) {
  const uint64_t pixelBits = bitsPerPixel >= 32 ? 0xFFFFFFFFULL : (1ULL << bitsPerPixel) - 1;
  uint32_t seen = 0;
  for (const uint32_t m : {masks.red, masks.green, masks.blue}) {
    // The zero test must come before the shift below, for the same reason as in channelOf.
    if (m == 0 || (m & ~pixelBits) != 0 || (m & seen) != 0) return false;
    // The green mask 0x07E0 of 5-6-5 pixels becomes 0x3F, one run but of 6 bits, so a width of 5
    // refuses it.
    const uint32_t run = m >> std::countr_zero(m);
    // One run of ones: run + 1 is a power of two.
    if ((run & (run + 1)) != 0 || static_cast<uint32_t>(std::popcount(run)) != width) return false;
    seen |= m;
  }
  return true;
}

void remapMaskedRow(std::span<const uint8_t> in, uint32_t bitsPerPixel, const BmpMasks& masks,
                    std::span<uint8_t> out) {
  const size_t pixelBytes = bitsPerPixel / 8;
  const BmpMasks to = archiveMasks(bitsPerPixel);
  const Channel from[3] = {channelOf(masks.red), channelOf(masks.green), channelOf(masks.blue)};
  const Channel into[3] = {channelOf(to.red), channelOf(to.green), channelOf(to.blue)};
  for (size_t at = 0; at + pixelBytes <= in.size() && at + pixelBytes <= out.size();
       at += pixelBytes) {
    uint32_t v = 0;
    for (size_t k = 0; k < pixelBytes; ++k) v |= uint32_t{in[at + k]} << (8 * k);
    uint32_t w = 0;
    for (int c = 0; c < 3; ++c) {
      // With red at 0x001F in the file, pixel 0x001F yields 31 at shift 0, then 0x7C00 at shift
      // 10. A wider source channel would spill into its neighbour.
      w |= ((v & from[c].mask) >> from[c].shift) << into[c].shift;
    }
    for (size_t k = 0; k < pixelBytes; ++k) out[at + k] = static_cast<uint8_t>(w >> (8 * k));
  }
}

}  // namespace tessix
