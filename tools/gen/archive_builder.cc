/*
 * Builds small, repeatable image archives in memory, plus a matching palette, and writes bytes to
 * disk. Callers describe images as GenImage values, by hand or through drawnImage, and
 * buildArchive lays them out as a header, a table of names and lengths, then the image records in
 * the same order. Pixels and palettes come from arithmetic on position and seed, with mix as the
 * noise source, so the same arguments give the same bytes on each run. No state is kept between
 * calls.
 */
#include "gen/archive_builder.h"

#include <cstdio>

namespace tessix::gen {

namespace {

// Low byte first whatever the host's byte order: 0x1234 is written as 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The 16 is the fixed head buildArchive writes before each palette; it must change with the fields
// there.
uint32_t naturalRecLen(const GenImage& img) {
  return static_cast<uint32_t>(16 + img.palette.size() + img.pixels.size() + img.trailer.size());
}

}  // namespace

// Each step can be undone (the multipliers are odd), so different inputs never give the same
// result; 0 stays 0. Overflow wraps, as unsigned arithmetic does.
uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Rounds up to whole bytes: 13 pixels of 4 bits are 52 bits, so 7 bytes.
uint32_t packedRowBytes(uint16_t xSize, uint8_t bitsPerPixel) {
  return static_cast<uint32_t>((uint64_t{xSize} * bitsPerPixel + 7) / 8);
}

GenArchive archiveOf(std::vector<GenImage> images) {
  GenArchive archive;
  archive.images = std::move(images);
  return archive;
}

std::vector<uint8_t> buildArchive(const GenArchive& archive) {
  std::vector<uint8_t> out;
  const auto count = static_cast<uint16_t>(archive.images.size());
  // An optional field that is set replaces the computed value here and below, so a caller can
  // write a count, length or offset that disagrees with the real contents.
  put16(out, archive.numRecs.value_or(count));
  put32(out, archive.rec1Len);
  for (const GenImage& img : archive.images) {
    // Longer names are cut and shorter ones padded with zeros; a name of 12 characters has no zero
    // after it.
    std::string name = img.name.substr(0, 12);
    for (size_t i = 0; i < 12; ++i)
      out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    put16(out, img.reserved1);
    put16(out, img.reserved2);
    put32(out, img.recLen.value_or(naturalRecLen(img)));
    put32(out, img.reserved3);
  }
  for (const GenImage& img : archive.images) {
    // Offset from the archive's start to this image's palette, just past the 16-byte head. With
    // two images the table ends at 6 + 2 * 24 = 54, so the first offset is 70.
    const auto dataOff = static_cast<uint32_t>(out.size() + 16);
    put32(out, img.storedDataOff.value_or(dataOff));
    put16(out, img.xSize);
    put16(out,
          img.lineLen.value_or(static_cast<uint16_t>(uint32_t{img.xSize} * img.bitsPerPixel / 8)));
    put16(out, img.ySize);
    out.push_back(img.bitsPerPixel);
    out.push_back(img.reserved4);
    put16(out, img.reserved5);
    put16(out, img.palEntries);
    out.insert(out.end(), img.palette.begin(), img.palette.end());
    out.insert(out.end(), img.pixels.begin(), img.pixels.end());
    out.insert(out.end(), img.trailer.begin(), img.trailer.end());
  }
  return out;
}

GenImage drawnImage(const std::string& name, uint16_t xSize, uint16_t ySize, uint8_t bitsPerPixel,
                    uint16_t palEntries, uint32_t seed) {
  GenImage img;
  img.name = name;
  img.xSize = xSize;
  img.ySize = ySize;
  img.bitsPerPixel = bitsPerPixel;
  img.palEntries = palEntries;
  // Only red depends on the seed. The sums wrap at 256: entry 52 has blue 255 - 260, stored as
  // 251.
  for (uint32_t e = 0; e < palEntries; ++e) {
    img.palette.push_back(static_cast<uint8_t>(e * 7 + seed));  // red
    img.palette.push_back(static_cast<uint8_t>(e * 3 + 40));    // green
    img.palette.push_back(static_cast<uint8_t>(255 - e * 5));   // blue
    img.palette.push_back(0);                                   // fourth byte
  }
  const uint32_t rowBytes = packedRowBytes(xSize, bitsPerPixel);
  uint32_t indices = palEntries != 0 ? palEntries : (bitsPerPixel <= 8 ? 1U << bitsPerPixel : 256U);
  // Keeps each index within the pixel's bits: 256 entries at 4 bits still draw with indices 0 to
  // 15.
  if (bitsPerPixel <= 8 && indices > (1U << bitsPerPixel)) indices = 1U << bitsPerPixel;
  // The zero fill matters below 8 bits, where pixels are ORed into their shared byte.
  img.pixels.assign(size_t{rowBytes} * ySize, 0);
  for (uint32_t y = 0; y < ySize; ++y) {
    uint8_t* row = img.pixels.data() + size_t{y} * rowBytes;
    for (uint32_t x = 0; x < xSize; ++x) {
      // A diagonal gradient with a bright block near the bottom-left corner
      // and a little noise: no symmetry in x, y or colour.
      const bool block = x < xSize / 3 && y < ySize / 4;
      const uint32_t noise = mix(seed * 977 + y * 65537 + x) & 7;
      if (bitsPerPixel >= 8) {
        const uint32_t bytes = bitsPerPixel / 8;
        for (uint32_t k = 0; k < bytes; ++k) {
          uint32_t v = 0;
          if (bitsPerPixel == 8) {
            v = block ? indices - 1 : ((x + 2 * y) / 3 + noise) % indices;
          } else if (k == 0) {
            v = block ? 250 : x * 255 / (xSize ? xSize : 1);
          } else if (k == 1) {
            // Stays below 207, so the noise never wraps the gradient.
            v = y * 200 / (ySize ? ySize : 1) + noise;
          } else if (k == 2) {
            v = block ? 10 : (x * y) & 0x7f;
          } else {
            v = 0x55;
          }
          row[size_t{x} * bytes + k] = static_cast<uint8_t>(v);
        }
      } else {
        const uint32_t v = block ? indices - 1 : ((x + 2 * y) / 3 + noise) % indices;
        const uint32_t perByte = 8U / bitsPerPixel;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        // This needs a depth of 1, 2 or 4.
        const uint32_t shift = (perByte - 1 - x % perByte) * bitsPerPixel;
        row[x / perByte] = static_cast<uint8_t>(row[x / perByte] | (v << shift));
      }
    }
  }
  return img;
}

// The terminal menu test spells out these names, sizes and their order. It expects names cut to 8
// characters and the second WHEEL shown as WHEEL1, so the long and repeated names are needed.
GenArchive demoArchive() {
  GenArchive archive;
  archive.images.push_back(drawnImage("SKYLINE", 320, 200, 8, 256, 3));
  archive.images.push_back(drawnImage("LOGO", 64, 32, 4, 16, 5));
  archive.images.push_back(drawnImage("DASHBOARD", 160, 120, 24, 0, 7));
  archive.images.push_back(drawnImage("WHEEL", 13, 9, 8, 16, 11));
  archive.images.push_back(drawnImage("WHEEL", 13, 9, 8, 16, 13));
  archive.images.push_back(drawnImage("MIRRORLEFT", 7, 5, 24, 0, 17));
  return archive;
}

GenArchive paletteArchive() {
  GenImage terrain;
  terrain.name = "TERRAIN";
  terrain.xSize = 128;
  terrain.ySize = 96;
  terrain.bitsPerPixel = 8;
  terrain.pixels.resize(size_t{128} * 96);
  for (uint32_t y = 0; y < 96; ++y) {
    // The sum reaches 127 + 285 + 3 = 415 and wraps at 256, so the indices run through the whole
    // byte range.
    for (uint32_t x = 0; x < 128; ++x) {
      terrain.pixels[size_t{y} * 128 + x] =
          static_cast<uint8_t>(x + 3 * y + (mix(x * 131 + y) & 3));
    }
  }
  // 4 entries of its own; its pixels use all 16 indices.
  GenImage icons = drawnImage("ICONS", 32, 16, 4, 4, 23);
  // drawnImage kept to the 4 entries given, so the pixels are drawn anew, two per byte: x = 2, y =
  // 1 gives left 2 and right 4, stored as 0x24.
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 32; x += 2) {
      const uint32_t left = (x / 2 + y) & 15;
      const uint32_t right = (x / 2 + 2 * y + 1) & 15;
      icons.pixels[size_t{y} * 16 + x / 2] = static_cast<uint8_t>(left << 4 | right);
    }
  }
  GenArchive archive;
  archive.images.push_back(terrain);
  archive.images.push_back(icons);
  archive.images.push_back(drawnImage("TITLE", 64, 32, 8, 256, 19));
  return archive;
}

