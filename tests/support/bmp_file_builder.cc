/*
 * Lays out a BMP file in memory and prepares the parts that go into it. buildBmpFile appends
 * headers, masks, colour table, gap and pixels in file order and fills in the 14-byte file header
 * last, because the default size and pixel offset are known only then. The row padder, the two
 * colour table converters and the RLE encoder return plain bytes for the table and pixels fields.
 * Field values are written as given, without being checked against each other.
 */
#include "support/bmp_file_builder.h"

#include <algorithm>

namespace tessix::test {

namespace {

// Stores the low 16 bits little-endian and drops the rest. The two bytes must already exist in
// `out`.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> buildBmpFile(const BmpFields& fields) {
  std::vector<uint8_t> out(14 + size_t{fields.infoLen}, 0);
  // The scratch header has at least 56 bytes, room for the fixed fields and four masks whatever
  // infoLen is. The copy further down takes just infoLen bytes of it, so a length of 20 cuts off
  // the fields from offset 20 on.
  std::vector<uint8_t> info(std::max<size_t>(fields.infoLen, 40) + 16, 0);
  put32(info, 0, fields.infoLen);
  const uint32_t entryBytes = fields.infoLen == 12 ? 3 : 4;
  // A 1024-byte table counts as 256 entries of 4 bytes; the division drops an incomplete last
  // entry.
  const auto clrUsed =
      fields.clrUsed.value_or(static_cast<uint32_t>(fields.table.size() / entryBytes));
  if (fields.infoLen == 12) {
    put16(info, 4, static_cast<uint32_t>(fields.width));
    put16(info, 6, static_cast<uint32_t>(fields.height));
    put16(info, 8, fields.planes);
    put16(info, 10, fields.bits);
  } else {
    // The cast keeps the two's complement bits, so a height of -2 is stored as FE FF FF FF.
    put32(info, 4, static_cast<uint32_t>(fields.width));
    put32(info, 8, static_cast<uint32_t>(fields.height));
    put16(info, 12, fields.planes);
    put16(info, 14, fields.bits);
    put32(info, 16, fields.compression);
    put32(info, 20, fields.sizeImage.value_or(static_cast<uint32_t>(fields.pixels.size())));
    put32(info, 24, static_cast<uint32_t>(fields.xPelsPerMeter));
    put32(info, 28, static_cast<uint32_t>(fields.yPelsPerMeter));
    put32(info, 32, clrUsed);
    put32(info, 36, fields.clrImportant);
    // Masks past the end of the header are lost in the copy: a length of 52 keeps three of them
    // (bytes 40 to 51) and drops a fourth.
    if (fields.infoLen > 40) {
      for (size_t m = 0; m < fields.masks.size(); ++m) put32(info, 40 + 4 * m, fields.masks[m]);
    }
  }
  std::copy(info.begin(), info.begin() + fields.infoLen, out.begin() + 14);
  // Here the masks are data of their own behind the header, not counted in infoLen, and they push
  // the table and pixels back by 4 bytes each.
  if (fields.infoLen <= 40) {
    for (uint32_t mask : fields.masks) {
      const size_t at = out.size();
      out.resize(at + 4);
      put32(out, at, mask);
    }
  }
  out.insert(out.end(), fields.table.begin(), fields.table.end());
  out.insert(out.end(), fields.gap.begin(), fields.gap.end());
  // Must be taken before the pixels are appended. A 40-byte header and a 1024-byte table, without
  // masks or gap, give 14 + 40 + 1024 = 1078.
  const auto pixelsAt = static_cast<uint32_t>(out.size());
  out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
  out[0] = static_cast<uint8_t>(fields.type);
  out[1] = static_cast<uint8_t>(fields.type >> 8);
  put32(out, 2, fields.fileSize.value_or(static_cast<uint32_t>(out.size())));
  put32(out, 10, fields.offBits.value_or(pixelsAt));
  return out;
}

std::vector<uint8_t> padBmpRows(std::span<const uint8_t> stored, uint32_t rowBytes,
                                uint32_t height) {
  // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
  const size_t padded = (size_t{rowBytes} + 3) / 4 * 4;
  std::vector<uint8_t> out(padded * height, 0);
  for (size_t y = 0; y < height; ++y) {
    // `stored` must hold at least rowBytes * height bytes.
    std::copy(stored.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
              stored.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes),
              out.begin() + static_cast<std::ptrdiff_t>(y * padded));
  }
  return out;
}

