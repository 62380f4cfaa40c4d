// PNG files for the PNG layer's tests: pictures as raw rows, files written
// and read back through tessix's writer and reader, and files made by hand
// (chunks with their CRCs, image data as uncompressed deflate blocks, and
// Adam7 passes), independent of libspng, to damage one byte at a time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "png/png_error.h"
#include "png/png_header.h"
#include "png/png_limits.h"
#include "png/png_reader.h"
#include "png/png_rows_file.h"
#include "png/png_writer.h"
#include "support/memory_stream.h"

namespace tessix::test {

using Bytes = std::vector<uint8_t>;

// A picture as a PNG's raw rows, top row first.
struct RawPng {
  PngHeader header;
  Bytes palette;  // palette pictures: 3 bytes an entry
  std::vector<Bytes> rows;
};

// An asymmetric picture: no two rows or columns alike, every sample a
// function of x, y and its channel that fills the depth's range, and for
// palette pictures indices below `entries` over distinct colours whose red
// and blue differ. 16-bit samples are in the host's order, as the reader
// gives them.
inline RawPng patternPng(PngColour colour, uint8_t depth, uint32_t width, uint32_t height,
                         uint32_t entries = 0) {
  RawPng png;
  png.header = {width, height, depth, colour, false};
  const uint32_t channels = pngChannels(colour);
  const uint32_t limit =
      colour == PngColour::Palette ? entries : (1U << std::min<uint32_t>(depth, 16));
  for (uint32_t i = 0; i < entries; ++i) {
    png.palette.push_back(static_cast<uint8_t>(200 - 7 * i));
    png.palette.push_back(static_cast<uint8_t>(31 * i + 5));
    png.palette.push_back(static_cast<uint8_t>(13 * i + 90));
  }
  for (uint32_t y = 0; y < height; ++y) {
    Bytes row(static_cast<size_t>(pngRowBytes(png.header)), 0);
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t v = (x * 7 + y * y * 3 + c * 101 + x * y) % limit;
        const uint64_t at = (uint64_t{x} * channels + c) * depth;
        if (depth == 16) {
          const auto v16 = static_cast<uint16_t>(v * 9 + c);
          std::copy_n(reinterpret_cast<const uint8_t*>(&v16), 2,
                      row.begin() + static_cast<ptrdiff_t>(at / 8));
        } else if (depth == 8) {
          row[at / 8] = static_cast<uint8_t>(v);
        } else {
          row[at / 8] |= static_cast<uint8_t>(v << (8 - depth - at % 8));
        }
      }
    }
    png.rows.push_back(row);
  }
  return png;
}

// The file tessix's writer makes of the picture.
inline Bytes writeWithTessix(const RawPng& png, const std::string& software = "tessix 1.32") {
  MemoryStream out;
  PngWriter writer(out);
  PngImage image{png.header, png.palette, software};
  std::optional<PngError> error = writer.start(image);
  for (size_t y = 0; !error && y < png.rows.size(); ++y) error = writer.writeRow(png.rows[y]);
  if (!error) error = writer.finish();
  EXPECT_FALSE(error) << pngErrorText(*error);
  return out.bytes();
}

// Where reading a file stopped.
enum class ReadStage { Open, Rows, Finish, Done };

struct ReadBack {
  std::optional<PngError> error;
  ReadStage stage = ReadStage::Open;
  uint64_t rowsRead = 0;  // rows (of passes, for an interlaced file) read before the error
  PngHeader header;
  Bytes palette;
  bool transparency = false;
  std::vector<Bytes> rows;  // top row first, put together from the passes
};

