// Builds BFA archives byte by byte: the tests' fixtures (broken ones too)
// and the sample archive. Every field can be set, so a test can make the
// exact archive whose handling it checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessix::gen {

struct GenImage {
  std::string name;  // written as up to 12 raw bytes, zero-filled
  uint16_t xSize = 0;
  uint16_t ySize = 0;
  uint8_t bitsPerPixel = 8;
  uint16_t palEntries = 0;
  std::optional<uint16_t> lineLen;        // default: xSize * bitsPerPixel / 8
  std::vector<uint8_t> palette;           // palEntries * 4 bytes
  std::vector<uint8_t> pixels;            // the stored rows, bottom row first
  std::vector<uint8_t> trailer;           // bytes after the pixels, inside the record
  std::optional<uint32_t> recLen;         // default: 16 + palette + pixels + trailer
  std::optional<uint32_t> storedDataOff;  // default: the true offset
  uint16_t reserved1 = 0, reserved2 = 0;
  uint32_t reserved3 = 0;
  uint8_t reserved4 = 0;
  uint16_t reserved5 = 0;
};

struct GenArchive {
  std::vector<GenImage> images;
  std::optional<uint16_t> numRecs;  // default: images.size()
  uint32_t rec1Len = 0;
};

// An archive of these images, with every other field as the builder sets it.
GenArchive archiveOf(std::vector<GenImage> images);

// The archive's bytes. Records are laid one after the other as written;
// an overridden recLen changes only the directory entry, not the bytes laid.
std::vector<uint8_t> buildArchive(const GenArchive& archive);

// A small deterministic integer hash, so generated pictures are the same
// everywhere.
uint32_t mix(uint32_t x);

// Bytes in one stored row with no filler: ceil(xSize * bitsPerPixel / 8).
uint32_t packedRowBytes(uint16_t xSize, uint8_t bitsPerPixel);

// An image with a drawn picture: asymmetric (so flips show) with distinct
// red and blue (so channel swaps show). Indexed depths get a palette of
// palEntries entries whose fourth bytes are 0; the pixels use only indices
// below palEntries (or below 2^bits when there is none).
GenImage drawnImage(const std::string& name, uint16_t xSize, uint16_t ySize, uint8_t bitsPerPixel,
                    uint16_t palEntries, uint32_t seed = 1);

// The sample archive shipped as samples/demo.bfa.
GenArchive demoArchive();

// The sample of images that leave colours to the game's palette, shipped as
// samples/palette.bfa: TERRAIN (8-bit, no palette entries), ICONS (4-bit,
// 4 of 16 entries) and TITLE (8-bit, all 256), each using every index its
// depth reaches.
GenArchive paletteArchive();
// The game's palette for it: 256 colours in 16 ramps of 16 shades from
// black (so black is held 16 times, as game palettes often hold a colour
// more than once), as a raw .pal (red, green, blue an entry) and as the
// text of a GIMP palette.
std::vector<uint8_t> gamePaletteBytes();
std::string gamePaletteGpl();

// Writes bytes to a file; false on failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tessix::gen
