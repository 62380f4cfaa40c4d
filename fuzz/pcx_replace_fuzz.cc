// PCX replace on an arbitrary replacement file against a fixed small
// archive. The first input byte picks the image, the rest is the file.
//
// Holds, for every input (besides what replace_rig.h checks): a file whose
// run-length data ends before its last scan line is never taken; when a
// file is taken, an 8-bit image's palette entries are the file's last 768
// bytes, three to an entry and a 0, and its stored rows the front of the
// decoded lines; a 24-bit image's rows are rebuilt from the three planes of
// each scan line and its palette is as it was; the file's first scan line
// is the picture's top row, the archive's last stored row.
#include <cstdint>
#include <vector>

#include "pcx/pcx_replace.h"
#include "support/fuzz_check.h"
#include "support/reference_pcx.h"
#include "support/replace_rig.h"

using namespace tessix;
using namespace tessix::fuzz;

namespace {

std::vector<uint8_t> expectedArea(int index, std::span<const uint8_t> file) {
  const RefImage& img = rigLayout().images[static_cast<size_t>(index)];
  const ByteRange area = refDataArea(rigLayout(), static_cast<size_t>(index));
  std::vector<uint8_t> out(rigArchive().begin() + static_cast<std::ptrdiff_t>(area.begin),
                           rigArchive().begin() + static_cast<std::ptrdiff_t>(area.end));
  FUZZ_CHECK(file.size() >= 128, "a file of %zu bytes was taken", file.size());
  const size_t planes = file[65];
  const size_t bytesPerLine = file[66] | size_t{file[67]} << 8;
  const bool eightBit = img.bitsPerPixel == 8;
  FUZZ_CHECK(planes == (eightBit ? 1U : 3U), "a %u-bit image took a file of %zu planes",
             unsigned{img.bitsPerPixel}, planes);

  if (eightBit) {
    // The palette is the file's last 768 bytes, whatever stands there.
    FUZZ_CHECK(file.size() >= 768, "an 8-bit image took a file shorter than a palette");
    const uint8_t* pal = file.data() + file.size() - 768;
    for (size_t e = 0; e < img.palEntries; ++e) {
      for (size_t c = 0; c < 3; ++c) out[4 * e + c] = pal[3 * e + c];
      out[4 * e + 3] = 0;
    }
  }
  const std::span<const uint8_t> codes = file.subspan(128);
  size_t pos = 0;
  bool pastEnd = false;
  std::vector<uint8_t> scan(planes * bytesPerLine);
  uint8_t* pixels = out.data() + 4 * size_t{img.palEntries};
  for (size_t y = 0; y < img.ySize; ++y) {
    for (size_t k = 0; k < planes; ++k) {
      refPcxDecodeLine(codes, pos, std::span(scan).subspan(k * bytesPerLine, bytesPerLine), pastEnd);
    }
    uint8_t* row = pixels + (img.ySize - 1 - y) * size_t{img.lineLen};
    for (size_t b = 0; b < img.lineLen; ++b) {
      row[b] = eightBit ? scan[b] : scan[(b % 3) * bytesPerLine + b / 3];
    }
  }
  FUZZ_CHECK(!pastEnd, "a file whose data ends before its last scan line was taken");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int index = data[0] % rigCatalog().mainHdr.numRecs;
  const std::span<const uint8_t> file(data + 1, size - 1);
  const ReplaceResult result = runReplace(pcxReplace, index, file);
  if (result.kind != ReplaceResult::Kind::Replaced) return 0;
  const std::vector<uint8_t> expected = expectedArea(index, file);
  checkOnlyAreaChanged(index, result.after, &expected);
  return 0;
}
