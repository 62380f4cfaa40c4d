/*
 * Tests an image's record and returns the text of the first fault found, the cheap field checks
 * coming before the check of its data area.
 */
#include "pcx/pcx_image_checks.h"

#include "archive/image_area.h"
#include "base/text_format.h"

namespace tessix {

// Widened to 64 bits before multiplying; 5 pixels of 24 bits give 15 bytes.
uint64_t pcxStoredRowBytes(const RecHdr& rec) {
  return uint64_t{rec.xSize} * rec.bitsPerPixel / 8;
}

// The index must already be valid, as it is used unchecked.
std::optional<std::string> pcxImageProblem(const BfaCatalog& catalog, int index) {
  const RecHdr& rec = catalog.recHdr[static_cast<size_t>(index)];
  if (rec.xSize == 0 || rec.ySize == 0) {
    return strFormat("image has no pixels (%u*%u)", unsigned{rec.xSize}, unsigned{rec.ySize});
  }
  if (rec.palEntries > 256) {
    return strFormat("image has %u palette entries, PCX holds at most 256",
                     unsigned{rec.palEntries});
  }
  const uint64_t rowBytes = pcxStoredRowBytes(rec);
  // Padding counts as a fault too: a 15-byte row stored as 16 is refused.
  if (rec.lineLen != rowBytes) {
    return strFormat("image rows are %u bytes (lineLen) but %u pixels of %u bits make %llu",
                     unsigned{rec.lineLen}, unsigned{rec.xSize}, unsigned{rec.bitsPerPixel},
                     static_cast<unsigned long long>(rowBytes));
  }
  return imageAreaProblem(catalog, index, packedImageLen(rec));
}

}  // namespace tessix
