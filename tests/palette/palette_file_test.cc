// Reading the game's palette from every kind of file a modder may have, and
// the reason given for each file that holds none.
#include "palette/palette_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/fatal_error.h"
#include "base/text_format.h"
#include "support/memory_file_system.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes textBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Splits the file as the reader wants it: a head view, a tail view and the full size. The std::min
// is needed because first() and last() must not ask for more bytes than there are; in a short file
// both views cover the same bytes.
PaletteRead readBytes(const Bytes& file) {
  const std::span<const uint8_t> all(file);
  return readPaletteFile({all.first(std::min(file.size(), PALETTE_HEAD_BYTES)),
                          all.last(std::min(file.size(), PALETTE_TAIL_BYTES)), file.size()});
}

// Entry i of the test palettes: red i, green 255 - i, blue i * 7 (mod 256),
// so red and blue differ and every entry is its own.
uint8_t red(size_t i) {
  return static_cast<uint8_t>(i);
}
// For i above 255 the subtraction wraps, but the cast keeps the low byte: entry 256 gives 255. So
// texts with 257 or 300 entries still hold valid colours and can be refused for their number
// alone.
uint8_t green(size_t i) {
  return static_cast<uint8_t>(255 - i);
}
// The cast wraps the product: entry 37 gives 259, stored as 3, and entry 255 gives 1785, stored as
// 249 (0xF9).
uint8_t blue(size_t i) {
  return static_cast<uint8_t>(i * 7);
}

Bytes rgbTriples(size_t entries) {
  Bytes out;
  for (size_t i = 0; i < entries; ++i) out.insert(out.end(), {red(i), green(i), blue(i)});
  return out;
}

