#include "pcx/pcx_planes.h"

#include <array>

// With SSSE3, 16 pixels at a time: each plane's 16 bytes are gathered from
// the 48 bytes of the pixels by three byte shuffles, and back. Without it,
// and for the last pixels of a row, one byte at a time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSIX_PLANES_X86 1
#include <tmmintrin.h>
#endif

namespace tessix {

namespace {

// Pixels [from, to) one byte at a time.
void splitBytes(const uint8_t* in, uint8_t* const planes[3], size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    for (size_t k = 0; k < 3; ++k) planes[k][i] = in[3 * i + k];
  }
}

void joinBytes(const uint8_t* const planes[3], uint8_t* out, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    for (size_t k = 0; k < 3; ++k) out[3 * i + k] = planes[k][i];
  }
}

#ifdef TESSIX_PLANES_X86

// shuffle[k][v]: for plane k, which byte of pixel vector v (16 bytes of the
// 48) goes to each of the plane's 16 bytes; 0x80 for none.
using Shuffles = std::array<std::array<std::array<uint8_t, 16>, 3>, 3>;

constexpr Shuffles makeSplitShuffles() {
  Shuffles s{};
  for (size_t k = 0; k < 3; ++k) {
    for (size_t v = 0; v < 3; ++v) {
      for (size_t i = 0; i < 16; ++i) {
        const size_t at = 3 * i + k;  // the byte of the 48 that plane byte i is
        s[k][v][i] = at / 16 == v ? static_cast<uint8_t>(at % 16) : uint8_t{0x80};
      }
    }
  }
  return s;
}

// join[v][k]: for pixel vector v, which byte of plane k goes to each of its
// 16 bytes.
constexpr Shuffles makeJoinShuffles() {
  Shuffles s{};
  for (size_t v = 0; v < 3; ++v) {
    for (size_t k = 0; k < 3; ++k) {
      for (size_t j = 0; j < 16; ++j) {
        const size_t at = 16 * v + j;  // byte of the 48: pixel at / 3, plane at % 3
        s[v][k][j] = at % 3 == k ? static_cast<uint8_t>(at / 3) : uint8_t{0x80};
      }
    }
  }
  return s;
}

constexpr Shuffles kSplit = makeSplitShuffles();
constexpr Shuffles kJoin = makeJoinShuffles();

__attribute__((target("ssse3"))) inline __m128i shuffle(__m128i v,
                                                        const std::array<uint8_t, 16>& s) {
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data())));
}

__attribute__((target("ssse3"))) size_t splitVectors(const uint8_t* in, uint8_t* const planes[3],
                                                     size_t pixels) {
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const uint8_t* p = in + 3 * i;
    const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    for (size_t k = 0; k < 3; ++k) {
      const __m128i plane =
          _mm_or_si128(_mm_or_si128(shuffle(v[0], kSplit[k][0]), shuffle(v[1], kSplit[k][1])),
                       shuffle(v[2], kSplit[k][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[k] + i), plane);
    }
  }
  return i;
}

__attribute__((target("ssse3"))) size_t joinVectors(const uint8_t* const planes[3], uint8_t* out,
                                                    size_t pixels) {
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const __m128i plane[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[0] + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[1] + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[2] + i))};
    for (size_t v = 0; v < 3; ++v) {
      const __m128i bytes =
          _mm_or_si128(_mm_or_si128(shuffle(plane[0], kJoin[v][0]), shuffle(plane[1], kJoin[v][1])),
                       shuffle(plane[2], kJoin[v][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 16 * v), bytes);
    }
  }
  return i;
}

#endif  // TESSIX_PLANES_X86

}  // namespace

void pcxSplitPlanes(std::span<const uint8_t> row, std::span<uint8_t> planes, size_t stride) {
  const size_t pixels = row.size() / 3;
  uint8_t* const out[3] = {planes.data(), planes.data() + stride, planes.data() + 2 * stride};
  size_t done = 0;
#ifdef TESSIX_PLANES_X86
  if (__builtin_cpu_supports("ssse3")) done = splitVectors(row.data(), out, pixels);
#endif
  splitBytes(row.data(), out, done, pixels);
}

void pcxJoinPlanes(std::span<const uint8_t> planes, size_t stride, std::span<uint8_t> row) {
  const size_t pixels = row.size() / 3;
  const uint8_t* const in[3] = {planes.data(), planes.data() + stride, planes.data() + 2 * stride};
  size_t done = 0;
#ifdef TESSIX_PLANES_X86
  if (__builtin_cpu_supports("ssse3")) done = joinVectors(in, row.data(), pixels);
#endif
  joinBytes(in, row.data(), done, pixels);
}

}  // namespace tessix
