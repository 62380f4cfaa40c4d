/*
 * Cuts a data area, handed over in blocks of whatever size, into its palette and rows, keeps a
 * CRC-32 for each part, and can join those into the whole area's sum without reading it again.
 */
#include "archive/area_sums.h"

#include <algorithm>

#include "base/crc32.h"

namespace tessix {

uint32_t wholeAreaCrc(const AreaSums& sums, uint64_t rowLen) {
  uint32_t crc = sums.palette;
  for (const uint32_t row : sums.rows) crc = crc32Combine(crc, row, rowLen);
  return crc;
}

AreaSummer::AreaSummer(uint64_t palLen, uint64_t rowLen, uint32_t rows)
    : palLen_(palLen), rowLen_(rowLen), parts_(uint64_t{rows} + 1), left_(palLen) {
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
    // A block may end inside a part or span several: with a 4-byte palette and 3-byte rows, a
    // block of 8 closes the palette and one row and leaves the next row wanting 2 bytes.
    const auto n = static_cast<size_t>(std::min<uint64_t>(left_, bytes.size()));
    crc_ = crc32Of(bytes.first(n), crc_);
    bytes = bytes.subspan(n);
    left_ -= n;
    while (left_ == 0 && part_ < parts_) nextPart();
  }
}

}  // namespace tessix