// Overwrites four bytes in place, lowest first, so `out` must already reach at + 4. 100 written at
// 46 becomes 64 00 00 00.
void putLe32(Bytes& out, size_t at, uint32_t v) {
  for (size_t k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// A 2x1 BMP of `bits` bits a pixel with a table of `entries` (0: none
// said, 2^bits), `tableBytes` of it present.
Bytes bmpFile(uint16_t bits, uint32_t clrUsed, size_t entries, size_t infoSize = 40) {
  // The file header takes 14 bytes and the info header follows. Both start as zeros, so each field
  // not set below reads as 0.
  Bytes out(14 + infoSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  putLe32(out, 14, static_cast<uint32_t>(infoSize));
  // The 12-byte header keeps width and height in 16 bits, which moves planes to 22 and bits to 24.
  // It has no field for the number of colours, so clrUsed is ignored here.
  if (infoSize == 12) {
    out[18] = 2;
    out[20] = 1;
    out[22] = 1;
    out[24] = static_cast<uint8_t>(bits);
  } else {
    putLe32(out, 18, 2);
    putLe32(out, 22, 1);
    out[26] = 1;
    out[28] = static_cast<uint8_t>(bits);
    putLe32(out, 46, clrUsed);
  }
  for (size_t i = 0; i < entries; ++i) {
    // BMP tables store blue first. Entries take four bytes after the 40-byte header but three
    // after the 12-byte one, hence the extra zero below.
    out.insert(out.end(), {blue(i), green(i), red(i)});
    if (infoSize != 12) out.push_back(0);
  }
  // The offset of the pixels can be set only now that the table is in place: with 100 entries of
  // four bytes it is 14 + 40 + 400 = 454.
  putLe32(out, 10, static_cast<uint32_t>(out.size()));
  out.insert(out.end(), 4, 0);  // the pixels
  return out;
}

// A PCX of 8 bits in one plane with its 256 colours at the end, or of
// `bits` bits (planes of one bit, for 4) with the header's 16.
Bytes pcxFile(uint8_t bitsPerPixel, uint8_t planes, bool tail) {
  Bytes out(128, 0);
  out[0] = 10;
  out[1] = 5;
  out[2] = 1;
  out[3] = bitsPerPixel;
  out[8] = 1;  // xmax
  out[65] = planes;
  out[66] = 2;  // bytesPerLine
  // The 16 header colours are written for every depth. A 256-colour file without its tail
  // therefore still holds colours, and must be refused all the same.
  const Bytes header = rgbTriples(16);
  std::copy(header.begin(), header.end(), out.begin() + 16);
  out.insert(out.end(), {0xC2, 0x01});  // the pixels
  if (tail) {
    // The byte 12 marks the palette, so mark and colours together are the file's last 769 bytes.
    out.push_back(12);
    const Bytes pal = rgbTriples(256);
    out.insert(out.end(), pal.begin(), pal.end());
  }
  return out;
}

// Writes one chunk: the length, highest byte first, counting the data alone, then type and data,
// then a CRC over type and data but not over the length.
void pngChunk(Bytes& out, const std::string& type, const Bytes& data, bool goodCrc = true) {
  const auto len = static_cast<uint32_t>(data.size());
  out.insert(out.end(), {static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16),
                         static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)});
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  // Flipping the lowest bit makes the CRC certain to be wrong while length, type and data stay
  // right, so nothing else can be the reason for a refusal.
  const uint32_t crc = crc32Of(body) ^ (goodCrc ? 0U : 1U);
  out.insert(out.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                         static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
}

// A PNG's chunks up to its image data: IHDR, a text chunk, then `plte`
// (none when empty), then IDAT.
Bytes pngFile(const Bytes& plte, bool goodCrc = true) {
  Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  pngChunk(out, "IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 8, 3, 0, 0, 0});
  // The length 13 is given because the text holds a zero byte; without it the string would end
  // after "Software".
  pngChunk(out, "tEXt", textBytes(std::string("Software\0test", 13)));
  if (!plte.empty()) pngChunk(out, "PLTE", plte, goodCrc);
  pngChunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x60, 0, 0, 0, 2, 0, 1});
  pngChunk(out, "IEND", {});
  return out;
}

// `count` is what the third line states and `entries` what really follows, so a text can promise 4
// colours and hold 3.
std::string jascText(size_t entries, size_t count) {
  std::string out = "JASC-PAL\r\n0100\r\n" + std::to_string(count) + "\r\n";
  for (size_t i = 0; i < entries; ++i) {
    out += std::to_string(red(i)) + " " + std::to_string(green(i)) + " " + std::to_string(blue(i)) +
           "\r\n";
  }
  return out;
}

std::string gimpText(size_t entries) {
  std::string out = "GIMP Palette\nName: Game\nColumns: 16\n#\n# the game's colours\n\n";
  for (size_t i = 0; i < entries; ++i) {
    out += std::to_string(red(i)) + "\t" + std::to_string(green(i)) + " " +
           std::to_string(blue(i)) + "\tIndex " + std::to_string(i) + "\n";
  }
  return out;
}

// All 256 colours are present whatever the count, which follows them with its high byte first.
// With a count of 40 the reader has to drop entries 40 to 255, although the file holds colours
// there.
Bytes actFile(uint16_t count) {
  Bytes out = rgbTriples(256);
  out.insert(out.end(),
             {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count), 0xFF, 0xFF});
  return out;
}

TEST(PaletteFile, EveryKindGivesItsColoursAndLeavesTheRestBlack) {
  struct Case {
    const char* what;
    Bytes file;
    uint32_t count;
  };
  // The short texts spell out entries 0 and 1 of the test palettes, so the same check fits every
  // row. A BMP that states 0 colours has as many as its depth allows: 4 bits give 16.
  const Case cases[] = {
      {"raw 8-bit", rgbTriples(256), 256},
      {"ACT with a count", actFile(40), 40},
      {"ACT of 256", actFile(256), 256},
      {"JASC-PAL", textBytes(jascText(16, 16)), 16},
      {"JASC-PAL, LF ends", textBytes("JASC-PAL\n0100\n2\n0 255 0\n1 254 7\n"), 2},
      {"GIMP palette with comments and names", textBytes(gimpText(20)), 20},
      {"GIMP palette without names", textBytes("GIMP Palette\n0 255 0\n  1 254 7\n"), 2},
      {"BMP, 8-bit, table said", bmpFile(8, 100, 100), 100},
      {"BMP, 4-bit, clrUsed 0", bmpFile(4, 0, 16), 16},
      {"BMP, OS/2 header", bmpFile(8, 0, 256, 12), 256},
      {"BMP, 24-bit with a table", bmpFile(24, 8, 8), 8},
      {"PCX, 256 colours", pcxFile(8, 1, true), 256},
      {"PCX, 16 colours", pcxFile(1, 4, false), 16},
      {"PNG", pngFile(rgbTriples(200)), 200},
  };
  for (const Case& c : cases) {
    const PaletteRead read = readBytes(c.file);
    // Must stop the test on failure, since the next line dereferences the palette.
    ASSERT_TRUE(read.palette) << c.what << ": " << read.reason;
    const GamePalette& pal = *read.palette;
    EXPECT_EQ(pal.count, c.count) << c.what;
    EXPECT_FALSE(pal.sixBit) << c.what;
    // Runs over all 256 entries and not just c.count, so that a colour left behind the last given
    // one is caught.
    for (uint32_t i = 0; i < 256; ++i) {
      const bool given = i < c.count;
      ASSERT_EQ(pal.red(i), given ? red(i) : 0) << c.what << " entry " << i;
      ASSERT_EQ(pal.green(i), given ? green(i) : 0) << c.what << " entry " << i;
      ASSERT_EQ(pal.blue(i), given ? blue(i) : 0) << c.what << " entry " << i;
    }
  }
}

