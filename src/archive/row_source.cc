/*
 * Words the refusals and hints that the file formats share; the functions only build text and
 * decide nothing about the file.
 */
#include "archive/row_source.h"

#include "base/text_format.h"

namespace tessix {

std::string seeThroughProblem(const std::string& path, uint64_t count, uint32_t x, uint32_t y) {
  return strFormat(
      "%s has %llu see-through pixels (first at x=%u, y=%u): remove the alpha channel (GIMP: "
      "Layer > Transparency > Remove Alpha Channel; ImageMagick: -alpha off)",
      path.c_str(), static_cast<unsigned long long>(count), x, y);
}

std::string otherSizeHint(const RecHdr& rec) {
  // The braces widen the sizes to the unsigned that %u expects, and would not compile if that
  // could lose bits.
  return strFormat("; make it %u*%u pixels (GIMP: Image > Canvas Size)", unsigned{rec.xSize},
                   unsigned{rec.ySize});
}

std::string saveIndexedHint(bool byColourTakesIt) {
  return byColourTakesIt ? "; save it indexed with the image's palette, or replace with -k"
                         : "; save it indexed with the image's palette";
}

std::string fewerColoursHint(unsigned imageBits) {
  // The shift turns a depth into a count: 4 bits give 16 colours, 8 give 256.
  return strFormat("; reduce it to the image's %u colours", 1U << imageBits);
}

std::string noEntriesProblem() {
  return "the image has no palette entries to keep";
}

}  // namespace tessix