// Reads a file as a converter would: open, every row through a rows file,
// then up to IEND.
inline ReadBack readWithTessix(const Bytes& file) {
  ReadBack back;
  MemoryStream in(file);
  PngReader reader(in);
  back.error = reader.open();
  if (back.error) return back;
  back.header = reader.header();
  back.palette.assign(reader.palette().begin(), reader.palette().end());
  back.transparency = reader.hasTransparency();
  back.stage = ReadStage::Rows;
  MemoryStream rowsFile;
  back.error = pngReadRowsInto(reader, rowsFile);
  if (back.error) return back;
  const size_t rowBytes = reader.rowBytes();
  const Bytes& all = rowsFile.bytes();
  EXPECT_EQ(all.size(), rowBytes * back.header.height);
  for (size_t y = 0; y < back.header.height && (y + 1) * rowBytes <= all.size(); ++y) {
    back.rows.emplace_back(all.begin() + static_cast<ptrdiff_t>(y * rowBytes),
                           all.begin() + static_cast<ptrdiff_t>((y + 1) * rowBytes));
  }
  back.stage = ReadStage::Finish;
  back.error = reader.finish();
  if (!back.error) back.stage = ReadStage::Done;
  return back;
}

// ---- Files made by hand ----

inline uint32_t crc32Of(std::span<const uint8_t> bytes, uint32_t crc = 0) {
  crc = ~crc;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

inline void putU32Be(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline uint32_t u32BeAt(const Bytes& bytes, size_t at) {
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
         (uint32_t{bytes[at + 2]} << 8) | uint32_t{bytes[at + 3]};
}

inline const Bytes& pngSignature() {
  static const Bytes sig{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return sig;
}

// One chunk: length, type, data, CRC.
inline Bytes chunk(const std::string& type, std::span<const uint8_t> data) {
  Bytes out;
  putU32Be(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type.begin(), type.end());
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putU32Be(out, crc32Of(typed));
  return out;
}

inline Bytes ihdrData(const PngHeader& h) {
  Bytes d;
  putU32Be(d, h.width);
  putU32Be(d, h.height);
  d.push_back(h.bitDepth);
  d.push_back(static_cast<uint8_t>(h.colour));
  d.push_back(0);
  d.push_back(0);
  d.push_back(h.interlaced ? 1 : 0);
  return d;
}

// A zlib stream of uncompressed deflate blocks.
inline Bytes zlibStored(const Bytes& raw) {
  Bytes out{0x78, 0x01};
  size_t at = 0;
  do {
    const size_t len = std::min<size_t>(raw.size() - at, 65535);
    out.push_back(at + len == raw.size() ? 1 : 0);
    out.push_back(static_cast<uint8_t>(len));
    out.push_back(static_cast<uint8_t>(len >> 8));
    out.push_back(static_cast<uint8_t>(~len));
    out.push_back(static_cast<uint8_t>(~len >> 8));
    out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(at),
               raw.begin() + static_cast<ptrdiff_t>(at + len));
    at += len;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (const uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  putU32Be(out, (b << 16) | a);
  return out;
}

// Pixel x of a row of pixels of `bits` (below 8) bits.
inline uint32_t pixelBits(const Bytes& row, uint32_t x, uint32_t bits) {
  const uint32_t byte = row[x * bits / 8];
  return (byte >> (8 - bits - x * bits % 8)) & ((1U << bits) - 1);
}

// A row as the file holds it: 16-bit samples big-end first.
inline Bytes fileOrder(Bytes row, uint8_t depth) {
  if (depth == 16) {
    for (size_t i = 0; i + 1 < row.size(); i += 2) {
      const uint16_t v =
          static_cast<uint16_t>(row[i] | (row[i + 1] << 8));  // the host is little-endian
      row[i] = static_cast<uint8_t>(v >> 8);
      row[i + 1] = static_cast<uint8_t>(v);
    }
  }
  return row;
}

// The scanlines (filter byte 0 and the row) of the picture, pass by pass
// when it is interlaced.
inline Bytes scanlines(const RawPng& png) {
  const PngHeader& h = png.header;
  Bytes out;
  if (!h.interlaced) {
    for (const Bytes& row : png.rows) {
      const Bytes line = fileOrder(row, h.bitDepth);
      out.push_back(0);
      out.insert(out.end(), line.begin(), line.end());
    }
    return out;
  }
  const uint32_t bits = pngChannels(h.colour) * h.bitDepth;
  for (int p = 0; p < PNG_PASSES; ++p) {
    const uint32_t pw = pngPassWidth(p, h.width), ph = pngPassHeight(p, h.height);
    if (pw == 0 || ph == 0) continue;
    const PngPass& pass = PNG_ADAM7[static_cast<size_t>(p)];
    for (uint32_t j = 0; j < ph; ++j) {
      const Bytes& row = png.rows[pass.yStart + j * pass.yStep];
      Bytes line(static_cast<size_t>(pngRowBytes(h, pw)), 0);
      for (uint32_t i = 0; i < pw; ++i) {
        const uint32_t x = pass.xStart + i * pass.xStep;
        if (bits < 8) {
          line[i * bits / 8] |=
              static_cast<uint8_t>(pixelBits(row, x, bits) << (8 - bits - i * bits % 8));
        } else {
          std::copy_n(row.begin() + static_cast<ptrdiff_t>(x * bits / 8), bits / 8,
                      line.begin() + static_cast<ptrdiff_t>(i * bits / 8));
        }
      }
      line = fileOrder(line, h.bitDepth);
      out.push_back(0);
      out.insert(out.end(), line.begin(), line.end());
    }
  }
  return out;
}

// A whole file made by hand: IHDR, PLTE when the picture has a palette,
// the image data cut into IDAT chunks of idatSize bytes, IEND.
inline Bytes handMadePng(const RawPng& png, size_t idatSize = 1 << 20) {
  Bytes file = pngSignature();
  const Bytes ihdr = chunk("IHDR", ihdrData(png.header));
  file.insert(file.end(), ihdr.begin(), ihdr.end());
  if (!png.palette.empty()) {
    const Bytes plte = chunk("PLTE", png.palette);
    file.insert(file.end(), plte.begin(), plte.end());
  }
  const Bytes data = zlibStored(scanlines(png));
  for (size_t at = 0; at < data.size(); at += idatSize) {
    const auto piece = std::span(data).subspan(at, std::min(idatSize, data.size() - at));
    const Bytes idat = chunk("IDAT", piece);
    file.insert(file.end(), idat.begin(), idat.end());
  }
  const Bytes iend = chunk("IEND", {});
  file.insert(file.end(), iend.begin(), iend.end());
  return file;
}

// Where each chunk of a file starts (its length field) and its type.
struct ChunkAt {
  std::string type;
  size_t offset = 0;
  uint32_t length = 0;
};

inline std::vector<ChunkAt> chunksOf(const Bytes& file) {
  std::vector<ChunkAt> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    ChunkAt c;
    c.offset = at;
    c.length = u32BeAt(file, at);
    c.type.assign(file.begin() + static_cast<ptrdiff_t>(at + 4),
                  file.begin() + static_cast<ptrdiff_t>(at + 8));
    chunks.push_back(c);
    at += 12 + uint64_t{c.length};
  }
  return chunks;
}

// The file with `extra` (whole chunks) put before its first chunk of the
// type `before`.
inline Bytes withChunk(const Bytes& file, const std::string& before, const Bytes& extra) {
  Bytes out = file;
  for (const ChunkAt& c : chunksOf(file)) {
    if (c.type != before) continue;
    out.insert(out.begin() + static_cast<ptrdiff_t>(c.offset), extra.begin(), extra.end());
    return out;
  }
  ADD_FAILURE() << "no " << before << " chunk";
  return out;
}

// A chunk whose CRC is wrong.
inline Bytes badCrcChunk(const std::string& type, const Bytes& data) {
  Bytes c = chunk(type, data);
  c.back() ^= 0x01;
  return c;
}

// The types of the file's chunks in order.
inline std::vector<std::string> chunkTypes(const Bytes& file) {
  std::vector<std::string> types;
  for (const ChunkAt& c : chunksOf(file)) types.push_back(c.type);
  return types;
}

}  // namespace tessix::test
