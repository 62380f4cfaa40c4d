#include "archive/stored_rows.h"

#include <algorithm>

#include "base/crc32.h"

namespace tessix {

namespace {

uint32_t rowCount(const ImageArea& area, uint32_t rowLen) {
  // Rounds down, so bytes after the last whole row are left out; a zero row length gives no rows
  // instead of dividing by zero.
  return rowLen == 0 ? 0 : static_cast<uint32_t>(area.pixLen / rowLen);
}

uint32_t rowsPerBlock(uint32_t rowLen, uint32_t rows, size_t blockBytes) {
  const size_t fit = rowLen == 0 ? rows : blockBytes / rowLen;
  // With 1000-byte blocks and 10 rows, 300-byte rows go 3 to a block, while 2000-byte rows give 0,
  // raised to 1. The inner max keeps the bounds in order when there are no rows.
  return static_cast<uint32_t>(std::clamp<size_t>(fit, 1, std::max<uint32_t>(rows, 1)));
}

}  // namespace

bool readStoredPalette(Stream& archive, const ImageArea& area, std::span<uint8_t> out) {
  if (area.palLen == 0) return true;
  return archive.seek(static_cast<int64_t>(area.palOff), Whence::Start) &&
         archive.readAll(out.first(static_cast<size_t>(area.palLen)));
}

StoredImageReader::StoredImageReader(Stream& archive, const ImageArea& area, uint32_t rowLen,
                                     RowOrder order, size_t blockBytes)
    : archive_(archive),
      pixOff_(area.pixOff),
      rowLen_(rowLen),
      order_(order),
      rows_(rowCount(area, rowLen)),
      rowsPerBlock_(rowsPerBlock(rowLen, rows_, blockBytes)),
      left_(rows_),
      block_(size_t{rowsPerBlock_} * rowLen) {}

bool StoredImageReader::readBlock() {
  const uint32_t count = std::min(rowsPerBlock_, left_);
  // Bottom up the block starts at the first row not yet taken; top down it
  // ends at the last.
  const uint32_t first = order_ == RowOrder::BottomUp ? rows_ - left_ : left_ - count;
  // With 10 rows and 4 to a block, top down blocks start at stored rows 6, 2 and 0, the last
  // holding 2 rows.
  const auto bytes = std::span(block_).first(size_t{count} * rowLen_);
  const uint64_t at = pixOff_ + static_cast<uint64_t>(first) * rowLen_;
  if (!archive_.seek(static_cast<int64_t>(at), Whence::Start) || !archive_.readAll(bytes)) {
    return false;
  }
  // Set only after a full read: a failed one leaves the counts alone, so the next call tries the
  // same block again.
  blockRows_ = count;
  inBlock_ = count;
  return true;
}

std::span<const uint8_t> StoredImageReader::next() {
  if (left_ == 0 || (inBlock_ == 0 && !readBlock())) return {};
  --left_;
  --inBlock_;
  // inBlock_ is already lowered here: the first row of a 4-row block is row 0 bottom up and row 3
  // top down.
  const uint32_t row = order_ == RowOrder::BottomUp ? blockRows_ - 1 - inBlock_ : inBlock_;
  return std::span<const uint8_t>(block_).subspan(size_t{row} * rowLen_, rowLen_);
}

std::span<const uint8_t> StoredImageReader::nextRows() {
  if (order_ != RowOrder::BottomUp || left_ == 0 || (inBlock_ == 0 && !readBlock())) return {};
  // Skips rows of this block that next() has already given out.
  const uint32_t from = blockRows_ - inBlock_;
  const uint32_t count = inBlock_;
  left_ -= count;
  inBlock_ = 0;
  return std::span<const uint8_t>(block_).subspan(size_t{from} * rowLen_, size_t{count} * rowLen_);
}

StoredImageWriter::StoredImageWriter(Stream& archive, const ImageArea& area, uint32_t rowLen,
                                     RowOrder order, size_t blockBytes)
    : archive_(archive),
      area_(area),
      rowLen_(rowLen),
      order_(order),
      rows_(rowCount(area, rowLen)),
      rowsPerBlock_(rowsPerBlock(rowLen, rows_, blockBytes)),
      left_(rows_),
      block_(size_t{rowsPerBlock_} * rowLen) {
  // From here on the image is being written.
  guard_.emplace(archive_);
}

bool StoredImageWriter::writePalette(std::span<const uint8_t> entries) {
  if (entries.size() % 4 != 0 || entries.size() > area_.palLen) return false;
  if (!entries.empty() && (!archive_.seek(static_cast<int64_t>(area_.palOff), Whence::Start) ||
                           !archive_.writeAll(entries))) {
    failed_ = true;
  }
  if (!failed_ && !sumPalette(entries)) failed_ = true;
  return !failed_;
}

bool StoredImageWriter::sumPalette(std::span<const uint8_t> written) {
  // The entries the write keeps are read back: at most 1 KiB.
  std::vector<uint8_t> kept(static_cast<size_t>(area_.palLen) - written.size());
  if (!kept.empty() &&
      (!archive_.seek(static_cast<int64_t>(area_.palOff + written.size()), Whence::Start) ||
       !archive_.readAll(kept))) {
    return false;
  }
  palCrc_ = crc32Of(kept, crc32Of(written));
  return true;
}

std::span<uint8_t> StoredImageWriter::nextRow() {
  // Rows are written only now because the caller fills each one after it is returned; the last
  // block therefore waits for another call or for commit().
  if (held_ == rowsPerBlock_ && !writeHeldRows()) return {};
  if (left_ == 0) return {};
  ++held_;
  --left_;
  // Bottom up the block fills from its start; top down from its end, so
  // that its rows stand in the archive's order either way.
  const uint32_t row = order_ == RowOrder::BottomUp ? held_ - 1 : rowsPerBlock_ - held_;
  return std::span(block_).subspan(size_t{row} * rowLen_, rowLen_);
}

bool StoredImageWriter::writeHeldRows() {
  if (held_ == 0) return true;
  // The stored index of the lowest row held, and where the held rows lie in
  // the block.
  const uint32_t handedOut = rows_ - left_;
  const uint32_t first = order_ == RowOrder::BottomUp ? handedOut - held_ : left_;
  const uint32_t from = order_ == RowOrder::BottomUp ? 0 : rowsPerBlock_ - held_;
  const auto bytes =
      std::span<const uint8_t>(block_).subspan(size_t{from} * rowLen_, size_t{held_} * rowLen_);
  const uint64_t at = area_.pixOff + static_cast<uint64_t>(first) * rowLen_;
  held_ = 0;
  if (!archive_.seek(static_cast<int64_t>(at), Whence::Start) || !archive_.writeAll(bytes)) {
    failed_ = true;
  }
  // Bottom up the block follows the rows summed; top down it comes before them.
  const uint32_t sum = crc32Of(bytes);
  rowsCrc_ = order_ == RowOrder::BottomUp ? crc32Combine(rowsCrc_, sum, bytes.size())
                                          : crc32Combine(sum, rowsCrc_, rowsSummed_);
  rowsSummed_ += bytes.size();
  return !failed_;
}

bool StoredImageWriter::commit(bool durable) {
  bool written = writeHeldRows();
  // An image whose palette was not written keeps all of it.
  if (written && !palCrc_ && !sumPalette({})) written = false;
  written = written && (durable ? archive_.sync() : archive_.flush());
  if (!durable) guard_.reset();
  return written && !failed_;
}

uint32_t StoredImageWriter::newCrc() const {
  return crc32Combine(palCrc_.value_or(0), rowsCrc_, rowsSummed_);
}

}  // namespace tessix
