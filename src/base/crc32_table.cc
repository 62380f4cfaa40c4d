/*
 * Computes CRC-32 sums and keeps no state between calls. tableCrc walks the bytes through a lookup
 * table built at compile time. tableCombine never sees the bytes: it treats the passing of zero
 * bits as a 32 by 32 bit matrix and applies powers of it to the first sum.
 */
#include "base/crc32_table.h"

#include <array>
#include <cstddef>
#include <numeric>

namespace tessix::crc_detail {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320U;  // reflected

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? kPolynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

}  // namespace

uint32_t tableCrc(uint32_t crc, std::span<const uint8_t> bytes) {
  // Inverting on entry undoes the inversion on exit, so a returned sum can be passed back in.
  return ~std::accumulate(bytes.begin(), bytes.end(), ~crc,
                          [](uint32_t c, uint8_t b) { return kTable[(c ^ b) & 0xFFU] ^ (c >> 8); });
}

namespace {

using Gf2Matrix = std::array<uint32_t, 32>;

// Column i is what bit i turns into: v = 5 gives m[0] ^ m[2].
uint32_t times(const Gf2Matrix& m, uint32_t v) {
  uint32_t sum = 0;
  for (size_t i = 0; v != 0; ++i, v >>= 1) {
    if ((v & 1U) != 0) sum ^= m[i];
  }
  return sum;
}

Gf2Matrix squared(const Gf2Matrix& m) {
  Gf2Matrix out{};
  for (size_t i = 0; i < 32; ++i) out[i] = times(m, m[i]);
  return out;
}

}  // namespace

uint32_t tableCombine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
  if (lengthB == 0) return crcA;
  Gf2Matrix odd{};  // the operator of one zero bit
  odd[0] = kPolynomial;
  for (size_t i = 1; i < 32; ++i) odd[i] = uint32_t{1} << (i - 1);
  Gf2Matrix even = squared(odd);  // two zero bits
  odd = squared(even);            // four zero bits
  // Each round squares the operator once more: one zero byte, two, four...
  while (true) {
    even = squared(odd);
    // Length 5, binary 101, applies the one-byte and four-byte operators and skips the two-byte
    // one.
    if ((lengthB & 1U) != 0) crcA = times(even, crcA);
    lengthB >>= 1;
    if (lengthB == 0) break;
    odd = squared(even);
    if ((lengthB & 1U) != 0) crcA = times(odd, crcA);
    lengthB >>= 1;
    if (lengthB == 0) break;
  }
  return crcA ^ crcB;
}

}  // namespace tessix::crc_detail
