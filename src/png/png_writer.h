// Writes a PNG file through a Stream with libspng, a raw row at a time:
// the signature, IHDR, PLTE (palette images), one tEXt "Software" chunk,
// the image data and IEND. Memory stays flat: libspng compresses row by
// row and writes the image data in chunks of 8 KiB.
//
//   PngWriter writer(file);
//   if (auto e = writer.start(image)) ...;
//   for each row, top to bottom: if (auto e = writer.writeRow(row)) ...;
//   if (auto e = writer.finish()) ...;        // IEND
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "png/png_error.h"
#include "png/png_header.h"

struct spng_ctx;

namespace tessix {

// How the writer compresses: a zlib level (0-9) and the filter each row
// gets before it (SubUp: whichever of SUB and UP libspng's estimate finds
// smaller, row by row).
enum class PngRowFilter : uint8_t { None, Sub, Up, SubUp };
struct PngCompression {
  int level = 2;
  PngRowFilter filter = PngRowFilter::Sub;
};

// What tessix writes with, chosen on its generator's natural pictures
// against Pillow's default save: SUB on every row (smaller and faster there
// than choosing between SUB and UP per row, and far smaller than none,
// even for palette indices), zlib level 2 for palette images and 4 for the
// others (levels 1-3 leave true-colour files about 11-19% larger than
// Pillow's; 4 about the same size, in a third of Pillow's time).
PngCompression pngDefaultCompression(PngColour colour);

struct PngImage {
  PngHeader header;              // not interlaced
  std::vector<uint8_t> palette;  // palette images: 1 to 2^depth entries of red, green, blue
  std::string software;          // the tEXt "Software" value, such as "tessix 1.32" (empty: none)
};

class PngWriter {
 public:
  // Writes at the stream's current position; the stream outlives the writer.
  explicit PngWriter(Stream& file);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Writes everything before the image data.
  std::optional<PngError> start(const PngImage& image) {
    return start(image, pngDefaultCompression(image.header.colour));
  }
  std::optional<PngError> start(const PngImage& image, const PngCompression& compression);

  // Writes the next row (top to bottom): pngRowBytes(header) bytes.
  std::optional<PngError> writeRow(std::span<const uint8_t> row);

  // After the last row: ends the image data and writes IEND.
  std::optional<PngError> finish();

 private:
  static int writeBytes(spng_ctx* ctx, void* user, void* src, size_t length);
  std::optional<PngError> fail(int spngCode);

  Stream& file_;
  spng_ctx* ctx_ = nullptr;
  std::string software_;  // libspng keeps a pointer to the text until it's written
  uint64_t rowBytes_ = 0;
  uint64_t rowsLeft_ = 0;
  bool writeFailed_ = false;
  bool failed_ = false;
};

}  // namespace tessix
