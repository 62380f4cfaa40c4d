// CRC-32 with carry-less multiplication (PCLMULQDQ) on x86-64: 64 bytes at
// a time folded four ways, then down to 16 bytes, then reduced to the
// 32-bit sum (Barrett). Several times zlib's table speed; crc32.cc takes it
// where the processor has it, as it asks at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSIX_CRC32_X86 1

namespace tessix::crc_detail {

// Whether the processor has PCLMULQDQ and SSE4.1.
bool haveCarryLessMultiply();
// The CRC-32 register after `length` bytes (at least 64, a multiple of 16)
// from `state`, the register before them (the sum's bits inverted: ~crc).
uint32_t foldBlocks(const uint8_t* bytes, size_t length, uint32_t state);

}  // namespace tessix::crc_detail

#endif
