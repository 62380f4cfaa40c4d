// Rows of 1, 2, 4 or 8-bit pixels, the leftmost pixel in the high bits of
// its byte, as BMP files and the archive's stored rows both hold them,
// turned into one index a byte and back.
#pragma once

#include <cstdint>
#include <span>

namespace tessix {

// Pixel indices of a row of 1, 2, 4 or 8-bit pixels, one byte each, for
// indices.size() pixels. row must hold them all.
void unpackIndexRow(std::span<const uint8_t> row, uint32_t bits, std::span<uint8_t> indices);

// The reverse: packs indices (each below 2^bits) into a row of 1, 2, 4 or
// 8-bit pixels; bits after the last pixel are 0. row must hold them all.
void packIndexRow(std::span<const uint8_t> indices, uint32_t bits, std::span<uint8_t> row);

// As packIndexRow, but only the pixels' bits of `row` change: the bits
// after the last pixel keep theirs.
void packIndexRowKeepingPad(std::span<const uint8_t> indices, uint32_t bits,
                            std::span<uint8_t> row);

}  // namespace tessix
