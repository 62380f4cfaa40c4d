// Shared by the PCX tests: a test-side PCX file builder that shares no code
// with the codec, the pictures it is filled with, and a check that only an
// image's bytes changed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/converter_rig.h"

namespace tessix::test {

// A PCX file as the test wants it: every header field settable, the lines
// given decoded (each plane of each scan line, top first) and encoded here
// in the plainest way, every byte of 192 or more as a run of one.
struct PcxFile {
  uint8_t manufacturer = 10, version = 5, encoding = 1, bitsPerPixel = 8;
  uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  uint16_t hDpi = 72, vDpi = 72;
  Bytes colorMap = Bytes(48, 0);
  uint8_t planes = 1;
  uint16_t bytesPerLine = 0;
  uint16_t paletteType = 1, hScreenSize = 0, vScreenSize = 0;
  std::vector<Bytes> lines;  // every plane line, bytesPerLine bytes each
  bool withPalette = true;   // the byte 12 and 768 palette bytes at the end
  Bytes palette = Bytes(768, 0);
  Bytes codes;  // when not empty: used in place of the encoded lines

  Bytes header() const {
    Bytes h(128, 0);
    auto put16 = [&](size_t off, uint16_t v) {
      h[off] = static_cast<uint8_t>(v);
      h[off + 1] = static_cast<uint8_t>(v >> 8);
    };
    h[0] = manufacturer;
    h[1] = version;
    h[2] = encoding;
    h[3] = bitsPerPixel;
    put16(4, xmin);
    put16(6, ymin);
    put16(8, xmax);
    put16(10, ymax);
    put16(12, hDpi);
    put16(14, vDpi);
    std::copy(colorMap.begin(), colorMap.end(), h.begin() + 16);
    h[65] = planes;
    put16(66, bytesPerLine);
    put16(68, paletteType);
    put16(70, hScreenSize);
    put16(72, vScreenSize);
    return h;
  }

  Bytes encodedLines() const {
    if (!codes.empty()) return codes;
    Bytes out;
    for (const Bytes& line : lines) {
      for (uint8_t b : line) {
        if (b >= 192) out.push_back(193);
        out.push_back(b);
      }
    }
    return out;
  }

  Bytes bytes() const {
    Bytes out = header();
    const Bytes data = encodedLines();
    out.insert(out.end(), data.begin(), data.end());
    if (withPalette) {
      out.push_back(12);
      out.insert(out.end(), palette.begin(), palette.end());
    }
    return out;
  }
};

// A palette of 256 distinct colours with red and blue apart.
inline Bytes distinctPalette(uint32_t seed) {
  Bytes pal(768);
  for (uint32_t e = 0; e < 256; ++e) {
    pal[3 * e] = static_cast<uint8_t>(e + seed);
    pal[3 * e + 1] = static_cast<uint8_t>(e * 7 + 3);
    pal[3 * e + 2] = static_cast<uint8_t>(255 - e);
  }
  return pal;
}

// A PCX file that holds the picture of an 8-bit image: its stored rows
// read top first, each line padded to bytesPerLine with `pad`.
inline PcxFile pcxFor8Bit(const gen::GenImage& img, uint16_t bytesPerLine, const Bytes& palette,
                          uint8_t pad = 0) {
  PcxFile f;
  f.xmax = static_cast<uint16_t>(img.xSize - 1);
  f.ymax = static_cast<uint16_t>(img.ySize - 1);
  f.bytesPerLine = bytesPerLine;
  f.palette = palette;
  for (size_t y = img.ySize; y-- > 0;) {
    Bytes line(bytesPerLine, pad);
    std::copy_n(img.pixels.begin() + static_cast<ptrdiff_t>(y * img.xSize), img.xSize,
                line.begin());
    f.lines.push_back(line);
  }
  return f;
}

// A PCX file of three planes that holds the picture of a 24-bit image,
// stored byte 0 of each pixel in the red plane.
inline PcxFile pcxFor24Bit(const gen::GenImage& img, uint16_t bytesPerLine, uint8_t pad = 0) {
  PcxFile f;
  f.planes = 3;
  f.xmax = static_cast<uint16_t>(img.xSize - 1);
  f.ymax = static_cast<uint16_t>(img.ySize - 1);
  f.bytesPerLine = bytesPerLine;
  f.withPalette = false;
  const size_t rowLen = size_t{img.xSize} * 3;
  for (size_t y = img.ySize; y-- > 0;) {
    for (size_t k = 0; k < 3; ++k) {
      Bytes line(bytesPerLine, pad);
      for (size_t x = 0; x < img.xSize; ++x) line[x] = img.pixels[y * rowLen + 3 * x + k];
      f.lines.push_back(line);
    }
  }
  return f;
}

// The plane lines of a file holding these colour indices (rows top first)
// in planes of `bitsPerPixel` bits: 8 or 4 in one plane, or 1 in each.
inline std::vector<Bytes> indexLines(const std::vector<Bytes>& rows, uint8_t bitsPerPixel,
                                     uint8_t planes, uint16_t bytesPerLine) {
  std::vector<Bytes> lines;
  for (const Bytes& row : rows) {
    for (unsigned k = 0; k < planes; ++k) {
      Bytes line(std::max<size_t>(bytesPerLine, row.size()), 0);  // cut to bytesPerLine below
      for (size_t x = 0; x < row.size(); ++x) {
        if (bitsPerPixel == 8) {
          line[x] = row[x];
        } else if (bitsPerPixel == 4) {
          line[x / 2] = static_cast<uint8_t>(line[x / 2] | (x % 2 == 0 ? row[x] << 4 : row[x]));
        } else {
          line[x / 8] = static_cast<uint8_t>(line[x / 8] | (((row[x] >> k) & 1) << (7 - x % 8)));
        }
      }
      line.resize(bytesPerLine);
      lines.push_back(line);
    }
  }
  return lines;
}

// The bytes of `a` and `b` differ only inside [from, to).
inline ::testing::AssertionResult sameOutside(const Bytes& a, const Bytes& b, size_t from,
                                              size_t to) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    if ((i < from || i >= to) && a[i] != b[i]) {
      return ::testing::AssertionFailure()
             << "byte " << i << " changed outside [" << from << ", " << to << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tessix::test
