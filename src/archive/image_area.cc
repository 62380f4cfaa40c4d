/*
 * Works out an image's palette and pixel ranges in 64 bits and tests them against the headers, the
 * unwrapped offset, the record and the archive length, in that order. The first test that fails
 * supplies the message.
 */
#include "archive/image_area.h"

#include "base/text_format.h"

namespace tessix {

ImageArea imageArea(const BfaCatalog& catalog, int index, uint64_t pixelBytes) {
  const auto i = static_cast<size_t>(index);
  ImageArea area;
  area.palOff = catalog.dataOff[i];
  area.palLen = uint64_t{catalog.recHdr[i].palEntries} * 4;
  area.pixOff = area.palOff + area.palLen;
  area.pixLen = pixelBytes;
  return area;
}

std::optional<std::string> imageAreaProblem(const BfaCatalog& catalog, int index,
                                            uint64_t pixelBytes) {
  const auto i = static_cast<size_t>(index);
  const ImageArea area = imageArea(catalog, index, pixelBytes);
  const uint64_t directoryEnd = uint64_t{BFA_MAIN_HDR_LEN} +
                                uint64_t{BFA_HDR_LEN} * catalog.mainHdr.numRecs + BFA_REC_HDR_LEN;
  const unsigned long long off = area.palOff;
  const unsigned long long len = area.palLen + area.pixLen;
  // Passing this also keeps the subtraction for recordEnd below from going under zero.
  if (area.palOff < directoryEnd) {
    return strFormat("image data at offset %llu overlaps the archive's headers", off);
  }
  // The offsets are 32-bit sums; when the records before this one claim more
  // than that, the sum wraps and points back into other images' bytes.
  uint64_t unwrapped = directoryEnd;
  // With three records and a first recLen of 0xFFFFFFF0, the second offset wraps from 94 to 78 and
  // fails the header test, but the third can land past the headers again; only this 64-bit sum
  // exposes it.
  for (size_t k = 0; k < i; ++k) unwrapped += catalog.bfaHdr[k].recLen;
  if (unwrapped != area.palOff) {
    return strFormat("image data at offset %llu is past the 4 GiB an archive can address",
                     static_cast<unsigned long long>(unwrapped));
  }
  // The record starts 16 bytes before its data, so a recLen of 40 leaves 24 bytes for palette and
  // pixels.
  const uint64_t recordEnd = area.palOff - BFA_REC_HDR_LEN + catalog.bfaHdr[i].recLen;
  if (area.end() > recordEnd) {
    return strFormat("image data (%llu bytes at offset %llu) is larger than its record (%u bytes)",
                     len, off, unsigned{catalog.bfaHdr[i].recLen});
  }
  if (area.end() > catalog.archiveLen) {
    return strFormat(
        "image data (%llu bytes at offset %llu) runs past the end of the archive (%llu bytes)", len,
        off, static_cast<unsigned long long>(catalog.archiveLen));
  }
  return std::nullopt;
}

// Dividing last keeps bits that rows share: 7x3 at 4 bits gives 84 / 8 = 10 bytes, where dividing
// per row would give 9.
uint64_t packedImageLen(const RecHdr& rec) {
  return uint64_t{rec.xSize} * rec.ySize * rec.bitsPerPixel / 8;
}

}  // namespace tessix
