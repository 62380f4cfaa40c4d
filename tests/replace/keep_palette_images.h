// The images and files the by-colour replace tests share: an 8-bit image
// of 200 palette entries with one colour held twice, a 4-bit image of 12,
// an 8-bit image whose picture uses 16 colours, each also with another
// picture over the same palette; tessix's own BMP export of them read back
// as a picture; files made from that picture; and the check that a file
// puts an image back exactly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "pcx/pcx_file_builder.h"
#include "support/bmp_file_builder.h"
#include "support/converter_rig.h"

namespace tessix::test::keep {

using gen::GenImage;

constexpr uint32_t rgbOf(uint32_t r, uint32_t g, uint32_t b) {
  return r << 16 | g << 8 | b;
}

// Entry i of the 200: red i, green 255 - i, blue 7i (mod 256), none black;
// entry 150 holds entry 40's colour. Fourth bytes are 0x77, so that a
// written palette would show.
inline Bytes paletteOf(size_t entries) {
  Bytes pal;
  for (size_t i = 0; i < entries; ++i) {
    const size_t c = i == 150 ? 40 : i;
    pal.insert(pal.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c),
                           static_cast<uint8_t>(c * 7), 0x77});
  }
  return pal;
}

// Indices at each pixel, bottom row first, packed as the archive stores
// them (pad bits after a row's last pixel set, as they may be).
inline Bytes storedRows(uint32_t w, uint32_t h, uint32_t bits,
                        const std::function<uint8_t(uint32_t, uint32_t)>& at) {
  const uint32_t rowBytes = (w * bits + 7) / 8;
  Bytes out(size_t{rowBytes} * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t bit = x * bits;
      out[y * rowBytes + bit / 8] |= static_cast<uint8_t>(at(x, y) << (8 - bits - bit % 8));
    }
    if ((w * bits) % 8 != 0) {
      out[y * rowBytes + rowBytes - 1] |= static_cast<uint8_t>(0xFF >> ((w * bits) % 8));
    }
  }
  return out;
}

// An 8-bit image of 200 entries whose pixels use every index, those past
// the entries too, and both entries of the colour held twice.
inline GenImage eightBit(bool other) {
  GenImage img;
  img.name = "SKY";
  img.xSize = 23;
  img.ySize = 11;
  img.bitsPerPixel = 8;
  img.palEntries = 200;
  img.palette = paletteOf(200);
  img.pixels = storedRows(23, 11, 8, [&](uint32_t x, uint32_t y) {
    const auto i = static_cast<uint8_t>(gen::mix(x * 31 + y * 977) % 256);
    // The other picture changes every pixel that can change back.
    if (!other || i >= 200 || i == 40 || i == 150) return i;
    return static_cast<uint8_t>(i == 199 ? 0 : i + 1);
  });
  return img;
}

// A 4-bit image of 12 entries, indices 12 to 15 past them.
inline GenImage fourBit(bool other) {
  GenImage img;
  img.name = "DIAL";
  img.xSize = 13;
  img.ySize = 7;
  img.bitsPerPixel = 4;
  img.palEntries = 12;
  img.palette = paletteOf(12);
  img.pixels = storedRows(13, 7, 4, [&](uint32_t x, uint32_t y) {
    const auto i = static_cast<uint8_t>(gen::mix(x * 7 + y * 131) % 16);
    if (!other || i >= 12) return i;
    return static_cast<uint8_t>((i + 5) % 12);
  });
  return img;
}

// An 8-bit image whose picture uses 16 colours: both of the colour held
// twice, and one index past the entries.
inline GenImage sixteenColours(bool other) {
  static const uint8_t kUsed[16] = {0,   3,   9,   27,  40,  81,  100, 150,
                                    160, 170, 180, 190, 199, 201, 2,   5};
  GenImage img;
  img.name = "BADGE";
  img.xSize = 17;
  img.ySize = 9;
  img.bitsPerPixel = 8;
  img.palEntries = 200;
  img.palette = paletteOf(200);
  img.pixels = storedRows(17, 9, 8, [&](uint32_t x, uint32_t y) {
    const uint32_t k = gen::mix(x * 5 + y * 71) % 16;
    if (!other || kUsed[k] == 40 || kUsed[k] == 150 || kUsed[k] == 201) return kUsed[k];
    return kUsed[(k + 1) % 16 == 4 || (k + 1) % 16 == 7 || (k + 1) % 16 == 13 ? (k + 2) % 16
                                                                              : (k + 1) % 16];
  });
  return img;
}

