/*
 * Lists the catalog's images two to a line, optionally with a menu letter each. The letters follow
 * the catalog index, and the reader's limit of 25 images keeps them within a to y.
 */
#include "archive/image_list.h"

#include "base/text_format.h"

namespace tessix {

std::string imageListText(const BfaCatalog& catalog, bool letters) {
  std::string out;
  for (size_t i = 0; i < catalog.mainHdr.numRecs; ++i) {
    const RecHdr& rec = catalog.recHdr[i];
    if (i % 2 == 0) out += "\n  ";
    if (letters) out += strFormat("%c>", static_cast<char>('a' + i));
    out += strFormat("%-13s (%3u*%-3u %2u bit)", printableText(catalog.bfaHdr[i].name).c_str(),
                     unsigned{rec.xSize}, unsigned{rec.ySize}, unsigned{rec.bitsPerPixel});
    if (i % 2 == 0) out += "          ";
  }
  return out;
}

}  // namespace tessix
