// PCX output: whole files byte for byte, the header's fields, what carries
// over from a replace, the refusals made before any file is touched, and
// every failure's message.
#include "pcx/pcx_output.h"

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "pcx/pcx_line_io.h"
#include "pcx_file_builder.h"

namespace tessix::test {
namespace {

// Checks the converter's PCX output against files worked out by hand. expectedHeader lays out the
// 128 header bytes for a window starting at 0,0, and a test appends the coded lines and the
// palette it expects. ConverterRig wraps a generated archive; its output(i) returns the file's
// bytes, or nothing when the image is refused, with the reason left in status(). The failure cases
// go through outputFatal instead, which calls pcxOutput directly on a stream that stops accepting
// writes after a set number of bytes.
Bytes expectedHeader(uint16_t xmax, uint16_t ymax, uint8_t planes, uint16_t bytesPerLine) {
  Bytes h = {10,
             5,
             1,
             8,
             0,
             0,
             0,
             0,
             static_cast<uint8_t>(xmax),
             static_cast<uint8_t>(xmax >> 8),
             static_cast<uint8_t>(ymax),
             static_cast<uint8_t>(ymax >> 8),
             96,
             0,
             96,
             0};
  // These 48 bytes fill offsets 16 to 63, which puts the reserved byte at 64, the plane count at
  // 65 and bytesPerLine at 66 and 67, the offsets the tests below index directly.
  h.insert(h.end(), 48, 255);
  h.push_back(0);
  h.push_back(planes);
  h.push_back(static_cast<uint8_t>(bytesPerLine));
  h.push_back(static_cast<uint8_t>(bytesPerLine >> 8));
  // Offsets 68 to 73 hold palette type 1 and two screen sizes of 0, low byte first; the 54 zeros
  // after them bring the header to 128 bytes.
  h.insert(h.end(), {1, 0, 0, 0, 0, 0});
  h.insert(h.end(), 54, 0);
  return h;
}

// Reads the low byte first, as the header stores its 16-bit fields: 0x3F 0x01 gives 319. The
// caller must make sure that off + 1 lies inside b.
uint16_t u16At(const Bytes& b, size_t off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

TEST(PcxOutput, EightBitOddWidthWithSixteenEntriesByteForByte) {
  gen::GenImage img;
  img.name = "WHEEL";
  img.xSize = 7;
  img.ySize = 2;
  img.palEntries = 16;
  // The archive keeps four bytes per entry and the file three, so an 0xEE turning up in the output
  // would mean the fourth byte leaked through.
  for (uint8_t e = 0; e < 16; ++e)
    img.palette.insert(img.palette.end(),
                       {uint8_t(e * 10 + 1), uint8_t(e * 10 + 2), uint8_t(e * 10 + 3), 0xEE});
  img.pixels = {1, 2, 3, 200, 200,  200, 9,   // stored first: the bottom row
                5, 5, 5, 5,   0xC0, 7,   7};  // the top row
  ConverterRig fx(archiveOf({img}), Format::Pcx);

  // xmax and ymax are last coordinates, not sizes, so 7*2 pixels give 6 and 1. The seven bytes of
  // a row are padded to an even 8.
  Bytes expected = expectedHeader(6, 1, 1, 8);
  // Top row first, each line with its pad byte 0.
  expected.insert(expected.end(), {0xC4, 0x05, 0xC1, 0xC0, 0xC2, 0x07, 0x00});
  // Single values below 0xC0 stand for themselves; a repeat becomes 0xC0 plus its count, then the
  // value, so three times 200 is C3 C8. A lone 0xC0, as in the line above, needs a run of one (C1
  // C0) or it would read as a count.
  expected.insert(expected.end(), {0x01, 0x02, 0x03, 0xC3, 0xC8, 0x09, 0x00});
  expected.push_back(12);
  for (uint8_t e = 0; e < 16; ++e)
    expected.insert(expected.end(),
                    {uint8_t(e * 10 + 1), uint8_t(e * 10 + 2), uint8_t(e * 10 + 3)});
  // The palette block has a fixed 768 bytes: 16 entries use 48 and zeros fill the other 720.
  expected.insert(expected.end(), 720, 0);

  EXPECT_EQ(fx.output(0), expected);
  EXPECT_EQ(fx.bytes(), fx.original()) << "output never writes the archive";
}

TEST(PcxOutput, TwentyFourBitWidthTwoSplitsThePlanes) {
  gen::GenImage img;
  img.name = "MIRROR";
  img.xSize = 2;
  img.ySize = 2;
  img.bitsPerPixel = 24;
  img.pixels = {0xD0, 0xD1, 0xD2, 0xD0, 0xD1, 0xD2,   // bottom row
                0x10, 0x20, 0x30, 0x11, 0x21, 0x31};  // top row: b0..b5
  ConverterRig fx(archiveOf({img}), Format::Pcx);

  Bytes expected = expectedHeader(1, 1, 3, 2);
  // Byte k of each pixel goes to plane k: pixels 10 20 30 and 11 21 31 become 10 11, 20 21, 30 31.
  // Two bytes per plane is already even, so there is no pad.
  expected.insert(expected.end(), {0x10, 0x11, 0x20, 0x21, 0x30, 0x31});
  expected.insert(expected.end(), {0xC2, 0xD0, 0xC2, 0xD1, 0xC2, 0xD2});
  EXPECT_EQ(fx.output(0), expected) << "no palette and no byte 12 after the last line";
}

TEST(PcxOutput, TwentyFourBitOddWidthPadsEachPlaneWithZero) {
  gen::GenImage img;
  img.name = "ODD";
  img.xSize = 3;
  img.ySize = 1;
  img.bitsPerPixel = 24;
  img.palEntries = 2;  // skipped: a 24-bit file has no palette
  img.palette = {9, 9, 9, 9, 8, 8, 8, 8};
  img.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 0xF0};
  ConverterRig fx(archiveOf({img}), Format::Pcx);
  Bytes expected = expectedHeader(2, 0, 3, 4);
  // Three pixels make planes of 4 bytes, the last one 0. The pad follows each plane, not the whole
  // line, and 0xF0 needs a run of one because it is above 0xBF.
  expected.insert(expected.end(), {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 0xC1, 0xF0, 0});
  EXPECT_EQ(fx.output(0), expected);
}

TEST(PcxOutput, FullPaletteImageGivesTheHeaderFieldsLinesAndPalette) {
  const gen::GenImage img = gen::drawnImage("SKYLINE", 320, 200, 8, 256, 3);
  ConverterRig fx(archiveOf({img}), Format::Pcx);
  const Bytes file = fx.output(0);
  // Guards the offsets counted back from the file's end below, which would wrap around on a
  // shorter file.
  ASSERT_GE(file.size(), 128u + 769u);
  EXPECT_EQ(u16At(file, 8), 319);
  EXPECT_EQ(u16At(file, 10), 199);
  EXPECT_EQ(file[65], 1);
  EXPECT_EQ(u16At(file, 66), 320);

  // 200 lines of 320 bytes, the top row first, then exactly 769 bytes.
  MemoryStream in(file);
  ASSERT_TRUE(in.seek(128, Whence::Start));
  PcxLineReader reader(in);
  Bytes line(320);
  // y counts stored rows, and the archive stores the bottom row first, so the file's first line is
  // compared with row 199.
  for (size_t y = 200; y-- > 0;) {
    pcxReadLine(line, reader);
    ASSERT_TRUE(
        std::equal(line.begin(), line.end(), img.pixels.begin() + static_cast<ptrdiff_t>(y * 320)))
        << "row " << y;
  }
  // The decoder's own byte count shows that nothing stands between the last line's codes and the
  // byte 12.
  EXPECT_EQ(128 + reader.consumed() + 769, file.size());
  EXPECT_EQ(file[file.size() - 769], 12);
  for (size_t e = 0; e < 256; ++e) {
    for (size_t c = 0; c < 3; ++c) {
      ASSERT_EQ(file[file.size() - 768 + 3 * e + c], img.palette[4 * e + c]) << "entry " << e;
    }
  }
}

TEST(PcxOutput, CarriesOverTheFiveFieldsOfAnEarlierReplace) {
  const gen::GenImage img = gen::drawnImage("SKY", 5, 3, 8, 4, 1);
  ConverterRig fx(archiveOf({img}), Format::Pcx);
  // The replace leaves this file's header in the rig's PCX record, and the output after it draws
  // on that record. Five of the values set here must reappear; the version, encoding, window,
  // colour map, reserved byte and filler must not.
  PcxFile f = pcxFor8Bit(img, 6, distinctPalette(0));
  f.hDpi = 300;
  f.vDpi = 150;
  f.paletteType = 2;
  f.hScreenSize = 640;
  f.vScreenSize = 480;
  f.version = 3;
  f.encoding = 0;
  // The window is 104 - 100 + 1 = 5 by 9 - 7 + 1 = 3, so it fits the image; the output starts
  // again at 0,0 and ends at 4,2.
  f.xmin = 100;
  f.xmax = 104;
  f.ymin = 7;
  f.ymax = 9;
  f.colorMap = Bytes(48, 0x5A);
  Bytes file = f.bytes();
  file[64] = 0x42;                                   // reserved
  for (size_t i = 74; i < 128; ++i) file[i] = 0x33;  // filler
  ASSERT_EQ(fx.replace(0, file), "Replaced: SKY with img/FILE.pcx");

  const Bytes out = fx.output(0);
  Bytes expected = expectedHeader(4, 2, 1, 6);
  // Low byte first: 300 is 1 * 256 + 44, 640 is 2 * 256 + 128 and 480 is 1 * 256 + 224. 150 fits
  // in one byte, so offset 15 stays 0.
  expected[12] = 44;  // 300
  expected[13] = 1;
  expected[14] = 150;
  expected[68] = 2;
  expected[70] = 128;  // 640
  expected[71] = 2;
  expected[72] = 224;  // 480
  expected[73] = 1;
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 128), expected);
}

