// BMP replace on an arbitrary replacement file against a fixed small
// archive. The first input byte picks the image (its low 7 bits) and
// whether indexed images are replaced by colour (its top bit, -k); the
// rest is the file.
//
// Holds, for every input (besides what replace_rig.h checks): when the file
// is an uncompressed bottom-up BMP file with a 40-byte header, of the image's
// own depth and with its whole colour table before the pixels, that was
// taken, the image's palette
// entries are its colour table's (blue, green, red, fourth byte turned to
// red, green, blue, fourth byte) as far as the table goes, the rest of the
// palette is as it was, and each stored row is the front of the file's row.
// By colour, an indexed image's palette stays as it was, and from such a
// file of 8 bits each pixel's new index has the colour of the file's pixel
// (or, past the palette's entries, the pixel is black and kept its index).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/fuzz_check.h"
#include "support/replace_rig.h"

using namespace tessix;
using namespace tessix::fuzz;

namespace {

uint32_t le32(std::span<const uint8_t> b, size_t off) {
  return b[off] | uint32_t{b[off + 1]} << 8 | uint32_t{b[off + 2]} << 16 |
         uint32_t{b[off + 3]} << 24;
}

// The data area a plain reading of the file gives, or nothing for a layout
// this reading does not cover (other headers, compressed, top-down, another
// depth, a table cut short by the pixel offset).
std::optional<std::vector<uint8_t>> expectedArea(int index, std::span<const uint8_t> file) {
  const RefImage& img = rigLayout().images[static_cast<size_t>(index)];
  const ByteRange area = refDataArea(rigLayout(), static_cast<size_t>(index));
  std::vector<uint8_t> out(rigArchive().begin() + static_cast<std::ptrdiff_t>(area.begin),
                           rigArchive().begin() + static_cast<std::ptrdiff_t>(area.end));
  FUZZ_CHECK(file.size() >= 54, "a file of %zu bytes was taken", file.size());
  const uint32_t offBits = le32(file, 10);
  const uint32_t infoLen = le32(file, 14);
  const auto height = static_cast<int32_t>(le32(file, 22));
  const uint32_t compression = le32(file, 30);
  const uint32_t clrUsed = le32(file, 46);
  const uint32_t fileBits = uint32_t{file[28]} | uint32_t{file[29]} << 8;
  const uint32_t bits = img.bitsPerPixel;
  if (infoLen != 40 || compression != 0 || height <= 0 || fileBits != bits) return std::nullopt;

  if (bits <= 8) {
    const uint64_t entries = clrUsed != 0 ? clrUsed : uint64_t{1} << bits;
    const uint64_t taken = std::min<uint64_t>(entries, img.palEntries);
    const uint64_t table = 14 + uint64_t{infoLen};
    if (entries > (uint64_t{1} << bits) || table + 4 * entries > offBits) return std::nullopt;
    FUZZ_CHECK(table + 4 * entries <= file.size(),
               "a file without its whole colour table was taken");
    for (uint64_t e = 0; e < taken; ++e) {
      const uint8_t* t = file.data() + table + 4 * e;
      uint8_t* p = out.data() + 4 * e;
      p[0] = t[2];
      p[1] = t[1];
      p[2] = t[0];
      p[3] = t[3];
    }
  }
  const uint64_t storedRow = (uint64_t{img.xSize} * bits + 7) / 8;
  const uint64_t fileRow = (storedRow + 3) / 4 * 4;
  FUZZ_CHECK(offBits + fileRow * img.ySize <= file.size(), "a file without all its rows was taken");
  uint8_t* pixels = out.data() + 4 * size_t{img.palEntries};
  for (uint64_t y = 0; y < img.ySize; ++y) {
    std::copy_n(file.data() + offBits + y * fileRow, storedRow, pixels + y * storedRow);
  }
  return out;
}

// Replaced by colour from a plain 8-bit file into an 8-bit image: every
// pixel's entry has the file pixel's colour.
void checkColours(int index, std::span<const uint8_t> file, const std::vector<uint8_t>& after) {
  const RefImage& img = rigLayout().images[static_cast<size_t>(index)];
  if (img.bitsPerPixel != 8 || file.size() < 54) return;
  const uint32_t offBits = le32(file, 10);
  const uint32_t clrUsed = le32(file, 46);
  const auto height = static_cast<int32_t>(le32(file, 22));
  const uint32_t fileBits = uint32_t{file[28]} | uint32_t{file[29]} << 8;
  if (le32(file, 14) != 40 || le32(file, 30) != 0 || height <= 0 || fileBits != 8) return;
  const uint64_t entries = clrUsed != 0 ? clrUsed : 256;
  if (entries > 256 || 54 + 4 * entries > offBits) return;
  const ByteRange area = refDataArea(rigLayout(), static_cast<size_t>(index));
  const uint8_t* pal = after.data() + area.begin;
  const uint8_t* pixels = pal + 4 * size_t{img.palEntries};
  const uint8_t* was = rigArchive().data() + area.begin + 4 * size_t{img.palEntries};
  const uint64_t fileRow = (uint64_t{img.xSize} + 3) / 4 * 4;
  for (size_t y = 0; y < img.ySize; ++y) {
    for (size_t x = 0; x < img.xSize; ++x) {
      const size_t at = y * img.xSize + x;
      const uint8_t* t = file.data() + 54 + 4 * size_t{file[offBits + y * fileRow + x]};
      if (pixels[at] < std::min<uint32_t>(img.palEntries, 256)) {
        const uint8_t* e = pal + 4 * size_t{pixels[at]};
        FUZZ_CHECK(e[0] == t[2] && e[1] == t[1] && e[2] == t[0],
                   "pixel %zu,%zu got an entry of another colour", x, y);
      } else {
        FUZZ_CHECK(t[0] == 0 && t[1] == 0 && t[2] == 0 && pixels[at] == was[at],
                   "pixel %zu,%zu got an index past the palette's entries", x, y);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int index = (data[0] & 0x7F) % rigCatalog().mainHdr.numRecs;
  const bool keep = (data[0] & 0x80) != 0;
  const std::span<const uint8_t> file(data + 1, size - 1);
  const ReplaceResult result = runReplace(Format::Bmp, index, file, keep);
  if (result.kind != ReplaceResult::Kind::Replaced) return 0;
  if (keep && rigLayout().images[static_cast<size_t>(index)].bitsPerPixel <= 8) {
    checkPaletteKept(index, result.after);
    checkColours(index, file, result.after);
    return 0;
  }
  const auto expected = expectedArea(index, file);
  checkOnlyAreaChanged(index, result.after, expected ? &*expected : nullptr);
  return 0;
}
