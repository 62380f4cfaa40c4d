/*
 * Builds the image table as one string in a single walk over the catalog, where an empty filter
 * lets each image through.
 */
#include "archive/image_list.h"

#include <algorithm>

#include "base/text_format.h"

namespace tessix {

std::string imageListText(const BfaCatalog& catalog, bool letters, const std::vector<int>& only) {
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < catalog.mainHdr.numRecs; ++i) {
    if (!only.empty() && std::find(only.begin(), only.end(), static_cast<int>(i)) == only.end()) {
      continue;
    }
    const RecHdr& rec = catalog.recHdr[i];
    // The column follows the images shown, not their indices: with only images 1 and 3 chosen, 1
    // goes left and 3 right, yet their letters stay b and d.
    const bool left = shown++ % 2 == 0;
    if (left) out += "\n  ";
    if (letters) out += strFormat("%c>", static_cast<char>('a' + i));
    out += strFormat("%-13s (%3u*%-3u %2u bit)", printableText(catalog.bfaHdr[i].name).c_str(),
                     unsigned{rec.xSize}, unsigned{rec.ySize}, unsigned{rec.bitsPerPixel});
    if (left) out += "          ";
  }
  return out;
}

}  // namespace tessix