std::vector<uint8_t> colourTableOf(std::span<const uint8_t> palette) {
  std::vector<uint8_t> table(palette.size());
  // Swaps red and blue. Bytes of an incomplete last entry are not converted and stay zero in the
  // result.
  for (size_t i = 0; i + 3 < palette.size(); i += 4) {
    table[i] = palette[i + 2];
    table[i + 1] = palette[i + 1];
    table[i + 2] = palette[i];
    table[i + 3] = palette[i + 3];
  }
  return table;
}

std::vector<uint8_t> os2ColourTableOf(std::span<const uint8_t> palette) {
  std::vector<uint8_t> table;
  for (size_t i = 0; i + 3 < palette.size(); i += 4) {
    table.insert(table.end(), {palette[i + 2], palette[i + 1], palette[i]});
  }
  return table;
}

std::vector<uint8_t> encodeRle(std::span<const uint8_t> indices, uint32_t width, uint32_t height,
                               uint32_t bits, uint32_t codedWidth) {
  std::vector<uint8_t> out;
  const uint32_t coded = std::max(width, codedWidth);
  // In 4-bit coding a run byte carries two pixels, so index 5 becomes 0x55. Indices must be below
  // 16 there.
  auto runByte = [&](uint8_t v) { return bits == 8 ? v : static_cast<uint8_t>(v << 4 | v); };
  for (size_t y = 0; y < height; ++y) {
    std::vector<uint8_t> row(indices.begin() + static_cast<std::ptrdiff_t>(y * width),
                             indices.begin() + static_cast<std::ptrdiff_t>((y + 1) * width));
    row.resize(coded, 0);
    size_t x = 0;
    while (x < row.size()) {
      size_t run = 1;
      while (x + run < row.size() && row[x + run] == row[x] && run < 255) ++run;
      // A remainder of one or two pixels is coded as a run too, because absolute mode cannot
      // express a count below 3.
      if (run >= 3 || row.size() - x < 3) {
        out.insert(out.end(), {static_cast<uint8_t>(run), runByte(row[x])});
        x += run;
        continue;
      }
      // A literal stretch, up to where a run of 3 begins.
      size_t n = 0;
      // At least one pixel is taken, since three equal ones at x would have been coded as a run
      // above; so the outer loop moves on.
      while (x + n < row.size() && n < 255) {
        if (x + n + 2 < row.size() && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2])
          break;
        ++n;
      }
      // After a zero byte, the counts 0, 1 and 2 are escape codes, so short stretches become runs
      // of one. The row 1 2 3 3 3 gives 01 01 01 02 03 03 in 8-bit coding.
      if (n < 3) {
        for (size_t k = 0; k < n; ++k) out.insert(out.end(), {1, runByte(row[x + k])});
        x += n;
        continue;
      }
      out.insert(out.end(), {0, static_cast<uint8_t>(n)});
      size_t dataBytes = 0;
      if (bits == 8) {
        out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(x),
                   row.begin() + static_cast<std::ptrdiff_t>(x + n));
        dataBytes = n;
      } else {
        for (size_t k = 0; k < n; k += 2) {
          const uint8_t lo = k + 1 < n ? row[x + k + 1] : 0;
          out.push_back(static_cast<uint8_t>(row[x + k] << 4 | lo));
          ++dataBytes;
        }
      }
      // Absolute data must end on a 16-bit boundary: five 4-bit pixels take 3 bytes and one byte
      // of padding.
      if (dataBytes % 2 != 0) out.push_back(0);
      x += n;
    }
    out.insert(out.end(), {0, 0});
  }
  out.insert(out.end(), {0, 1});
  return out;
}

}  // namespace tessix::test
