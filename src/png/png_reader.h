// Reads a PNG file through a Stream with libspng, a raw row at a time: the
// samples as the file holds them (palette indices, grey levels, RGB(A)),
// unconverted. Memory stays flat: libspng reads the file in blocks of
// 8 KiB and keeps a few rows; the caller holds one row.
//
//   PngReader reader(file);
//   if (auto e = reader.open()) ...;          // header, palette, tRNS
//   std::vector<uint8_t> row(reader.rowBytes());
//   while (!reader.done()) {
//     const PngRowPlace at = reader.nextPlace();
//     if (auto e = reader.nextRow(row)) ...;
//   }
//   if (auto e = reader.finish()) ...;        // the rest, up to IEND
//
// Damage shows where libspng meets it: a file cut short or a wrong CRC in
// the image data may show only at a later row, and the last image data
// chunk's CRC, a wrong CRC in a chunk after the image data and a missing
// IEND only in finish(). A wrong CRC counts in every chunk, ancillary ones
// too, and a second PLTE chunk is damage as soon as its header is read.
// A caller that writes what it read checks finish() before its first write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/file_kind.h"
#include "platform/stream.h"
#include "png/png_chunk_walk.h"
#include "png/png_error.h"
#include "png/png_header.h"

struct spng_ctx;

namespace tessix {

// Where a row read belongs: the image row y (0 is the top) and, for an
// interlaced file, the Adam7 pass (0 for other files).
struct PngRowPlace {
  uint32_t y = 0;
  int pass = 0;
};

class PngReader {
 public:
  // Reads from the stream's current position; the stream outlives the reader.
  explicit PngReader(Stream& file);
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // Reads the signature and every chunk before the image data. Nothing of
  // the image's size is allocated yet: a caller checks the size before it
  // makes a row buffer or reads a row (a damaged header may claim rows of
  // gigabytes). After an error the reader reads no more.
  std::optional<PngError> open();

  // The file's first bytes (up to FILE_KIND_PROBE_BYTES), read by open():
  // what a NotPng file holds instead.
  std::span<const uint8_t> firstBytes() const { return std::span(head_).first(headLen_); }

  // After a successful open():
  const PngHeader& header() const { return header_; }
  // The PLTE entries in the file's order, three bytes each (red, green,
  // blue); empty when the file has none.
  std::span<const uint8_t> palette() const {
    return std::span(plte_).first(size_t{plteEntries_} * 3);
  }
  uint32_t paletteEntries() const { return plteEntries_; }
  bool hasTransparency() const { return hasTrns_; }
  // Bytes of one raw row (pngRowBytes of the header).
  size_t rowBytes() const { return rowBytes_; }

  // Where the next row belongs. A non-interlaced file's rows come top to
  // bottom; an interlaced file's pass by pass, each pass top to bottom.
  PngRowPlace nextPlace() const { return next_; }
  // Decodes the next row into row (rowBytes() long). A non-interlaced
  // file's row fills it. An interlaced file's writes only its own pass's
  // pixels at their places in the row and leaves the rest of the row's
  // bytes (below 8 bits it adds its bits to them), so the caller gives the
  // row as earlier passes left it, or zeros for the row's first pass
  // (pngFirstPassOfRow).
  std::optional<PngError> nextRow(std::span<uint8_t> row);
  // Every row has been read.
  bool done() const { return rowsRead_ == rowsToRead_; }

  // After the last row: reads the chunks after the image data up to IEND,
  // checking their CRCs (and the last image data chunk's).
  std::optional<PngError> finish();

 private:
  static int readBytes(spng_ctx* ctx, void* user, void* dest, size_t length);
  void advancePlace();
  std::optional<PngError> fail(int spngCode);

  Stream& file_;
  spng_ctx* ctx_ = nullptr;
  std::array<uint8_t, FILE_KIND_PROBE_BYTES> head_{};
  size_t headLen_ = 0;
  size_t headUsed_ = 0;  // head bytes already handed to libspng
  PngChunkWalk walk_;    // over every byte handed to libspng
  PngHeader header_;
  std::array<uint8_t, size_t{256} * 3> plte_{};
  uint32_t plteEntries_ = 0;
  bool hasTrns_ = false;
  size_t rowBytes_ = 0;
  uint64_t rowsToRead_ = 0;
  uint64_t rowsRead_ = 0;
  PngRowPlace next_;
  uint32_t passRow_ = 0;  // the next row's index within its pass
  bool opened_ = false;
  bool decoding_ = false;
  bool failed_ = false;
};

}  // namespace tessix
