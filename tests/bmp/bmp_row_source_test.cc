// openBmpRows on its own: which check refuses a file first, where in a
// pass a row is refused, what the rows hold in each content and order, and
// the texts the driver's steps take from the file.
#include "bmp/bmp_row_source.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/bmp_file_builder.h"
#include "support/row_source_rig.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenImage;
using Bytes = std::vector<uint8_t>;
using Row = std::vector<uint32_t>;

// The values are positions in the list images() returns, and the tests pass them on as archive
// indices too, so both lists must change together.
enum Image { kSky, kDash, kBare, kTwo, kNib };

// Each image brings its own case: SKY is 8-bit with only 16 palette entries, DASH is 24-bit with
// rows of 15 bytes that need padding in a file, BARE is 8-bit without a palette, TWO has a depth
// BMP lacks, and NIB packs two pixels into a byte.
gen::GenArchive images() {
  return gen::archiveOf({drawnImage("SKY", 6, 4, 8, 16, 1), drawnImage("DASH", 5, 3, 24, 0, 2),
                         drawnImage("BARE", 6, 4, 8, 0, 3), drawnImage("TWO", 6, 4, 2, 4, 4),
                         drawnImage("NIB", 6, 4, 4, 16, 5)});
}

const GenImage& image(Image i) {
  // The list is built once and kept until the program ends, so the references handed out stay
  // valid in every test.
  static const gen::GenArchive all = images();
  return all.images[i];
}

// One archive with the opener under test. The lambda keeps a pointer to this object and fills its
// `headers`, so a Rig must stay where it was made: a copy's lambda would still write to the first
// one. The headers live out here so that a test can read them even after a refusal.
struct Rig {
  BmpHeaders headers;
  RowSourceRig rig{images(), [this](const ImageTarget& t, Stream& f, bool keep, AllocationText& m) {
                     return openBmpRows(headers, t, f, keep, m);
                   }};
};

// The file a careful writer makes for an image: headers, the table of its
// palette (`entries` entries, missing ones zero), padded rows.
BmpFields fileFor(const GenImage& img, uint32_t entries) {
  BmpFields fields;
  fields.width = img.xSize;
  // A positive height says the bottom row comes first, which is also how the archive stores rows,
  // so they are padded but not reordered.
  fields.height = img.ySize;
  fields.bits = img.bitsPerPixel;
  Bytes pal = img.palette;
  // The resize also cuts a palette longer than `entries`. With 0 entries the file gets no table,
  // as a 24-bit file needs.
  pal.resize(size_t{4} * entries, 0);
  fields.table = colourTableOf(pal);
  // The archive's rows have no padding, while a BMP row ends on a multiple of 4 bytes: SKY's 6
  // bytes become 8.
  fields.pixels =
      padBmpRows(img.pixels, gen::packedRowBytes(img.xSize, img.bitsPerPixel), img.ySize);
  return fields;
}

// An 8-bit file of `img`'s size whose pixels are these indices (one a
// pixel, bottom row first), with a table of `entries` entries.
BmpFields indexFile(const GenImage& img, const Bytes& indices, uint32_t entries) {
  BmpFields fields;
  fields.width = img.xSize;
  fields.height = img.ySize;
  fields.bits = 8;
  Bytes pal(size_t{4} * entries);
  // The bytes wrap at 256: entry 1 holds 31, 38, 45 and 52. Entries repeat after 64, so the tables
  // of 8 and 16 entries used here have no two alike, and a wrong lookup shows.
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>(i * 7 + 3);
  fields.table = colourTableOf(pal);
  fields.pixels = padBmpRows(indices, img.xSize, img.ySize);
  return fields;
}

