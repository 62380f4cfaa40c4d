// An image's stored bytes in the archive: its palette entries, then its
// pixel rows, bottom row first. StoredImageReader and StoredImageWriter are
// the one reader and the one writer of them: every byte a converter takes
// out of an image, and every byte that goes into the archive for one, passes
// them. Rows move in blocks of whole rows, one seek and one read or write a
// block, in either order: the archive's own (bottom row first) or the
// picture's (top row first, the archive's backwards), so that walking
// backwards costs no more than walking forwards. No block is larger than
// `blockBytes` unless a single row is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/bfa_catalog.h"
#include "platform/archive_write_guard.h"
#include "platform/stream.h"

namespace tessix {

enum class RowOrder {
  BottomUp,  // the archive's order: stored row 0 first
  TopDown,   // the picture's order: the last stored row first
};

// Reads the image's palette entries (area.palLen bytes) into the front of
// `out`, which holds at least that many; false when the archive could not
// be moved to or read at them.
bool readStoredPalette(Stream& archive, const ImageArea& area, std::span<uint8_t> out);

// Reads the rows of an image's area: area.pixLen / rowLen rows of rowLen
// bytes from area.pixOff on, in the order asked for.
class StoredImageReader {
 public:
  StoredImageReader(Stream& archive, const ImageArea& area, uint32_t rowLen, RowOrder order,
                    size_t blockBytes = STREAM_BLOCK_BYTES);
  // The next row; empty when the archive could not be moved to or read at
  // the block holding it, or when every row has been taken. Valid until the
  // next call.
  std::span<const uint8_t> next();
  // BottomUp only: the next rows, as many whole rows as the block in hand
  // holds (at least one), in the archive's order. Empty as next() is.
  std::span<const uint8_t> nextRows();
  // Rows not yet taken.
  uint32_t left() const { return left_; }

 private:
  bool readBlock();

  Stream& archive_;
  uint64_t pixOff_;
  uint32_t rowLen_;
  RowOrder order_;
  uint32_t rows_;
  uint32_t rowsPerBlock_;
  uint32_t left_;           // rows not yet taken
  uint32_t blockRows_ = 0;  // rows the block in hand holds
  uint32_t inBlock_ = 0;    // rows of the block not yet taken
  std::vector<uint8_t> block_;
};

// Writes one image into the archive: its palette entries and its pixel
// rows, in the order the format gives them, and nothing outside its area.
// The writer is the image's write from beginning to end: made with the
// whole area that the write may change, it holds back every signal that
// can be held (ArchiveWriteGuard) until commit() has pushed the image's
// bytes out, or until it ends, whichever comes first. Converters make their
// checks before they make the writer.
class StoredImageWriter {
 public:
  StoredImageWriter(Stream& archive, const ImageArea& area, uint32_t rowLen, RowOrder order,
                    size_t blockBytes = STREAM_BLOCK_BYTES);
  // Writes `entries`, whole 4-byte palette entries, over the image's first
  // ones; the rest keep their bytes. Nothing is written past the area's
  // palette: false then, as when the archive did not take them.
  bool writePalette(std::span<const uint8_t> entries);
  // Where the next row goes: rowLen bytes, to be filled before the next
  // call. Empty once every row has been given, or when the archive did not
  // take a block of them.
  std::span<uint8_t> nextRow();
  // Writes the rows held and not yet written; false when the archive did
  // not take them all. commit() does this first.
  bool writeHeldRows();
  // Ends the write: the rows held go out and the archive's stream is
  // flushed, so that the image's bytes have left tessix; then the signals
  // held back arrive. False when the flush or any write of the image
  // failed, now or before. `durable`: the bytes are made durable instead,
  // and the signals stay held until the writer ends, so that what follows
  // the write (the journal's done record) is not cut off from it.
  bool commit(bool durable = false);
  // The CRC-32 of the whole area as the write leaves it, summed as the
  // bytes pass (with the palette entries it kept, read from the archive);
  // valid after a commit() that succeeded.
  uint32_t newCrc() const;

 private:
  // Sums the palette area: the entries written, then those kept.
  bool sumPalette(std::span<const uint8_t> written);

  Stream& archive_;
  ImageArea area_;
  uint32_t rowLen_;
  RowOrder order_;
  uint32_t rows_;
  uint32_t rowsPerBlock_;
  uint32_t left_;                   // rows not yet handed out
  uint32_t held_ = 0;               // rows handed out and not yet written
  bool failed_ = false;             // a write into the archive failed
  std::optional<uint32_t> palCrc_;  // of the palette area, once written
  uint32_t rowsCrc_ = 0;            // of the rows written, in the area's order
  uint64_t rowsSummed_ = 0;         // bytes under rowsCrc_
  std::vector<uint8_t> block_;
  std::optional<ArchiveWriteGuard> guard_;
};

}  // namespace tessix
