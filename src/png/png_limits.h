// What the PNG reader lets a file's chunks other than the image data cost:
// libspng keeps text, colour profiles and other metadata in memory until the
// file is closed, so a file with more is refused rather than held.
#pragma once

#include <cstddef>

namespace tessix {

// Bytes of all kept chunks together, and of any one chunk once inflated.
inline constexpr size_t PNG_CHUNK_CACHE_LIMIT = size_t{4} * 1024 * 1024;
// Kept chunks: libspng's own limit (its default, which libspng 0.7.3 can
// lower but not raise).
inline constexpr size_t PNG_CHUNK_COUNT_LIMIT = 1000;

}  // namespace tessix
