// bmpReplace: what each file does to the archive, its refusals and its
// fatal errors, and that no failure leaves a byte of the archive changed.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "support/bmp_file_builder.h"
#include "support/converter_rig.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenImage;

// This text holds only for an image named "pic" and the rig's usual imagePath; a test that changes
// either must build its own.
const char* const kReplaced = "Replaced: pic with dir/image.bmp";

// The file a careful writer makes for an image: headers, the table of its
// palette (`entries` entries; missing ones zero), padded rows.
BmpFields fileFor(const GenImage& img, uint32_t entries) {
  BmpFields fields;
  fields.width = img.xSize;
  fields.height = img.ySize;
  fields.bits = img.bitsPerPixel;
  std::vector<uint8_t> pal = img.palette;
  // The resize works both ways: missing entries are added as zeros, and a count below the
  // palette's cuts it, so 4 entries of a 16-entry palette leave 16 bytes. With 0 the file has no
  // table.
  pal.resize(size_t{4} * entries, 0);
  fields.table = colourTableOf(pal);
  fields.pixels =
      padBmpRows(img.pixels, gen::packedRowBytes(img.xSize, img.bitsPerPixel), img.ySize);
  return fields;
}

// The archive an image's replacement should leave: `target` with its
// palette's first `entries` entries and all its pixels taken from `source`.
std::vector<uint8_t> archiveWith(GenImage target, const GenImage& source, size_t entries) {
  // Both palettes must hold at least `entries` entries, as nothing here checks it. A count of 0
  // copies none and keeps the target's palette whole. The target is a copy, so the caller's image
  // does not change.
  std::copy(source.palette.begin(),
            source.palette.begin() + static_cast<std::ptrdiff_t>(4 * entries),
            target.palette.begin());
  target.pixels = source.pixels;
  return gen::buildArchive(archiveOf({target}));
}

TEST(BmpReplace, RoundTripOfEveryDepthAndOddSizeLeavesTheArchiveByteIdentical) {
  struct Shape {
    uint16_t x, y;
    uint8_t bits;
    uint16_t pal;
  };
  // The shapes mix rows with and without pad bytes, palettes smaller and larger than the depth's
  // table, and images of a single pixel.
  const std::vector<Shape> shapes = {
      {13, 2, 8, 256}, {16, 5, 8, 256}, {13, 9, 8, 16},  {7, 3, 8, 0},  {64, 32, 4, 16},
      {8, 3, 4, 16},   {13, 5, 4, 16},  {12, 4, 4, 256}, {3, 7, 4, 2},  {13, 3, 1, 2},
      {33, 2, 1, 0},   {1, 1, 1, 2},    {8, 2, 24, 0},   {5, 3, 24, 0}, {7, 5, 24, 3},
      {7, 3, 16, 0},   {5, 2, 16, 4},   {3, 2, 32, 0},   {1, 1, 32, 0}};
  gen::GenArchive archive;
  for (size_t n = 0; n < shapes.size(); ++n) {
    const Shape& s = shapes[n];
    GenImage img =
        drawnImage("i" + std::to_string(n), s.x, s.y, s.bits, s.pal, static_cast<uint32_t>(n));
    // Bits past the last pixel of a row go through as they are.
    const uint32_t rowBytes = gen::packedRowBytes(s.x, s.bits);
    if (s.bits < 8 && (uint32_t{s.x} * s.bits) % 8 != 0) {
      // The leftmost pixel sits in the high bits, so the lowest bit of the last byte is spare in
      // such rows. At 13 pixels of 4 bits, 52 bits fill 7 bytes and leave 4 bits over. Setting one
      // shows whether spare bits survive the trip.
      for (size_t y = 0; y < s.y; ++y) img.pixels[y * rowBytes + rowBytes - 1] |= 0x01;
    }
    archive.images.push_back(img);
  }
  ConverterRig rig(archive, Format::Bmp);
  const std::vector<uint8_t> original = rig.bytes();
  std::vector<std::vector<uint8_t>> files;
  for (int i = 0; i < static_cast<int>(shapes.size()); ++i) {
    // All files are written before anything is spoiled, so each one comes from the intact archive.
    files.push_back(rig.output(i));
    ASSERT_EQ(rig.fatal(), "") << i;
  }
  // Spoil every byte a file can give back: the pixels, and the palette
  // entries that a colour table carries.
  for (size_t n = 0; n < shapes.size(); ++n) {
    const int i = static_cast<int>(n);
    // A table holds 2, 16 or 256 entries at 1, 4 or 8 bits, and deeper images have none.
    const size_t tableEntries = shapes[n].bits <= 8 ? size_t{1} << shapes[n].bits : 0;
    const size_t from = rig.palOff(i);
    // Only entries that the file carries may be spoiled, since the rest could not be restored. The
    // 4-bit image with 256 entries has its first 16 spoiled (64 bytes), and the 24-bit image with
    // 3 entries has none.
    const size_t palBytes = 4 * std::min<size_t>(shapes[n].pal, tableEntries);
    // An XOR with a nonzero value changes every byte whatever it held, which overwriting with a
    // constant would not guarantee.
    for (size_t k = 0; k < palBytes; ++k) rig.bytes()[from + k] ^= 0xA5;
    for (size_t k = rig.pixOff(i); k < rig.pixOff(i) + archive.images[n].pixels.size(); ++k) {
      rig.bytes()[k] ^= 0x5A;
    }
  }
  // If the spoiling had no effect, the final comparison would prove nothing.
  ASSERT_NE(rig.bytes(), original);
  for (int i = 0; i < static_cast<int>(shapes.size()); ++i) {
    rig.imagePath = "dir/i" + std::to_string(i) + ".bmp";
    EXPECT_EQ(rig.replace(i, files[static_cast<size_t>(i)]),
              "Replaced: i" + std::to_string(i) + " with dir/i" + std::to_string(i) + ".bmp");
  }
  // One comparison of the whole archive after the last replace also catches a write that landed in
  // a neighbouring image.
  EXPECT_EQ(rig.bytes(), original);
}

