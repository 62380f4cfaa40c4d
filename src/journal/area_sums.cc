/*
 * Sums an image area part by part as its bytes arrive, and joins such sums into one without
 * rereading the bytes.
 */
#include "journal/area_sums.h"

#include <algorithm>
#include <numeric>

#include "base/crc32.h"

namespace tessix {

uint32_t wholeAreaCrc(const AreaSums& sums, uint64_t rowLen) {
  // Starts from the palette's sum and appends one row at a time, so the row order matters.
  return std::accumulate(
      sums.rows.begin(), sums.rows.end(), sums.palette,
      [rowLen](uint32_t crc, uint32_t row) { return crc32Combine(crc, row, rowLen); });
}

AreaSummer::AreaSummer(const AreaParts& parts)
    : rowLen_(parts.rowLen), parts_(uint64_t{parts.rows} + 1), left_(parts.palLen) {
  // Parts of no bytes are whole before any is given.
  while (left_ == 0 && part_ < parts_) nextPart();
}

void AreaSummer::nextPart() {
  if (part_ == 0) {
    sums_.palette = crc_;
  } else {
    sums_.rows.push_back(crc_);
  }
  crc_ = 0;
  ++part_;
  left_ = part_ < parts_ ? rowLen_ : 0;
}

void AreaSummer::add(std::span<const uint8_t> bytes) {
  while (!bytes.empty() && part_ < parts_) {
    // Takes no more than the current part lacks, so one block may span several parts. Bytes past
    // the last part are ignored.
    const auto n = static_cast<size_t>(std::min<uint64_t>(left_, bytes.size()));
    crc_ = crc32Of(bytes.first(n), crc_);
    bytes = bytes.subspan(n);
    left_ -= n;
    while (left_ == 0 && part_ < parts_) nextPart();
  }
}

}  // namespace tessix
