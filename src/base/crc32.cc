#include "base/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>

namespace tessix {

uint32_t crc32Of(std::span<const uint8_t> bytes, uint32_t crc) {
  // zlib counts in uInt, which may be 32 bits: longer spans go in parts.
  constexpr size_t kPart = size_t{1} << 30;
  uLong sum = crc;
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kPart);
    sum = ::crc32(sum, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<uint32_t>(sum);
}

}  // namespace tessix
