// CRC-32 without zlib, for a build on a machine that has only the
// compiler: the same sums as zlib's, a byte at a time from a table, and
// zlib's way of moving a sum past zeros, by squaring the operator of one
// zero bit. Slow beside zlib; crc32.h chooses.
#pragma once

#include <cstdint>
#include <span>

namespace tessix::crc_detail {

// As crc32Of and crc32Combine (base/crc32.h).
uint32_t tableCrc(uint32_t crc, std::span<const uint8_t> bytes);
uint32_t tableCombine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

}  // namespace tessix::crc_detail
