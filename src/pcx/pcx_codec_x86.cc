#include "pcx/pcx_codec_x86.h"

#ifdef TESSIX_PCX_X86

#include <emmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstring>

#include "pcx/pcx_encode_bytes.h"

namespace tessix::pcx_detail {

namespace {

inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(uint8_t* o, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
}

// One 16-byte block of a line as codes: for each position, the code byte it
// would write (the byte itself for a lone byte below 192, else 192 + the run
// length) and how many code bytes it writes (0 inside a run, 1 or 2 where a
// run ends). Runs are found by comparing each byte with the next, their
// lengths by a running maximum of where they start.
struct BlockCodes {
  __m128i bytes;
  __m128i codes;
  __m128i keep;
  unsigned ends;   // bit j: a run ends at position j
  uint32_t carry;  // length of the run still open after the block
};

// False when a run in the block reaches 63 bytes (the byte loop cuts it).
// `open` is the length of the run open before the block (< 63).
inline bool blockCodes(const uint8_t* p, uint32_t open, BlockCodes& b) {
  const __m128i index = _mm_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i flags = _mm_set1_epi8(static_cast<char>(PCX_RUN_FLAGS));
  b.bytes = load16(p);
  const __m128i same = _mm_cmpeq_epi8(b.bytes, load16(p + 1));
  const __m128i ended = _mm_xor_si128(same, _mm_set1_epi8(-1));
  b.ends = static_cast<unsigned>(_mm_movemask_epi8(ended));
  // start: 1-based index of the run start at or before each position inside
  // the block, 0 while the run open before the block goes on.
  __m128i start = _mm_and_si128(_mm_slli_si128(ended, 1), index);
  start = _mm_max_epu8(start, _mm_slli_si128(start, 1));
  start = _mm_max_epu8(start, _mm_slli_si128(start, 2));
  start = _mm_max_epu8(start, _mm_slli_si128(start, 4));
  start = _mm_max_epu8(start, _mm_slli_si128(start, 8));
  const __m128i carried = _mm_cmpeq_epi8(start, _mm_setzero_si128());
  const __m128i base = _mm_or_si128(_mm_and_si128(carried, _mm_set1_epi8(static_cast<char>(open))),
                                    _mm_andnot_si128(carried, _mm_sub_epi8(one, start)));
  const __m128i length = _mm_add_epi8(index, base);  // 1 .. 78
  const __m128i limit = _mm_set1_epi8(static_cast<char>(PCX_MAX_RUN - 1));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(length, limit), limit)) != 0xffff) return false;
  const __m128i high = _mm_cmpeq_epi8(_mm_and_si128(b.bytes, flags), flags);
  const __m128i alone = _mm_andnot_si128(high, _mm_cmpeq_epi8(length, one));
  b.codes = _mm_or_si128(_mm_and_si128(alone, b.bytes),
                         _mm_andnot_si128(alone, _mm_or_si128(length, flags)));
  b.keep = _mm_and_si128(ended, _mm_sub_epi8(_mm_set1_epi8(2), _mm_and_si128(alone, one)));
  b.carry = (b.ends & 0x8000U) != 0 ? 0 : static_cast<uint32_t>(_mm_extract_epi16(length, 7)) >> 8;
  return true;
}

// Writes a block's codes: each position's code byte and value byte go out
// as a pair, and the output moves on by as many of them as it keeps.
inline uint8_t* putBlockPairs(uint8_t* o, const BlockCodes& b) {
  const __m128i pairs[2] = {_mm_unpacklo_epi8(b.codes, b.bytes),
                            _mm_unpackhi_epi8(b.codes, b.bytes)};
  const __m128i keeps[2] = {b.keep, _mm_unpackhi_epi64(b.keep, b.keep)};
  for (int h = 0; h < 2; ++h) {
    auto kept = static_cast<uint64_t>(_mm_cvtsi128_si64(keeps[h]));
    const uint64_t words[2] = {
        static_cast<uint64_t>(_mm_cvtsi128_si64(pairs[h])),
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs[h], pairs[h])))};
    for (uint64_t word : words) {
      for (int j = 0; j < 4; ++j) {
        const auto pair = static_cast<uint16_t>(word);
        std::memcpy(o, &pair, 2);
        o += kept & 0xff;
        kept >>= 8;
        word >>= 16;
      }
    }
  }
  return o;
}

// For SSSE3: a shuffle for each set of kept bytes among 8, moving them to
// the front, and how many they are.
struct PackTable {
  alignas(16) uint8_t shuffle[256][16];
  uint8_t count[256];
};

constexpr PackTable makePackTable() {
  PackTable t{};
  for (unsigned m = 0; m < 256; ++m) {
    uint8_t n = 0;
    for (uint8_t bit = 0; bit < 8; ++bit) {
      if ((m >> bit) & 1U) t.shuffle[m][n++] = bit;
    }
    t.count[m] = n;
    for (unsigned k = n; k < 16; ++k) t.shuffle[m][k] = 0x80;
  }
  return t;
}

constexpr PackTable kPackTable = makePackTable();

