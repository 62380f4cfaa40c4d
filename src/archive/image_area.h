// Where an image's data area lies in the archive, and whether it lies where
// it may be read or written: behind the directory, at an offset whose 32-bit
// sum did not wrap, inside the image's own record and inside the archive file. Every converter
// checks this before it touches a file, so that no claimed size or wrapped offset can make tessix
// read or write outside the image in hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/bfa_catalog.h"

namespace tessix {

struct ImageArea {
  uint64_t palOff = 0;  // the computed dataOff
  uint64_t palLen = 0;  // palEntries * 4
  uint64_t pixOff = 0;  // palOff + palLen
  uint64_t pixLen = 0;  // pixel bytes the converter will move
  uint64_t end() const { return pixOff + pixLen; }
};

// The data area of image `index` with `pixelBytes` bytes of pixels.
ImageArea imageArea(const BfaCatalog& catalog, int index, uint64_t pixelBytes);

// Nothing when the area may be used; otherwise what is wrong with it, as a
// text with the numbers that caused it, for a status line.
std::optional<std::string> imageAreaProblem(const BfaCatalog& catalog, int index,
                                            uint64_t pixelBytes);

// xSize * ySize * bitsPerPixel / 8, the division last, in 64 bits.
uint64_t packedImageLen(const RecHdr& rec);

}  // namespace tessix
