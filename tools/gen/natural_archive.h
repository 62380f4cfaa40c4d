// Large archives of natural-looking pictures for measuring speed, written
// row by row so that the generator's memory stays flat however big the
// archive is, and their PPM twins: the same pixels as a picture tool sees
// them, for the peer tools and for checking what tessix wrote.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessix::gen {

// A deterministic picture as game art looks: posterised areas with long
// runs, smooth shading with short runs, and noisy texture. The content is a
// function of the pixel's position from the top-left corner, so a taller
// picture of the same width and seed begins with the same rows.
class NaturalPicture {
 public:
  // bitsPerPixel is 8 (palette indices) or 24 (three bytes a pixel).
  NaturalPicture(uint16_t xSize, uint16_t ySize, uint8_t bitsPerPixel, uint32_t seed);

  uint16_t xSize() const { return xSize_; }
  uint16_t ySize() const { return ySize_; }
  uint8_t bitsPerPixel() const { return bitsPerPixel_; }
  // Bytes in one row: xSize, or 3 * xSize at 24 bits.
  uint32_t rowBytes() const;

  // Picture row y (0 is the top) into row, which holds rowBytes() bytes.
  void pictureRow(uint32_t y, std::span<uint8_t> row) const;
  // Stored row s of the archive (0 is the bottom of the picture).
  void storedRow(uint32_t s, std::span<uint8_t> row) const { pictureRow(ySize_ - 1U - s, row); }

  // The archive palette at 8 bits: 256 entries of red, green, blue and a
  // zero fourth byte, all colours distinct. Empty at 24 bits.
  std::vector<uint8_t> palette() const;

 private:
  void channelRow(uint32_t seed, uint32_t y, std::span<uint8_t> out, size_t stride) const;

  uint16_t xSize_;
  uint16_t ySize_;
  uint8_t bitsPerPixel_;
  uint32_t seed_;
};

// An archive of `images` natural pictures of one size and depth, named
// NAT00, NAT01, ... (names that tessix keeps unchanged as file names).
struct NaturalArchiveSpec {
  uint8_t bitsPerPixel = 8;  // 8 (with 256 palette entries) or 24
  uint16_t images = 25;
  uint16_t xSize = 0;
  uint16_t ySize = 0;
  uint32_t seed = 1;
};

// The name of image i.
std::string naturalImageName(int i);
// The picture of image i.
NaturalPicture naturalPicture(const NaturalArchiveSpec& spec, int i);

// Writes the archive to path, one row at a time. Returns an empty text on
// success, else what failed. A spec whose images would not fit a record
// (a 32-bit length) or whose rows don't fit lineLen is refused.
std::string writeNaturalArchive(const std::string& path, const NaturalArchiveSpec& spec);

// Writes dir/NAME.ppm for every image: binary PPM, maxval 255, the top row
// first, each pixel as a PCX reader shows it (8 bits: its palette colour;
// 24 bits: stored byte 0 as red). A BMP reader shows a 24-bit pixel with
// red and blue the other way round. Returns an empty text or what failed.
std::string writeNaturalTwins(const std::string& dir, const NaturalArchiveSpec& spec);

}  // namespace tessix::gen
