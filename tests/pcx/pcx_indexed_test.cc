// PCX files of other layouts than tessix writes, as editors and converters
// write them: indexed files of 4 bits in one plane or 1 bit in two to four
// planes (colours in the header's 16-colour palette), indexed files for
// 24-bit images, odd line lengths and a palette block after 24-bit data.
#include <gtest/gtest.h>

#include "pcx_file_builder.h"

namespace tessix::test {
namespace {

// The odd width leaves part of the last byte unused in the packed layouts: 13 pixels take 7 bytes
// at 4 bits, or 2 bytes in a 1-bit plane with 3 bits to spare.
constexpr uint16_t kW = 13, kH = 4;

// Colour indices of a kW x kH picture, top row first, below `limit`.
std::vector<Bytes> pictureIndices(unsigned limit) {
  // The extra 7 from column 10 on breaks the regular step. For x = 10, y = 1 the sum is 50 + 3 + 7
  // = 60, which gives 12 for a limit of 16. The largest sum is 76, so a limit of 256 changes
  // nothing.
  std::vector<Bytes> rows;
  for (unsigned y = 0; y < kH; ++y) {
    Bytes row;
    for (unsigned x = 0; x < kW; ++x)
      row.push_back(static_cast<uint8_t>((x * 5 + y * 3 + (x > 9 ? 7 : 0)) % limit));
    rows.push_back(row);
  }
  return rows;
}

// 16 distinct colours, red and blue apart.
Bytes headerColours() {
  Bytes map;
  for (uint8_t e = 0; e < 16; ++e)
    map.insert(map.end(), {uint8_t(200 - e * 11), uint8_t(e * 3 + 1), uint8_t(e * 13 + 20)});
  return map;
}

PcxFile indexedFile(const std::vector<Bytes>& rows, uint8_t bitsPerPixel, uint8_t planes,
                    uint16_t bytesPerLine) {
  // Both colour tables are set and differ, entry 0 being 200, 1, 20 in the header and 9, 3, 255 in
  // the palette, so colours read from the wrong one show up. The block at the end is written for
  // 8-bit files only.
  PcxFile f;
  f.xmax = kW - 1;
  f.ymax = kH - 1;
  f.bitsPerPixel = bitsPerPixel;
  f.planes = planes;
  f.bytesPerLine = bytesPerLine;
  f.colorMap = headerColours();
  f.lines = indexLines(rows, bitsPerPixel, planes, bytesPerLine);
  f.withPalette = bitsPerPixel == 8;
  f.palette = distinctPalette(9);
  return f;
}

// The stored rows (bottom first) of an 8-bit image showing these indices,
// and of a 24-bit image showing their colours from `table`.
Bytes storedIndices(const std::vector<Bytes>& rows) {
  // PCX rows run top first and the stored rows bottom first, hence the walk from the last row.
  // Testing before the decrement ends the loop at row 0 without wrapping the unsigned counter.
  Bytes out;
  for (size_t y = rows.size(); y-- > 0;) out.insert(out.end(), rows[y].begin(), rows[y].end());
  return out;
}
// `table` needs three bytes for each index that occurs in `rows`.
Bytes storedColours(const std::vector<Bytes>& rows, const Bytes& table) {
  Bytes out;
  for (size_t y = rows.size(); y-- > 0;) {
    for (uint8_t i : rows[y])
      out.insert(out.end(), table.begin() + 3 * i, table.begin() + 3 * i + 3);
  }
  return out;
}

Bytes first(const Bytes& table, size_t entries) {
  return Bytes(table.begin(), table.begin() + static_cast<ptrdiff_t>(3 * entries));
}

struct Case {
  std::string what;
  gen::GenImage image;
  Bytes file;
  // Left empty for 24-bit images, which makes the test expect their palette entries unchanged.
  Bytes paletteTable;  // the file's colour table: what the 8-bit image's first entries take
  Bytes pixels;        // the stored rows expected
};

gen::GenImage target(uint8_t bitsPerPixel, uint16_t palEntries) {
  gen::GenImage img = gen::drawnImage("PIC", kW, kH, bitsPerPixel, palEntries, 31);
  // Entries are four bytes long. A replaced entry gets 0 in its fourth byte, so a remaining 0x5C
  // marks one that was left alone.
  for (size_t e = 0; e < palEntries; ++e)
    img.palette[4 * e + 3] = 0x5C;  // shows which entries were written
  return img;
}

TEST(PcxIndexedFiles, ReplaceByTheirIndicesAndColourTables) {
  // The limits follow the number of bits per pixel: four planes or 4 bits give 16 values, three
  // planes 8 and two planes 4.
  const auto rows16 = pictureIndices(16), rows8 = pictureIndices(8), rows4 = pictureIndices(4),
             rows256 = pictureIndices(256);
  const Bytes colours = headerColours(), pal256 = distinctPalette(9);
  std::vector<Case> table = {
      {"4 bits in one plane, 8-bit image", target(8, 256), indexedFile(rows16, 4, 1, 8).bytes(),
       colours, storedIndices(rows16)},
      {"4 bits, odd bytesPerLine", target(8, 256), indexedFile(rows16, 4, 1, 7).bytes(), colours,
       storedIndices(rows16)},
      {"1 bit in four planes, 8-bit image", target(8, 256), indexedFile(rows16, 1, 4, 2).bytes(),
       colours, storedIndices(rows16)},
      {"1 bit in three planes: 8 colours", target(8, 256), indexedFile(rows8, 1, 3, 2).bytes(),
       first(colours, 8), storedIndices(rows8)},
      {"1 bit in two planes, long lines: 4 colours", target(8, 256),
       indexedFile(rows4, 1, 2, 5).bytes(), first(colours, 4), storedIndices(rows4)},
      {"16 colours for 10 entries", target(8, 10), indexedFile(rows16, 4, 1, 8).bytes(), colours,
       storedIndices(rows16)},
      {"16 colours for no entries", target(8, 0), indexedFile(rows16, 1, 4, 2).bytes(), colours,
       storedIndices(rows16)},
      {"4 bits in one plane, 24-bit image",
       target(24, 0),
       indexedFile(rows16, 4, 1, 8).bytes(),
       {},
       storedColours(rows16, colours)},
      {"1 bit in four planes, 24-bit image",
       target(24, 3),
       indexedFile(rows16, 1, 4, 2).bytes(),
       {},
       storedColours(rows16, colours)},
      {"8 bits in one plane, 24-bit image",
       target(24, 0),
       indexedFile(rows256, 8, 1, 14).bytes(),
       {},
       storedColours(rows256, pal256)},
  };
  {
    const gen::GenImage img = target(24, 0);
    const gen::GenImage picture = gen::drawnImage("X", kW, kH, 24, 0, 5);
    table.push_back(
        {"24-bit, odd bytesPerLine", img, pcxFor24Bit(picture, 13).bytes(), {}, picture.pixels});
    // Each 13-pixel line gets one padding byte of 0xC7, which must be skipped and not taken for a
    // pixel. Being above 191, it is also encoded as a run of one.
    PcxFile withBlock = pcxFor24Bit(picture, 14, 0xC7);
    withBlock.withPalette = true;  // a palette block after the data: never read as pixels
    withBlock.palette = Bytes(768, 0xEE);
    table.push_back({"24-bit with a palette block", img, withBlock.bytes(), {}, picture.pixels});
  }
  for (const Case& c : table) {
    gen::GenArchive archive;
    // The neighbours on both sides make a write outside the middle image visible, as the whole
    // archive is compared.
    archive.images.push_back(gen::drawnImage("LEFT", 3, 3, 8, 4, 1));
    archive.images.push_back(c.image);
    archive.images.push_back(gen::drawnImage("RIGHT", 2, 2, 24, 0, 2));
    ConverterRig fx(archive, Format::Pcx);
    Bytes expected = fx.original();
    // The shorter table decides: 16 colours for 10 entries change 10, 8 colours for 256 change 8,
    // and an empty table changes none.
    const size_t off = fx.palOff(1),
                 entries = std::min<size_t>(c.image.palEntries, c.paletteTable.size() / 3);
    for (size_t e = 0; e < entries; ++e) {
      for (size_t k = 0; k < 3; ++k) expected[off + 4 * e + k] = c.paletteTable[3 * e + k];
      expected[off + 4 * e + 3] = 0;
    }
    // The pixels follow the palette directly, at off + 40 for 10 entries and at off itself for
    // none. Indices are expected as they are in the file, even those beyond a short palette.
    std::copy(c.pixels.begin(), c.pixels.end(),
              expected.begin() + static_cast<ptrdiff_t>(off + c.image.palEntries * 4u));
    EXPECT_EQ(fx.replace(1, c.file), "Replaced: PIC with img/FILE.pcx") << c.what;
    EXPECT_EQ(fx.bytes(), expected) << c.what;
  }
}

TEST(PcxIndexedFiles, RefusesWhatCannotGiveThePicture) {
  const auto rows2 = pictureIndices(2), rows16 = pictureIndices(16);
  const std::string mono =
      "NOT replaced: PIC - img/FILE.pcx is 1-bit, whose colours viewers disagree on: save it as an "
      "8-bit file";
  struct Refusal {
    const char* what;
    uint8_t depth;
    Bytes file;
    std::string text;
  };
  // ymax is inclusive, so 4 means 5 rows. The file is 1-bit as well, and the expected text shows
  // that the size is reported ahead of the depth.
  PcxFile wrongSize = indexedFile(rows16, 1, 1, 2);
  wrongSize.ymax = kH;
  // The short lines miss by little: 6 bytes hold 12 pixels at 4 bits, and 1 byte holds 8 pixels of
  // a plane, where 13 are needed.
  const std::vector<Refusal> table = {
      {"1 bit in one plane, 8-bit image", 8, indexedFile(rows2, 1, 1, 2).bytes(), mono},
      {"1 bit in one plane, 24-bit image", 24, indexedFile(rows2, 1, 1, 2).bytes(), mono},
      {"1 bit in one plane, wrong size", 8, wrongSize.bytes(),
       "NOT replaced: PIC - img/FILE.pcx must be 13*4 8-bit (it is 13*5, 1 plane of 1 bit); make "
       "it "
       "13*4 pixels (GIMP: Image > Canvas Size)"},
      {"4-bit lines too short", 8, indexedFile(rows16, 4, 1, 6).bytes(),
       "NOT replaced: PIC - img/FILE.pcx lines are 6 bytes (bytesPerLine), too short for 13 "
       "pixels"},
      {"1-bit planes too short", 24, indexedFile(rows16, 1, 4, 1).bytes(),
       "NOT replaced: PIC - img/FILE.pcx lines are 1 bytes (bytesPerLine), too short for 13 "
       "pixels"},
  };
  for (const Refusal& r : table) {
    ConverterRig fx(archiveOf({target(r.depth, r.depth == 8 ? 256 : 0)}), Format::Pcx);
    EXPECT_EQ(fx.replace(0, r.file), r.text) << r.what;
    EXPECT_EQ(fx.bytes(), fx.original()) << r.what;
  }
}

TEST(PcxIndexedFiles, CutPlanarDataEndsTheRunUntouched) {
  Bytes file = indexedFile(pictureIndices(16), 1, 4, 2).bytes();
  // A 1-bit file has no palette block at its end, so the three bytes removed are pixel data. This
  // ends the run with a fatal message instead of a "NOT replaced" line, and the archive must still
  // be unchanged, for both depths.
  file.erase(file.end() - 3, file.end());
  for (uint8_t depth : {uint8_t{8}, uint8_t{24}}) {
    ConverterRig fx(archiveOf({target(depth, 16)}), Format::Pcx);
    EXPECT_EQ(fx.replaceFatal(0, file), "pcxReplace() Reading PCX data from file: img/FILE.pcx");
    EXPECT_EQ(fx.bytes(), fx.original());
  }
}

}  // namespace
}  // namespace tessix::test