TEST(PcxOutput, RefusesBeforeAnyFileIsTouched) {
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("FOUR", 8, 2, 4, 16));
  archive.images.push_back(gen::drawnImage("SIXTEEN", 4, 2, 16, 0));
  archive.images.push_back(gen::drawnImage("THIRTY2", 4, 2, 32, 0));
  archive.images.push_back(gen::drawnImage("ONE", 8, 2, 1, 2));
  gen::GenImage wide;  // rows too big to lay out: the record claims them
  wide.name = "WIDE";
  // An odd width is padded by one, and 65536 would not fit the 16-bit bytesPerLine field; 65534 is
  // therefore the widest 8-bit image that goes out.
  wide.xSize = 65535;
  wide.ySize = 1;
  wide.pixels.assign(65535, 1);
  archive.images.push_back(wide);
  gen::GenImage empty = gen::drawnImage("EMPTY", 4, 2, 8, 0);
  empty.ySize = 0;
  empty.pixels.clear();
  archive.images.push_back(empty);
  gen::GenImage bigPal = gen::drawnImage("BIGPAL", 4, 2, 8, 0);
  bigPal.palEntries = 300;
  bigPal.palette.assign(1200, 0);
  archive.images.push_back(bigPal);
  gen::GenImage line = gen::drawnImage("LINELEN", 4, 2, 24, 0);
  // Four pixels of 24 bits make 12 bytes, so a stored length of 13 contradicts the image's own
  // width.
  line.lineLen = 13;
  archive.images.push_back(line);
  archive.images.push_back(gen::drawnImage("FINE", 4, 2, 24, 0));
  gen::GenImage cut = gen::drawnImage("CUT", 4, 2, 8, 0);
  cut.recLen = 20;  // its record ends before its pixels do (last: no record follows)
  archive.images.push_back(cut);
  ConverterRig fx(archive, Format::Pcx);

  const std::vector<std::pair<int, std::string>> table = {
      {0, "Sorry No support for PCX 4-bit images, use BMP format instead: FOUR"},
      {1, "Sorry No support for PCX 16-bit images, use BMP format instead: SIXTEEN"},
      {2, "Sorry No support for PCX 32-bit images, use BMP format instead: THIRTY2"},
      {3, "Sorry No support for PCX 1-bit images, use BMP format instead: ONE"},
      {4, "Sorry No support for PCX images 65535 pixels wide, use BMP format instead: WIDE"},
      {5, "NOT output: EMPTY - image has no pixels (4*0)"},
      {6, "NOT output: BIGPAL - image has 300 palette entries, PCX holds at most 256"},
      {7,
       "NOT output: LINELEN - image rows are 13 bytes (lineLen) but 4 pixels of 24 bits make 12"},
      {9, "NOT output: CUT - image data (8 bytes at offset " + std::to_string(fx.palOff(9)) +
              ") is larger than its record (20 bytes)"},
  };
  // Every row is checked twice: the refusal asked for on its own, and a full output, which must
  // yield no bytes and report the same text.
  for (const auto& [index, text] : table) {
    EXPECT_EQ(refusalText(Mode::Output, fx.catalog(), index, pcxOutputRefusal(fx.catalog(), index))
                  .value_or("(none)"),
              text);
    EXPECT_TRUE(fx.output(index).empty()) << text;
    EXPECT_EQ(fx.status(), text);
  }
  // Index 8, left out of the table, is the control: an ordinary 24-bit image draws no refusal.
  EXPECT_EQ(refusalText(Mode::Output, fx.catalog(), 8, pcxOutputRefusal(fx.catalog(), 8))
                .value_or("(none)"),
            "(none)");
}

