/*
 * Checks the fields of one image record in turn and returns the text for the first check that
 * fails, so a record with several problems reports one.
 */
#include "pcx/pcx_image_checks.h"

#include "archive/bfa_catalog.h"
#include "base/text_format.h"

namespace tessix {

std::optional<std::string> pcxImageProblem(const BfaCatalog& catalog, int index) {
  const RecHdr& rec = catalog.recHdr[static_cast<size_t>(index)];
  if (rec.xSize == 0 || rec.ySize == 0) {
    return strFormat("image has no pixels (%u*%u)", unsigned{rec.xSize}, unsigned{rec.ySize});
  }
  // pcxOutput writes three bytes an entry behind the mark byte into 769 bytes, so a 257th would
  // run past them.
  if (rec.palEntries > 256) {
    return strFormat("image has %u palette entries, PCX holds at most 256",
                     unsigned{rec.palEntries});
  }
  const uint32_t rowBytes = storedRowBytes(rec);
  if (rec.lineLen != rowBytes) {
    return strFormat("image rows are %u bytes (lineLen) but %u pixels of %u bits make %llu",
                     unsigned{rec.lineLen}, unsigned{rec.xSize}, unsigned{rec.bitsPerPixel},
                     static_cast<unsigned long long>(rowBytes));
  }
  return imageAreaProblem(catalog, index);
}

}  // namespace tessix
