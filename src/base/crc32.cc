#include "base/crc32.h"

#ifdef TESSIX_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <numeric>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSIX_CRC32_X86 1
#include <immintrin.h>
#endif

namespace tessix {

namespace crc_detail {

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

using Gf2Matrix = std::array<uint32_t, 32>;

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

uint32_t tableCrc(uint32_t crc, std::span<const uint8_t> bytes) {
  return ~std::accumulate(bytes.begin(), bytes.end(), ~crc,
                          [](uint32_t c, uint8_t b) { return kTable[(c ^ b) & 0xFFU] ^ (c >> 8); });
}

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

}  // namespace crc_detail

namespace {

#ifdef TESSIX_CRC32_X86
// Carry-less multiplication (PCLMULQDQ) on x86-64: 64 bytes at a time
// folded four ways, then down to 16 bytes, then reduced to the 32-bit sum
// (Barrett). Several times zlib's table speed, where the processor has it.

// The bit-reflected constants of CRC-32's polynomial 0x04C11DB7: x^n mod P
// for the fold distances (512 +- 32 and 128 +- 32 bits, then 64), and P
// with its Barrett quotient.
alignas(16) constexpr uint64_t kFold4[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) constexpr uint64_t kFold1[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) constexpr uint64_t kFold64[2] = {0x0163cd6124, 0};
alignas(16) constexpr uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Moves `acc` 128 bits + the constants' distance on and adds `next`.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i acc, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Whether the processor has PCLMULQDQ and SSE4.1, as it says at run time.
bool haveCarryLessMultiply() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

// The CRC-32 register after `length` bytes (at least 64, a multiple of 16)
// from `state`, the register before them (the sum's bits inverted: ~crc).
__attribute__((target("pclmul,sse4.1"))) uint32_t foldBlocks(const uint8_t* bytes, size_t length,
                                                             uint32_t state) {
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + length;
  __m128i a = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i b = load(p + 16);
  __m128i c = load(p + 32);
  __m128i d = load(p + 48);
  p += 64;
  const __m128i k4 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  for (; end - p >= 64; p += 64) {
    a = fold(a, k4, load(p));
    b = fold(b, k4, load(p + 16));
    c = fold(c, k4, load(p + 32));
    d = fold(d, k4, load(p + 48));
  }
  const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  a = fold(a, k1, b);
  a = fold(a, k1, c);
  a = fold(a, k1, d);
  for (; p != end; p += 16) a = fold(a, k1, load(p));

  // 128 bits to 64, then to the 32-bit remainder.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, k1, 0x10));
  const __m128i k64 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  a = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(a, low32), k64, 0x00), _mm_srli_si128(a, 4));
  const __m128i poly = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  a = _mm_xor_si128(a, t);
  return static_cast<uint32_t>(_mm_extract_epi32(a, 1));
}
#endif

}  // namespace

uint32_t crc32Of(std::span<const uint8_t> bytes, uint32_t crc) {
#ifdef TESSIX_CRC32_X86
  // Image data passes at memory speed: the whole 16-byte blocks by
  // carry-less multiplication, the bytes after them by zlib.
  if (bytes.size() >= 64 && haveCarryLessMultiply()) {
    const size_t blocks = bytes.size() & ~size_t{15};
    crc = ~foldBlocks(bytes.data(), blocks, ~crc);
    bytes = bytes.subspan(blocks);
  }
#endif
#ifndef TESSIX_HAVE_ZLIB
  return crc_detail::tableCrc(crc, bytes);
#else
  // zlib counts in uInt, which may be 32 bits: longer spans go in parts.
  constexpr size_t kPart = size_t{1} << 30;
  uLong sum = crc;
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kPart);
    sum = ::crc32(sum, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<uint32_t>(sum);
#endif
}

uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
#ifndef TESSIX_HAVE_ZLIB
  return crc_detail::tableCombine(crcA, crcB, lengthB);
#else
  // zlib's combine is a's sum moved past lengthB bytes, then b's added; its
  // length is a z_off_t, which may be 32 bits: a's sum is moved in parts.
  constexpr uint64_t kPart = uint64_t{1} << 30;
  static_assert(kPart <= static_cast<uint64_t>(std::numeric_limits<z_off_t>::max()));
  uLong sum = crcA;
  while (lengthB > kPart) {
    sum = ::crc32_combine(sum, 0, static_cast<z_off_t>(kPart));
    lengthB -= kPart;
  }
  return static_cast<uint32_t>(::crc32_combine(sum, crcB, static_cast<z_off_t>(lengthB)));
#endif
}

}  // namespace tessix
