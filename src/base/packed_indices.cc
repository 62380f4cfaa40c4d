/*
 * Converts between packed pixel rows and one byte per index; the length of indices sets how many
 * pixels are handled. Eight-bit rows are plain copies, narrower ones are shifted and masked pixel
 * by pixel. packIndexRow clears a narrower row, then leaves the packing to packIndexRowKeepingPad.
 */
#include "base/packed_indices.h"

#include <algorithm>

namespace tessix {

void unpackIndexRow(std::span<const uint8_t> row, uint32_t bits, std::span<uint8_t> indices) {
  if (bits == 8) {
    std::copy_n(row.begin(), indices.size(), indices.begin());
    return;
  }
  const uint32_t perByte = 8 / bits;
  const uint32_t mask = (1U << bits) - 1;
  for (size_t x = 0; x < indices.size(); ++x) {
    // With 2 bits, pixel 1 gets shift (4 - 1 - 1) * 2 = 4.
    const uint32_t shift = (perByte - 1 - static_cast<uint32_t>(x % perByte)) * bits;
    indices[x] = static_cast<uint8_t>((uint32_t{row[x / perByte]} >> shift) & mask);
  }
}

void packIndexRowKeepingPad(std::span<const uint8_t> indices, uint32_t bits,
                            std::span<uint8_t> row) {
  if (bits == 8) {
    std::copy(indices.begin(), indices.end(), row.begin());
    return;
  }
  const uint32_t perByte = 8 / bits;
  const uint32_t mask = (1U << bits) - 1;
  for (size_t x = 0; x < indices.size(); ++x) {
    const uint32_t shift = (perByte - 1 - static_cast<uint32_t>(x % perByte)) * bits;
    uint8_t& byte = row[x / perByte];
    const uint32_t kept = static_cast<uint32_t>(byte) & ~(mask << shift);
    // The mask stops an index that is too large from spilling into its neighbours' bits.
    byte = static_cast<uint8_t>(kept | ((static_cast<uint32_t>(indices[x]) & mask) << shift));
  }
}

void packIndexRow(std::span<const uint8_t> indices, uint32_t bits, std::span<uint8_t> row) {
  if (bits != 8) std::fill(row.begin(), row.end(), uint8_t{0});
  packIndexRowKeepingPad(indices, bits, row);
}

}  // namespace tessix
