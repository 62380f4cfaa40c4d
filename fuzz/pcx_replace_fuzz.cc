// PCX replace on an arbitrary replacement file against a fixed small
// archive. The first input byte picks the image (its low 7 bits) and
// whether 8-bit images are replaced by colour (its top bit, -k); the rest
// is the file. By colour, the palette entries stay as they were.
//
// Holds, for every input (besides what replace_rig.h checks): a file whose
// run-length data ends before its last scan line is never taken; an 8-bit
// image takes only indexed files (one 8-bit plane, one 4-bit plane, or two
// to four 1-bit planes), a 24-bit image those, three 8-bit planes, and four
// whose fourth (alpha) is 255 in every pixel. When
// a file is taken: for one 8-bit plane the byte in front of the file's last
// 768 bytes is a 12, its run-length data ends at or before that byte, and
// its colour table is those 768 bytes; else the table is the header's
// 16-colour palette (2^planes entries for 1-bit planes), and the data may
// run to the file's end; an 8-bit image's first palette entries, as many as the
// table has, are the table's colours, three to an entry and a 0, the rest
// as they were, and its stored rows the pixels' indices; a 24-bit image's
// rows are rebuilt from the first three planes of each scan line, or from each
// index's colour in the table, and its palette is as it was; the file's
// first scan line is the picture's top row, the archive's last stored row.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/fuzz_check.h"
#include "support/reference_pcx.h"
#include "support/replace_rig.h"

using namespace tessix;
using namespace tessix::fuzz;

namespace {

// Colour index of pixel x in a decoded scan line of `bits`-bit planes.
size_t pixelIndex(const std::vector<uint8_t>& scan, size_t bits, size_t planes, size_t bytesPerLine,
                  size_t x) {
  if (bits == 8) return scan[x];
  if (bits == 4) return (size_t{scan[x / 2]} >> (x % 2 == 0 ? 4 : 0)) & 0x0FU;
  size_t index = 0;
  for (size_t k = 0; k < planes; ++k)
    index |= ((size_t{scan[k * bytesPerLine + x / 8]} >> (7 - x % 8)) & 1U) << k;
  return index;
}

std::vector<uint8_t> expectedArea(int index, std::span<const uint8_t> file) {
  const RefImage& img = rigLayout().images[static_cast<size_t>(index)];
  const ByteRange area = refDataArea(rigLayout(), static_cast<size_t>(index));
  std::vector<uint8_t> out(rigArchive().begin() + static_cast<std::ptrdiff_t>(area.begin),
                           rigArchive().begin() + static_cast<std::ptrdiff_t>(area.end));
  FUZZ_CHECK(file.size() >= 128, "a file of %zu bytes was taken", file.size());
  const size_t bits = file[3];
  const size_t planes = file[65];
  const size_t bytesPerLine = file[66] | size_t{file[67]} << 8;
  const bool eightBit = img.bitsPerPixel == 8;
  // Three planes of 8 bits, or four whose fourth (alpha) is opaque.
  const bool rgb = bits == 8 && (planes == 3 || planes == 4);
  const bool indexed = (bits == 8 && planes == 1) || (bits == 4 && planes == 1) ||
                       (bits == 1 && planes >= 2 && planes <= 4);
  FUZZ_CHECK(indexed || (rgb && !eightBit), "a %u-bit image took a file of %zu planes of %zu bits",
             unsigned{img.bitsPerPixel}, planes, bits);

  // The file's colour table, three bytes an entry.
  std::vector<uint8_t> table;
  size_t codesEnd = file.size();  // where the run-length data must end
  if (bits == 8 && planes == 1) {
    FUZZ_CHECK(
        file.size() >= 769 && file[file.size() - 769] == 12,
        "a file without the byte 12 in front of its last 768 bytes was taken for its palette");
    table.assign(file.end() - 768, file.end());
    codesEnd = file.size() - 769;
  } else if (indexed) {
    const size_t entries = bits == 4 ? 16 : size_t{1} << planes;
    table.assign(file.begin() + 16, file.begin() + 16 + static_cast<std::ptrdiff_t>(3 * entries));
  }
  if (eightBit) {
    for (size_t e = 0; e < img.palEntries && 3 * e < table.size(); ++e) {
      for (size_t c = 0; c < 3; ++c) out[4 * e + c] = table[3 * e + c];
      out[4 * e + 3] = 0;
    }
  }
  const std::span<const uint8_t> codes = file.subspan(128, codesEnd > 128 ? codesEnd - 128 : 0);
  size_t pos = 0;
  bool pastEnd = false;
  std::vector<uint8_t> scan(planes * bytesPerLine);
  uint8_t* pixels = out.data() + 4 * size_t{img.palEntries};
  for (size_t y = 0; y < img.ySize; ++y) {
    for (size_t k = 0; k < planes; ++k) {
      refPcxDecodeLine(codes, pos, std::span(scan).subspan(k * bytesPerLine, bytesPerLine),
                       pastEnd);
    }
    uint8_t* row = pixels + (img.ySize - 1 - y) * size_t{img.lineLen};
    if (rgb && planes == 4) {
      for (size_t x = 0; x < img.xSize; ++x) {
        FUZZ_CHECK(scan[3 * bytesPerLine + x] == 255,
                   "a file with a see-through pixel at x=%zu, y=%zu was taken", x, y);
      }
    }
    for (size_t b = 0; b < img.lineLen; ++b) {
      if (rgb) {
        row[b] = scan[(b % 3) * bytesPerLine + b / 3];
      } else if (eightBit) {
        row[b] = static_cast<uint8_t>(pixelIndex(scan, bits, planes, bytesPerLine, b));
      } else {
        const size_t colour = pixelIndex(scan, bits, planes, bytesPerLine, b / 3);
        FUZZ_CHECK(3 * colour + 2 < table.size(), "index %zu beyond the file's colour table",
                   colour);
        row[b] = table[3 * colour + b % 3];
      }
    }
  }
  FUZZ_CHECK(!pastEnd,
             "a file whose data ends before its last scan line (or runs into its palette block) "
             "was taken");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int index = (data[0] & 0x7F) % rigCatalog().mainHdr.numRecs;
  const bool keep = (data[0] & 0x80) != 0;
  const std::span<const uint8_t> file(data + 1, size - 1);
  const ReplaceResult result = runReplace(Format::Pcx, index, file, keep);
  if (result.kind != ReplaceResult::Kind::Replaced) return 0;
  if (keep && rigLayout().images[static_cast<size_t>(index)].bitsPerPixel == 8) {
    checkPaletteKept(index, result.after);
    return 0;
  }
  const std::vector<uint8_t> expected = expectedArea(index, file);
  checkOnlyAreaChanged(index, result.after, &expected);
  return 0;
}