std::vector<uint8_t> gamePaletteBytes() {
  // The ramps' brightest colours: red and blue apart, no two alike.
  static const uint8_t hues[16][3] = {
      {255, 255, 255}, {255, 0, 0},     {0, 160, 255},   {0, 200, 0},
      {255, 220, 0},   {140, 0, 255},   {255, 120, 0},   {0, 255, 200},
      {160, 100, 40},  {255, 0, 160},   {120, 200, 255}, {80, 120, 0},
      {200, 160, 255}, {255, 180, 140}, {0, 80, 160},    {128, 128, 128}};
  std::vector<uint8_t> pal;
  for (uint32_t ramp = 0; ramp < 16; ++ramp) {
    for (uint32_t shade = 0; shade < 16; ++shade) {
      // Shade 0 is black and shade 15 the full hue; a channel of 160 at shade 8 gives 1280 / 15 =
      // 85.
      for (uint32_t c = 0; c < 3; ++c)
        pal.push_back(static_cast<uint8_t>(hues[ramp][c] * shade / 15));
    }
  }
  return pal;
}

std::string gamePaletteGpl() {
  const std::vector<uint8_t> pal = gamePaletteBytes();
  std::string out = "GIMP Palette\nName: Game palette\nColumns: 16\n#\n";
  // Each channel right-aligned in three columns, as GIMP writes them.
  const auto channel = [](uint8_t v) {
    const std::string digits = std::to_string(v);
    // A byte has at most three digits, so the padding length cannot go below zero.
    return std::string(3 - digits.size(), ' ') + digits;
  };
  for (size_t i = 0; i < 256; ++i) {
    out += channel(pal[3 * i]) + " " + channel(pal[3 * i + 1]) + " " + channel(pal[3 * i + 2]) +
           "\tIndex " + std::to_string(i) + "\n";
  }
  return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed after a short write too; its own failure counts,
  // since buffered bytes may only reach the disk then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace tessix::gen