TEST(PaletteFile, SixBitRawValuesAreScaledWithRounding) {
  Bytes file(768, 0);
  // The values 0 to 63 repeat twelve times over the 768 bytes, so for an index below 64 the raw
  // value equals the index. The table below uses that: rgb[31] comes from the raw value 31.
  for (size_t i = 0; i < 768; ++i) file[i] = static_cast<uint8_t>(i % 64);
  const PaletteRead read = readBytes(file);
  ASSERT_TRUE(read.palette) << read.reason;
  EXPECT_TRUE(read.palette->sixBit);
  EXPECT_EQ(read.palette->count, 256U);
  // 0 -> 0, 1 -> 4 (4.05), 31 -> 125 (125.48), 32 -> 130 (129.52), 63 -> 255.
  const std::pair<size_t, uint8_t> values[] = {{0, 0}, {1, 4}, {31, 125}, {32, 130}, {63, 255}};
  for (const auto& [at, want] : values) EXPECT_EQ(read.palette->rgb[at], want) << at;

  // A single byte above 63 makes the whole file 8-bit.
  file[767] = 64;
  const PaletteRead eight = readBytes(file);
  ASSERT_TRUE(eight.palette);
  EXPECT_FALSE(eight.palette->sixBit);
  // The same byte was scaled to 255 in the six-bit reading; here it has to stay as it is.
  EXPECT_EQ(eight.palette->rgb[63], 63);
}

TEST(PaletteFile, BrokenFilesSayWhatTheyAre) {
  Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
  // The table would take 1024 bytes, but only 100 of them, 25 entries, stay after the resize.
  Bytes cutBmp = bmpFile(8, 256, 256);
  cutBmp.resize(14 + 40 + 100);
  // The signature takes 8 bytes, IHDR 25 and the text chunk 25, so PLTE begins at 58. Cutting at
  // 60 leaves two bytes of its length field.
  Bytes cutPng = pngFile(rgbTriples(16));
  cutPng.resize(60);
  std::string badGimp = gimpText(3) + "12 13\n";
  const std::pair<Bytes, std::string> cases[] = {
      {{}, "it is empty"},
      {jpeg, "it holds a JPEG image"},
      {textBytes("<!DOCTYPE html>"),
       "a file of 15 bytes that holds no palette: its first bytes are 3C 21 44 4F"},
      {rgbTriples(255),
       "a file of 765 bytes that holds no palette: its first bytes are 00 FF 00 01"},
      {actFile(300), "an ACT file of 300 colours, from 1 to 256"},
      {actFile(0), "an ACT file of 0 colours, from 1 to 256"},
      {textBytes(jascText(300, 300)), "a JASC-PAL file of 300 colours, at most 256"},
      {textBytes(jascText(0, 0)), "a JASC-PAL file of no colours"},
      {textBytes(jascText(3, 4)), "a JASC-PAL file of 4 colours that ends after 3"},
      {textBytes("JASC-PAL\n0100\n4\n1 2 3\n4 5 6\n7 8 9\nabc\n"), "line 7: 'abc' is not a colour"},
      {textBytes("JASC-PAL\n0100\n1\n1 2 256\n"), "line 4: '1 2 256' is not a colour"},
      {textBytes("JASC-PAL\n0100\n1\n1 2 3 4\n"), "line 4: '1 2 3 4' is not a colour"},
      {textBytes("JASC-PAL\n0200\n1\n1 2 3\n"), "line 2: '0200' is not the JASC-PAL version 0100"},
      {textBytes("JASC-PAL\n0100\nmany\n"), "line 3: 'many' is not a number of colours"},
      {textBytes(badGimp), "line 10: '12 13' is not a colour"},
      {textBytes(gimpText(257)), "a GIMP palette of 257 colours, at most 256"},
      {textBytes("GIMP Palette\nName: empty\n# nothing\n"), "a GIMP palette without colours"},
      {bmpFile(24, 0, 0), "a BMP image of 24 bits a pixel without a colour table"},
      {bmpFile(8, 4096, 0), "a BMP colour table of 4096 colours, at most 256"},
      {cutBmp, "a BMP image whose colour table is cut short"},
      {textBytes("BM"), "a BMP image cut short in its headers"},
      {pcxFile(8, 1, false), "a 256-colour PCX image without its palette at the end"},
      {pcxFile(8, 3, false), "a PCX image of 24 bits a pixel without a palette"},
      {pngFile({}), "a PNG image without a palette"},
      {pngFile(rgbTriples(16), false),
       "a PNG image whose palette chunk is damaged (its CRC is wrong)"},
      {pngFile({1, 2, 3, 4}), "a PNG image with a palette chunk of 4 bytes"},
      {cutPng, "a PNG image cut short before its palette"},
  };
  // Uses EXPECT throughout, so one wrong reason doesn't hide the rest. The text is compared whole,
  // including the counts, line numbers and quoted input.
  for (const auto& [file, reason] : cases) {
    const PaletteRead read = readBytes(file);
    EXPECT_FALSE(read.palette) << reason;
    EXPECT_EQ(read.reason, reason);
  }
}