// Writes the kept bytes among the low 8 of `v` (8 bytes are stored).
__attribute__((target("ssse3"))) inline uint8_t* putPacked(uint8_t* o, __m128i v, unsigned kept) {
  const __m128i shuffle =
      _mm_load_si128(reinterpret_cast<const __m128i*>(kPackTable.shuffle[kept]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(v, shuffle));
  return o + kPackTable.count[kept];
}

__attribute__((target("ssse3"))) inline uint8_t* putBlockPacked(uint8_t* o, const BlockCodes& b) {
  const __m128i lo = _mm_unpacklo_epi8(b.codes, b.bytes);
  const __m128i hi = _mm_unpackhi_epi8(b.codes, b.bytes);
  // Of each pair the code byte is kept when the position keeps 1 or 2, the
  // value byte when it keeps 2.
  const __m128i first = _mm_cmpgt_epi8(b.keep, _mm_setzero_si128());
  const __m128i second = _mm_cmpeq_epi8(b.keep, _mm_set1_epi8(2));
  const auto keptLo = static_cast<unsigned>(_mm_movemask_epi8(_mm_unpacklo_epi8(first, second)));
  const auto keptHi = static_cast<unsigned>(_mm_movemask_epi8(_mm_unpackhi_epi8(first, second)));
  o = putPacked(o, lo, keptLo & 0xff);
  o = putPacked(o, _mm_srli_si128(lo, 8), keptLo >> 8);
  o = putPacked(o, hi, keptHi & 0xff);
  return putPacked(o, _mm_srli_si128(hi, 8), keptHi >> 8);
}

// The encoder over whole 16-byte blocks (each needs the byte after it);
// the byte loop takes blocks where a run reaches 63 and the line's end.
// `Put` writes a block's codes: its put() is the one thing the two
// encoders differ in, and the loop is inlined into each, so that the SSSE3
// one's writes are compiled for SSSE3.
template <typename Put>
[[gnu::always_inline]] inline size_t encodeBlocksWith(std::span<const uint8_t> line, uint8_t* out) {
  const uint8_t* p = line.data();
  const size_t n = line.size();
  uint8_t* o = out;
  uint32_t open = 0;
  size_t k = 0;
  BlockCodes b{};
  for (; k + 17 <= n; k += 16) {
    if (!blockCodes(p + k, open, b)) {
      o = encodeBytes(line, k, k + 16, open, o);
      continue;
    }
    if (b.ends != 0) o = Put::put(o, b);
    open = b.carry;
  }
  o = encodeBytes(line, k, n, open, o);
  return static_cast<size_t>(o - out);
}

struct PutPairs {
  static uint8_t* put(uint8_t* o, const BlockCodes& b) { return putBlockPairs(o, b); }
};

struct PutPacked {
  __attribute__((target("ssse3"))) static uint8_t* put(uint8_t* o, const BlockCodes& b) {
    return putBlockPacked(o, b);
  }
};

}  // namespace

size_t encodeBlocks(std::span<const uint8_t> line, uint8_t* out) {
  return encodeBlocksWith<PutPairs>(line, out);
}

__attribute__((target("ssse3"))) size_t encodeBlocksPacked(std::span<const uint8_t> line,
                                                           uint8_t* out) {
  return encodeBlocksWith<PutPacked>(line, out);
}

namespace {

// Bytes 192..255 among 64 code bytes: run codes, or the values of runs.
inline uint64_t highMask64(const uint8_t* p) {
  const __m128i flags = _mm_set1_epi8(static_cast<char>(PCX_RUN_FLAGS));
  uint64_t m = 0;
  for (size_t q = 0; q < 4; ++q) {
    const __m128i v = load16(p + 16 * q);
    m |= static_cast<uint64_t>(static_cast<unsigned>(
             _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, flags), flags))))
         << (16 * q);
  }
  return m;
}

// Which of 64 code bytes are the values of runs, when byte 0 starts a code.
// A stretch of high bytes begins with a run code; after it codes and values
// alternate, and a stretch of odd length gives its run code's value to the
// byte that follows it. The additions find each stretch's end (as when
// escape characters are counted).
inline uint64_t runValues64(uint64_t high) {
  constexpr uint64_t kEven = 0x5555555555555555ULL;
  constexpr uint64_t kOdd = ~kEven;
  const uint64_t starts = high & ~(high << 1);
  const uint64_t evenCarries = high + (starts & kEven);  // stretches that start at even positions
  const uint64_t oddCarries = high + (starts & kOdd);
  const uint64_t evenStretch = high & ~evenCarries;
  const uint64_t oddStretch = high & ~oddCarries;
  return (evenStretch & kOdd) | (oddStretch & kEven) | (evenCarries & ~high & kOdd) |
         (oddCarries & ~high & kEven);
}

inline void copy16(uint8_t* o, const uint8_t* p) {
  store16(o, load16(p));
}

