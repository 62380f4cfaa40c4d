#include "base/byte_map.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSIX_BYTE_MAP_X86 1
#include <immintrin.h>
#endif

namespace tessix {

namespace {

void mapTail(const uint8_t* in, const std::array<uint8_t, 256>& table, uint8_t* out, size_t from,
             size_t count) {
  for (size_t i = from; i < count; ++i) out[i] = table[in[i]];
}

#ifdef TESSIX_BYTE_MAP_X86

// Byte b picks entry b - 16k of slice k: after k subtractions of 16, the
// bytes of slice k are 0 to 15, and a saturating add of 0x70 leaves those
// alone (bit 7 clear, the shuffle takes their low half) and sets bit 7 on
// every other byte (the shuffle gives 0 there).
__attribute__((target("avx2"))) size_t mapVectors(const uint8_t* in,
                                                  const std::array<uint8_t, 256>& table,
                                                  uint8_t* out, size_t count) {
  __m256i slices[16];
  for (size_t k = 0; k < 16; ++k) {
    const __m128i slice = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * k));
    slices[k] = _mm256_broadcastsi128_si256(slice);
  }
  const __m256i sixteen = _mm256_set1_epi8(16);
  const __m256i lift = _mm256_set1_epi8(0x70);
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    __m256i mapped = _mm256_setzero_si256();
    for (const __m256i& slice : slices) {
      mapped = _mm256_or_si256(mapped, _mm256_shuffle_epi8(slice, _mm256_adds_epu8(bytes, lift)));
      bytes = _mm256_sub_epi8(bytes, sixteen);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mapped);
  }
  return i;
}

// With AVX-512 VBMI 64 bytes go at a time: each byte's low 7 bits pick one
// of 128 entries from each half of the table, and its top bit picks the
// half.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t mapVectors512(
    const uint8_t* in, const std::array<uint8_t, 256>& table, uint8_t* out, size_t count) {
  const __m512i t0 = _mm512_loadu_si512(table.data());
  const __m512i t1 = _mm512_loadu_si512(table.data() + 64);
  const __m512i t2 = _mm512_loadu_si512(table.data() + 128);
  const __m512i t3 = _mm512_loadu_si512(table.data() + 192);
  size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i bytes = _mm512_loadu_si512(in + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, bytes, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, bytes, t3);
    const __mmask64 upper = _mm512_movepi8_mask(bytes);
    _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(upper, low, high));
  }
  return i;
}

#endif  // TESSIX_BYTE_MAP_X86

}  // namespace

void mapBytes(std::span<const uint8_t> in, const std::array<uint8_t, 256>& table,
              std::span<uint8_t> out) {
  size_t done = 0;
#ifdef TESSIX_BYTE_MAP_X86
  if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw")) {
    done = mapVectors512(in.data(), table, out.data(), in.size());
  } else if (__builtin_cpu_supports("avx2")) {
    done = mapVectors(in.data(), table, out.data(), in.size());
  }
#endif
  mapTail(in.data(), table, out.data(), done, in.size());
}

void mapBytesPlain(std::span<const uint8_t> in, const std::array<uint8_t, 256>& table,
                   std::span<uint8_t> out) {
  mapTail(in.data(), table, out.data(), 0, in.size());
}

}  // namespace tessix
