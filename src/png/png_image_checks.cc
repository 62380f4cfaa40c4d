/*
 * Judges an image from its catalog record alone, without reading pixels. Callers ask
 * pngDepthRefusal first, because pngImageProblem would turn down 16 and 32 bits too, but in other
 * words.
 */
#include "png/png_image_checks.h"

#include "archive/bfa_catalog.h"
#include "base/text_format.h"

namespace tessix {

std::optional<std::string> pngDepthRefusal(const BfaCatalog& catalog, int index) {
  const auto i = static_cast<size_t>(index);
  const unsigned bits = catalog.recHdr[i].bitsPerPixel;
  if (bits != 16 && bits != 32) return std::nullopt;
  return strFormat("Sorry No support for PNG %u-bit images, use BMP format instead: %s", bits,
                   catalog.bfaHdr[i].name.c_str());
}

std::optional<std::string> pngImageProblem(const BfaCatalog& catalog, int index) {
  const RecHdr& rec = catalog.recHdr[static_cast<size_t>(index)];
  const unsigned bits = rec.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    return strFormat("PNG takes images of 1, 4, 8 or 24 bits, not %u-bit", bits);
  }
  // Tested at every depth, 24-bit included.
  if (rec.palEntries > 256) {
    return strFormat("image has %u palette entries, PNG holds at most 256",
                     unsigned{rec.palEntries});
  }
  // PNG's header allows no zero width or height.
  if (rec.xSize == 0 || rec.ySize == 0) {
    return strFormat("image has no pixels (%u*%u)", unsigned{rec.xSize}, unsigned{rec.ySize});
  }
  // Comes last, so a bad depth, palette or size is named before a bad data area.
  return imageAreaProblem(catalog, index);
}

}  // namespace tessix