// Decodes 64 code bytes at a time while at least 128 code bytes are left:
// the literals between run codes are copied 16 at a time and each run is
// stored as 16 or 64 bytes, which may reach past the bytes produced but
// never past the line. Stops at a code boundary when the line's end is
// nearer than such a store could reach.
// The loop works on copies of the positions, held in registers: the
// stores through o could otherwise be taken to change them.
[[gnu::always_inline]] inline void decodeWindowsAt(const uint8_t*& p, const uint8_t* pend,
                                                   uint8_t*& o, const uint8_t* oend) {
  while (pend - p >= 128) {
    const uint64_t high = highMask64(p);
    uint64_t runs = high & ~runValues64(high);
    size_t next = 64;
    if ((runs >> 63) != 0) {  // its value lies in the next window
      runs &= ~(uint64_t{1} << 63);
      next = 63;
    }
    size_t literal = 0;  // the first literal not yet copied
    for (; runs != 0; runs &= runs - 1) {
      const auto r = static_cast<size_t>(__builtin_ctzll(runs));
      if (static_cast<size_t>(oend - o) < r - literal + 64) {
        p += literal;
        return;
      }
      copy16(o, p + literal);
      for (size_t k = 16; k < r - literal; k += 16) copy16(o + k, p + literal + k);
      o += r - literal;
      const size_t count = p[r] & PCX_MAX_RUN;
      const __m128i value = _mm_set1_epi8(static_cast<char>(p[r + 1]));
      store16(o, value);
      if (count > 16) {
        store16(o + 16, value);
        store16(o + 32, value);
        store16(o + 48, value);
      }
      o += count;
      literal = r + 2;
    }
    if (next > literal) {
      const size_t tail = next - literal;
      if (static_cast<size_t>(oend - o) < tail + 16) {
        p += literal;
        return;
      }
      for (size_t k = 0; k < tail; k += 16) copy16(o + k, p + literal + k);
      o += tail;
    } else {
      next = literal;
    }
    p += next;
  }
}

// The 16 bits of m as 16 bytes of 0xFF (bit set) or 0.
inline __m128i bitsToBytes(unsigned m) {
  const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i lo = _mm_set1_epi8(static_cast<char>(m & 0xff));
  const __m128i hi = _mm_set1_epi8(static_cast<char>(m >> 8));
  const __m128i both = _mm_unpacklo_epi64(lo, hi);
  return _mm_cmpeq_epi8(_mm_and_si128(both, bit), bit);
}

// The sum of the counts (low six bits) of the run codes marked in `runs`.
inline size_t runCounts64(const uint8_t* p, uint64_t runs) {
  const __m128i countBits = _mm_set1_epi8(static_cast<char>(PCX_MAX_RUN));
  __m128i sums = _mm_setzero_si128();
  for (size_t q = 0; q < 4; ++q) {
    const __m128i codes = _mm_and_si128(load16(p + 16 * q), countBits);
    const __m128i mine =
        _mm_and_si128(codes, bitsToBytes(static_cast<unsigned>(runs >> (16 * q)) & 0xffffU));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(mine, _mm_setzero_si128()));
  }
  return static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

// Set bits, without needing the processor's popcount instruction.
inline size_t bitCount64(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<size_t>((x * 0x0101010101010101ULL) >> 56);
}

// Counts what 64 code bytes at a time give, the literals plus each run's
// count, while a window leaves the line unfinished; the window that
// finishes it is walked code by code, to stop right after the code that
// fills the line, as the byte loop does.
[[gnu::always_inline]] inline void measureWindowsAt(const uint8_t*& p, const uint8_t* pend,
                                                    size_t& produced, size_t length) {
  while (pend - p >= 64) {
    const uint64_t high = highMask64(p);
    const uint64_t values = runValues64(high);
    uint64_t runs = high & ~values;
    size_t next = 64;
    if ((runs >> 63) != 0) {  // its value lies in the next window
      runs &= ~(uint64_t{1} << 63);
      next = 63;
    }
    // Every byte of the window is a literal, a run code or its value.
    const size_t bytes = next + runCounts64(p, runs) - 2 * bitCount64(runs);
    if (produced + bytes < length) {
      produced += bytes;
      p += next;
      continue;
    }
    uint64_t starts = ~values & (next == 64 ? ~uint64_t{0} : (uint64_t{1} << 63) - 1);
    for (; starts != 0; starts &= starts - 1) {
      const auto i = static_cast<size_t>(__builtin_ctzll(starts));
      const bool run = ((high >> i) & 1U) != 0;
      produced += run ? std::min<size_t>(p[i] & PCX_MAX_RUN, length - produced) : 1;
      if (produced == length) {
        p += i + (run ? 2 : 1);
        return;
      }
    }
    p += next;  // not reached: the window's bytes finish the line
  }
}

}  // namespace

void decodeWindows(const uint8_t*& p, const uint8_t* pend, uint8_t*& o, const uint8_t* oend) {
  const uint8_t* at = p;
  uint8_t* out = o;
  decodeWindowsAt(at, pend, out, oend);
  p = at;
  o = out;
}

void measureWindows(const uint8_t*& p, const uint8_t* pend, size_t& produced, size_t length) {
  const uint8_t* at = p;
  size_t done = produced;
  measureWindowsAt(at, pend, done, length);
  p = at;
  produced = done;
}

}  // namespace tessix::pcx_detail

#endif  // TESSIX_PCX_X86
