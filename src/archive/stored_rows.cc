#include "archive/stored_rows.h"

#include <algorithm>

namespace tessix {

namespace {
uint32_t rowsPerBlock(uint32_t rowLen, uint32_t rows, size_t blockBytes) {
  const size_t fit = rowLen == 0 ? rows : blockBytes / rowLen;
  return static_cast<uint32_t>(std::clamp<size_t>(fit, 1, std::max<uint32_t>(rows, 1)));
}
}  // namespace

StoredRowReader::StoredRowReader(Stream& archive, uint64_t pixOff, uint32_t rowLen, uint32_t rows,
                                 size_t blockBytes)
    : archive_(archive),
      pixOff_(pixOff),
      rowLen_(rowLen),
      rowsPerBlock_(rowsPerBlock(rowLen, rows, blockBytes)),
      left_(rows),
      block_(size_t{rowsPerBlock_} * rowLen) {}

std::span<const uint8_t> StoredRowReader::next() {
  if (left_ == 0) return {};
  if (inBlock_ == 0) {
    const uint32_t count = std::min(rowsPerBlock_, left_);
    blockFirst_ = left_ - count;
    const auto bytes = std::span(block_).first(size_t{count} * rowLen_);
    const uint64_t at = pixOff_ + static_cast<uint64_t>(blockFirst_) * rowLen_;
    if (!archive_.seek(static_cast<int64_t>(at), Whence::Start) || !archive_.readAll(bytes)) return {};
    inBlock_ = count;
  }
  --inBlock_;
  --left_;
  return std::span<const uint8_t>(block_).subspan(size_t{inBlock_} * rowLen_, rowLen_);
}

StoredRowWriter::StoredRowWriter(Stream& archive, uint64_t pixOff, uint32_t rowLen, uint32_t rows,
                                 size_t blockBytes)
    : archive_(archive),
      pixOff_(pixOff),
      rowLen_(rowLen),
      rowsPerBlock_(rowsPerBlock(rowLen, rows, blockBytes)),
      left_(rows),
      block_(size_t{rowsPerBlock_} * rowLen) {}

std::span<uint8_t> StoredRowWriter::nextRow() {
  if (held_ == rowsPerBlock_ && !flush()) return {};
  if (left_ == 0) return {};
  // Rows fill the block from its end: the block's last row is the first
  // one handed out, the highest stored row of the block.
  ++held_;
  --left_;
  return std::span(block_).subspan(size_t{rowsPerBlock_ - held_} * rowLen_, rowLen_);
}

bool StoredRowWriter::flush() {
  if (held_ == 0) return true;
  // The block's rows are stored rows left_ .. left_ + held_ - 1.
  const auto bytes = std::span<const uint8_t>(block_).subspan(size_t{rowsPerBlock_ - held_} * rowLen_,
                                                              size_t{held_} * rowLen_);
  const uint64_t at = pixOff_ + static_cast<uint64_t>(left_) * rowLen_;
  held_ = 0;
  return archive_.seek(static_cast<int64_t>(at), Whence::Start) && archive_.writeAll(bytes);
}

}  // namespace tessix
