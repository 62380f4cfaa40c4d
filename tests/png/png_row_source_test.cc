// openPngRows on its own: which check refuses a file first, what a pass
// refuses and where, what the rows hold in each content, an interlaced
// file's rows put together in a rows file or, making no file, in bands of
// memory, and the texts the driver's steps take from the file.
#include "png/png_row_source.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "png_files.h"
#include "support/memory_file_system.h"
#include "support/row_source_rig.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenImage;
using Row = std::vector<uint32_t>;

// The values index the list in images() and are also handed to the rig as record numbers, so the
// two orders must stay the same; a new image goes at the end of both.
enum Image { kSky, kDash, kBare, kDeep, kMany, kNib };

// Every image is 6 by 4, so that one small file can be tried against several records. They differ
// in what the checks look at: DEEP has 16 bits a pixel, MANY has 300 palette entries, BARE has 8
// bits and no entries, and NIB packs two pixels into a byte.
gen::GenArchive images() {
  return gen::archiveOf({drawnImage("SKY", 6, 4, 8, 16, 1), drawnImage("DASH", 6, 4, 24, 0, 2),
                         drawnImage("BARE", 6, 4, 8, 0, 3), drawnImage("DEEP", 6, 4, 16, 0, 4),
                         drawnImage("MANY", 6, 4, 8, 300, 5), drawnImage("NIB", 6, 4, 4, 16, 6)});
}

// Built on the first call and kept until the program ends, so the reference stays good for the
// tests that hold on to it. The index isn't checked: the value must be one of Image's.
const GenImage& image(Image i) {
  static const gen::GenArchive all = images();
  return all.images[i];
}

// Opens with `rowsFiles` (none: a check run's) and bands of `bandBytes`.
struct Rig {
  // With no file system, openPngRows can make no rows file, and an interlaced picture comes from
  // bands. The opener captures both arguments by value because the rig calls it after this
  // constructor has returned; the file system itself is the caller's and must outlive the rig.
  explicit Rig(FileSystem* files = nullptr, size_t bandBytes = PNG_BAND_BYTES)
      : rig(images(),
            [files, bandBytes](const ImageTarget& t, Stream& f, bool keep, AllocationText& m) {
              return openPngRows(t, f, files, keep, m, bandBytes);
            }) {}
  RowSourceRig rig;
};

// The image's stored rows, top row first.
std::vector<Bytes> topDownRows(const GenImage& img) {
  // Rows lie in the pixels without padding between them: 6 pixels of 4 bits take 3 bytes, and row
  // y begins at y * 3.
  const uint32_t len = gen::packedRowBytes(img.xSize, img.bitsPerPixel);
  std::vector<Bytes> rows;
  // The pixels hold the bottom row first, so y counts down. The test comes before the decrement: 4
  // rows give y = 3, 2, 1, 0, and the unsigned counter isn't used after it wraps.
  for (size_t y = img.ySize; y-- > 0;) {
    rows.emplace_back(img.pixels.begin() + static_cast<std::ptrdiff_t>(y * len),
                      img.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * len));
  }
  return rows;
}

// Widens each byte to one 32-bit value, the form readPass gives rows in. By-colour rows need the
// width, as a whole colour is one value there.
std::vector<Row> asRows(const std::vector<Bytes>& rows) {
  std::vector<Row> out;
  for (const Bytes& r : rows) out.emplace_back(r.begin(), r.end());
  return out;
}

// A palette PNG of an indexed image's own picture and palette.
RawPng indexedPicture(const GenImage& img) {
  RawPng png;
  png.header = {img.xSize, img.ySize, img.bitsPerPixel, PngColour::Palette, false};
  png.rows = topDownRows(img);
  for (size_t e = 0; e < img.palEntries; ++e) {
    // An archive entry has four bytes and a PLTE entry three. The second pointer is one past the
    // end, so entry 1 copies bytes 4, 5 and 6 and leaves out byte 7.
    png.palette.insert(png.palette.end(), &img.palette[4 * e], &img.palette[4 * e + 3]);
  }
  return png;
}