// A file past the bytes the reading looks at: a PCX image's palette still
// comes from its end, and a palette text that long is none.
TEST(PaletteFile, LongFilesAreReadAtTheirHeadAndTail) {
  // The filler is as long as the whole head view, so the palette appended after it lies outside
  // the head and can be found through the tail view only.
  Bytes pcx = pcxFile(8, 1, false);
  pcx.insert(pcx.end(), PALETTE_HEAD_BYTES, 0xC1);
  const Bytes tail = pcxFile(8, 1, true);
  pcx.insert(pcx.end(), tail.end() - 769, tail.end());
  const PaletteRead read = readBytes(pcx);
  ASSERT_TRUE(read.palette) << read.reason;
  // Entry 255 is red 255, green 0 and blue 249, packed with red in the highest of the three bytes.
  EXPECT_EQ(read.palette->colour(255), 0xFF00F9U);

  // The added # signs form one comment line, so the text still has just three colours and its
  // length is the only ground for refusing it.
  std::string longText = gimpText(3) + std::string(PALETTE_HEAD_BYTES, '#');
  const PaletteRead text = readBytes(textBytes(longText));
  EXPECT_FALSE(text.palette);
  EXPECT_EQ(text.reason, strFormat("a palette text of %llu bytes, too long for 256 colours",
                                   static_cast<unsigned long long>(longText.size())));
}

TEST(LoadGamePalette, ReadsTheFileOrEndsTheRunNamingIt) {
  test::MemoryFileSystem fs;
  fs.addFile("game.pal", rgbTriples(256));
  fs.addFile("photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0});
  const GamePalette pal = loadGamePalette(fs, "game.pal");
  EXPECT_EQ(pal.path, "game.pal");
  EXPECT_EQ(pal.colour(1), 0x01FE07U);
  try {
    loadGamePalette(fs, "photo.jpg");
    // Reached only if the call returns instead of throwing; without it a missing error would pass
    // unnoticed.
    ADD_FAILURE() << "a JPEG file gave a palette";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "main() Reading palette file: photo.jpg (it holds a JPEG image)");
  }
  try {
    loadGamePalette(fs, "none.pal");
    ADD_FAILURE() << "a missing file gave a palette";
  } catch (const FatalError& error) {
    // rfind with position 0 matches at the start of the text only. The reason inside the brackets
    // is left open, and is printed if the beginning differs.
    EXPECT_EQ(std::string(error.what()).rfind("main() Reading palette file: none.pal (", 0), 0U)
        << error.what();
  }
}

}  // namespace
}  // namespace tessix