inline Bytes archiveBytes(bool other) {
  return buildArchive(gen::archiveOf({eightBit(other), fourBit(other), sixteenColours(other)}));
}

// The picture of an exported BMP of an indexed image: width, height, the
// colour table (blue, green, red, fourth) and one index a pixel, top row
// first.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  Bytes table;
  Bytes indices;
  uint32_t colour(uint32_t x, uint32_t yTop) const {
    const uint8_t* e = table.data() + 4 * size_t{indices[yTop * width + x]};
    return rgbOf(e[2], e[1], e[0]);
  }
};

inline uint32_t le32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

inline Picture pictureOfBmp(const Bytes& bmp) {
  Picture p;
  p.width = le32(bmp, 18);
  p.height = le32(bmp, 22);
  const uint32_t bits = bmp[28];
  const uint32_t off = le32(bmp, 10);
  p.table.assign(bmp.begin() + 54, bmp.begin() + off);
  const uint32_t rowBytes = (p.width * bits + 31) / 32 * 4;
  for (uint32_t yTop = 0; yTop < p.height; ++yTop) {
    const size_t row = off + size_t{p.height - 1 - yTop} * rowBytes;
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t bit = x * bits;
      p.indices.push_back(static_cast<uint8_t>(
          (uint32_t{bmp[row + bit / 8]} >> (8 - bits - bit % 8)) & ((1U << bits) - 1)));
    }
  }
  return p;
}

// The picture as an 8-bit BMP whose table is the exported one backwards,
// as an editor that sorts its palette writes it.
inline Bytes reorderedBmp(const Picture& p) {
  const size_t entries = p.table.size() / 4;
  BmpFields f;
  f.width = static_cast<int32_t>(p.width);
  f.height = static_cast<int32_t>(p.height);
  f.bits = 8;
  for (size_t e = entries; e-- > 0;) {
    const auto at = p.table.begin() + static_cast<std::ptrdiff_t>(4 * e);
    f.table.insert(f.table.end(), at, at + 4);
  }
  Bytes rows;
  for (uint32_t yTop = p.height; yTop-- > 0;) {
    for (uint32_t x = 0; x < p.width; ++x) {
      rows.push_back(static_cast<uint8_t>(entries - 1 - p.indices[yTop * p.width + x]));
    }
  }
  f.pixels = padBmpRows(rows, p.width, p.height);
  return buildBmpFile(f);
}

// The picture as a 24 or 32-bit BMP, top-down for 32 bits.
inline Bytes trueColourBmp(const Picture& p, uint16_t bits) {
  BmpFields f;
  f.width = static_cast<int32_t>(p.width);
  f.height = bits == 32 ? -static_cast<int32_t>(p.height) : static_cast<int32_t>(p.height);
  f.bits = bits;
  const uint32_t step = bits / 8;
  Bytes rows;
  for (uint32_t k = 0; k < p.height; ++k) {
    const uint32_t yTop = bits == 32 ? k : p.height - 1 - k;
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t c = p.colour(x, yTop);
      rows.insert(rows.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c >> 16)});
      if (step == 4) rows.push_back(0);
    }
  }
  f.pixels = padBmpRows(rows, p.width * step, p.height);
  return buildBmpFile(f);
}

