// Builds BMP files byte by byte for tests: files as editors and converters
// write them, and broken ones. Every header field can be set.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessix::test {

struct BmpFields {
  uint16_t type = 0x4D42;  // "BM"
  // Information header length: 12 (OS/2 1.x: 16-bit width and height,
  // planes, bit count), or any other length, which holds the 40-byte
  // header's fields as far as it goes and zero bytes after them.
  uint32_t infoLen = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bits = 8;
  uint32_t compression = 0;
  std::optional<uint32_t> sizeImage;  // default: pixels.size()
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  std::optional<uint32_t> clrUsed;  // default: the entries in `table`
  uint32_t clrImportant = 0;
  // Channel masks (red, green, blue and maybe alpha): after a 40-byte
  // header, or inside a header of 52 bytes or more, from its byte 40.
  std::vector<uint32_t> masks;
  std::vector<uint8_t> table;   // colour table as written (4 or, for infoLen 12, 3 bytes an entry)
  std::vector<uint8_t> gap;     // bytes between the table and the pixels
  std::vector<uint8_t> pixels;  // the pixel data as it stands in the file
  std::optional<uint32_t> offBits;   // default: where the pixels start
  std::optional<uint32_t> fileSize;  // bfSize; default: the true length
};

std::vector<uint8_t> buildBmpFile(const BmpFields& fields);

// Stored rows (rowBytes each, bottom first) as BMP rows: each padded with
// zero bytes to a multiple of 4.
std::vector<uint8_t> padBmpRows(std::span<const uint8_t> stored, uint32_t rowBytes,
                                uint32_t height);

// A 4-byte-entry colour table (blue, green, red, fourth byte) from archive
// palette entries (red, green, blue, fourth byte).
std::vector<uint8_t> colourTableOf(std::span<const uint8_t> palette);

// A 3-byte-entry colour table (blue, green, red), as OS/2 1.x files have.
std::vector<uint8_t> os2ColourTableOf(std::span<const uint8_t> palette);

// Encodes rows of pixel indices (one byte each, `width` to a row, bottom
// row first) as BI_RLE8 (bits 8) or BI_RLE4 (bits 4): runs of equal
// indices, absolute mode for mixed stretches, an end-of-line code after
// every row and an end-of-bitmap code at the end. Each row is first padded
// with index 0 to `codedWidth` pixels (when larger), as writers that run
// over the row padding do.
std::vector<uint8_t> encodeRle(std::span<const uint8_t> indices, uint32_t width, uint32_t height,
                               uint32_t bits, uint32_t codedWidth = 0);

}  // namespace tessix::test
