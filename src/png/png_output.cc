/*
 * Turns one stored image into a PNG, row by row. pngOutput first asks pngOutputRefusal, then
 * builds the palette or a colour buffer, and only then starts the writer, which needs the palette
 * at the start. An indexed image without a game palette is read twice: once by outputPalette for
 * its highest index, once for the rows themselves. Failures after the refusal checks leave through
 * errExit, so callers see only success or a refusal.
 */
#include "png/png_output.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/stored_rows.h"
#include "base/fatal_error.h"
#include "base/program_version.h"
#include "base/text_format.h"
#include "png/png_image_checks.h"
#include "png/png_writer.h"

namespace tessix {

namespace {

// The highest colour index the first `width` pixels of a packed row use.
unsigned highestIndex(std::span<const uint8_t> row, uint32_t width, unsigned bits) {
  // The width bounds the search, so bytes past the last pixel don't count.
  if (bits == 8) return *std::max_element(row.begin(), row.begin() + width);
  unsigned highest = 0;
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1U << bits) - 1;
  for (uint32_t x = 0; x < width; ++x) {
    // The leftmost pixel sits in the high bits. At 4 bits, x = 3 is in byte 1 with shift 8 - 4 * 2
    // = 0, the low half.
    const unsigned shift = 8 - bits * (x % perByte + 1);
    highest = std::max(highest, (unsigned{row[x / perByte]} >> shift) & mask);
  }
  return highest;
}

// The PLTE of an indexed image: its first min(palEntries, 2^depth) entries
// (red, green, blue), then black up to the highest index its pixels use,
// and at least one entry. Reads the rows once to find that index.
std::vector<uint8_t> outputPalette(const RecHdr& rec, Stream& archive, const ImageArea& area,
                                   std::span<const uint8_t> stored) {
  const unsigned bits = rec.bitsPerPixel;
  unsigned highest = 0;
  const unsigned depthEntries = 1U << bits;
  StoredImageReader rows(archive, area, storedRowBytes(rec), RowOrder::BottomUp);
  // Stops once the highest index the depth allows has turned up (15 at 4 bits), as later rows
  // can't raise it. The row order doesn't matter for a maximum.
  while (rows.left() != 0 && highest + 1 < depthEntries) {
    const std::span<const uint8_t> row = rows.next();
    if (row.empty()) {
      errExit("pngOutput() Reading LineLen(%u) bytes from BFA file", storedRowBytes(rec));
    }
    highest = std::max(highest, highestIndex(row, rec.xSize, bits));
  }
  const size_t own = std::min<size_t>(rec.palEntries, depthEntries);
  // With 10 own entries and a highest index of 12 this gives 13 entries, the last three black from
  // the zero fill below. Without them those pixels would point past the PLTE.
  const size_t entries = std::max<size_t>({own, size_t{highest} + 1, 1});
  std::vector<uint8_t> plte(entries * 3, 0);
  for (size_t e = 0; e < own; ++e) {
    // Stored entries are four bytes apart, PLTE entries three; the fourth byte is dropped.
    for (size_t c = 0; c < 3; ++c) plte[3 * e + c] = stored[4 * e + c];
  }
  return plte;
}

// The PLTE with the game's palette: every entry the depth reaches, the
// image's own first, then the game's.
std::vector<uint8_t> gamePlte(const RecHdr& rec, std::span<uint8_t> stored,
                              const GamePalette& game) {
  const uint32_t depthEntries = 1U << rec.bitsPerPixel;
  const auto own = static_cast<uint32_t>(std::min<size_t>(rec.palEntries, depthEntries));
  // Works on the caller's buffer in place, so the stored palette is changed in memory; the entries
  // below own must stay the image's.
  fillPastEntries(game, stored, own, depthEntries);
  std::vector<uint8_t> plte(size_t{depthEntries} * 3);
  for (size_t e = 0; e < depthEntries; ++e) {
    for (size_t c = 0; c < 3; ++c) plte[3 * e + c] = stored[4 * e + c];
  }
  return plte;
}

[[noreturn]] void writeFailure(const char* path, const PngError& error) {
  errExit("pngOutput() Writing PNG file: %s (%s)", path, pngErrorText(error).c_str());
}

}  // namespace