// The picture as a PCX of 1 bit in 4 planes: its 16 colours in the
// header's table, in the order they are first met.
inline Bytes planarPcx(const Picture& p) {
  std::vector<uint32_t> colours;
  PcxFile f;
  f.bitsPerPixel = 1;
  f.planes = 4;
  f.xmax = static_cast<uint16_t>(p.width - 1);
  f.ymax = static_cast<uint16_t>(p.height - 1);
  f.bytesPerLine = static_cast<uint16_t>((p.width + 15) / 16 * 2);
  f.withPalette = false;
  for (uint32_t yTop = 0; yTop < p.height; ++yTop) {
    std::vector<Bytes> planes(4, Bytes(f.bytesPerLine, 0));
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t c = p.colour(x, yTop);
      auto it = std::find(colours.begin(), colours.end(), c);
      if (it == colours.end()) it = colours.insert(colours.end(), c);
      const auto k = static_cast<uint32_t>(it - colours.begin());
      for (uint32_t b = 0; b < 4; ++b) {
        if ((k >> b & 1) != 0) planes[b][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    f.lines.insert(f.lines.end(), planes.begin(), planes.end());
  }
  EXPECT_LE(colours.size(), 16U);
  for (size_t k = 0; k < colours.size(); ++k) {
    f.colorMap[3 * k] = static_cast<uint8_t>(colours[k] >> 16);
    f.colorMap[3 * k + 1] = static_cast<uint8_t>(colours[k] >> 8);
    f.colorMap[3 * k + 2] = static_cast<uint8_t>(colours[k]);
  }
  return f.bytes();
}

// The picture as a 24-bit PCX: red, green and blue planes.
// With `alpha`, a fourth plane: each pixel's alpha from it (x, yTop).
inline Bytes rgbPcx(const Picture& p,
                    const std::function<uint8_t(uint32_t, uint32_t)>& alpha = nullptr) {
  PcxFile f;
  f.planes = alpha ? 4 : 3;
  f.xmax = static_cast<uint16_t>(p.width - 1);
  f.ymax = static_cast<uint16_t>(p.height - 1);
  f.bytesPerLine = static_cast<uint16_t>(p.width + (p.width & 1));
  f.withPalette = false;
  for (uint32_t yTop = 0; yTop < p.height; ++yTop) {
    for (uint32_t shift : {16U, 8U, 0U}) {
      Bytes line(f.bytesPerLine, 0);
      for (uint32_t x = 0; x < p.width; ++x) {
        line[x] = static_cast<uint8_t>(p.colour(x, yTop) >> shift);
      }
      f.lines.push_back(line);
    }
    if (!alpha) continue;
    Bytes line(f.bytesPerLine, 0);
    for (uint32_t x = 0; x < p.width; ++x) line[x] = alpha(x, yTop);
    f.lines.push_back(line);
  }
  return f.bytes();
}

// Replaces image `index` of the other pictures with the file; the archive
// must come back as the one the file was exported from.
inline void expectPutBack(const std::string& what, int index, Format format, const Bytes& file) {
  ConverterRig rig(archiveBytes(true), format,
                   format == Format::Bmp   ? "dir/pic.bmp"
                   : format == Format::Pcx ? "dir/pic.pcx"
                                           : "dir/pic.png");
  const Bytes before = rig.bytes();
  rig.keepPalette = true;
  // The other archive with this image's bytes from the exported one.
  Bytes want = before;
  const Bytes original = archiveBytes(false);
  const auto from = static_cast<std::ptrdiff_t>(rig.palOff(index));
  const RecHdr& rec = rig.rec(index);
  const auto to = static_cast<std::ptrdiff_t>(
      rig.pixOff(index) + (uint64_t{rec.xSize} * rec.bitsPerPixel + 7) / 8 * rec.ySize);
  std::copy(original.begin() + from, original.begin() + to, want.begin() + from);
  ASSERT_NE(before, want);
  EXPECT_EQ(rig.replace(index, file), "Replaced: " + rig.name(index) + " with " + rig.imagePath)
      << what;
  EXPECT_EQ(rig.bytes(), want) << what;
}

inline Bytes exported(int index) {
  ConverterRig rig(archiveBytes(false), Format::Bmp, "dir/pic.bmp");
  Bytes file = rig.output(index);
  EXPECT_EQ(rig.fatal(), "");
  return file;
}

}  // namespace tessix::test::keep
