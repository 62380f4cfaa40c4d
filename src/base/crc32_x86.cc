/*
 * Runs the CRC-32 register over blocks of bytes by carry-less multiplication. foldBlocks keeps
 * four 16-byte accumulators, folds them into one, then reduces that to 32 bits. It is compiled for
 * instructions a processor may lack, so haveCarryLessMultiply has to return true before it is
 * called.
 */
#include "base/crc32_x86.h"

#ifdef TESSIX_CRC32_X86

#include <immintrin.h>

namespace tessix::crc_detail {

namespace {

// The bit-reflected constants of CRC-32's polynomial 0x04C11DB7: x^n mod P
// for the fold distances (512 +- 32 and 128 +- 32 bits, then 64), and P
// with its Barrett quotient.
alignas(16) constexpr uint64_t kFold4[2] = {0x0154442bd4, 0x01c6e41596};
// _mm_load_si128 needs an address that is a multiple of 16, hence alignas.
alignas(16) constexpr uint64_t kFold1[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) constexpr uint64_t kFold64[2] = {0x0163cd6124, 0};
alignas(16) constexpr uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Moves `acc` 128 bits + the constants' distance on and adds `next`.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i acc, __m128i k, __m128i next) {
  // The low half holds the earlier bytes and has further to move, so each half has its own
  // constant.
  const __m128i low = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

}  // namespace

bool haveCarryLessMultiply() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

__attribute__((target("pclmul,sse4.1"))) uint32_t foldBlocks(const uint8_t* bytes, size_t length,
                                                             uint32_t state) {
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + length;
  // The register of the bytes before enters by XOR into the first four bytes.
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
  // Ends only on an exact hit, hence the multiple of 16. For 160 bytes: 64 loaded, 64 folded four
  // ways, then two steps here.
  for (; p != end; p += 16) a = fold(a, k1, load(p));

  // 128 bits to 64, then to the 32-bit remainder.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, k1, 0x10));
  const __m128i k64 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  a = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(a, low32), k64, 0x00), _mm_srli_si128(a, 4));
  const __m128i poly = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  // The two products build the multiple of P that cancels the low 32 bits, which leaves the
  // remainder in bits 32 to 63.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  a = _mm_xor_si128(a, t);
  return static_cast<uint32_t>(_mm_extract_epi32(a, 1));
}

}  // namespace tessix::crc_detail

#endif
