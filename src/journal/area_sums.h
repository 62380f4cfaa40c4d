// The CRC-32 of each part of an image's data area: its palette entries as
// one part, then each stored row, bottom row first. The journal keeps the
// parts' sums of the bytes a replace writes, so that the recovery of a cut
// replace can tell, row by row, whether the archive holds bytes it knows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessix {

struct AreaSums {
  uint32_t palette = 0;
  std::vector<uint32_t> rows;  // stored row 0 (the bottom one) first

  bool operator==(const AreaSums&) const = default;
};

// The CRC-32 of the whole area, from the sums of its parts: the palette,
// then the rows of `rowLen` bytes each.
uint32_t wholeAreaCrc(const AreaSums& sums, uint64_t rowLen);

// How an area divides: its palette entries' bytes, then its rows.
struct AreaParts {
  uint64_t palLen = 0;
  uint64_t rowLen = 0;
  uint32_t rows = 0;
};

// Sums an area's parts from its bytes, given in order in blocks of any size.
class AreaSummer {
 public:
  explicit AreaSummer(const AreaParts& parts);
  void add(std::span<const uint8_t> bytes);
  // Whether every byte of the area has been given.
  bool whole() const { return part_ == parts_ && left_ == 0; }
  // The sums, once whole.
  const AreaSums& sums() const { return sums_; }

 private:
  void nextPart();

  uint64_t rowLen_;
  uint64_t parts_;     // 1 + rows
  uint64_t part_ = 0;  // the part being summed: 0 the palette, 1 + y row y
  uint64_t left_;      // bytes of it not yet given
  uint32_t crc_ = 0;
  AreaSums sums_;
};

}  // namespace tessix
