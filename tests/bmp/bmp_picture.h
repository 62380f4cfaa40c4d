// What an archive image looks like: the colour of every pixel, top row
// first, as a BMP viewer should show it. Tests compare decoders' output and
// the archive after a replace against it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "gen/archive_builder.h"

namespace tessix::test {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channelBits = 8;   // 5 for 16-bit images
  std::vector<uint32_t> rgb;  // red, green, blue per pixel, top row first
};

// The index of pixel x in a stored row of 1, 4 or 8-bit pixels (the
// leftmost pixel in the high bits).
inline uint32_t indexAt(const uint8_t* row, uint32_t x, uint32_t bits) {
  const uint32_t perByte = 8 / bits;
  const uint32_t shift = (perByte - 1 - x % perByte) * bits;
  return (uint32_t{row[x / perByte]} >> shift) & ((1U << bits) - 1);
}

// The picture of an image, from its palette (red, green, blue, x) and
// pixels as BMP reads them: 24 and 32-bit pixels blue, green, red; 16-bit
// pixels 5-5-5.
inline Picture pictureOf(const gen::GenImage& img) {
  Picture pic;
  pic.width = img.xSize;
  pic.height = img.ySize;
  const uint32_t bits = img.bitsPerPixel;
  pic.channelBits = bits == 16 ? 5 : 8;
  const uint32_t rowBytes = gen::packedRowBytes(img.xSize, img.bitsPerPixel);
  for (uint32_t yTop = 0; yTop < img.ySize; ++yTop) {
    const uint8_t* row = img.pixels.data() + size_t{img.ySize - 1 - yTop} * rowBytes;
    for (uint32_t x = 0; x < img.xSize; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      if (bits <= 8) {
        const uint32_t i = indexAt(row, x, bits);
        if (i < img.palEntries) {
          r = img.palette[4 * i];
          g = img.palette[4 * i + 1];
          b = img.palette[4 * i + 2];
        }
      } else if (bits == 16) {
        const uint32_t v = row[2 * x] | uint32_t{row[2 * x + 1]} << 8;
        r = (v >> 10) & 31;
        g = (v >> 5) & 31;
        b = v & 31;
      } else {
        const uint8_t* p = row + size_t{x} * (bits / 8);
        b = p[0];
        g = p[1];
        r = p[2];
      }
      pic.rgb.insert(pic.rgb.end(), {r, g, b});
    }
  }
  return pic;
}

// Samples of 0..maxval brought to `bits` bits, to the nearest value.
inline std::vector<uint32_t> rescale(const std::vector<uint32_t>& samples, uint32_t maxval,
                                     uint32_t bits) {
  std::vector<uint32_t> out;
  out.reserve(samples.size());
  const double top = static_cast<double>((1U << bits) - 1);
  for (uint32_t s : samples) {
    out.push_back(static_cast<uint32_t>(std::lround(s * top / maxval)));
  }
  return out;
}

}  // namespace tessix::test
