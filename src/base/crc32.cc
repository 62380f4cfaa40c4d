#include "base/crc32.h"

#ifdef TESSIX_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <cstddef>
#include <limits>

#include "base/crc32_table.h"
#include "base/crc32_x86.h"

namespace tessix {

uint32_t crc32Of(std::span<const uint8_t> bytes, uint32_t crc) {
#ifdef TESSIX_CRC32_X86
  // Image data passes at memory speed: the whole 16-byte blocks by
  // carry-less multiplication, the bytes after them by zlib.
  if (bytes.size() >= 64 && crc_detail::haveCarryLessMultiply()) {
    const size_t blocks = bytes.size() & ~size_t{15};
    crc = ~crc_detail::foldBlocks(bytes.data(), blocks, ~crc);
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
