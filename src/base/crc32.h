// CRC-32 as zlib, PNG and ZIP compute it, over byte spans and in steps, so
// that bytes streamed through in blocks get the same sum as bytes held whole.
#pragma once

#include <cstdint>
#include <span>

namespace tessix {

// The CRC-32 of `bytes` continued from `crc`, the CRC-32 of the bytes before
// them (0 for none): crc32Of(b, crc32Of(a)) is the CRC-32 of a then b.
uint32_t crc32Of(std::span<const uint8_t> bytes, uint32_t crc = 0);

// The CRC-32 of a then b, from the CRC-32 of each and b's length: bytes
// summed out of order (rows written backwards) still get the sum of the
// bytes in order.
uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

}  // namespace tessix