TEST(BmpReplace, AnEightBitImageWithSixteenEntriesTakesTheFirstSixteenOfAFullTable) {
  const GenImage target = drawnImage("pic", 13, 4, 8, 16, 1);
  const GenImage source = drawnImage("pic", 13, 4, 8, 256, 2);
  ConverterRig rig(archiveOf({target}), Format::Bmp);
  const std::vector<uint8_t> file = buildBmpFile(fileFor(source, 256));
  ASSERT_EQ(file.size(), 1078U + 4 * 16);  // rows of 13 bytes read as 16
  EXPECT_EQ(rig.replace(0, file), kReplaced);
  EXPECT_EQ(rig.bytes(), archiveWith(target, source, 16));
}

TEST(BmpReplace, ATableEntryBecomesRedGreenBlueWithItsFourthByte) {
  GenImage target = drawnImage("pic", 4, 1, 8, 1, 1);
  ConverterRig rig(archiveOf({target}), Format::Bmp);
  BmpFields fields = fileFor(target, 256);
  // The file stores blue, green, red and a fourth byte, so 48, 32, 16, 64 must reach the archive
  // as 16, 32, 48, 64. The image has one palette entry, so of the 256 in the table only this one
  // is taken.
  fields.table[0] = 48;
  fields.table[1] = 32;
  fields.table[2] = 16;
  fields.table[3] = 64;
  EXPECT_EQ(rig.replace(0, buildBmpFile(fields)), kReplaced);
  const size_t at = rig.palOff(0);
  EXPECT_EQ(std::vector<uint8_t>(rig.bytes().begin() + static_cast<std::ptrdiff_t>(at),
                                 rig.bytes().begin() + static_cast<std::ptrdiff_t>(at + 4)),
            (std::vector<uint8_t>{16, 32, 48, 64}));
}

TEST(BmpReplace, AShortTableReplacesOnlyTheEntriesItHas) {
  const GenImage target = drawnImage("pic", 6, 3, 8, 16, 1);
  GenImage source = drawnImage("pic", 6, 3, 8, 16, 2);
  // The table will have 4 entries, and the remainder keeps every pixel index within 0..3. The
  // other 12 entries of the archive's palette must stay as they were.
  for (auto& p : source.pixels) p = static_cast<uint8_t>(p % 4);
  ConverterRig rig(archiveOf({target}), Format::Bmp);
  EXPECT_EQ(rig.replace(0, buildBmpFile(fileFor(source, 4))), kReplaced);
  EXPECT_EQ(rig.bytes(), archiveWith(target, source, 4));
}

