// Decoding of BMP's run-length compressions, BI_RLE8 and BI_RLE4, one row
// at a time: a pure function over a block of the compressed stream and an
// explicit state, so the caller can read the stream in blocks of any size.
//
// Rows come out in the file's order, bottom row first, as one pixel index
// per byte. Runs are clipped at the image's width, in one step whatever
// their count, so that a code costs the same however far past the row's end
// it reaches; pixels that a delta or an early end-of-bitmap code skips are
// index 0; nothing outside the row given is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessix {

struct RleState {
  uint32_t row = 0;        // the row being decoded (0 is the bottom row)
  uint64_t cursorRow = 0;  // the row the stream's cursor stands in
  uint64_t x = 0;          // the cursor's column
  bool rowStarted = false;
  bool ended = false;  // an end-of-bitmap code was read
};

enum class RleStatus {
  RowDone,    // `indices` holds row state.row - 1, complete
  NeedInput,  // the block ended inside a code: call again with more bytes
  Truncated,  // the stream ended before the row was drawn
};

struct RleStep {
  RleStatus status;
  size_t consumed;  // bytes of the block used, whole codes only
};

// Decodes codes from `in` into `indices` (one index per pixel of the row,
// indices.size() being the width) until row state.row is complete. bits is
// 8 for BI_RLE8 or 4 for BI_RLE4. `inputEnds` says that no bytes follow
// `in`: then a row whose pixels are all drawn counts as done without its
// end-of-line code, and one that is not is Truncated. After NeedInput, call
// again with the same state and row and the unconsumed bytes followed by
// more; a block of 260 bytes or more always makes progress.
RleStep rleDecodeRow(std::span<const uint8_t> in, bool inputEnds, uint32_t bits, RleState& state,
                     std::span<uint8_t> indices);

}  // namespace tessix
