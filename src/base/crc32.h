// CRC-32 as zlib, PNG and ZIP compute it, over byte spans and in steps, so
// that bytes streamed through in blocks get the same sum as bytes held whole.
// zlib sums where the build has it; a build on a machine that has only the
// compiler sums from a table of its own, the same sums, slower.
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

namespace crc_detail {

// The sums of a build without zlib, compiled in every build so that they
// are checked against zlib's: a byte at a time from a table, and zlib's way
// of moving a sum past zeros, by squaring the operator of one zero bit.
uint32_t tableCrc(uint32_t crc, std::span<const uint8_t> bytes);
uint32_t tableCombine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

}  // namespace crc_detail

}  // namespace tessix
