/*
 * Computes row sizes and the Adam7 layout from a header's numbers, without touching a file.
 * stepsBelow does the counting for both pass sizes, and the row total and the first-pass search
 * build on those.
 */
#include "png/png_header.h"

namespace tessix {

uint32_t pngChannels(PngColour colour) {
  switch (colour) {
    case PngColour::Grey:
    case PngColour::Palette:
      return 1;
    case PngColour::GreyAlpha:
      return 2;
    case PngColour::Rgb:
      return 3;
    case PngColour::RgbAlpha:
      return 4;
  }
  return 1;
}

uint64_t pngRowBytes(const PngHeader& header, uint32_t width) {
  // The product is 64-bit because a wide image's bits can exceed 32. Five palette pixels at 2 bits
  // make 10 bits, so 2 bytes.
  const uint64_t bits = uint64_t{width} * pngChannels(header.colour) * header.bitDepth;
  return (bits + 7) / 8;
}

namespace {

// Pixels from start in steps of step below size.
uint32_t stepsBelow(uint32_t size, uint32_t start, uint32_t step) {
  // Rounds up, and the test keeps the unsigned subtraction from wrapping. Size 10, start 4, step 8
  // gives (6 + 7) / 8 = 1.
  return size > start ? (size - start + step - 1) / step : 0;
}

}  // namespace

uint32_t pngPassWidth(int pass, uint32_t width) {
  const PngPass& p = PNG_ADAM7[static_cast<size_t>(pass)];
  return stepsBelow(width, p.xStart, p.xStep);
}

uint32_t pngPassHeight(int pass, uint32_t height) {
  const PngPass& p = PNG_ADAM7[static_cast<size_t>(pass)];
  return stepsBelow(height, p.yStart, p.yStep);
}

uint64_t pngRowsToRead(const PngHeader& header) {
  if (!header.interlaced) return header.height;
  uint64_t rows = 0;
  for (int pass = 0; pass < PNG_PASSES; ++pass) {
    // A pass without columns delivers no rows, whatever its height. A 1 x 8 image has passes 0, 2,
    // 4 and 6 with 1 + 1 + 2 + 4 = 8 rows.
    if (pngPassWidth(pass, header.width) != 0) rows += pngPassHeight(pass, header.height);
  }
  return rows;
}

int pngFirstPassOfRow(uint32_t y, uint32_t width, uint32_t height) {
  for (int pass = 0; pass < PNG_PASSES; ++pass) {
    const PngPass& p = PNG_ADAM7[static_cast<size_t>(pass)];
    if (pngPassWidth(pass, width) == 0 || pngPassHeight(pass, height) == 0) continue;
    // Row 4 fails for passes 0 and 1 (4 % 8 is not 0) and matches pass 2, which starts there.
    if (y >= p.yStart && (y - p.yStart) % p.yStep == 0) return pass;
  }
  return PNG_PASSES;
}

}  // namespace tessix
