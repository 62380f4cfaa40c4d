// 24-bit pixels and PCX's colour planes: a stored row's pixels are three
// bytes each, a PCX scan line holds the three planes one after the other.
// Pure functions over byte spans; the hot loops of 24-bit PCX output and
// replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessix {

// Splits the row's row.size() / 3 pixels into planes, plane k starting at
// planes[k * stride]: byte i of plane k is byte k of pixel i. planes must
// hold 3 * stride bytes, and stride at least the pixel count.
void pcxSplitPlanes(std::span<const uint8_t> row, std::span<uint8_t> planes, size_t stride);

// The reverse: byte k of pixel i of the row is byte i of plane k, for the
// row's row.size() / 3 pixels.
void pcxJoinPlanes(std::span<const uint8_t> planes, size_t stride, std::span<uint8_t> row);

}  // namespace tessix
