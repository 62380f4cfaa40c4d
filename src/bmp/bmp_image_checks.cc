/*
 * Holds one archive record against BMP's limits, starting with the record's own fields and ending
 * with its data area, and returns the first obstacle as text.
 */
#include "bmp/bmp_image_checks.h"

#include <cstdint>

#include "archive/bfa_catalog.h"
#include "base/text_format.h"
#include "bmp/bmp_rows.h"

namespace tessix {

std::optional<std::string> bmpImageProblem(const BfaCatalog& catalog, int index) {
  const RecHdr& rec = catalog.recHdr[static_cast<size_t>(index)];
  const unsigned bits = rec.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return strFormat("BMP takes images of 1, 4, 8, 16, 24 or 32 bits, not %u-bit", bits);
  }
  if (rec.palEntries > 256) {
    return strFormat("%u palette entries, more than the 256 a BMP colour table holds",
                     unsigned{rec.palEntries});
  }
  // bmpOutput relies on this: it divides by the row length and clamps a row count between 1 and
  // ySize.
  if (rec.xSize == 0 || rec.ySize == 0) {
    return strFormat("the image is %u*%u pixels, and a BMP file needs at least 1*1",
                     unsigned{rec.xSize}, unsigned{rec.ySize});
  }
  // Summed in 64 bits so that an oversized image shows: 40000*40000 at 32 bits needs 6.4 billion
  // bytes. Passing this test lets fillHeaders calculate in 32 bits.
  const uint64_t fileLen = uint64_t{14} + 40 + uint64_t{4} * bmpTableEntries(bits) +
                           uint64_t{bmpFileRowBytes(rec.xSize, bits)} * rec.ySize;
  if (fileLen > UINT32_MAX) {
    return strFormat("its BMP file would be %llu bytes, more than BMP's 32-bit sizes can tell",
                     static_cast<unsigned long long>(fileLen));
  }
  return imageAreaProblem(catalog, index);
}

}  // namespace tessix
