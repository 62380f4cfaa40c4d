// What the PNG reader lets a file's chunks other than the image data cost:
// libspng keeps text, colour profiles and other metadata in memory until the
// file is closed, so a file with more is refused rather than held.
#pragma once

#include <cstddef>

namespace tessix {

inline constexpr size_t PNG_CHUNK_CACHE_LIMIT = size_t{4} * 1024 * 1024;  // bytes, all kept chunks
inline constexpr size_t PNG_CHUNK_COUNT_LIMIT = 1000;                     // kept chunks

}  // namespace tessix