TEST(PcxOutput, WidestEightBitImageGoesOut) {
  gen::GenImage img;
  img.name = "WIDEST";
  img.xSize = 65534;
  img.ySize = 2;
  img.pixels.resize(2 * 65534);
  // The value climbs by 2 or 3 per pixel, so neighbours never match and the long lines are coded
  // without repeats.
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i * 7 / 3);
  ConverterRig fx(archiveOf({img}), Format::Pcx);
  const Bytes file = fx.output(0);
  EXPECT_EQ(u16At(file, 66), 65534);
  MemoryStream in(file);
  ASSERT_TRUE(in.seek(128, Whence::Start));
  PcxLineReader reader(in);
  Bytes line(65534);
  pcxReadLine(line, reader);
  // The first line in the file is the top row, which is the second one stored, hence the offset of
  // 65534.
  EXPECT_TRUE(std::equal(line.begin(), line.end(), img.pixels.begin() + 65534));
}

// Returns the fatal error's text, or an empty string when the output went through, so an expected
// failure that doesn't happen shows up as a mismatch. The caller owns the stream and sets its
// write budget beforehand.
std::string outputFatal(ConverterRig& fx, int index, MemoryStream& file) {
  try {
    AllocationText memory;
    pcxOutput(fx.formats().pcx, ImageTarget{fx.catalog(), index, fx.imagePath}, fx.archive(), file,
              memory);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "";
}

TEST(PcxOutput, EveryFailureEndsTheRunWithItsMessage) {
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("EIGHT", 7, 40, 8, 16));
  archive.images.push_back(gen::drawnImage("TRUE", 7, 40, 24, 0));
  const Bytes okEight = ConverterRig(archive, Format::Pcx).output(0);

  struct Case {
    const char* what;
    int index;
    size_t archiveCut;  // archive bytes kept after the catalog was read (0: all)
    size_t fileBudget;  // image-file bytes accepted (SIZE_MAX: all)
    std::string message;
  };
  ConverterRig probe(archive, Format::Pcx);
  // Sixteen entries of four bytes put the first image's pixels 64 bytes behind its palette. The
  // second image has no entries, so its pixels start right at palOff.
  const size_t pal0 = probe.palOff(0), pix0 = pal0 + 64, pix1 = probe.palOff(1);
  // The sizes pick the failing step: 7 * 39 + 3 leaves the last stored row 3 bytes long, 100 ends
  // inside the 128-byte header, 128 takes the header and nothing more, 140 stops 12 bytes into the
  // lines, and one byte less than a good file fails in the palette.
  const std::vector<Case> table = {
      {"archive palette cut", 0, pal0 + 10, SIZE_MAX, "pcxOutput() Reading BFA palette (64 bytes)"},
      {"8-bit rows cut", 0, pix0 + 7 * 39 + 3, SIZE_MAX,
       "pcxOutput() Reading LineLen(7) bytes from BFA file"},
      {"24-bit rows cut", 1, pix1 + 21 * 10, SIZE_MAX,
       "pcxOutput() Reading lineLen(21) bytes from BFA file"},
      {"header refused", 0, 0, 100, "pcxOutput() Writing PCX header to file: img/FILE.pcx"},
      {"8-bit lines refused", 0, 0, 140, "pcxOutput() Encoding line to file: img/FILE.pcx"},
      {"24-bit lines refused", 1, 0, 128, "pcxOutput() Encoding line to file: img/FILE.pcx"},
      {"palette refused", 0, 0, okEight.size() - 1,
       "pcxOutput() Writing palette to file: img/FILE.pcx"},
  };
  for (const Case& c : table) {
    ConverterRig fx(archive, Format::Pcx);
    // The cut comes after the rig has read its catalog, so the records still claim the full image
    // and the failure arises while reading, not as a refusal.
    if (c.archiveCut != 0) fx.archive().bytes().resize(c.archiveCut);
    const Bytes before = fx.bytes();
    MemoryStream file;
    file.failWritesAfter(c.fileBudget);
    EXPECT_EQ(outputFatal(fx, c.index, file), c.message) << c.what;
    EXPECT_EQ(fx.bytes(), before) << c.what;
  }
}

}  // namespace
}  // namespace tessix::test