TEST(BmpReplace, ClrUsedZeroMeansTheFullTable) {
  for (const auto& [bits, entries] : {std::pair<uint8_t, uint16_t>{8, 256}, {4, 16}}) {
    SCOPED_TRACE(int{bits});
    const GenImage target = drawnImage("pic", 5, 2, bits, entries, 1);
    const GenImage source = drawnImage("pic", 5, 2, bits, entries, 2);
    ConverterRig rig(archiveOf({target}), Format::Bmp);
    BmpFields fields = fileFor(source, entries);
    // The table in the file is still complete; only its count says 0, which in a BMP stands for 2
    // to the power of the depth.
    fields.clrUsed = 0;
    EXPECT_EQ(rig.replace(0, buildBmpFile(fields)), kReplaced);
    EXPECT_EQ(rig.bytes(), archiveWith(target, source, entries));
  }
}

TEST(BmpReplace, ReadsFilesByTheirOwnHeaderLengthsAndPixelOffset) {
  const GenImage target = drawnImage("pic", 7, 3, 8, 256, 1);
  const GenImage source = drawnImage("pic", 7, 3, 8, 256, 2);
  for (uint32_t infoLen : {40U, 52U, 56U, 108U, 124U}) {
    // Each header length needs a fresh archive. After one successful replace the expected bytes
    // are already there, and a later replace that did nothing would pass.
    ConverterRig rig(archiveOf({target}), Format::Bmp);
    BmpFields fields = fileFor(source, 256);
    fields.infoLen = infoLen;
    fields.gap.assign(10, 0xCC);  // the pixels start at bfOffBits, not after the table
    fields.fileSize = 3;          // bfSize and biSizeImage are not trusted
    fields.sizeImage = 99999;
    EXPECT_EQ(rig.replace(0, buildBmpFile(fields)), kReplaced) << infoLen;
    EXPECT_EQ(rig.bytes(), archiveWith(target, source, 256)) << infoLen;
  }
}

TEST(BmpReplace, TrueColourImagesKeepTheirPaletteEntries) {
  const GenImage target = drawnImage("pic", 5, 3, 24, 3, 1);
  const GenImage source = drawnImage("pic", 5, 3, 24, 3, 2);
  ConverterRig rig(archiveOf({target}), Format::Bmp);
  BmpFields fields = fileFor(source, 0);
  // The count claims entries although the table is empty. With 0 entries passed to archiveWith,
  // the three palette entries in the archive must remain the target's own.
  fields.clrUsed = 3;  // a "suggested palette" the file does not carry
  EXPECT_EQ(rig.replace(0, buildBmpFile(fields)), kReplaced);
  EXPECT_EQ(rig.bytes(), archiveWith(target, source, 0));
}

TEST(BmpReplace, WritesNothingOutsideTheImage) {
  GenImage before = drawnImage("before", 4, 2, 8, 4, 1);
  GenImage pic = drawnImage("pic", 13, 3, 4, 16, 2);
  // Rows of 13 4-bit pixels take 7 bytes in the archive and 8 in the file. Writing the pad byte of
  // the last row as well would hit this trailer.
  pic.trailer.assign(9, 0xEE);
  GenImage after = drawnImage("after", 3, 3, 24, 0, 3);
  ConverterRig rig(archiveOf({before, pic, after}), Format::Bmp);
  const GenImage source = drawnImage("pic", 13, 3, 4, 16, 5);
  EXPECT_EQ(rig.replace(1, buildBmpFile(fileFor(source, 16))), kReplaced);
  // The rig already holds its archive, so changing `pic` now affects only the expected one. Its
  // trailer stays in place, and both neighbours are unchanged.
  pic.palette = source.palette;
  pic.pixels = source.pixels;
  EXPECT_EQ(rig.bytes(), gen::buildArchive(archiveOf({before, pic, after})));
}

// A bad file: its bytes, and the status text or fatal message it gives.
struct BadFile {
  const char* what;
  std::vector<uint8_t> bytes;
  std::string outcome;
};

// Rows of 13 bytes are padded to 16, so the unchanged file has 1078 + 4 * 16 = 1142 bytes. The
// cuts and expected messages below depend on this shape.
const GenImage kTarget = drawnImage("pic", 13, 4, 8, 256, 1);
const GenImage kSource = drawnImage("pic", 13, 4, 8, 256, 2);

// The change is applied to the fields before the file is built, so a case can alter one header
// value and leave the table and pixels alone. The test for an empty function is needed because
// calling one throws.
std::vector<uint8_t> good(const std::function<void(BmpFields&)>& change = {}) {
  BmpFields fields = fileFor(kSource, 256);
  if (change) change(fields);
  return buildBmpFile(fields);
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t len) {
  bytes.resize(len);
  return bytes;
}

