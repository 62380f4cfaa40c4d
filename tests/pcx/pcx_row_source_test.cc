// The PCX row source on its own, as the replace driver sees it: which check
// refuses a file when several would, with what cause and texts; the rows it
// gives in each content, top first, the same again in a second pass; and
// the fatal texts it words the driver's steps with.
#include "pcx/pcx_row_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "pcx_file_builder.h"
#include "support/row_source_rig.h"

namespace tessix::test {
namespace {

// Builds small PCX files as byte vectors, opens them through openPcxRows() against a five-image
// archive and compares what comes back with values worked out from the same drawn pictures and
// palettes. An open gives either a row source or null with the refusal left in the rig, so the
// tests look at the refusal or at the rows accordingly. Rows are read with readPass(), twice over,
// because a source must be able to start again. Each test makes its own Rig, and the header record
// in it is rewritten from one open to the next.
constexpr uint16_t kW = 7, kH = 3;

// The images the files go into: every depth and record a check looks at.
enum Image { kHigh, kEight, kRgb, kNoPal, kLineLen, kImages };

// Pushed in the order of enum Image, whose values serve as the archive's indices in open() and
// rec(). A new image needs its place in both lists, or the cases silently go to the wrong record.
gen::GenArchive images() {
  gen::GenArchive a;
  a.images.push_back(gen::drawnImage("HIGH", kW, kH, 16, 0, 1));
  a.images.push_back(gen::drawnImage("EIGHT", kW, kH, 8, 16, 2));
  a.images.push_back(gen::drawnImage("RGB", kW, kH, 24, 0, 3));
  a.images.push_back(gen::drawnImage("NOPAL", kW, kH, 8, 0, 4));
  gen::GenImage line = gen::drawnImage("LINELEN", kW, kH, 8, 16, 5);
  line.lineLen = kW + 2;
  // Three rows of 9 bytes make 27, so the pixel data agrees with the record's lineLen and the case
  // is about the row length alone: 9 bytes where 7 pixels of 8 bits need 7.
  line.pixels.resize(size_t{kW + 2} * kH);
  a.images.push_back(line);
  return a;
}

// The images' rig: the record each open reads the file's header into.
struct Rig {
  PcxHdr header;
  // The lambda holds this, so that each open fills the header of this very object. A copied Rig
  // would go on writing into the header of the one it was copied from.
  RowSourceRig rig{images(), [this](const ImageTarget& t, Stream& f, bool keep, AllocationText& m) {
                     return openPcxRows(header, t, f, keep, m);
                   }};
};

const std::string kPath = "img/FILE.pcx";

// One value a byte or a pixel, as a pass gives its rows.
template <class T>
std::vector<std::vector<uint32_t>> values(const std::vector<T>& rows) {
  // Widened to 32 bits so that byte rows compare directly with a pass's rows, which hold whole
  // colour keys as well as bytes and indices.
  std::vector<std::vector<uint32_t>> out;
  for (const T& row : rows) out.emplace_back(row.begin(), row.end());
  return out;
}

// A picture for an image of the rig, as a PCX file would hold it.
PcxFile eightBitFile() {
  return pcxFor8Bit(gen::drawnImage("X", kW, kH, 8, 256, 9), 8, distinctPalette(3));
}
PcxFile rgbFile() {
  return pcxFor24Bit(gen::drawnImage("X", kW, kH, 24, 0, 10), 8);
}

TEST(PcxRowSource, EachFileIsRefusedByTheFirstCheckItFails) {
  const std::string& path = kPath;
  const Bytes good = eightBitFile().bytes();
  // Takes the file by value: a change stays in that case's copy and the cases cannot affect one
  // another.
  const auto with = [](PcxFile f, auto change) {
    change(f);
    return f.bytes();
  };
  // A file of another kind: neither cut short nor PCX.
  const Bytes notPcx = with(eightBitFile(), [](PcxFile& f) {
    f.manufacturer = 0;
    // xmax is inclusive, so 9 makes the file 10 pixels wide where the images have 7. The size
    // check would refuse it too, which is what shows that the PCX check runs first.
    f.xmax = 9;  // and the wrong size
  });
  const std::string notPcxText = path + " is not a PCX file (its first bytes are 00 05 01 08)";
  // Gives a file three faults at once: one bit in one plane, lines of 0 bytes and no palette
  // block. Whichever refusal comes out tells which check ran first. The lines are encoded at 1
  // byte, enough for 7 one-bit pixels, before the header's length is spoiled.
  const auto mono = [&](PcxFile& f) {
    f.bitsPerPixel = 1;
    f.lines = indexLines(std::vector<Bytes>(kH, Bytes(kW, 1)), 1, 1, 1);
    f.bytesPerLine = 0;  // and lines too short
    f.withPalette = false;
  };
  struct Case {
    const char* what;
    int image;
    Bytes file;
    bool keep;
    RefusalCause cause;
    std::string problem;
    // Empty for the causes other than Damaged.
    std::string fatal;  // a damaged file's, in a real run
    bool headerRead;    // the file's header went into the record
  };
  // The order cases carry a second fault that a later check would catch, so swapping two checks
  // changes the expected cause or text. The order they pin down is: whole header, the image's
  // depth, its record, entries to keep, PCX signature, size, 1-bit, planes, line length, palette.
  const std::vector<Case> table = {
      {"empty",
       kEight,
       {},
       false,
       RefusalCause::Damaged,
       path + " ends inside its PCX header",
       "pcxReplace() Reading PCX Header from file: " + path,
       false},
      {"header cut short, before the image's depth", kHigh, Bytes(good.begin(), good.begin() + 127),
       false, RefusalCause::Damaged, path + " ends inside its PCX header",
       "pcxReplace() Reading PCX Header from file: " + path, false},
      {"the depth before the file", kHigh, notPcx, false, RefusalCause::Unsupported,
       "sorry, 16-bit image replace not supported", "", true},
      {"the record before the file", kLineLen, notPcx, false, RefusalCause::Record,
       "image rows are 9 bytes (lineLen) but 7 pixels of 8 bits make 7", "", true},
      {"by colour, no entries to keep before the file", kNoPal, notPcx, true, RefusalCause::Record,
       "the image has no palette entries to keep", "", true},
      {"without -k no entries are needed", kNoPal, notPcx, false, RefusalCause::File, notPcxText,
       "", true},
      {"not PCX before its size", kEight, notPcx, false, RefusalCause::File, notPcxText, "", true},
      {"the size before 1 bit in one plane", kEight,
       with(eightBitFile(),
            [&](PcxFile& f) {
              mono(f);
              // Also inclusive: rows 0 to 3 make 4, hence the 7*4 in the text against the image's
              // 7*3.
              f.ymax = kH;
            }),
       false, RefusalCause::File,
       path + " must be 7*3 8-bit (it is 7*4, 1 plane of 1 bit); make it 7*3 pixels (GIMP: Image "
              "> Canvas Size)",
       "", true},
      {"1 bit in one plane before its line length", kRgb, with(eightBitFile(), mono), false,
       RefusalCause::File,
       path + " is 1-bit, whose colours viewers disagree on: save it as an 8-bit file", "", true},
      {"three planes for an 8-bit image, plainly", kEight, rgbFile().bytes(), false,
       RefusalCause::File,
       path + " must be 7*3 8-bit (it is 7*3, 3 planes of 8 bits); save it indexed with the "
              "image's palette, or replace with -k",
       "", true},
      {"the line length before the palette", kEight,
       with(eightBitFile(),
            [](PcxFile& f) {
              // One byte short of the 7 pixels, and the palette is missing as well, so the line
              // length has to be looked at first.
              f.bytesPerLine = 6;
              f.withPalette = false;
            }),
       false, RefusalCause::File,
       path + " lines are 6 bytes (bytesPerLine), too short for 7 pixels", "", true},
      {"no palette block before data that runs out", kEight,
       with(eightBitFile(),
            [](PcxFile& f) {
              // The 800 bytes also make the file long enough for a palette block: 128 + 800 = 928,
              // and the byte 769 from the end, at offset 159, is 0xC0 and not 12. With the short
              // data of the next case the file ends too early to look there, which counts as
              // damage instead.
              f.codes = Bytes(800, 0xC0);  // runs of nothing: no pixels at all
              f.withPalette = false;
            }),
       false, RefusalCause::File,
       path + " has no 256-colour palette at its end (no byte 12 before the last 768 bytes)", "",
       true},
      {"too short for a palette block", kEight,
       with(eightBitFile(), [](PcxFile& f) { f.withPalette = false; }), true, RefusalCause::Damaged,
       path + " ends before its 256-colour palette",
       "pcxReadPal() Reading PCX palette from file: " + path, true},
  };
  Rig r;
  for (const Case& c : table) {
    r.header = PcxHdr{};
    // A mark left in the record before the open. After a header that is cut short it must still be
    // there, which shows that no part of the header was copied in.
    r.header.hDpi = 1234;
    EXPECT_EQ(r.rig.open(c.image, c.file, c.keep, kPath), nullptr) << c.what;
    ASSERT_TRUE(r.rig.refusal()) << c.what;
    const Refusal& refusal = *r.rig.refusal();
    EXPECT_EQ(refusal.cause, c.cause) << c.what;
    EXPECT_EQ(refusal.problem, c.problem) << c.what;
    EXPECT_EQ(refusal.fatal, c.fatal) << c.what;
    EXPECT_FALSE(refusal.wholeLine) << c.what;
    if (c.headerRead) {
      // first() needs the full header length in the file. The two cases that are shorter, with 0
      // and 127 bytes, have headerRead false and take the other branch.
      EXPECT_EQ(pcxHdrBytes(r.header),
                pcxHdrBytes(pcxHdrFromBytes(std::span(c.file).first<PCX_HDR_LEN>())))
          << c.what;
    } else {
      EXPECT_EQ(r.header.hDpi, 1234) << c.what << ": the record keeps its header";
    }
  }
}

// The stored rows of an image, top first: what a plain replace gives.
std::vector<Bytes> topFirst(const gen::GenImage& img, size_t rowLen) {
  std::vector<Bytes> rows;
  // Images are stored bottom row first, so the walk starts at the last one. The test comes before
  // the decrement because y is unsigned: with 3 rows, y is 2, 1, 0 and the loop ends without using
  // a wrapped value.
  for (size_t y = img.ySize; y-- > 0;) {
    const auto from = img.pixels.begin() + static_cast<ptrdiff_t>(y * rowLen);
    rows.emplace_back(from, from + static_cast<ptrdiff_t>(rowLen));
  }
  return rows;
}

// Two passes, each from start(): the second gives the rows again.
void expectTwoPasses(RowSourceRig& rig, RowSource& rows, int image,
                     const std::vector<std::vector<uint32_t>>& want, const char* what) {
  for (int pass = 0; pass < 2; ++pass) {
    const RowPass p = readPass(rows, rig.rec(image));
    // The refusal's text is read only when the expectation fails, that is when there is a refusal
    // to read from; the same holds for the messages after a failed open.
    EXPECT_FALSE(p.refusal) << what << ", pass " << pass << ": " << p.refusal->problem;
    EXPECT_EQ(p.rows, want) << what << ", pass " << pass;
  }
}

TEST(PcxRowSource, PlainRowsAreTheStoredRowsTopFirstWithTheTablesEntries) {
  Rig r;
  const Bytes pal = distinctPalette(3);
  const gen::GenImage eight = gen::drawnImage("X", kW, kH, 8, 256, 9);
  const gen::GenImage rgb = gen::drawnImage("X", kW, kH, 24, 0, 10);
  // An indexed file for a 24-bit image: each index's colour.
  std::vector<Bytes> colours = topFirst(eight, kW);
  for (Bytes& row : colours) {
    // Collected apart and assigned afterwards, since the loop is still reading the row. Index 5
    // takes palette bytes 15 to 17, and a row grows from 7 bytes to 21.
    Bytes out;
    for (const size_t i : row) out.insert(out.end(), {pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]});
    row = out;
  }
  struct Case {
    const char* what;
    int image;
    Bytes file;
    std::vector<Bytes> rows;
    bool paletteWritten;
  };
  // The wanted rows are 7 or 21 bytes long, so anything a file's lines hold past the seventh pixel
  // must not reach the image.
  const std::vector<Case> table = {
      {"one 8-bit plane, 8-bit image", kEight, pcxFor8Bit(eight, 9, pal, 0xEE).bytes(),
       topFirst(eight, kW), true},
      {"three planes, 24-bit image", kRgb, pcxFor24Bit(rgb, 8, 0xEE).bytes(), topFirst(rgb, 3 * kW),
       false},
      {"one 8-bit plane, 24-bit image", kRgb, pcxFor8Bit(eight, 8, pal).bytes(), colours, false},
  };
  for (const Case& c : table) {
    const std::unique_ptr<RowSource> rows = r.rig.open(c.image, c.file, false, kPath);
    ASSERT_TRUE(rows) << c.what << ": " << r.rig.refusal()->problem;
    EXPECT_EQ(rows->content(), RowContent::StoredBytes) << c.what;
    EXPECT_EQ(rows->order(), RowOrder::TopDown) << c.what;
    EXPECT_TRUE(rows->tableColours().empty()) << c.what;
    expectTwoPasses(r.rig, *rows, c.image, values(c.rows), c.what);
    const FilePalette& palette = rows->palette();
    EXPECT_EQ(palette.write, c.paletteWritten) << c.what;
    EXPECT_FALSE(palette.archiveFourthBytes) << c.what;
    if (!c.paletteWritten) {
      EXPECT_EQ(palette.count, 0u) << c.what;
      continue;
    }
    // The image's 16 entries from the file's 256 colours, fourth bytes 0.
    EXPECT_EQ(palette.count, 16u) << c.what;
    Bytes want(1024, 0);
    // Three bytes a colour become four: entry 2 goes from bytes 6 to 8 of the file's palette to
    // bytes 8 to 10, and byte 11 stays 0. Entries 16 to 255 must stay zero too, though the file
    // has colours for them.
    for (size_t e = 0; e < 16; ++e) std::copy_n(&pal[3 * e], 3, &want[4 * e]);
    EXPECT_EQ(Bytes(palette.entries.begin(), palette.entries.end()), want) << c.what;
  }
}

TEST(PcxRowSource, ByColourRowsAreTheFilesIndicesOrColoursTopFirst) {
  Rig r;
  std::vector<Bytes> indices;
  for (unsigned y = 0; y < kH; ++y) {
    Bytes row;
    // Values stay below 8, so the same picture fits three 1-bit planes as well as 4 and 8 bits.
    // The first row is 0, 3, 6, 1, 4, 7, 2: seven different indices, which shows up pixels out of
    // order.
    for (unsigned x = 0; x < kW; ++x) row.push_back(static_cast<uint8_t>((x * 3 + y * 5) % 8));
    indices.push_back(row);
  }
  // The header's 16 colours, red and blue apart.
  Bytes map;
  // No value wraps: red falls from 250 to 115, green ends at 75 and blue at 168. Entry 1 is 241,
  // 5, 14.
  for (uint8_t e = 0; e < 16; ++e)
    map.insert(map.end(), {uint8_t(250 - e * 9), uint8_t(e * 5), uint8_t(e * 11 + 3)});
  const auto keys = [](const Bytes& table, size_t entries) {
    std::vector<uint32_t> out;
    for (size_t e = 0; e < entries; ++e)
      out.push_back(rgbKey(table[3 * e], table[3 * e + 1], table[3 * e + 2]));
    return out;
  };
  const auto indexedFile = [&](uint8_t bits, uint8_t planes, uint16_t bytesPerLine) {
    PcxFile f;
    f.xmax = kW - 1;
    f.ymax = kH - 1;
    f.bitsPerPixel = bits;
    f.planes = planes;
    f.bytesPerLine = bytesPerLine;
    // Set in all three files, the 8-bit one included, so that case also shows the palette block
    // being used in place of the header's colours.
    f.colorMap = map;
    f.lines = indexLines(indices, bits, planes, bytesPerLine);
    f.withPalette = bits == 8;
    f.palette = distinctPalette(6);
    return f.bytes();
  };
  struct Case {
    const char* what;
    Bytes file;
    std::vector<uint32_t> table;
  };
  // The table is as long as the depth can index: 256 for 8 bits, 16 for 4 bits, and 8 for three
  // planes of one bit, although the header holds 16.
  const std::vector<Case> table = {
      {"one 8-bit plane: the palette block", indexedFile(8, 1, 8), keys(distinctPalette(6), 256)},
      {"one 4-bit plane: the header's 16", indexedFile(4, 1, 5), keys(map, 16)},
      {"three 1-bit planes: the header's first 8", indexedFile(1, 3, 2), keys(map, 8)},
  };
  for (const Case& c : table) {
    const std::unique_ptr<RowSource> rows = r.rig.open(kEight, c.file, true, kPath);
    ASSERT_TRUE(rows) << c.what << ": " << r.rig.refusal()->problem;
    EXPECT_EQ(rows->content(), RowContent::Indices) << c.what;
    EXPECT_EQ(rows->order(), RowOrder::TopDown) << c.what;
    const std::span<const uint32_t> got = rows->tableColours();
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end()), c.table) << c.what;
    expectTwoPasses(r.rig, *rows, kEight, values(indices), c.what);
  }

  // Three planes: each pixel's colour, red from the first plane.
  const gen::GenImage rgb = gen::drawnImage("X", kW, kH, 24, 0, 10);
  std::vector<std::vector<uint32_t>> colours;
  for (const Bytes& row : topFirst(rgb, 3 * kW)) {
    std::vector<uint32_t> keyRow;
    for (size_t x = 0; x < kW; ++x)
      keyRow.push_back(rgbKey(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    colours.push_back(keyRow);
  }
  // A three-plane file is refused for this 8-bit image in a plain replace; with keep set it is
  // accepted, and a row holds 7 colour keys instead of 21 bytes.
  const std::unique_ptr<RowSource> rows =
      r.rig.open(kEight, pcxFor24Bit(rgb, 9, 0x42).bytes(), true, kPath);
  ASSERT_TRUE(rows) << r.rig.refusal()->problem;
  EXPECT_EQ(rows->content(), RowContent::Colours);
  EXPECT_TRUE(rows->tableColours().empty());
  expectTwoPasses(r.rig, *rows, kEight, colours, "three planes");
}

// Data that runs out is found where it runs out, in every pass and every
// content: the rows before it come, the row it cuts is refused as damaged.
TEST(PcxRowSource, DataThatRunsOutIsRefusedAtTheRowItCuts) {
  Rig r;
  Bytes cutRgb = rgbFile().bytes();
  cutRgb.resize(cutRgb.size() - 3);  // into the last scan line's blue plane
  PcxFile intoPalette = eightBitFile();
  intoPalette.codes = intoPalette.encodedLines();
  // The palette block follows directly on the shortened data. Its leading 12 would decode as an
  // ordinary pixel, so the reader has to stop where the block begins and not at the end of the
  // file.
  intoPalette.codes.resize(intoPalette.codes.size() - 2);  // the last line reads the byte 12
  struct Case {
    const char* what;
    int image;
    Bytes file;
    bool keep;
  };
  const std::vector<Case> table = {
      {"three planes, plainly", kRgb, cutRgb, false},
      {"three planes by colour", kEight, cutRgb, true},
      {"one 8-bit plane into its palette block, plainly", kEight, intoPalette.bytes(), false},
      {"one 8-bit plane into its palette block, by colour", kEight, intoPalette.bytes(), true},
  };
  for (const Case& c : table) {
    const std::unique_ptr<RowSource> rows = r.rig.open(c.image, c.file, c.keep, kPath);
    // The open succeeds, since the header and any palette needed are whole; the missing data comes
    // to light when the rows are read.
    ASSERT_TRUE(rows) << c.what << ": " << r.rig.refusal()->problem;
    for (int pass = 0; pass < 2; ++pass) {
      const RowPass p = readPass(*rows, r.rig.rec(c.image));
      ASSERT_TRUE(p.refusal) << c.what << ", pass " << pass;
      // Two whole rows, then the refusal. It belongs to the reading of the third row and not to
      // the finish step, and the second pass must meet it at the same place.
      EXPECT_EQ(p.rows.size(), kH - 1u) << c.what << ", pass " << pass;
      EXPECT_FALSE(p.refusedInFinish) << c.what;
      EXPECT_EQ(p.refusal->cause, RefusalCause::Damaged) << c.what;
      EXPECT_EQ(p.refusal->problem, kPath + " ends before its last scan line") << c.what;
      EXPECT_EQ(p.refusal->fatal, "pcxReplace() Reading PCX data from file: " + kPath) << c.what;
    }
  }
}

// The file's 10 bytes a plane and the image's 21 bytes a row (7 pixels of 3 bytes) differ on
// purpose, so a text that quotes the wrong length is noticed.
TEST(PcxRowSource, TextsNameTheFilesLinesAndTheImagesRows) {
  Rig r;
  // 24-bit, the file's lines 10 bytes a plane: the stored row is 21 bytes.
  const std::unique_ptr<RowSource> rows = r.rig.open(
      kRgb, pcxFor24Bit(gen::drawnImage("X", kW, kH, 24, 0, 10), 10).bytes(), false, kPath);
  ASSERT_TRUE(rows);
  const ReplaceTexts& t = rows->texts();
  EXPECT_EQ(t.who, "pcxReplace");
  EXPECT_EQ(t.writerMemory, "pcxReplace() Mallocing bytesPerLine(10) for PCX->BFA I/O");
  EXPECT_EQ(t.readPalette, "");
  EXPECT_EQ(t.palette, "pcxReplace() Writing palette to BFA file");
  EXPECT_EQ(t.line, "pcxReplace() Writing line (21 bytes) to BFA file");
  EXPECT_EQ(t.commit, t.line);
  EXPECT_EQ(t.changedFile, "pcxReplace() Reading PCX data from file: img/FILE.pcx");
}

}  // namespace
}  // namespace tessix::test
