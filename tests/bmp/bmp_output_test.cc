// bmpOutput: the bytes of the files it writes, its refusals and its fatal
// errors.
#include "bmp/bmp_output.h"

#include <gtest/gtest.h>

#include "base/byte_io.h"
#include "base/fatal_error.h"
#include "support/bmp_file_builder.h"
#include "support/converter_rig.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenImage;

// The file a correct writer gives for an image: 40-byte header, the table
// as given, the stored rows padded to multiples of 4.
std::vector<uint8_t> expectedFile(const GenImage& img, std::vector<uint8_t> table) {
  const uint32_t rowBytes = gen::packedRowBytes(img.xSize, img.bitsPerPixel);
  BmpFields fields;
  fields.width = img.xSize;
  fields.height = img.ySize;
  fields.bits = img.bitsPerPixel;
  fields.table = std::move(table);
  // The whole file is compared byte for byte, so this field has to be right too: bmpOutput is
  // expected to write the table's entry count in both colour fields. A 1024-byte table gives 256,
  // an empty one 0.
  fields.clrImportant = static_cast<uint32_t>(fields.table.size() / 4);
  fields.pixels = padBmpRows(img.pixels, rowBytes, img.ySize);
  return buildBmpFile(fields);
}

// Sizes are written out as literals, so the headers are checked without relying on the builder.
// They hang together: offBits is 54 + 4 * clrUsed and fileSize is offBits + sizeImage. For 13x2 at
// 8 bits that is 54 + 1024 = 1078, two rows of 16 make 32, and the file has 1110 bytes.
struct HeaderCase {
  const char* what;
  uint16_t xSize, ySize;
  uint8_t bits;
  // This is the count in the archive, while clrUsed is the count in the file. They differ where
  // the depth fixes the table: 16 entries become 256 at 8 bits, 256 become 16 at 4 bits, and 4
  // become none at 16 bits.
  uint16_t palEntries;
  uint32_t clrUsed, offBits, sizeImage, fileSize;
};

// GoogleTest finds this overload by argument type and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.what;
}

class BmpOutputHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(BmpOutputHeaders, FileIsTheHeadersTableAndPaddedRows) {
  const HeaderCase& c = GetParam();
  const GenImage img = drawnImage("pic", c.xSize, c.ySize, c.bits, c.palEntries, 9);
  ConverterRig rig(archiveOf({img}), Format::Bmp);
  const std::vector<uint8_t> file = rig.output(0);
  // Messages are checked before sizes, so a run that failed shows its reason rather than a bare
  // size mismatch.
  ASSERT_EQ(rig.fatal(), "");
  EXPECT_EQ(rig.status(), "");  // no refusal
  // The reads below go up to offset 53, so a file of the wrong size ends the test here.
  ASSERT_EQ(file.size(), c.fileSize);
  const ByteReader r(file);
  EXPECT_EQ(r.u16(0), 0x4D42);
  EXPECT_EQ(r.u32(2), c.fileSize);
  EXPECT_EQ(r.u32(10), c.offBits);
  EXPECT_EQ(r.u32(14), 40U);
  // Width and height are signed in a BMP header. A positive height means the rows run from the
  // bottom of the picture up.
  EXPECT_EQ(r.i32(18), c.xSize);
  EXPECT_EQ(r.i32(22), c.ySize);
  EXPECT_EQ(r.u16(26), 1);
  EXPECT_EQ(r.u16(28), c.bits);
  EXPECT_EQ(r.u32(30), 0U);
  EXPECT_EQ(r.u32(34), c.sizeImage);
  EXPECT_EQ(r.u32(46), c.clrUsed);
  EXPECT_EQ(r.u32(50), c.clrUsed);

