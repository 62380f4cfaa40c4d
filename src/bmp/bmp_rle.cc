#include "bmp/bmp_rle.h"

#include <algorithm>

namespace tessix {

// One branch per code, in the order the format lists them: split apart, the
// state they share would have to be passed around, which reads worse.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
RleStep rleDecodeRow(std::span<const uint8_t> in, bool inputEnds, uint32_t bits, RleState& state,
                     std::span<uint8_t> indices) {
  size_t pos = 0;
  if (!state.rowStarted) {
    std::fill(indices.begin(), indices.end(), uint8_t{0});
    state.rowStarted = true;
  }
  auto done = [&] {
    state.rowStarted = false;
    ++state.row;
    return RleStep{RleStatus::RowDone, pos};
  };
  // Rows below the cursor, or after the end of the bitmap, stay index 0.
  if (state.ended || state.cursorRow > state.row) return done();

  const uint64_t width = indices.size();
  // The pixels of the row that `count` pixels from the cursor on cover: a
  // code's pixels past the row's end only move the cursor, in one step
  // whatever their count.
  auto covered = [&](uint32_t count) {
    const uint64_t from = std::min(state.x, width);
    return indices.subspan(static_cast<size_t>(from),
                           static_cast<size_t>(std::min<uint64_t>(count, width - from)));
  };
  // The block ends inside a code (or before one).
  auto blockEnds = [&] {
    if (!inputEnds) return RleStep{RleStatus::NeedInput, pos};
    if (state.x >= width) {
      state.cursorRow = uint64_t{state.row} + 1;
      state.x = 0;
      return done();
    }
    return RleStep{RleStatus::Truncated, pos};
  };

  for (;;) {
    const size_t left = in.size() - pos;
    if (left < 2) return blockEnds();
    const uint32_t c0 = in[pos];
    const uint32_t c1 = in[pos + 1];
    if (c0 != 0) {
      // A run of c0 pixels; BI_RLE4 alternates the byte's two indices.
      const std::span<uint8_t> drawn = covered(c0);
      for (size_t i = 0; i < drawn.size(); ++i) {
        drawn[i] = static_cast<uint8_t>(bits == 8 ? c1 : (i % 2 == 0 ? c1 >> 4 : c1 & 15));
      }
      state.x += c0;
      pos += 2;
      continue;
    }
    if (c1 == 0) {  // end of line
      pos += 2;
      ++state.cursorRow;
      state.x = 0;
      return done();
    }
    if (c1 == 1) {  // end of bitmap
      pos += 2;
      state.ended = true;
      return done();
    }
    if (c1 == 2) {  // delta: move right and up
      if (left < 4) return blockEnds();
      state.x += in[pos + 2];
      const uint32_t dy = in[pos + 3];
      pos += 4;
      if (dy != 0) {
        state.cursorRow += dy;
        return done();
      }
      continue;
    }
    // Absolute mode: c1 literal indices, padded to a 16-bit boundary. The
    // pad byte of a stream's very last code may be missing.
    const size_t dataBytes = bits == 8 ? c1 : (c1 + 1) / 2;
    const size_t codeBytes = 2 + dataBytes + (dataBytes & 1);
    if (left < (inputEnds ? 2 + dataBytes : codeBytes)) return blockEnds();
    const std::span<uint8_t> drawn = covered(c1);
    for (size_t i = 0; i < drawn.size(); ++i) {
      const uint32_t byte = in[pos + 2 + (bits == 8 ? i : i / 2)];
      drawn[i] = static_cast<uint8_t>(bits == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 15));
    }
    state.x += c1;
    pos += std::min(codeBytes, left);
  }
}

}  // namespace tessix
