// The game palette's reader on arbitrary files.
//
// Input: the file's bytes. The reading is given them as a run gives them:
// the head, the tail, and the length; once more with the head cut short as
// a file longer than the head bytes gives it.
//
// Holds, for every input: the reading ends, and gives either a palette or
// a reason, never both and never neither; a palette has 1 to 256 entries,
// black past its count, and 6-bit only for a raw file of 768 bytes; the
// same bytes give the same outcome.
#include <algorithm>
#include <cstdint>
#include <span>

#include "palette/palette_file.h"
#include "support/fuzz_check.h"

using namespace tessix;

namespace {

void checkRead(const PaletteRead& read, size_t size) {
  FUZZ_CHECK(read.palette.has_value() == read.reason.empty(), "a palette and a reason: '%s'",
             read.reason.c_str());
  if (!read.palette) return;
  const GamePalette& pal = *read.palette;
  FUZZ_CHECK(pal.count >= 1 && pal.count <= 256, "a palette of %u entries", pal.count);
  FUZZ_CHECK(
      std::all_of(pal.rgb.begin() + 3 * pal.count, pal.rgb.end(), [](uint8_t b) { return b == 0; }),
      "entries past the %u given are not black", pal.count);
  FUZZ_CHECK(!pal.sixBit || size == 768, "6-bit colours in a file of %zu bytes", size);
}

PaletteFileBytes bytesOf(std::span<const uint8_t> file, size_t headBytes, uint64_t size) {
  return {file.first(std::min(file.size(), headBytes)),
          file.last(std::min(file.size(), PALETTE_TAIL_BYTES)), size};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const PaletteRead read = readPaletteFile(bytesOf(file, PALETTE_HEAD_BYTES, size));
  checkRead(read, size);
  const PaletteRead again = readPaletteFile(bytesOf(file, PALETTE_HEAD_BYTES, size));
  FUZZ_CHECK(again.reason == read.reason && again.palette.has_value() == read.palette.has_value() &&
                 (!read.palette || again.palette->rgb == read.palette->rgb),
             "the same bytes read twice differ");
  // As the head of a longer file: what lies past the head is not looked at.
  if (size > 1) {
    const PaletteRead longer = readPaletteFile(bytesOf(file, size / 2, uint64_t{size} << 20));
    checkRead(longer, size_t{size} << 20);
  }
  return 0;
}