// These texts give the size that was asked for, 1024 bytes of palette or 16 of a row, and not how
// much of it the file had.
const std::string kMustBe = "NOT replaced: pic - dir/image.bmp must be 13*4 8-bit";
const std::string kResize = "; make it 13*4 pixels (GIMP: Image > Canvas Size)";
const std::string kFileHdr = "FATAL: bmpReplace() Reading BMP File Header from file: dir/image.bmp";
const std::string kInfoHdr = "FATAL: bmpReplace() Reading BMP Info Header from file: dir/image.bmp";
const std::string kPalette =
    "FATAL: bmpReplace() Reading palette (1024 bytes) from file: dir/image.bmp";
const std::string kRows = "FATAL: bmpReplace() Reading bytesPerLine(16) from file: dir/image.bmp";

// Some cases change a header field and keep the data. A width of 65549 is 13 + 65536 and would
// pass for 13 if it were cut to 16 bits. A height of -3 marks a top-down file and is reported as
// 3. Pixels at offset 40 would begin inside the 54 header bytes.
std::vector<BadFile> badFiles() {
  // The message quotes the first four bytes. After 42 41 come 76 04, the low bytes of the file
  // size: 1142 is 0x0476, stored low byte first.
  std::vector<uint8_t> notBm = good();
  notBm[0] = 'B';
  notBm[1] = 'A';
  // The first two bytes are judged before the length. A file of 3 bytes that does not begin with
  // "BM" is invalid, and the message quotes just those three, while 13 bytes that do begin with it
  // give the failed header read.
  std::vector<uint8_t> short20 = cut(good(), 20);
  short20[0] = 'X';
  // Cuts are placed at the edges of the parts: 16 falls inside the header's own length field at
  // 14..17, 54 is where the table starts, 1078 where the rows start, and 1078 + 63 lacks only the
  // last byte. Pixels said to start at 1100 have 42 bytes left, enough for two rows of 16 but not
  // a third.
  return {
      {"empty", {}, kFileHdr},
      {"shortFileHeader", cut(good(), 13), kFileHdr},
      {"shortInBiSize", cut(good(), 16), kInfoHdr},
      {"twentyBytesNotBm", short20,
       "FATAL: bmpReplace() Invalid BMP file: dir/image.bmp (its first bytes are 58 4D 76 04)"},
      {"threeBytesNotBm", cut(short20, 3),
       "FATAL: bmpReplace() Invalid BMP file: dir/image.bmp (its first bytes are 58 4D 76)"},
      {"shortInfoHeader", cut(good(), 53), kInfoHdr},
      {"shortLongInfoHeader", cut(good([](BmpFields& s) { s.infoLen = 124; }), 100), kInfoHdr},
      {"noBm", notBm,
       "FATAL: bmpReplace() Invalid BMP file: dir/image.bmp (its first bytes are 42 41 76 04)"},
      {"noBmShort", cut(notBm, 54),
       "FATAL: bmpReplace() Invalid BMP file: dir/image.bmp (its first bytes are 42 41 76 04)"},
      {"shortAtTable", cut(good(), 54), kPalette},
      {"shortInTable", cut(good(), 54 + 1023), kPalette},
      {"shortAtRows", cut(good(), 1078), kRows},
      {"shortInFirstRow", cut(good(), 1078 + 15), kRows},
      {"shortInLastRow", cut(good(), 1078 + 63), kRows},
      {"offBitsPastEnd", good([](BmpFields& s) { s.offBits = 1100; }), kRows},
      {"wrongWidth", good([](BmpFields& s) { s.width = 14; }),
       kMustBe + " (it is 14*4 8-bit)" + kResize},
      {"wrongHeight", good([](BmpFields& s) { s.height = 3; }),
       kMustBe + " (it is 13*3 8-bit)" + kResize},
      {"trueColourForIndexed", good([](BmpFields& s) { s.bits = 24; }),
       kMustBe + " (it is 13*4 24-bit); save it indexed with the image's palette, or replace with "
                 "-k"},
      {"widthTooLargeFor16Bits", good([](BmpFields& s) { s.width = 13 + 65536; }),
       kMustBe + " (it is 65549*4 8-bit)" + kResize},
      {"topDownOfOtherHeight", good([](BmpFields& s) { s.height = -3; }),
       kMustBe + " (it is 13*3 8-bit)" + kResize},
      {"unknownHeader", good([](BmpFields& s) { s.infoLen = 20; }),
       "NOT replaced: pic - dir/image.bmp has an information header of 20 bytes, not 12, 16, 40, "
       "52, 56, 64, 108 or 124"},
      {"pixelsInsideHeaders", good([](BmpFields& s) { s.offBits = 40; }),
       "NOT replaced: pic - dir/image.bmp puts its pixels (bfOffBits 40) inside its headers"},
  };
}