// An RGB PNG of a 24-bit image's picture: stored blue, green, red.
RawPng rgbPicture(const GenImage& img) {
  RawPng png;
  png.header = {img.xSize, img.ySize, 8, PngColour::Rgb, false};
  // Each row is taken by value, since the swap below changes it in place.
  for (Bytes row : topDownRows(img)) {
    for (size_t x = 0; x < img.xSize; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    png.rows.push_back(row);
  }
  return png;
}

Bytes withoutIend(Bytes file) {
  // IEND has no data, so it is 12 bytes: length, type and CRC of four each. The file must end with
  // it, or something else is cut off.
  file.resize(file.size() - 12);
  return file;
}

// Each case runs with and without a file system for the rows file, and both must give the same
// refusal. Opening returns null and the reason is read from the rig. The cases follow the order of
// the checks: the record, the file's format, its header, then its chunks and data.
TEST(PngRowSource, EachFileIsRefusedByTheFirstCheckItFails) {
  const Bytes sky = handMadePng(indexedPicture(image(kSky)));
  // The start of a BMP is enough for the refusal to name the format. The record cases use it too:
  // if the file were looked at first, they would be refused as not PNG instead.
  const Bytes bmp{'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0};
  RawPng narrow = indexedPicture(image(kSky));
  narrow.header.width = 5;
  // At 8 bits a pixel is one byte, so dropping the last byte keeps the rows in step with the new
  // width. The file is then whole, and its size is the thing refused.
  for (Bytes& row : narrow.rows) row.pop_back();
  RawPng interlacedCut = indexedPicture(image(kSky));
  interlacedCut.header.interlaced = true;
  Bytes cutInData = handMadePng(interlacedCut);
  // The 30 bytes are the 12 of IEND and 18 before it, so the cut falls ahead of the file's end
  // mark.
  cutInData.resize(cutInData.size() - 30);

  struct Case {
    const char* what;
    Image image;
    bool keep;
    Bytes file;
    RefusalCause cause;
    std::string problem;
    std::string fatal;  // Damaged only
  };
  const Case cases[] = {
      // The record's refusals come before the file is read at all.
      {"16 bits", kDeep, false, bmp, RefusalCause::Unsupported,
       "sorry, no support for PNG 16-bit images, use BMP format instead", ""},
      {"too many entries", kMany, false, bmp, RefusalCause::Record,
       "image has 300 palette entries, PNG holds at most 256", ""},
      {"by colour, no entries", kBare, true, bmp, RefusalCause::Record,
       "the image has no palette entries to keep", ""},
      {"not PNG", kSky, false, bmp, RefusalCause::File,
       "img/FILE is not a PNG file (it holds a BMP image)", ""},
      {"cut in its header", kSky, false, Bytes(sky.begin(), sky.begin() + 20),
       RefusalCause::Damaged, "img/FILE is not a whole PNG file (it ends before IEND)",
       "pngReplace() Reading PNG file: img/FILE (it ends before IEND)"},
      {"size", kSky, false, handMadePng(narrow), RefusalCause::File,
       "img/FILE must be 6*4 8-bit with a palette (it is 5*4 palette, 8 bits); make it 6*4 pixels "
       "(GIMP: Image > Canvas Size)",
       ""},
      {"kind", kSky, false, handMadePng(rgbPicture(image(kDash))), RefusalCause::File,
       "img/FILE must be 6*4 8-bit with a palette (it is 6*4 RGB, 8 bits); save it indexed with "
       "the image's palette, or replace with -k",
       ""},
      {"kind, 24 bits", kDash, false, handMadePng(patternPng(PngColour::Rgb, 16, 6, 4)),
       RefusalCause::File,
       "img/FILE must be 6*4 24-bit (it is 6*4 RGB, 16 bits); save it with 8 bits per channel", ""},
      // Damage libspng would pass over: a wrong CRC in an ancillary chunk,
      // a second PLTE.
      {"ancillary chunk's CRC", kSky, false,
       withChunk(sky, "IDAT", badCrcChunk("tEXt", {'C', 0, 'x'})), RefusalCause::Damaged,
       "img/FILE is not a whole PNG file (a chunk's CRC is wrong)",
       "pngReplace() Reading PNG file: img/FILE (a chunk's CRC is wrong)"},
      {"two PLTE chunks", kSky, false, withChunk(sky, "IDAT", chunk("PLTE", Bytes(3 * 16, 9))),
       RefusalCause::Damaged, "img/FILE is not a whole PNG file (two PLTE chunks)",
       "pngReplace() Reading PNG file: img/FILE (two PLTE chunks)"},
      // An interlaced file's rows are put together, and its damage found, here.
      {"interlaced, cut", kSky, false, cutInData, RefusalCause::Damaged,
       "img/FILE is not a whole PNG file (it ends before IEND)",
       "pngReplace() Reading PNG file: img/FILE (it ends before IEND)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool withRowsFile : {false, true}) {
      MemoryFileSystem files;
      files.addDirectory("img");
      Rig r(withRowsFile ? &files : nullptr);
      EXPECT_EQ(r.rig.open(c.image, c.file, c.keep), nullptr);
      ASSERT_TRUE(r.rig.refusal());
      EXPECT_EQ(r.rig.refusal()->cause, c.cause);
      EXPECT_EQ(r.rig.refusal()->problem, c.problem);
      EXPECT_EQ(r.rig.refusal()->fatal, c.fatal);
      // A refused file leaves nothing beside it, even when it was interlaced and a rows file could
      // have been made.
      EXPECT_EQ(files.list("img"), std::vector<std::string>{});
    }
  }
}

// The first pass reads on to IEND; what the pixels show is refused once
// every row is read, and damage before it.
TEST(PngRowSource, APassRefusesDamageBeforeWhatThePixelsShow) {
  RawPng pastPlte = indexedPicture(image(kSky));
  pastPlte.palette.resize(3 * 10);
  // Brings the whole picture inside the 10 entries first, so that the two indices set below are
  // the ones out of range. The refusal names 12, from row 2, and not the larger 14 from row 3: the
  // first met counts.
  for (Bytes& row : pastPlte.rows) {
    for (uint8_t& index : row) index %= 10;
  }
  pastPlte.rows[2][3] = 12;
  pastPlte.rows[3][0] = 14;
  RawPng pastDepth = indexedPicture(image(kSky));
  // With 256 entries, index 20 is inside the file's own palette, so the refusal has to come from
  // the 16 colours a 4-bit image can hold.
  pastDepth.palette.resize(3 * 256, 7);
  pastDepth.rows[1][5] = 20;
  RawPng seeThrough = patternPng(PngColour::RgbAlpha, 8, 6, 4);
  for (Bytes& row : seeThrough.rows) {
    for (size_t x = 0; x < 6; ++x) row[4 * x + 3] = 255;
  }
  // Two pixels aren't opaque: alpha 0 at x=4, y=1 and alpha 254 at x=1, y=3. The refusal counts 2,
  // so anything under 255 is see-through, and it gives the place of the first.
  seeThrough.rows[1][4 * 4 + 3] = 0;
  seeThrough.rows[3][4 * 1 + 3] = 254;
  // Image data in chunks of 8 bytes, the last ones cut off.
  Bytes cutRows = handMadePng(indexedPicture(image(kSky)), 8);
  cutRows.resize(cutRows.size() - 30);

  struct Case {
    const char* what;
    Image image;
    Bytes file;
    std::optional<size_t> rowsBefore;  // none: some, not all
    // Whether the refusal came from finishing the pass, after the last row, or from reading a row.
    bool inFinish;
    RefusalCause cause;
    std::string problem;
  };
  // The see-through picture comes three times: whole, without IEND, and with a bad chunk after its
  // rows. All four rows are read in each, but the last two are refused as damaged, although the
  // pixels had been seen by then.
  const Case cases[] = {
      {"index past the PLTE", kSky, handMadePng(pastPlte), 4, true, RefusalCause::File,
       "img/FILE uses colour index 12, beyond its own 10 palette entries"},
      {"index past the depth", kNib, handMadePng(pastDepth), 4, true, RefusalCause::File,
       "img/FILE uses colour index 20, beyond the 16 colours of a 4-bit image; reduce it to the "
       "image's 16 colours"},
      {"see-through", kDash, handMadePng(seeThrough), 4, true, RefusalCause::File,
       "img/FILE has 2 see-through pixels (first at x=4, y=1): remove the alpha channel (GIMP: "
       "Layer > Transparency > Remove Alpha Channel; ImageMagick: -alpha off)"},
      {"no IEND, and see-through", kDash, withoutIend(handMadePng(seeThrough)), 4, true,
       RefusalCause::Damaged, "img/FILE is not a whole PNG file (it ends before IEND)"},
      {"ancillary chunk's CRC after the rows, and see-through", kDash,
       withChunk(handMadePng(seeThrough), "IEND", badCrcChunk("tIME", {7, 234, 1, 4, 0, 0, 0})), 4,
       true, RefusalCause::Damaged, "img/FILE is not a whole PNG file (a chunk's CRC is wrong)"},
      {"rows cut", kSky, cutRows, std::nullopt, false, RefusalCause::Damaged,
       "img/FILE is not a whole PNG file (it ends before IEND)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    // Opening succeeds for all of these, the cut file too: a file that isn't interlaced has its
    // image data read by the pass.
    const std::unique_ptr<RowSource> rows = r.rig.open(c.image, c.file);
    ASSERT_NE(rows, nullptr) << r.rig.refusal()->problem;
    const RowPass p = readPass(*rows, r.rig.rec(c.image));
    ASSERT_TRUE(p.refusal);
    if (c.rowsBefore) {
      EXPECT_EQ(p.rows.size(), *c.rowsBefore);
    } else {
      EXPECT_GT(p.rows.size(), 0u);
      EXPECT_LT(p.rows.size(), 4u);
    }
    EXPECT_EQ(p.refusedInFinish, c.inFinish);
    EXPECT_EQ(p.refusal->cause, c.cause);
    EXPECT_EQ(p.refusal->problem, c.problem);
  }
}

// Opens each file without keeping the palette, so rows must come in the archive's own layout:
// indices packed to the image's depth, or blue, green, red for 24 bits. Each source is read twice
// and then asked for the palette it would write.
TEST(PngRowSource, RowsComeTopFirstAsTheImageStoresThem) {
  const GenImage& sky = image(kSky);
  const GenImage& nib = image(kNib);
  const GenImage& dash = image(kDash);
  // NIB's 4-bit picture as 8-bit indices: packed again.
  RawPng nibAt8 = indexedPicture(nib);
  nibAt8.header.bitDepth = 8;
  for (Bytes& row : nibAt8.rows) {
    Bytes wide;
    // The left pixel is in the high four bits: byte 0xA3 becomes 10, then 3. Three packed bytes
    // give the six that a row of 8-bit indices needs.
    for (size_t x = 0; x < 6; ++x) wide.push_back(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15);
    row = wide;
  }
  // Grey of 4 bits for a 24-bit image: each level times 17, in every channel.
  const RawPng grey = patternPng(PngColour::Grey, 4, 6, 4);
  std::vector<Row> greyRows;
  for (const Bytes& row : grey.rows) {
    Row out;
    for (uint32_t x = 0; x < 6; ++x) {
      // Times 17 spreads 0 to 15 over 0 to 255: level 7 becomes 119 and level 15 becomes 255.
      const uint32_t g = pixelBits(row, x, 4) * 17;
      out.insert(out.end(), {g, g, g});
    }
    greyRows.push_back(out);
  }

  struct Case {
    const char* what;
    Image image;
    // Kept as a picture and encoded at the open, because the palette check below needs its PLTE
    // colours again.
    RawPng file;
    std::vector<Row> rows;
    bool palette;
  };
  const Case cases[] = {
      {"palette, 8 bits", kSky, indexedPicture(sky), asRows(topDownRows(sky)), true},
      {"palette, 8 bits into 4", kNib, nibAt8, asRows(topDownRows(nib)), true},
      {"RGB", kDash, rgbPicture(dash), asRows(topDownRows(dash)), false},
      {"grey", kDash, grey, greyRows, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    const std::unique_ptr<RowSource> rows = r.rig.open(c.image, handMadePng(c.file));
    ASSERT_NE(rows, nullptr) << r.rig.refusal()->problem;
    EXPECT_EQ(rows->content(), RowContent::StoredBytes);
    EXPECT_EQ(rows->order(), RowOrder::TopDown);
    // The second pass decodes the file again.
    for (int pass = 0; pass < 2; ++pass) {
      const RowPass p = readPass(*rows, r.rig.rec(c.image));
      // The streamed text is evaluated when the check fails, so the empty refusal of a good pass
      // isn't dereferenced.
      EXPECT_FALSE(p.refusal) << p.refusal->problem;
      EXPECT_EQ(p.rows, c.rows);
    }
    // The PLTE's colours go over the first entries, the fourth bytes the
    // archive's own; a 24-bit image gets no palette.
    const FilePalette& pal = rows->palette();
    EXPECT_EQ(pal.write, c.palette);
    if (!c.palette) continue;
    EXPECT_TRUE(pal.archiveFourthBytes);
    // An ASSERT, as the loop below indexes 16 entries. It compares three bytes of each and steps
    // by 4 in one palette and by 3 in the other.
    ASSERT_EQ(pal.count, 16u);
    for (size_t e = 0; e < 16; ++e) {
      EXPECT_EQ(Bytes(&pal.entries[4 * e], &pal.entries[4 * e + 3]),
                Bytes(&c.file.palette[3 * e], &c.file.palette[3 * e + 3]));
    }
  }
}

// Opens with the palette kept. An indexed file then gives one index a pixel and its PLTE as the
// table of colours; a file without a palette gives one colour key a pixel and an empty table.
TEST(PngRowSource, ByColourRowsAreIndicesOrColours) {
  // A 4-bit file for SKY, an 8-bit image: by colour the depths may differ, and the rows hold 6
  // unpacked values where the file's have 3 bytes.
  const GenImage four = drawnImage("four", 6, 4, 4, 16, 9);
  const RawPng indexed = indexedPicture(four);
  const RawPng rgba = patternPng(PngColour::RgbAlpha, 8, 6, 4);
  Rig r;
  const std::unique_ptr<RowSource> byIndex = r.rig.open(kSky, handMadePng(indexed), true);
  ASSERT_NE(byIndex, nullptr);
  EXPECT_EQ(byIndex->content(), RowContent::Indices);
  std::vector<uint32_t> plte;
  for (size_t e = 0; e < 16; ++e) {
    plte.push_back(
        rgbKey(indexed.palette[3 * e], indexed.palette[3 * e + 1], indexed.palette[3 * e + 2]));
  }
  EXPECT_EQ(std::vector<uint32_t>(byIndex->tableColours().begin(), byIndex->tableColours().end()),
            plte);
  std::vector<Row> indices;
  for (const Bytes& row : indexed.rows) {
    Row out;
    for (uint32_t x = 0; x < 6; ++x) out.push_back(pixelBits(row, x, 4));
    indices.push_back(out);
  }
  EXPECT_EQ(readPass(*byIndex, r.rig.rec(kSky)).rows, indices);

  Rig opaque;
  RawPng solid = rgba;
  for (Bytes& row : solid.rows) {
    // Makes the picture opaque, so that see-through pixels can't have it refused; the expected
    // keys leave the alpha out.
    for (size_t x = 0; x < 6; ++x) row[4 * x + 3] = 255;
  }
  const std::unique_ptr<RowSource> byColour = opaque.rig.open(kSky, handMadePng(solid), true);
  ASSERT_NE(byColour, nullptr);
  EXPECT_EQ(byColour->content(), RowContent::Colours);
  EXPECT_TRUE(byColour->tableColours().empty());
  std::vector<Row> colours;
  for (const Bytes& row : solid.rows) {
    Row out;
    for (size_t x = 0; x < 6; ++x)
      out.push_back(rgbKey(row[4 * x], row[4 * x + 1], row[4 * x + 2]));
    colours.push_back(out);
  }
  EXPECT_EQ(readPass(*byColour, opaque.rig.rec(kSky)).rows, colours);
}

// An interlaced file gives the rows of the same file uninterlaced: from a
// rows file beside it, removed when the source goes; or, making no file,
// from bands of memory, each of which decodes the file again.
TEST(PngRowSource, InterlacedRowsComeWholeFromARowsFileOrFromBands) {
  // 13 by 11 isn't a multiple of Adam7's 8 by 8 block, so the passes end unevenly at the right and
  // bottom edges.
  const GenImage big = drawnImage("BIG", 13, 11, 24, 0, 20);
  gen::GenArchive archive = gen::archiveOf({big});
  RawPng plain = rgbPicture(big);
  RawPng interlaced = plain;
  interlaced.header.interlaced = true;
  const std::vector<Row> want = asRows(topDownRows(big));
  const uint32_t rowBytes = 13 * 3;

  struct Case {
    const char* what;
    bool rowsFile;
    size_t bandBytes;
  };
  // A row is 39 bytes, so 3 * 39 + 5 = 122 bytes hold three rows with 5 to spare, and the 11 rows
  // go as 3, 3, 3 and 2. A band of 1 byte is less than a row and must still give one row at a
  // time.
  const Case cases[] = {
      {"a rows file", true, PNG_BAND_BYTES},
      {"one band", false, PNG_BAND_BYTES},
      {"bands of 3 rows", false, 3 * rowBytes + 5},
      {"bands of 1 row", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.addDirectory("img");
    RowSourceRig rig(archive, [&](const ImageTarget& t, Stream& f, bool keep, AllocationText& m) {
      return openPngRows(t, f, c.rowsFile ? &files : nullptr, keep, m, c.bandBytes);
    });
    std::unique_ptr<RowSource> rows = rig.open(0, handMadePng(interlaced, 40));
    ASSERT_NE(rows, nullptr) << rig.refusal()->problem;
    // The rows file exists as soon as the source is open, named after the PNG with an ending
    // added.
    EXPECT_EQ(files.list("img"), c.rowsFile ? std::vector<std::string>{"FILE.tessix-rows"}
                                            : std::vector<std::string>{});
    for (int pass = 0; pass < 2; ++pass) {
      const RowPass p = readPass(*rows, rig.rec(0));
      EXPECT_FALSE(p.refusal) << p.refusal->problem;
      EXPECT_EQ(p.rows, want);
    }
    // Destroying the source is what removes the rows file, so the directory is listed after this.
    rows.reset();
    EXPECT_EQ(files.list("img"), std::vector<std::string>{});
  }
}

// The numbers come from NIB: 6 pixels of 4 bits are 3 bytes a line, and 16 entries of 4 bytes are
// 64. The path given to the open shows up in changedFile, and commit repeats the text for a line.
TEST(PngRowSource, TheDriversTextsAreWordedAsPngReplaceAlwaysHas) {
  Rig r;
  const std::unique_ptr<RowSource> rows =
      r.rig.open(kNib, handMadePng(indexedPicture(image(kNib))), false, "dir/a.png");
  ASSERT_NE(rows, nullptr);
  const ReplaceTexts& t = rows->texts();
  EXPECT_EQ(t.who, "pngReplace");
  EXPECT_EQ(t.writerMemory, "pngReplace() Mallocing bytesPerLine(3) for PNG->BFA I/O");
  EXPECT_EQ(t.readPalette, "pngReplace() Reading BFA palette (64 bytes)");
  EXPECT_EQ(t.palette, "pngReplace() Writing palette to BFA file");
  EXPECT_EQ(t.line, "pngReplace() Writing line (3 bytes) to BFA file");
  EXPECT_EQ(t.commit, t.line);
  EXPECT_EQ(t.changedFile, "pngReplace() Reading PNG file: dir/a.png");
}

}  // namespace
}  // namespace tessix::test
