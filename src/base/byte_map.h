// Maps bytes through a table of 256: out[i] = table[in[i]]. With AVX-512
// VBMI (asked of the processor at run time) 64 bytes go at a time through
// two 128-entry permutes; with AVX2 32 at a time, through 16 byte shuffles
// of 16 table entries each; the byte loop does the rest and gives the same
// bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tessix {

// in and out are the same length (out may be in).
void mapBytes(std::span<const uint8_t> in, const std::array<uint8_t, 256>& table,
              std::span<uint8_t> out);

// The byte loop alone, for tests that compare both ways.
void mapBytesPlain(std::span<const uint8_t> in, const std::array<uint8_t, 256>& table,
                   std::span<uint8_t> out);

}  // namespace tessix
