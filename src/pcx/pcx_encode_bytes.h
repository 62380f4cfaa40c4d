// The PCX encoder's byte loop, inside the codec only: pcx_codec.cc encodes
// with it where no faster way is at hand, and the x86-64 block encoder
// (pcx_codec_x86.cc) with it for blocks it leaves and a line's end. It
// defines the codes every faster way must give byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pcx/pcx_codec.h"

namespace tessix::pcx_detail {

// Encodes line[from, to), the open run having `open` bytes before `from`
// (all equal to line[from], fewer than 63). A run is written when it ends
// or reaches 63 bytes.
inline uint8_t* encodeBytes(std::span<const uint8_t> line, size_t from, size_t to, uint32_t& open,
                            uint8_t* o) {
  const uint8_t* p = line.data();
  const size_t n = line.size();
  for (size_t j = from; j < to; ++j) {
    const uint8_t value = p[j];
    ++open;
    if (j + 1 == n || p[j + 1] != value || open == PCX_MAX_RUN) {
      // Without branches: in noisy pictures whether a byte goes out alone is
      // a coin toss the processor would keep guessing wrong.
      const bool alone = open == 1 && value < PCX_RUN_FLAGS;
      o[0] = alone ? value : static_cast<uint8_t>(PCX_RUN_FLAGS | open);
      o[1] = value;
      o += alone ? 1 : 2;
      open = 0;
    }
  }
  return o;
}

}  // namespace tessix::pcx_detail
