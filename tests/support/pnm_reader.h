// Reads the binary netpbm formats (P4 bitmap, P5 greymap, P6 pixmap) that
// netpbm's converters write, for tests that compare decoded pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessix::test {

struct PnmImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maxval = 0;
  // Red, green, blue samples (0..maxval) of every pixel, top row first.
  // Grey and bitmap images give equal samples in all three.
  std::vector<uint32_t> rgb;
};

// The first image in the bytes, or nothing when they are no P4/P5/P6 image.
std::optional<PnmImage> parsePnm(std::span<const uint8_t> bytes);

}  // namespace tessix::test
