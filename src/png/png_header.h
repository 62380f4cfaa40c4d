// A PNG file's image header (IHDR) as tessix uses it, the size of its raw
// rows, and the Adam7 interlace passes' layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessix {

// The colour types, numbered as in the file.
enum class PngColour : uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, RgbAlpha = 6 };

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitDepth = 8;  // bits per sample: 1, 2, 4, 8 or 16
  PngColour colour = PngColour::Rgb;
  bool interlaced = false;  // Adam7
};

// Samples per pixel: 1 (grey, palette), 2 (grey with alpha), 3 (RGB) or 4.
uint32_t pngChannels(PngColour colour);

// Bytes of one raw row of `width` pixels: samples packed big-end first,
// rounded up to whole bytes (16-bit samples in the host's byte order, as
// the reader gives them).
uint64_t pngRowBytes(const PngHeader& header, uint32_t width);
inline uint64_t pngRowBytes(const PngHeader& header) {
  return pngRowBytes(header, header.width);
}

inline constexpr int PNG_PASSES = 7;

// Where Adam7 pass p puts its pixels: column x = xStart + i * xStep, row
// y = yStart + j * yStep.
struct PngPass {
  uint32_t xStart, yStart, xStep, yStep;
};
inline constexpr std::array<PngPass, PNG_PASSES> PNG_ADAM7{{{0, 0, 8, 8},
                                                            {4, 0, 8, 8},
                                                            {0, 4, 4, 8},
                                                            {2, 0, 4, 4},
                                                            {0, 2, 2, 4},
                                                            {1, 0, 2, 2},
                                                            {0, 1, 1, 2}}};

// Columns and rows pass p holds of an image of width x height (0 when the
// image is too small to reach it).
uint32_t pngPassWidth(int pass, uint32_t width);
uint32_t pngPassHeight(int pass, uint32_t height);

// The number of rows a decoder delivers: the height, or for an interlaced
// file the rows of every pass that holds pixels.
uint64_t pngRowsToRead(const PngHeader& header);

// The first pass that puts pixels into row y of an interlaced image: the
// one whose rows start from nothing; later passes add to what is there.
int pngFirstPassOfRow(uint32_t y, uint32_t width, uint32_t height);

}  // namespace tessix