  std::vector<uint8_t> pal = img.palette;
  // Together the two resizes bring the palette to exactly clrUsed entries: 16 entries (64 bytes)
  // grow to 1024 with zeros, 256 entries for a 4-bit image are cut to 64 bytes, and a clrUsed of 0
  // leaves nothing.
  pal.resize(std::max<size_t>(pal.size(), 4 * c.clrUsed), 0);
  pal.resize(4 * c.clrUsed);
  EXPECT_EQ(file, expectedFile(img, colourTableOf(pal)));
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. For the two-block cases a block is 262144 bytes, which is 256 file rows of
// 1024, so the last 44 of the 300 rows fall in the second block.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpOutputHeaders,
    testing::Values(
        // 8-bit 13x2, full palette: rows of 13 bytes and 3 pad bytes.
        HeaderCase{"eight13x2", 13, 2, 8, 256, 256, 1078, 32, 1110},
        HeaderCase{"eight16noPad", 16, 3, 8, 256, 256, 1078, 48, 1126},
        // 4-bit 64x32: rows of 32 bytes.
        HeaderCase{"four64x32", 64, 32, 4, 16, 16, 118, 1024, 1142},
        // 24-bit 8x2: no table, rows of 24 bytes.
        HeaderCase{"true8x2", 8, 2, 24, 0, 0, 54, 48, 102},
        // 24-bit width 5: rows of 15 bytes padded to 16.
        HeaderCase{"true5x3", 5, 3, 24, 0, 0, 54, 48, 102},
        // 4-bit of odd height: 8x3 has rows of 4 bytes; nothing past them.
        HeaderCase{"four8x3", 8, 3, 4, 16, 16, 118, 12, 130},
        // Rows move in blocks of 256 KiB: these take two, with and without
        // pad bytes, a block ending inside the picture.
        HeaderCase{"eightTwoBlocks", 1023, 300, 8, 256, 256, 1078, 307200, 308278},
        HeaderCase{"eightTwoBlocksNoPad", 1024, 300, 8, 256, 256, 1078, 307200, 308278},
        HeaderCase{"trueTwoBlocks", 341, 300, 24, 0, 0, 54, 307200, 307254},
        // 4-bit odd width: 13 pixels take 7 bytes, padded to 8.
        HeaderCase{"four13x5", 13, 5, 4, 16, 16, 118, 40, 158},
        // 8-bit with 16 palette entries: a 256-entry table, 240 of them zero.
        HeaderCase{"eightPal16", 13, 9, 8, 16, 256, 1078, 144, 1222},
        // 4-bit with 256 palette entries: its first 16 only.
        HeaderCase{"fourPal256", 12, 4, 4, 256, 16, 118, 32, 150},
        // Indexed without palette entries: an all-zero table all the same.
        HeaderCase{"eightNoPal", 7, 2, 8, 0, 256, 1078, 16, 1094},
        HeaderCase{"oneNoPal", 13, 3, 1, 0, 2, 62, 12, 74},
        HeaderCase{"one33x2", 33, 2, 1, 2, 2, 62, 16, 78},
        // 16 and 32-bit: no table, even with palette entries.
        HeaderCase{"sixteen7x3", 7, 3, 16, 4, 0, 54, 48, 102},
        HeaderCase{"thirtyTwo3x2", 3, 2, 32, 0, 0, 54, 24, 78}),
    [](const testing::TestParamInfo<HeaderCase>& p) { return std::string(p.param.what); });

TEST(BmpOutput, PaletteEntryBecomesBlueGreenRedAndKeepsItsFourthByte) {
  GenImage img = drawnImage("pic", 4, 1, 8, 2, 1);
  img.palette = {16, 32, 48, 64, 1, 2, 3, 4};
  ConverterRig rig(archiveOf({img}), Format::Bmp);
  const std::vector<uint8_t> file = rig.output(0);
  // The iterators below reach byte 62, the end of the second table entry (54 + 2 * 4), and must
  // not be formed on a shorter file.
  ASSERT_GE(file.size(), 62U);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 62),
            (std::vector<uint8_t>{48, 32, 16, 64, 3, 2, 1, 4}));
}

TEST(BmpOutput, FirstFileRowIsTheFirstStoredRow) {
  GenImage img = drawnImage("pic", 3, 2, 24, 0, 1);
  // Ascending values make any swap visible: rows must not be flipped, nor the three bytes of a
  // pixel reordered. Each row has 9 bytes and gains 3 zero bytes to reach 12.
  img.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  ConverterRig rig(archiveOf({img}), Format::Bmp);
  const std::vector<uint8_t> file = rig.output(0);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.end()),
            (std::vector<uint8_t>{1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                                  10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}));
}

TEST(BmpOutput, ReadsNothingPastTheImage) {
  GenImage img = drawnImage("pic", 8, 3, 4, 16, 1);
  // These bytes lie right behind the pixels in the archive, so a read that goes too far would
  // carry 0xEE into the file. Rows of 4 bytes need no padding, which leaves the file's pixel part
  // equal to the 12 stored bytes.
  img.trailer = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  ConverterRig rig(archiveOf({img}), Format::Bmp);
  const std::vector<uint8_t> file = rig.output(0);
  ASSERT_EQ(file.size(), 130U);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 118, file.end()), img.pixels);
  // The count covers the whole file, so it also needs the drawn palette and pixels to hold no 0xEE
  // of their own. Keep that in mind when changing the image.
  EXPECT_EQ(std::count(file.begin(), file.end(), 0xEE), 0);
}