std::optional<Refusal> pngOutputRefusal(const BfaCatalog& catalog, int index) {
  if (auto sorry = pngDepthRefusal(catalog, index)) {
    return Refusal{RefusalCause::Unsupported, *sorry, true};
  }
  if (auto problem = pngImageProblem(catalog, index)) {
    return Refusal{RefusalCause::Record, *problem};
  }
  return std::nullopt;
}

std::optional<Refusal> pngOutput(const ImageTarget& target, Stream& archive, Stream& imageFile,
                                 AllocationText& memory, const GamePalette* game) {
  // Comes before any read or write. It also leaves only 1, 4, 8 and 24 bits, which the shifts and
  // the division by the depth in the palette code rely on.
  if (auto refusal = pngOutputRefusal(target.catalog, target.index)) return refusal;
  const RecHdr& rec = target.rec();
  const char* path = target.path.c_str();
  const bool trueColour = rec.bitsPerPixel == 24;
  const uint32_t storedRow = storedRowBytes(rec);
  const ImageArea area = imageArea(target.catalog, target.index);

  PngImage image;
  // PNG counts bits per sample, so a 24-bit pixel is three samples of 8. The last field is
  // interlaced: rows go out once each, from the top.
  image.header = {rec.xSize, rec.ySize, static_cast<uint8_t>(trueColour ? 8 : rec.bitsPerPixel),
                  trueColour ? PngColour::Rgb : PngColour::Palette, false};
  image.software = "tessix " + programVersion();
  // Optional so that it can be made inside the labelled block below, yet live on for the row loop.
  std::optional<StoredImageReader> rows;
  std::vector<uint8_t> rgb;
  {
    // Covers the allocations up to the end of this block: palette, colour buffer and row reader.
    const Allocating label(memory, "pngOutput() Mallocing bytesPerLine(%u) for BFA->PNG I/O",
                           storedRow);
    if (!trueColour) {
      // Room for 256 entries of four bytes, the most pngImageProblem lets through.
      std::array<uint8_t, 1024> pal{};
      if (!readStoredPalette(archive, area, pal)) {
        errExit("pngOutput() Reading BFA palette (%u bytes)", static_cast<unsigned>(area.palLen));
      }
      // outputPalette reads the archive with a reader of its own, which is gone before the one for
      // the row loop is made on the same stream.
      image.palette =
          game != nullptr ? gamePlte(rec, pal, *game) : outputPalette(rec, archive, area, pal);
    } else {
      rgb.resize(storedRow);
    }
    rows.emplace(archive, area, storedRow, RowOrder::TopDown);
  }

  PngWriter writer(imageFile);
  if (auto error = writer.start(image)) writeFailure(path, *error);
  for (uint32_t y = 0; y < rec.ySize; ++y) {
    const std::span<const uint8_t> row = rows->next();
    if (row.empty()) errExit("pngOutput() Reading LineLen(%u) bytes from BFA file", storedRow);
    // Indexed rows go out unchanged, since PNG packs pixels high bits first as well.
    std::span<const uint8_t> out = row;
    if (trueColour) {
      // Stored blue, green, red; the file's red, green, blue.
      for (size_t i = 0; i + 2 < row.size(); i += 3) {
        rgb[i] = row[i + 2];
        rgb[i + 1] = row[i + 1];
        rgb[i + 2] = row[i];
      }
      out = rgb;
    }
    if (auto error = writer.writeRow(out)) writeFailure(path, *error);
  }
  // The file counts as written only once this succeeds.
  if (auto error = writer.finish()) writeFailure(path, *error);
  return std::nullopt;
}

}  // namespace tessix
