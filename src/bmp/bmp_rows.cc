/*
 * Converts image rows and palettes between their archive and BMP forms, with no state kept between
 * calls. The functions that produce rows or tables write into spans the caller has already sized.
 * padBmpRowBlock runs padBmpRow on each row, and the two palette functions swap red and blue in
 * opposite directions.
 */
#include "bmp/bmp_rows.h"

#include <algorithm>

namespace tessix {

uint32_t bmpFileRowBytes(uint32_t xSize, uint32_t bitsPerPixel) {
  // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units,
  // so 16 bytes. The 64-bit product can't wrap, but the result must fit 32 bits.
  return static_cast<uint32_t>((uint64_t{xSize} * bitsPerPixel + 31) / 32 * 4);
}

uint32_t bmpTableEntries(uint32_t bitsPerPixel) {
  return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 ? 1U << bitsPerPixel : 0U;
}

void padBmpRow(std::span<const uint8_t> stored, std::span<uint8_t> fileRow) {
  std::copy(stored.begin(), stored.end(), fileRow.begin());
  std::fill(fileRow.begin() + static_cast<std::ptrdiff_t>(stored.size()), fileRow.end(),
            uint8_t{0});
}

void padBmpRowBlock(std::span<const uint8_t> stored, uint32_t storedRow,
                    std::span<uint8_t> fileRows, uint32_t fileRow) {
  // A row length of 0 gives no rows instead of a division by zero.
  const size_t rows = storedRow == 0 ? 0 : stored.size() / storedRow;
  for (size_t r = 0; r < rows; ++r) {
    padBmpRow(stored.subspan(r * storedRow, storedRow), fileRows.subspan(r * fileRow, fileRow));
  }
}

void colourTableFromPalette(std::span<const uint8_t> pal, std::span<uint8_t> table) {
  // Zeroed first, since a short palette leaves the tail unwritten: 40 palette bytes fill 10
  // entries.
  std::fill(table.begin(), table.end(), uint8_t{0});
  const size_t entries = std::min(pal.size(), table.size()) / 4;
  for (size_t i = 0; i < entries; ++i) {
    table[4 * i + 0] = pal[4 * i + 2];
    table[4 * i + 1] = pal[4 * i + 1];
    table[4 * i + 2] = pal[4 * i + 0];
    table[4 * i + 3] = pal[4 * i + 3];
  }
}

void paletteFromColourTable(std::span<const uint8_t> table, std::span<uint8_t> pal,
                            uint32_t entryBytes) {
  // Palette entries past the table's end keep their old bytes. entryBytes must not be 0.
  const size_t entries = std::min(pal.size() / 4, table.size() / entryBytes);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = table.data() + i * entryBytes;
    pal[4 * i + 0] = e[2];
    pal[4 * i + 1] = e[1];
    pal[4 * i + 2] = e[0];
    pal[4 * i + 3] = entryBytes >= 4 ? e[3] : uint8_t{0};
  }
}

uint8_t largestIndex(std::span<const uint8_t> indices) {
  uint8_t top = 0;
  for (uint8_t i : indices) top = std::max(top, i);
  return top;
}

void colourRowFromIndices(std::span<const uint8_t> indices, std::span<const uint8_t> table,
                          uint32_t pixelBytes, std::span<uint8_t> out) {
  for (size_t x = 0; x < indices.size(); ++x) {
    const size_t at = size_t{4} * indices[x];
    uint8_t* pixel = out.data() + x * pixelBytes;
    // With a 64-byte table, index 15 ends at byte 63 and is read; index 16 would start at 64, so
    // its pixel becomes black.
    const bool inTable = at + 3 < table.size();
    pixel[0] = inTable ? table[at] : uint8_t{0};
    pixel[1] = inTable ? table[at + 1] : uint8_t{0};
    pixel[2] = inTable ? table[at + 2] : uint8_t{0};
    if (pixelBytes == 4) pixel[3] = 0;
  }
}

}  // namespace tessix
