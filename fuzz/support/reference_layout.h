// A second, deliberately plain reading of a BFA archive's layout and of the
// image-name rules, written straight from the format's description and
// sharing no code with src/archive. The fuzz targets compare the real
// reader with it and use it to know which bytes an image may occupy.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessix::fuzz {

struct RefImage {
  std::string rawName;  // up to 12 bytes, up to the first zero
  uint16_t reserved1 = 0, reserved2 = 0;
  uint32_t recLen = 0, reserved3 = 0;
  uint32_t storedDataOff = 0;
  uint16_t xSize = 0, lineLen = 0, ySize = 0;
  uint8_t bitsPerPixel = 0, reserved4 = 0;
  uint16_t reserved5 = 0, palEntries = 0;
  uint32_t dataOff = 0;  // computed, 32-bit wrapping
};

struct RefArchive {
  std::string error;  // the fatal message the reader must give, or empty
  uint16_t numRecs = 0;
  uint32_t rec1Len = 0;
  std::vector<RefImage> images;
  uint64_t size = 0;
};

// Reads the layout; error holds the expected fatal message when the real
// reader must refuse the archive.
RefArchive refReadArchive(std::span<const uint8_t> bytes);

// A byte range [begin, end) in 64 bits.
struct ByteRange {
  uint64_t begin = 0;
  uint64_t end = 0;
  bool contains(uint64_t pos) const { return pos >= begin && pos < end; }
};

// The widest data area a converter may touch for image i: its palette and
// the larger of the packed pixel length (xSize*ySize*bits/8) and whole
// stored rows (ySize rows of ceil(xSize*bits/8)).
ByteRange refDataArea(const RefArchive& archive, size_t i);

// Whether that area lies behind the directory, at an offset whose 32-bit
// sum did not wrap, inside the image's record and inside the file.
bool refAreaUsable(const RefArchive& archive, size_t i);

// Whether byte pos is the fourth byte of an 8-bit image's palette entry:
// a PCX replace writes 0 there, as PCX palettes have no fourth byte.
bool refIsPcxPaletteFourthByte(const RefArchive& archive, uint64_t pos);

// The image-name rules: unsafe bytes to '_', empty to "_", cut to 8 or
// "%.7s%d" for repeats of a name as read, then fixed names that still
// collide with an earlier final name get the next free count.
std::vector<std::string> refFixNames(const std::vector<std::string>& raw);

}  // namespace tessix::fuzz
