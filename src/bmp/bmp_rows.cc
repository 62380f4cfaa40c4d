#include "bmp/bmp_rows.h"

#include <algorithm>

namespace tessix {

uint32_t bmpStoredRowBytes(uint32_t xSize, uint32_t bitsPerPixel) {
  return static_cast<uint32_t>((uint64_t{xSize} * bitsPerPixel + 7) / 8);
}

uint32_t bmpFileRowBytes(uint32_t xSize, uint32_t bitsPerPixel) {
  return static_cast<uint32_t>((uint64_t{bmpStoredRowBytes(xSize, bitsPerPixel)} + 3) / 4 * 4);
}

uint32_t bmpTableEntries(uint32_t bitsPerPixel) {
  return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 ? 1U << bitsPerPixel : 0U;
}

void padBmpRow(std::span<const uint8_t> stored, std::span<uint8_t> fileRow) {
  std::copy(stored.begin(), stored.end(), fileRow.begin());
  std::fill(fileRow.begin() + static_cast<std::ptrdiff_t>(stored.size()), fileRow.end(), uint8_t{0});
}

void padBmpRowBlock(std::span<const uint8_t> stored, uint32_t storedRow, std::span<uint8_t> fileRows,
                    uint32_t fileRow) {
  const size_t rows = storedRow == 0 ? 0 : stored.size() / storedRow;
  for (size_t r = 0; r < rows; ++r) {
    padBmpRow(stored.subspan(r * storedRow, storedRow), fileRows.subspan(r * fileRow, fileRow));
  }
}

void colourTableFromPalette(std::span<const uint8_t> pal, std::span<uint8_t> table) {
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
  const size_t entries = std::min(pal.size() / 4, table.size() / entryBytes);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = table.data() + i * entryBytes;
    pal[4 * i + 0] = e[2];
    pal[4 * i + 1] = e[1];
    pal[4 * i + 2] = e[0];
    pal[4 * i + 3] = entryBytes >= 4 ? e[3] : uint8_t{0};
  }
}

}  // namespace tessix