void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.what;
}

class BmpReplaceBadFiles : public testing::TestWithParam<BadFile> {};

TEST_P(BmpReplaceBadFiles, GiveTheirMessageAndNoChange) {
  const BadFile& c = GetParam();
  // The image to replace is the second one, so a write to a wrong place near the start of the
  // archive would show as well.
  ConverterRig rig(archiveOf({drawnImage("first", 3, 2, 8, 2, 4), kTarget}), Format::Bmp);
  const std::vector<uint8_t> before = rig.bytes();
  EXPECT_EQ(rig.replace(1, c.bytes), c.outcome);
  // This holds even for the file that ends in its last row. Writing rows to the archive while
  // still reading the file would break it, because the earlier rows would already have changed.
  EXPECT_EQ(rig.bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpReplaceBadFiles, testing::ValuesIn(badFiles()),
                         [](const testing::TestParamInfo<BadFile>& p) {
                           return std::string(p.param.what);
                         });

TEST(BmpReplace, ImagesThatCannotBeBmpFilesAreRefusedWithTheArchiveUnchanged) {
  GenImage shortRecord = kTarget;
  // The pixels take 13 * 4 = 52 bytes and this leaves room for 40. The message's 1076 is palette
  // plus pixels (1024 + 52); with the 16 bytes ahead of them the image needs 1092, more than the
  // record's 1080.
  shortRecord.recLen = 16 + 1024 + 40;
  GenImage odd;
  odd.name = "pic";
  odd.xSize = 4;
  odd.ySize = 2;
  odd.bitsPerPixel = 12;
  odd.pixels.assign(12, 1);
  const std::vector<std::pair<GenImage, std::string>> cases = {
      {shortRecord,
       "NOT replaced: pic - image data (1076 bytes at offset 46) is larger than its record (1080 "
       "bytes)"},
      {odd, "NOT replaced: pic - BMP takes images of 1, 4, 8, 16, 24 or 32 bits, not 12-bit"},
  };
  for (const auto& [image, status] : cases) {
    ConverterRig rig(archiveOf({image}), Format::Bmp);
    const std::vector<uint8_t> before = rig.bytes();
    BmpFields fields = fileFor(kSource, 256);
    // Depth and size are made to match the image, so a refusal for a mismatch cannot take the
    // place of the one expected here.
    fields.bits = image.bitsPerPixel;
    fields.width = image.xSize;
    fields.height = image.ySize;
    EXPECT_EQ(rig.replace(0, buildBmpFile(fields)), status);
    EXPECT_EQ(rig.bytes(), before);
  }
}

TEST(BmpReplace, FailedArchiveWritesEndTheRunWithTheirMessages) {
  // The budget counts bytes written to the archive: 1024 of palette, then 13 for each row, without
  // padding. The last case allows three rows and 12 bytes of the fourth, one byte short of the
  // 1076 needed.
  const std::vector<std::pair<size_t, std::string>> cases = {
      {0, "FATAL: bmpReplace() Writing palette (1024 bytes) to BFA file"},
      {1023, "FATAL: bmpReplace() Writing palette (1024 bytes) to BFA file"},
      {1024, "FATAL: bmpReplace() Writing line(13 bytes) to BFA file"},
      {1024 + 13 * 3 + 12, "FATAL: bmpReplace() Writing line(13 bytes) to BFA file"},
  };
  for (const auto& [budget, message] : cases) {
    // The rig is made anew for each budget, so neither the write limit nor a half-written image
    // carries over to the next case.
    ConverterRig rig(archiveOf({kTarget}), Format::Bmp);
    rig.archive().failWritesAfter(budget);
    EXPECT_EQ(rig.replace(0, good()), message) << budget;
  }
  ConverterRig rig(archiveOf({kTarget}), Format::Bmp);
  // Every write succeeds here and only the flush fails. That must still end in a fatal error, not
  // in the "Replaced" status.
  rig.archive().failFlush();
  EXPECT_EQ(rig.replace(0, good()),
            "FATAL: bmpReplace() Flushing BFA file after writing image: pic");
}

}  // namespace
}  // namespace tessix::test
