// BMP row and colour-table codecs: pure functions over byte spans, shared by
// BMP output and replace (and usable by benchmarks and fuzzers).
//
// An archive image is ySize stored rows of xSize * bitsPerPixel bits each,
// rounded up to whole bytes, bottom row first. A BMP file row is the same
// bytes padded with zero bytes to a multiple of 4.
#pragma once

#include <cstdint>
#include <span>

#include "base/packed_indices.h"

namespace tessix {

// Bytes in one BMP file row: xSize pixels of bitsPerPixel bits, rounded up
// to a multiple of 4 bytes (a stored row padded to 4 bytes, for the
// image's own depth).
uint32_t bmpFileRowBytes(uint32_t xSize, uint32_t bitsPerPixel);

// Entries in the colour table BMP output writes for a depth: 2, 16 or 256
// for 1, 4 and 8 bits, none for any other depth.
uint32_t bmpTableEntries(uint32_t bitsPerPixel);

// Copies a stored row to the front of fileRow and zero-fills the rest.
// fileRow must be at least as long as stored.
void padBmpRow(std::span<const uint8_t> stored, std::span<uint8_t> fileRow);

// padBmpRow for a block of rows one after the other: stored row r
// (storedRow bytes from r * storedRow) to file row r (fileRow bytes from
// r * fileRow), as many rows as `stored` holds whole.
void padBmpRowBlock(std::span<const uint8_t> stored, uint32_t storedRow,
                    std::span<uint8_t> fileRows, uint32_t fileRow);

// Fills a colour table (4-byte entries blue, green, red, fourth byte) from
// archive palette entries (red, green, blue, fourth byte). Entries the
// palette lacks are all zero; palette entries beyond the table are unused.
void colourTableFromPalette(std::span<const uint8_t> pal, std::span<uint8_t> table);

// The reverse: archive palette entries from colour-table entries, for as many
// entries as pal holds (table must hold at least as many). entryBytes is 4,
// or 3 for an OS/2 1.x table, whose entries have no fourth byte (it becomes 0).
void paletteFromColourTable(std::span<const uint8_t> table, std::span<uint8_t> pal,
                            uint32_t entryBytes = 4);

// The largest index in the row, or 0 for an empty row.
uint8_t largestIndex(std::span<const uint8_t> indices);

// Each index's colour as a true-colour pixel of pixelBytes (3 or 4) bytes,
// blue, green, red and, for 4, a 0: from a colour table of 4-byte entries
// (blue, green, red, fourth byte) that holds every index in the row.
void colourRowFromIndices(std::span<const uint8_t> indices, std::span<const uint8_t> table,
                          uint32_t pixelBytes, std::span<uint8_t> out);

}  // namespace tessix