TEST(BmpOutput, LeavesTheArchiveAsItWas) {
  ConverterRig rig(archiveOf({drawnImage("a", 13, 9, 8, 256, 1), drawnImage("b", 5, 4, 24, 0, 2)}),
                   Format::Bmp);
  // This has to be a copy, because bytes() gives access to the live archive. One image has a
  // palette and the other has none, so both ways through the writer are covered.
  const std::vector<uint8_t> before = rig.bytes();
  rig.output(0);
  rig.output(1);
  EXPECT_EQ(rig.bytes(), before);
}

TEST(BmpOutput, AfterAReplaceTakesOnlyTheResolutionsFromTheRecords) {
  const GenImage img = drawnImage("pic", 4, 2, 8, 256, 1);
  ConverterRig rig(archiveOf({img}), Format::Bmp);
  // The replacing file differs from what bmpOutput writes in header length, planes and file size.
  // Replace and output run on the same rig, so values read from this file could leak into the next
  // one; only the two resolutions may.
  BmpFields fields;
  fields.infoLen = 124;
  fields.width = 4;
  fields.height = 2;
  fields.bits = 8;
  fields.xPelsPerMeter = 2835;
  fields.yPelsPerMeter = -7;
  fields.planes = 3;
  fields.table = colourTableOf(img.palette);
  fields.pixels = padBmpRows(img.pixels, 4, 2);
  fields.fileSize = 12345;
  rig.changePixels(0);
  ASSERT_EQ(rig.replace(0, buildBmpFile(fields)), "Replaced: pic with dir/image.bmp");

  const std::vector<uint8_t> file = rig.output(0);
  const ByteReader r(file);
  EXPECT_EQ(r.u16(0), 0x4D42);
  EXPECT_EQ(r.u32(2), file.size());
  EXPECT_EQ(r.u16(6), 0);
  EXPECT_EQ(r.u16(8), 0);
  EXPECT_EQ(r.u32(14), 40U);
  EXPECT_EQ(r.u16(26), 1);
  EXPECT_EQ(r.u32(30), 0U);
  EXPECT_EQ(r.i32(38), 2835);
  // The resolution fields are signed, so -7 has to come back as -7.
  EXPECT_EQ(r.i32(42), -7);
}

struct RefusalCase {
  const char* what;
  GenImage image;
  std::string status;
};

// The pixel area has its full size, for example 6 bytes * 2 rows for 4x2 at 12 bits, so that the
// depth or the empty side is the reason for the refusal and not missing data.
GenImage withDepth(uint8_t bits, uint16_t x, uint16_t y) {
  GenImage img;
  img.name = "odd";
  img.xSize = x;
  img.ySize = y;
  img.bitsPerPixel = bits;
  img.pixels.assign(size_t{gen::packedRowBytes(x, bits)} * y, 7);
  return img;
}

std::vector<RefusalCase> refusalCases() {
  std::vector<RefusalCase> cases;
  cases.push_back({"depth12", withDepth(12, 4, 2),
                   "NOT output: odd - BMP takes images of 1, 4, 8, 16, 24 or 32 bits, not 12-bit"});
  cases.push_back({"depth2", withDepth(2, 4, 2),
                   "NOT output: odd - BMP takes images of 1, 4, 8, 16, 24 or 32 bits, not 2-bit"});
  GenImage manyColours = drawnImage("many", 4, 2, 8, 0, 1);
  // One entry more than the limit of 256. The palette bytes grow along with the count, so the
  // image stays consistent in every other way.
  manyColours.palEntries = 257;
  manyColours.palette.assign(257 * 4, 1);
  cases.push_back(
      {"palette257", manyColours,
       "NOT output: many - 257 palette entries, more than the 256 a BMP colour table holds"});
  cases.push_back({"width0", withDepth(8, 0, 3),
                   "NOT output: odd - the image is 0*3 pixels, and a BMP file needs at least 1*1"});
  cases.push_back({"height0", withDepth(24, 5, 0),
                   "NOT output: odd - the image is 5*0 pixels, and a BMP file needs at least 1*1"});
  GenImage shortRecord = drawnImage("short", 8, 4, 8, 0, 1);
  // The record counts 16 bytes ahead of the image data, so 8x4 pixels need 16 + 32 = 48. At 47 it
  // is one byte short.
  shortRecord.recLen = 16 + 31;
  cases.push_back({"recordTooSmall", shortRecord,
                   "NOT output: short - image data (32 bytes at offset 46) is larger than its "
                   "record (47 bytes)"});
  GenImage cut = drawnImage("cut", 8, 4, 8, 0, 1);
  // Only 20 of the 32 pixel bytes are stored, so the archive ends at 46 + 20 = 66 instead of 78.
  // The record length still claims all 32, which gets the image past the record check and on to
  // the check against the archive's end.
  cut.pixels.resize(20);
  cut.recLen = 16 + 32;
  cases.push_back({"pastArchiveEnd", cut,
                   "NOT output: cut - image data (32 bytes at offset 46) runs past the end of the "
                   "archive (66 bytes)"});
  return cases;
}

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.what;
}

class BmpOutputRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(BmpOutputRefusals, AreRefusedBeforeAnyFileIsTouched) {
  const RefusalCase& c = GetParam();
  ConverterRig rig(archiveOf({c.image}), Format::Bmp);
  // bmpOutputRefusal gives the reason and refusalText makes the status line from it. The same line
  // must appear below when the output is called directly.
  EXPECT_EQ(refusalText(Mode::Output, rig.catalog(), 0, bmpOutputRefusal(rig.catalog(), 0)),
            c.status);
  // Even when called without asking first, nothing is read or written.
  const std::vector<uint8_t> file = rig.output(0);
  // A refusal is reported as a status and must not end the run as a fatal error does.
  EXPECT_EQ(rig.fatal(), "");
  EXPECT_TRUE(file.empty());
  EXPECT_EQ(rig.status(), c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpOutputRefusals, testing::ValuesIn(refusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& p) {
                           return std::string(p.param.what);
                         });

TEST(BmpOutput, AcceptsEveryImageOfTheSampleArchive) {
  const gen::GenArchive demo = gen::demoArchive();
  ConverterRig rig(demo, Format::Bmp);
  for (int i = 0; i < static_cast<int>(demo.images.size()); ++i) {
    // A false result means there is no refusal. The images are only asked about here; no file is
    // written.
    EXPECT_FALSE(bmpOutputRefusal(rig.catalog(), i)) << i;
  }
}

// The budget is the number of bytes the stream takes before its writes fail.
struct WriteFailure {
  size_t budget;
  std::string message;
};

TEST(BmpOutput, EachFailedWriteEndsTheRunWithItsMessage) {
  ConverterRig rig(archiveOf({drawnImage("pic", 13, 2, 8, 256, 1)}), Format::Bmp);
  // The file consists of 14 + 40 header bytes, 1024 table bytes and two rows of 16. Budgets on
  // both sides of a boundary show which write fails: 13 stops in the file header, 14 lets it
  // through and stops at the info header. A budget of 1100 lies in the second row (1078 + 16 =
  // 1094), and the message still gives the length of one row.
  const std::vector<WriteFailure> cases = {
      {0, "bmpOutput() Writing BMP File Header to file: dir/image.bmp"},
      {13, "bmpOutput() Writing BMP File Header to file: dir/image.bmp"},
      {14, "bmpOutput() Writing BMP Info Header to file: dir/image.bmp"},
      {54, "bmpOutput() Writing palette (1024 bytes) to file: dir/image.bmp"},
      {1077, "bmpOutput() Writing palette (1024 bytes) to file: dir/image.bmp"},
      {1078, "bmpOutput() Writing bytesPerLine(16) to file: dir/image.bmp"},
      {1100, "bmpOutput() Writing bytesPerLine(16) to file: dir/image.bmp"},
  };
  for (const WriteFailure& c : cases) {
    // Each case gets a new stream, while the rig can be shared because output leaves the archive
    // as it was.
    MemoryStream file;
    file.failWritesAfter(c.budget);
    try {
      AllocationText memory;
      bmpOutput(rig.formats().bmp, ImageTarget{rig.catalog(), 0, rig.imagePath}, rig.archive(),
                file, memory);
      // Without this line a call that threw nothing would pass unnoticed.
      ADD_FAILURE() << "no error with a budget of " << c.budget;
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.budget;
    }
  }
}

TEST(BmpOutput, AnArchiveThatShrankEndsTheRunWithTheReadMessages) {
  ConverterRig rig(archiveOf({drawnImage("pic", 13, 2, 8, 256, 1)}), Format::Bmp);
  // The offset is taken while the archive is still whole. The cuts come after the rig is set up,
  // so they show up as failed reads and not as a refusal.
  const size_t palOff = rig.palOff(0);
  // Cut in the palette, then in the second row.
  rig.bytes().resize(palOff + 100);
  rig.output(0);
  EXPECT_EQ(rig.fatal(), "bmpOutput() Reading BFA palette (1024 bytes)");
  // This makes the archive longer again, with zeros in place of the lost bytes. The palette and
  // the first row of 13 can now be read, and the second row ends after 5 bytes.
  rig.bytes().resize(palOff + 1024 + 13 + 5);
  rig.output(0);
  EXPECT_EQ(rig.fatal(), "bmpOutput() Reading LineLen(13) bytes from BFA file");
}

}  // namespace
}  // namespace tessix::test