// The image's stored rows in the archive's order, bottom first.
std::vector<Row> storedRows(const GenImage& img) {
  // The length is without padding, 3 bytes for NIB's 6 pixels. Each byte becomes one 32-bit
  // element, because the same Row type also holds indices and whole colours.
  const uint32_t len = gen::packedRowBytes(img.xSize, img.bitsPerPixel);
  std::vector<Row> rows;
  for (size_t y = 0; y < img.ySize; ++y) {
    rows.emplace_back(img.pixels.begin() + static_cast<std::ptrdiff_t>(y * len),
                      img.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * len));
  }
  return rows;
}

TEST(BmpRowSource, EachFileIsRefusedByTheFirstCheckItFails) {
  const Bytes sky = buildBmpFile(fileFor(image(kSky), 16));
  BmpFields narrow = fileFor(image(kSky), 16);
  narrow.width = 5;
  // A row of 5 pixels pads to 8 bytes just as one of 6 does, so 4 rows still take 32 bytes and the
  // width is the only thing wrong.
  narrow.pixels.resize(8 * 4);
  // This file has two faults, the header length and the width, and its case expects the header to
  // be named: that check must come before the size.
  BmpFields oddHeader = narrow;
  oddHeader.infoLen = 20;
  BmpFields rle4At8 = fileFor(image(kSky), 16);
  rle4At8.compression = 2;
  rle4At8.pixels.clear();  // nor has it rows: the compression is refused first
  BmpFields shortTable = fileFor(image(kSky), 16);
  // The header promises 256 entries (1024 bytes) and the pixel offset agrees with it, but the file
  // stops after the 64 bytes of 16 entries.
  shortTable.clrUsed = 256;
  shortTable.offBits = 14 + 40 + 1024;
  shortTable.pixels.clear();
  Bytes shortRows = sky;
  // The byte dropped is padding: the last row keeps its 6 pixels and has 7 of its 8 bytes. It is
  // refused all the same, as rows are read with their padding.
  shortRows.pop_back();
  Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

  struct Case {
    const char* what;
    Image image;
    bool keep;
    Bytes file;
    RefusalCause cause;
    std::string problem;
    std::string fatal;  // Damaged only
  };
  // The cases follow the order of the checks. Several files would also fail a later one, which
  // proves the order: the PNG is offered to TWO, which no BMP could replace, and the narrow file
  // to BARE, where the missing palette is reported and not the width.
  const Case cases[] = {
      // The headers come before everything, even an image BMP can't hold.
      {"not BMP", kTwo, false, png, RefusalCause::Damaged,
       "img/FILE is not a BMP file (it holds a PNG image)",
       "bmpReplace() Invalid BMP file: img/FILE (it holds a PNG image)"},
      {"empty",
       kTwo,
       false,
       {},
       RefusalCause::Damaged,
       "img/FILE ends inside its BMP headers",
       "bmpReplace() Reading BMP File Header from file: img/FILE"},
      {"cut in the info header", kTwo, false, Bytes(sky.begin(), sky.begin() + 30),
       RefusalCause::Damaged, "img/FILE ends inside its BMP headers",
       "bmpReplace() Reading BMP Info Header from file: img/FILE"},
      {"image BMP can't hold", kTwo, false, sky, RefusalCause::Record,
       "BMP takes images of 1, 4, 8, 16, 24 or 32 bits, not 2-bit", ""},
      {"by colour, no entries", kBare, true, buildBmpFile(narrow), RefusalCause::Record,
       "the image has no palette entries to keep", ""},
      {"unknown header", kSky, false, buildBmpFile(oddHeader), RefusalCause::File,
       "img/FILE has an information header of 20 bytes, not 12, 16, 40, 52, 56, 64, 108 or 124",
       ""},
      {"size", kSky, false, buildBmpFile(narrow), RefusalCause::File,
       "img/FILE must be 6*4 8-bit (it is 5*4 8-bit); make it 6*4 pixels (GIMP: Image > Canvas "
       "Size)",
       ""},
      {"layout", kSky, false, buildBmpFile(rle4At8), RefusalCause::File,
       "img/FILE declares RLE4 compression for 8-bit pixels, which BMP does not allow", ""},
      {"colour table cut", kSky, false, buildBmpFile(shortTable), RefusalCause::Damaged,
       "img/FILE ends inside its colour table",
       "bmpReplace() Reading palette (1024 bytes) from file: img/FILE"},
      {"last row cut", kSky, false, shortRows, RefusalCause::Damaged,
       "img/FILE ends before its last pixel row",
       "bmpReplace() Reading bytesPerLine(8) from file: img/FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case, so that no refusal or header is left from the one before.
    Rig r;
    EXPECT_EQ(r.rig.open(c.image, c.file, c.keep), nullptr);
    // This one must stop the test, since the lines below read through the refusal.
    ASSERT_TRUE(r.rig.refusal());
    EXPECT_EQ(r.rig.refusal()->cause, c.cause);
    EXPECT_EQ(r.rig.refusal()->problem, c.problem);
    EXPECT_EQ(r.rig.refusal()->fatal, c.fatal);
  }
}

// The headers go where later outputs find them, also from a file refused.
TEST(BmpRowSource, TheHeadersAreReadBeforeAnyRefusal) {
  BmpFields narrow = fileFor(image(kSky), 16);
  // The width gets the file refused, and the values checked below come from that same file. The
  // two resolutions differ so that swapping them would show.
  narrow.width = 5;
  narrow.xPelsPerMeter = 2835;
  narrow.yPelsPerMeter = 1417;
  Rig r;
  EXPECT_EQ(r.rig.open(kSky, buildBmpFile(narrow)), nullptr);
  EXPECT_EQ(r.headers.info.biWidth, 5);
  EXPECT_EQ(r.headers.info.biXPelsPerMeter, 2835);
  EXPECT_EQ(r.headers.info.biYPelsPerMeter, 1417);
}

// Rows that can't be used are refused at the first of them, in every
// pass; see-through pixels once every row is read.
TEST(BmpRowSource, RowsAreRefusedWhereTheyShowIt) {
  Bytes indices(6 * 4, 1);
  Bytes pastTable = indices;
  // Row 1 from the bottom, x=4. A table of 16 entries ends at index 15, and one good row comes
  // before this one.
  pastTable[6 * 1 + 4] = 17;
  Bytes pastDepth = indices;
  // Row 2 from the bottom, x=0. Its file has 256 entries, so 20 is a valid index there and only
  // NIB's 4 bits rule it out.
  pastDepth[6 * 2 + 0] = 20;
  BmpFields rle = indexFile(image(kSky), indices, 16);
  rle.compression = 1;
  rle.pixels = encodeRle(indices, 6, 4, 8);
  // Half of the run-length data is missing. The headers are whole, so the file opens, and its case
  // expects two rows before the data runs out.
  rle.pixels.resize(rle.pixels.size() / 2);
  BmpFields alpha;
  alpha.infoLen = 56;
  alpha.width = 6;
  alpha.height = 4;
  alpha.bits = 32;
  alpha.compression = 3;
  // The masks are red, green, blue and alpha. Alpha is the highest byte, which in the file is the
  // fourth of each pixel, hence the `+ 3` below.
  alpha.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  alpha.pixels.assign(size_t{6} * 4 * 4, 0xFF);
  alpha.pixels[4 * (6 * 0 + 1) + 3] = 0x80;  // bottom row: y=3 from the top
  alpha.pixels[4 * (6 * 2 + 4) + 3] = 0;     // y=1, the first in the picture's order
  // Barely see-through still counts: with this one the file has 3 such pixels. The first in the
  // picture's order is x=4, y=1, although the bottom row's pixel is read earlier.
  alpha.pixels[4 * (6 * 2 + 5) + 3] = 0xFE;
  // The same for DASH, 5*3, its one see-through pixel in the last row read.
  BmpFields alpha24 = alpha;
  alpha24.width = 5;
  alpha24.height = 3;
  alpha24.pixels.assign(size_t{5} * 3 * 4, 0xFF);
  // Row 2 from the bottom is the top row of 3, so the message must say y=0.
  alpha24.pixels[4 * (5 * 2 + 2) + 3] = 0x7F;
  const std::string kRemoveAlpha =
      ": remove the alpha channel (GIMP: Layer > Transparency > Remove Alpha Channel; "
      "ImageMagick: -alpha off)";

  struct Case {
    const char* what;
    Image image;
    bool keep;
    BmpFields file;
    // How many rows the pass hands out before the refusal; `inFinish` tells whether it came from
    // the pass's end instead of from a row. See-through pixels are counted over the picture, so
    // those cases have all their rows and then fail.
    size_t rowsBefore;
    bool inFinish;
    RefusalCause cause;
    std::string problem;
  };
  const Case cases[] = {
      {"index past the table", kSky, false, indexFile(image(kSky), pastTable, 16), 1, false,
       RefusalCause::File, "img/FILE uses colour index 17, beyond its colour table of 16 entries"},
      {"index past the table, by colour", kSky, true, indexFile(image(kSky), pastTable, 16), 1,
       false, RefusalCause::File,
       "img/FILE uses colour index 17, beyond its colour table of 16 entries"},
      {"index past the depth", kNib, false, indexFile(image(kNib), pastDepth, 256), 2, false,
       RefusalCause::File,
       "img/FILE uses colour index 20, and a 4-bit image takes indices below 16; reduce it to the "
       "image's 16 colours"},
      {"run-length data cut", kSky, false, rle, 2, false, RefusalCause::Damaged,
       "img/FILE ends before its last pixel row"},
      {"see-through, by colour", kSky, true, alpha, 4, true, RefusalCause::File,
       "img/FILE has 3 see-through pixels (first at x=4, y=1)" + kRemoveAlpha},
      {"see-through, for a 24-bit image", kDash, false, alpha24, 3, true, RefusalCause::File,
       "img/FILE has 1 see-through pixels (first at x=2, y=0)" + kRemoveAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    const std::unique_ptr<RowSource> rows = r.rig.open(c.image, buildBmpFile(c.file), c.keep);
    // The text after << is evaluated only when the check fails, so the refusal is not touched
    // after a successful open.
    ASSERT_NE(rows, nullptr) << r.rig.refusal()->problem;
    // The second pass must start afresh: a count carried over would report 6 see-through pixels
    // instead of 3.
    for (int pass = 0; pass < 2; ++pass) {
      const RowPass p = readPass(*rows, r.rig.rec(c.image));
      ASSERT_TRUE(p.refusal);
      EXPECT_EQ(p.rows.size(), c.rowsBefore);
      EXPECT_EQ(p.refusedInFinish, c.inFinish);
      EXPECT_EQ(p.refusal->cause, c.cause);
      EXPECT_EQ(p.refusal->problem, c.problem);
    }
  }
}

TEST(BmpRowSource, RowsComeAsTheImageStoresThemInTheFilesOrder) {
  const GenImage& sky = image(kSky);
  const GenImage& nib = image(kNib);
  const GenImage& dash = image(kDash);
  BmpFields topDown = fileFor(sky, 16);
  // A negative height marks a file whose top row comes first.
  topDown.height = -4;
  topDown.pixels.clear();
  // Stored rows run from the bottom, so row 3 is the top one and is written first. The test `y-- >
  // 0` lets the unsigned counter stop after row 0.
  for (size_t y = 4; y-- > 0;) {
    topDown.pixels.insert(topDown.pixels.end(),
                          sky.pixels.begin() + static_cast<std::ptrdiff_t>(6 * y),
                          sky.pixels.begin() + static_cast<std::ptrdiff_t>(6 * y + 6));
    // Two zero bytes pad the row from 6 to 8.
    topDown.pixels.resize(topDown.pixels.size() + 2, 0);
  }
  // The source does not turn rows around, it only reports their order; the expected rows are
  // therefore top first as well.
  std::vector<Row> topFirst = storedRows(sky);
  std::reverse(topFirst.begin(), topFirst.end());
  // NIB's 4-bit indices, one a byte, in an 8-bit file: packed again.
  Bytes nibIndices;
  for (size_t y = 0; y < 4; ++y) {
    for (size_t x = 0; x < 6; ++x) {
      // A row of NIB takes 3 bytes, with the left pixel of each pair in the high half: x=4 is the
      // high half of byte 2 and x=5 the low half.
      const uint8_t b = nib.pixels[y * 3 + x / 2];
      nibIndices.push_back(x % 2 == 0 ? b >> 4 : b & 15);
    }
  }
  BmpFields nibAt8 = indexFile(nib, nibIndices, 16);
  // NIB's own palette replaces the invented table, because the palette handed back is compared
  // with the image's below.
  nibAt8.table = colourTableOf(nib.palette);
  // DASH's pixels through a table: each index's colour, blue first.
  const Bytes dashIndices{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6};
  const BmpFields dashAt8 = indexFile(dash, dashIndices, 8);
  std::vector<Row> dashRows(3);
  for (size_t i = 0; i < dashIndices.size(); ++i) {
    const uint8_t* entry = dashAt8.table.data() + 4 * dashIndices[i];
    // Table entries are 4 bytes and the last is left out, as a 24-bit pixel has 3. Pixel 7, for
    // example, is in row 1 and has index 7, so it takes bytes 28 to 30 of the table.
    dashRows[i / 5].insert(dashRows[i / 5].end(), {entry[0], entry[1], entry[2]});
  }

  struct Case {
    const char* what;
    Image image;
    BmpFields file;
    RowOrder order;
    std::vector<Row> rows;
    uint32_t entries;
  };
  const Case cases[] = {
      {"bottom-up", kSky, fileFor(sky, 16), RowOrder::BottomUp, storedRows(sky), 16},
      {"top-down", kSky, topDown, RowOrder::TopDown, topFirst, 16},
      {"8-bit indices into a 4-bit image", kNib, nibAt8, RowOrder::BottomUp, storedRows(nib), 16},
      {"a table's colours into a 24-bit image", kDash, dashAt8, RowOrder::BottomUp, dashRows, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    const std::unique_ptr<RowSource> rows = r.rig.open(c.image, buildBmpFile(c.file));
    ASSERT_NE(rows, nullptr) << r.rig.refusal()->problem;
    // Without `keep` the rows come in the image's own format, whatever the depth of the file.
    EXPECT_EQ(rows->content(), RowContent::StoredBytes);
    EXPECT_EQ(rows->order(), c.order);
    // A second pass gives the same rows again.
    for (int pass = 0; pass < 2; ++pass) {
      const RowPass p = readPass(*rows, r.rig.rec(c.image));
      EXPECT_FALSE(p.refusal) << p.refusal->problem;
      EXPECT_EQ(p.rows, c.rows);
    }
    const FilePalette& pal = rows->palette();
    EXPECT_TRUE(pal.write);
    EXPECT_FALSE(pal.archiveFourthBytes);
    // The count must hold before the entries are compared, since the comparison runs for the
    // length of the image's palette. DASH has none and expects 0, even though its file has a
    // table.
    ASSERT_EQ(pal.count, c.entries);
    const GenImage& img = image(c.image);
    EXPECT_TRUE(std::equal(img.palette.begin(), img.palette.end(), pal.entries.begin()));
  }
}

// By colour: indices into the file's table, or colours, one a pixel.
TEST(BmpRowSource, ByColourRowsAreIndicesOrColours) {
  // Both pictures have SKY's size but not its depth: by colour, a 4-bit and a 24-bit file are each
  // accepted for the 8-bit image.
  const GenImage four = drawnImage("four", 6, 4, 4, 16, 9);
  const GenImage rgb = drawnImage("rgb", 6, 4, 24, 0, 10);
  Rig r;
  const std::unique_ptr<RowSource> indexed =
      r.rig.open(kSky, buildBmpFile(fileFor(four, 16)), true);
  ASSERT_NE(indexed, nullptr);
  EXPECT_EQ(indexed->content(), RowContent::Indices);
  EXPECT_EQ(indexed->order(), RowOrder::BottomUp);
  std::vector<uint32_t> table;
  for (size_t e = 0; e < 16; ++e) {
    // The palette in the archive has red first, while the pixels of a 24-bit image have blue
    // first; that is why the bytes are taken in the opposite order further down.
    table.push_back(rgbKey(four.palette[4 * e], four.palette[4 * e + 1], four.palette[4 * e + 2]));
  }
  EXPECT_EQ(std::vector<uint32_t>(indexed->tableColours().begin(), indexed->tableColours().end()),
            table);
  // The indices are expected unpacked, one element a pixel, though the file holds two in a byte.
  std::vector<Row> indices(4);
  for (size_t y = 0; y < 4; ++y) {
    for (size_t x = 0; x < 6; ++x) {
      const uint8_t b = four.pixels[y * 3 + x / 2];
      indices[y].push_back(x % 2 == 0 ? b >> 4 : b & 15);
    }
  }
  EXPECT_EQ(readPass(*indexed, r.rig.rec(kSky)).rows, indices);

  const std::unique_ptr<RowSource> colours = r.rig.open(kSky, buildBmpFile(fileFor(rgb, 0)), true);
  ASSERT_NE(colours, nullptr);
  EXPECT_EQ(colours->content(), RowContent::Colours);
  // A file without a table has no colours to list, so each pixel carries its own.
  EXPECT_TRUE(colours->tableColours().empty());
  std::vector<Row> pixels(4);
  for (size_t y = 0; y < 4; ++y) {
    for (size_t x = 0; x < 6; ++x) {
      // 18 bytes is the image's row without padding; the file's rows are padded to 20, and none of
      // that may reach the result.
      const uint8_t* p = rgb.pixels.data() + y * 18 + x * 3;
      pixels[y].push_back(rgbKey(p[2], p[1], p[0]));
    }
  }
  EXPECT_EQ(readPass(*colours, r.rig.rec(kSky)).rows, pixels);
}

TEST(BmpRowSource, TheDriversTextsAreWordedAsBmpReplaceAlwaysHas) {
  Rig r;
  // A 4-bit file for an 8-bit image makes the two row lengths differ, 6 bytes in the archive and 4
  // in the file, so a text that used the wrong one would be caught.
  BmpFields four = fileFor(image(kNib), 16);
  const std::unique_ptr<RowSource> rows = r.rig.open(kSky, buildBmpFile(four), false, "dir/a.bmp");
  ASSERT_NE(rows, nullptr);
  const ReplaceTexts& t = rows->texts();
  EXPECT_EQ(t.who, "bmpReplace");
  EXPECT_EQ(t.writerMemory, "bmpReplace() Mallocing bytesPerLine(6) for BMP->BFA I/O");
  EXPECT_EQ(t.readPalette, "");
  // 16 entries of 4 bytes each.
  EXPECT_EQ(t.palette, "bmpReplace() Writing palette (64 bytes) to BFA file");
  EXPECT_EQ(t.line, "bmpReplace() Writing line(6 bytes) to BFA file");
  EXPECT_EQ(t.commit, "bmpReplace() Flushing BFA file after writing image: SKY");
  // The file's own row: 6 pixels of 4 bits, padded to 4 bytes.
  EXPECT_EQ(t.changedFile, "bmpReplace() Reading bytesPerLine(4) from file: dir/a.bmp");
}

}  // namespace
}  // namespace tessix::test
