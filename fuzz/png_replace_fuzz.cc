// PNG replace on an arbitrary replacement file against a fixed small
// archive. The first input byte picks the image (its low 7 bits) and
// whether indexed images are replaced by colour (its top bit, -k); the
// rest is the file. By colour, an indexed image's palette stays as it was.
//
// Holds, for every input (besides what replace_rig.h checks): when the file
// was taken, it read to its end without an error, and when it is a palette
// file of the image's own depth (indexed images) or an 8-bit RGB file
// (24-bit images), the image's first palette entries are the file's PLTE
// (red, green, blue, the fourth byte as it was) as far as either goes, the
// rest of the palette is as it was, and each stored row is the file's row
// from the bottom up (for RGB its red and blue swapped).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "png/png_reader.h"
#include "png/png_rows_file.h"
#include "support/fuzz_check.h"
#include "support/memory_stream.h"
#include "support/replace_rig.h"

using namespace tessix;
using namespace tessix::fuzz;

namespace {

// The data area a plain reading of the file gives, or nothing for a layout
// this reading does not cover.
std::optional<std::vector<uint8_t>> expectedArea(int index, std::span<const uint8_t> file) {
  const RefImage& img = rigLayout().images[static_cast<size_t>(index)];
  const ByteRange area = refDataArea(rigLayout(), static_cast<size_t>(index));
  std::vector<uint8_t> out(rigArchive().begin() + static_cast<std::ptrdiff_t>(area.begin),
                           rigArchive().begin() + static_cast<std::ptrdiff_t>(area.end));
  MemoryStream in(std::vector<uint8_t>(file.begin(), file.end()));
  PngReader reader(in);
  FUZZ_CHECK(!reader.open(), "a file whose header does not read was taken");
  const PngHeader h = reader.header();
  const uint32_t bits = img.bitsPerPixel;
  FUZZ_CHECK(h.width == img.xSize && h.height == img.ySize, "a file of another size was taken");
  MemoryStream rows;
  FUZZ_CHECK(!pngReadRowsInto(reader, rows), "a file whose rows do not read was taken");
  FUZZ_CHECK(!reader.finish(), "a file that does not read up to IEND was taken");
  const bool sameIndexed = bits <= 8 && h.colour == PngColour::Palette && h.bitDepth == bits;
  const bool rgb = bits == 24 && h.colour == PngColour::Rgb && h.bitDepth == 8;
  if (!sameIndexed && !rgb) return std::nullopt;

  if (sameIndexed) {
    const size_t taken = std::min<size_t>(reader.paletteEntries(), img.palEntries);
    for (size_t e = 0; e < taken; ++e) {
      for (size_t c = 0; c < 3; ++c) out[4 * e + c] = reader.palette()[3 * e + c];
    }
  }
  const size_t storedRow = (size_t{img.xSize} * bits + 7) / 8;
  FUZZ_CHECK(reader.rowBytes() == storedRow, "the file's rows are %zu bytes, the image's %zu",
             reader.rowBytes(), storedRow);
  uint8_t* pixels = out.data() + 4 * size_t{img.palEntries};
  const std::vector<uint8_t>& all = rows.bytes();
  for (size_t y = 0; y < img.ySize; ++y) {
    const uint8_t* from = all.data() + (img.ySize - 1 - y) * storedRow;
    uint8_t* to = pixels + y * storedRow;
    std::copy_n(from, storedRow, to);
    if (rgb) {
      for (size_t i = 0; i + 2 < storedRow; i += 3) std::swap(to[i], to[i + 2]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int index = (data[0] & 0x7F) % rigCatalog().mainHdr.numRecs;
  const bool keep = (data[0] & 0x80) != 0;
  const std::span<const uint8_t> file(data + 1, size - 1);
  const ReplaceResult result = runReplace(Format::Png, index, file, keep);
  if (result.kind != ReplaceResult::Kind::Replaced) return 0;
  if (keep && rigLayout().images[static_cast<size_t>(index)].bitsPerPixel <= 8) {
    checkPaletteKept(index, result.after);
    return 0;
  }
  const auto expected = expectedArea(index, file);
  checkOnlyAreaChanged(index, result.after, expected ? &*expected : nullptr);
  return 0;
}
