/*
 * feed() alternates between passing over skip_ bytes and gathering an 8-byte header in head_. Both
 * counts outlast the call, so a header split between two pieces is joined.
 */
#include "png/png_chunk_walk.h"

#include <algorithm>
#include <cstring>

namespace tessix {

void PngChunkWalk::feed(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    if (skip_ > 0) {
      const size_t passed = static_cast<size_t>(std::min<uint64_t>(skip_, bytes.size()));
      skip_ -= passed;
      bytes = bytes.subspan(passed);
      continue;
    }
    const size_t taken = std::min(head_.size() - headBytes_, bytes.size());
    std::copy_n(bytes.begin(), taken, head_.begin() + static_cast<ptrdiff_t>(headBytes_));
    headBytes_ += taken;
    bytes = bytes.subspan(taken);
    if (headBytes_ < head_.size()) return;
    headBytes_ = 0;
    // The length is big-endian; the data and the CRC's 4 bytes follow.
    const uint32_t length = (uint32_t{head_[0]} << 24) | (uint32_t{head_[1]} << 16) |
                            (uint32_t{head_[2]} << 8) | uint32_t{head_[3]};
    // Widened first: in 32 bits a length of 0xFFFFFFFF plus 4 would wrap to 3.
    skip_ = uint64_t{length} + 4;
    // Stops at 2, which is all twoPlte() needs, so the count can't wrap.
    if (std::memcmp(head_.data() + 4, "PLTE", 4) == 0 && plteChunks_ < 2) ++plteChunks_;
  }
}

}  // namespace tessix
