// An image's stored rows in the picture's order, top row first, which is
// the archive's order backwards: the last stored row comes first. Rows move
// in blocks of whole rows, one seek and one read or write per block, so that
// walking backwards costs no more than walking forwards; no block is larger
// than `blockBytes` unless a single row is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/stream.h"

namespace tessix {

// Large, so that a block moves straight between the file and the block in
// one system call (the file stream passes moves of 64 KiB and more through
// unbuffered); no image gets a block larger than it needs.
inline constexpr size_t STORED_ROWS_BLOCK = size_t{256} * 1024;

// Reads `rows` rows of `rowLen` bytes stored from `pixOff` on, last first.
class StoredRowReader {
 public:
  StoredRowReader(Stream& archive, uint64_t pixOff, uint32_t rowLen, uint32_t rows,
                  size_t blockBytes = STORED_ROWS_BLOCK);
  // The next row up the picture; empty when the archive could not be moved
  // to or read at the block holding it. Valid until the next call.
  std::span<const uint8_t> next();
  // Rows not yet taken.
  uint32_t left() const { return left_; }

 private:
  Stream& archive_;
  uint64_t pixOff_;
  uint32_t rowLen_;
  uint32_t rowsPerBlock_;
  uint32_t left_;           // rows not yet taken; the next is row left_ - 1
  uint32_t blockFirst_ = 0; // stored index of the block's first row
  uint32_t inBlock_ = 0;    // rows of the block not yet taken
  std::vector<uint8_t> block_;
};

// Writes `rows` rows of `rowLen` bytes stored from `pixOff` on, last first:
// the first row given goes to the last stored row.
class StoredRowWriter {
 public:
  StoredRowWriter(Stream& archive, uint64_t pixOff, uint32_t rowLen, uint32_t rows,
                  size_t blockBytes = STORED_ROWS_BLOCK);
  // Where the next row goes: rowLen bytes, to be filled before the next call.
  std::span<uint8_t> nextRow();
  // Writes what is held; false when the archive did not take it all. Call
  // once more after the last row.
  bool flush();

 private:
  Stream& archive_;
  uint64_t pixOff_;
  uint32_t rowLen_;
  uint32_t rowsPerBlock_;
  uint32_t left_;           // rows not yet handed out
  uint32_t held_ = 0;       // rows handed out and not yet written
  std::vector<uint8_t> block_;
};

}  // namespace tessix
