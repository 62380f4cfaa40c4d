// PCX replace: the bytes it puts into the archive, the files it refuses and
// the files that end the run, each leaving every byte it must not touch.
#include <gtest/gtest.h>

#include "pcx/pcx_output.h"
#include "pcx/pcx_row_source.h"
#include "pcx_file_builder.h"

namespace tessix::test {
namespace {

// The archive bytes expected after an 8-bit image takes `pal` (768 bytes)
// and the picture `img2`'s pixels.
Bytes withEightBit(ConverterRig& fx, int index, const Bytes& pal, const Bytes& pixels) {
  Bytes expected = fx.original();
  const size_t off = fx.palOff(index);
  // Entries beyond palEntries are ignored: an image with 16 entries takes the first 48 of the 768
  // bytes. The fourth byte of each entry is expected to become 0 whatever it was.
  for (size_t e = 0; e < fx.rec(index).palEntries; ++e) {
    for (size_t c = 0; c < 3; ++c) expected[off + 4 * e + c] = pal[3 * e + c];
    expected[off + 4 * e + 3] = 0;
  }
  // The pixels start behind the palette, four bytes per entry, and are given in stored order,
  // bottom row first, though the file holds the top row first.
  std::copy(pixels.begin(), pixels.end(),
            expected.begin() + static_cast<ptrdiff_t>(off + fx.rec(index).palEntries * 4u));
  return expected;
}

// The counterpart for 24-bit images: a palette the record happens to have keeps all its bytes, but
// its size still counts in the pixels' offset, so 3 entries push them back by 12.
Bytes withPixels(ConverterRig& fx, int index, const Bytes& pixels) {
  Bytes expected = fx.original();
  std::copy(
      pixels.begin(), pixels.end(),
      expected.begin() + static_cast<ptrdiff_t>(fx.palOff(index) + fx.rec(index).palEntries * 4u));
  return expected;
}

// Two images side by side, so that a replace that strays shows in the other.
gen::GenArchive twoImages(const gen::GenImage& target) {
  gen::GenArchive archive;
  // The target lands at index 1 between two neighbours of different depths; the tests address it
  // by that index, so the order matters.
  archive.images.push_back(gen::drawnImage("BEFORE", 5, 3, 8, 4, 21));
  archive.images.push_back(target);
  archive.images.push_back(gen::drawnImage("AFTER", 3, 2, 24, 2, 22));
  return archive;
}

TEST(PcxReplace, EightBitTakesThePaletteAndTheRowsTopFirst) {
  gen::GenImage img = gen::drawnImage("SKY", 7, 5, 8, 16, 3);
  for (size_t e = 0; e < 16; ++e) img.palette[4 * e + 3] = 0x99;  // fourth bytes become 0
  ConverterRig fx(twoImages(img), Format::Pcx);
  const gen::GenImage picture = gen::drawnImage("X", 7, 5, 8, 16, 9);
  const Bytes pal = distinctPalette(40);
  // Rows of 7 pixels travel in lines of 8 bytes; the 0xEE in the eighth would show up in the
  // archive if the padding were copied along.
  const Bytes file = pcxFor8Bit(picture, 8, pal, 0xEE).bytes();  // pad bytes dropped

  EXPECT_EQ(fx.replace(1, file), "Replaced: SKY with img/FILE.pcx");
  EXPECT_EQ(fx.bytes(), withEightBit(fx, 1, pal, picture.pixels));
  // Replace keeps the file's header in the PCX record, where a later output finds the fields it
  // carries over.
  EXPECT_EQ(fx.formats().pcx.bytesPerLine, 8) << "the file's header stays in the record";
}

TEST(PcxReplace, TwentyFourBitBuildsRowsFromThePlanes) {
  // Three palette entries on a 24-bit image make sure that replace both skips them when placing
  // the pixels and leaves them as they were.
  const gen::GenImage img = gen::drawnImage("DASH", 7, 4, 24, 3, 5);  // palette left alone
  ConverterRig fx(twoImages(img), Format::Pcx);
  const gen::GenImage picture = gen::drawnImage("X", 7, 4, 24, 0, 8);
  // Each 8-byte plane ends in a pad byte of 0xC9. Joining must take 7 bytes from each plane to
  // build a 21-byte row, or the pad would shift into the next pixel.
  EXPECT_EQ(fx.replace(1, pcxFor24Bit(picture, 8, 0xC9).bytes()),
            "Replaced: DASH with img/FILE.pcx");
  EXPECT_EQ(fx.bytes(), withPixels(fx, 1, picture.pixels));
}

// Four planes: red, green, blue and alpha. A 24-bit image takes the
// colours when every pixel is opaque; one see-through pixel, even in the
// last scan line, refuses the file before a byte is written.
TEST(PcxReplace, TwentyFourBitTakesAnOpaqueAlphaPlane) {
  const gen::GenImage img = gen::drawnImage("DASH", 7, 4, 24, 3, 5);
  const gen::GenImage picture = gen::drawnImage("X", 7, 4, 24, 0, 8);
  const PcxFile rgb = pcxFor24Bit(picture, 8, 0xC9);
  PcxFile rgba = rgb;
  rgba.planes = 4;
  rgba.lines.clear();
  // The builder keeps one entry per plane, three to a scan line, so the loop copies them in threes
  // and adds an alpha plane after each group.
  for (size_t line = 0; line < rgb.lines.size(); line += 3) {
    rgba.lines.insert(rgba.lines.end(), rgb.lines.begin() + static_cast<ptrdiff_t>(line),
                      rgb.lines.begin() + static_cast<ptrdiff_t>(line + 3));
    rgba.lines.emplace_back(8, 0xFF);
    rgba.lines.back()[7] = 0;  // the pad byte holds no pixel
  }
  ConverterRig fx(twoImages(img), Format::Pcx);
  EXPECT_EQ(fx.replace(1, rgba.bytes()), "Replaced: DASH with img/FILE.pcx");
  EXPECT_EQ(fx.bytes(), withPixels(fx, 1, picture.pixels));

  // The last entry is the alpha plane of the bottom scan line, y=3 counted from the top. 0xFE is
  // one step short of opaque and is already refused.
  rgba.lines.back()[5] = 0xFE;
  // A fresh rig, because the first one already holds the new pixels and could not show that the
  // refusal left the archive alone.
  ConverterRig refusing(twoImages(img), Format::Pcx);
  EXPECT_EQ(refusing.replace(1, rgba.bytes()),
            "NOT replaced: DASH - img/FILE.pcx has 1 see-through pixels (first at x=5, y=3): "
            "remove the alpha channel (GIMP: Layer > Transparency > Remove Alpha Channel; "
            "ImageMagick: -alpha off)");
  EXPECT_EQ(refusing.bytes(), refusing.original());
}

// Files that are fine though unlike what tessix writes.
TEST(PcxReplace, AcceptsWhatThePictureNeedsWhateverTheRest) {
  const gen::GenImage img = gen::drawnImage("SKY", 7, 3, 8, 256, 3);
  const gen::GenImage picture = gen::drawnImage("X", 7, 3, 8, 256, 4);
  const Bytes pal = distinctPalette(1);
  struct Case {
    const char* what;
    PcxFile file;
  };
  std::vector<Case> table;
  {
    PcxFile f = pcxFor8Bit(picture, 8, pal);
    // Only the window's size counts: 16 - 10 + 1 = 7 wide and 302 - 300 + 1 = 3 high.
    f.xmin = 10;
    f.xmax = 16;
    f.ymin = 300;
    f.ymax = 302;
    table.push_back({"offset window", f});
  }
  {
    PcxFile f = pcxFor8Bit(picture, 8, pal);
    f.encoding = 0;
    f.version = 2;
    table.push_back({"encoding and version not looked at", f});
  }
  // Each line carries 33 bytes of 0xFF beyond its 7 pixels, all to be dropped.
  table.push_back({"longer lines than needed", pcxFor8Bit(picture, 40, pal, 0xFF)});
  // Seven bytes per line leave no pad byte, so a reader that assumed an even length would drift by
  // one byte per line.
  table.push_back({"odd bytesPerLine", pcxFor8Bit(picture, 7, pal)});
  {
    // Runs written by a thriftier encoder, reaching across the pad byte.
    PcxFile f = pcxFor8Bit(picture, 8, pal);
    f.lines.clear();
    Bytes runs;
    for (size_t y = 3; y-- > 0;) {
      // Every pixel is written as a run of one, which is valid below 0xC0 as well.
      for (size_t x = 0; x < 7; ++x) runs.insert(runs.end(), {0xC1, picture.pixels[y * 7 + x]});
      // Seven pixels and a run of three make 10 bytes where the line holds 8. The surplus two must
      // be thrown away, since carrying them over would shift the next line.
      runs.insert(runs.end(), {0xC3, 0x00});  // the pad byte and two too many: cut
    }
    f.codes = runs;
    table.push_back({"runs cut at the line's end", f});
  }
  {
    // Bytes between the pixel data and the palette block: not pixels.
    PcxFile f = pcxFor8Bit(picture, 8, pal);
    f.codes = f.encodedLines();
    // The 0x0C bytes here equal the palette marker but stand in the wrong place: the marker is
    // looked for 769 bytes before the file's end and nowhere else.
    f.codes.insert(f.codes.end(), {0xC5, 0x0C, 0x00, 0x0C});
    table.push_back({"bytes after the data, before the palette block", f});
  }
  for (const Case& c : table) {
    ConverterRig fx(twoImages(img), Format::Pcx);
    EXPECT_EQ(fx.replace(1, c.file.bytes()), "Replaced: SKY with img/FILE.pcx") << c.what;
    EXPECT_EQ(fx.bytes(), withEightBit(fx, 1, pal, picture.pixels)) << c.what;
  }
}

TEST(PcxReplace, SixteenEntriesTakeTheFirstFortyEightPaletteBytes) {
  const gen::GenImage img = gen::drawnImage("WHEEL", 4, 2, 8, 16, 3);
  ConverterRig fx(twoImages(img), Format::Pcx);
  const Bytes pal = distinctPalette(77);
  // The file holds the image's own pixels, so the palette alone makes the difference.
  EXPECT_EQ(fx.replace(1, pcxFor8Bit(img, 4, pal).bytes()), "Replaced: WHEEL with img/FILE.pcx");
  EXPECT_EQ(fx.bytes(), withEightBit(fx, 1, pal, img.pixels));
}

// An 8-bit file takes its colours from the palette block behind the byte 12
// at its end. A file that lacks it, or whose pixels run into it, gives
// nothing: not shifted colours, not palette bytes as pixels; for an 8-bit
// image and for a 24-bit one alike.
TEST(PcxReplace, EightBitFilesCutShortAreNeverReplaced) {
  gen::GenArchive archive = twoImages(gen::drawnImage("SKY", 40, 30, 8, 256, 3));
  archive.images.push_back(gen::drawnImage("RGB", 40, 30, 24, 0, 4));
  ConverterRig fx(archive, Format::Pcx);
  // This one 8-bit file is offered to both the 8-bit and the 24-bit image, which have the same
  // size of 40*30.
  const Bytes written = fx.output(1);
  const size_t dataEnd = written.size() - 769;  // where tessix put the byte 12
  ASSERT_EQ(written[dataEnd], 12);
  // Cutting n bytes moves the place where the marker is looked for to dataEnd - n. With at most
  // 769 cut, that place stays behind the 128 header bytes and among the codes.
  ASSERT_GT(dataEnd, 128u + 800u) << "the cuts below must fall into the codes";
  const auto cut = [&](size_t n) {
    return Bytes(written.begin(), written.end() - static_cast<ptrdiff_t>(n));
  };

  // A picture whose last code is the literal 12: cut by one byte, the file
  // seems to have its marker, but the pixels run into the palette block.
  gen::GenImage twelve = gen::drawnImage("X", 40, 30, 8, 256, 5);
  // Values end up at 190 or below, so none needs a run to escape it, and each 12 turns into 13,
  // which leaves the pixel set next as the only 12 in the picture.
  for (uint8_t& b : twelve.pixels) b = static_cast<uint8_t>(b % 191 == 12 ? 13 : b % 191);
  // Lines of 40 bytes have no padding, so this pixel's code stands directly before the palette
  // marker.
  twelve.pixels[39] = 12;  // the first stored row's last pixel is the file's last
  Bytes endsInTwelve = pcxFor8Bit(twelve, 40, distinctPalette(2)).bytes();
  // With one byte gone, the byte 769 from the end is that literal 12. The marker test passes, but
  // the last pixel's code now counts as the marker, and the data ends one pixel early.
  endsInTwelve.pop_back();

  Bytes runIntoPalette = written;  // 300 code bytes gone, the palette block intact
  // The marker and the palette stay where they belong, measured from the end, so the loss can't be
  // noticed until the codes run out.
  runIntoPalette.erase(runIntoPalette.begin() + static_cast<ptrdiff_t>(dataEnd - 300),
                       runIntoPalette.begin() + static_cast<ptrdiff_t>(dataEnd));

  const std::string noPalette =
      " - img/FILE.pcx has no 256-colour palette at its end (no byte 12 before the last 768 bytes)";
  const std::string data = "pcxReplace() Reading PCX data from file: img/FILE.pcx";
  struct Case {
    const char* what;
    Bytes file;
    bool fatal;  // the run ends (exit status 1) with `data`; else the image is refused
  };
  const std::vector<Case> table = {
      {"cut by 1 byte", cut(1), false},
      {"cut by 2 bytes", cut(2), false},
      {"cut by 384 bytes", cut(384), false},
      {"cut by 767 bytes", cut(767), false},
      {"cut by 768 bytes: only the byte 12 is left", cut(768), false},
      {"cut by 769 bytes: no palette block", cut(769), false},
      {"cut by 1 byte where the last code is a 12", endsInTwelve, true},
      {"300 bytes of codes gone before the palette block", runIntoPalette, true},
  };
  for (const Case& c : table) {
    // A 12 that happened to stand at the shifted place would pass for the marker and turn the
    // expected refusal into a different outcome, so the table's assumption is checked first.
    if (!c.fatal) {
      ASSERT_NE(c.file[c.file.size() - 769], 12)
          << c.what << ": the picture's codes hold a 12 there";
    }
    // Index 1 is the 8-bit image and 3 the 24-bit one. Each gets a rig of its own, so no outcome
    // depends on the one before.
    for (const int index : {1, 3}) {
      ConverterRig again(archive, Format::Pcx);
      const std::string outcome =
          c.fatal ? again.replaceFatal(index, c.file) : again.replace(index, c.file);
      EXPECT_EQ(outcome, c.fatal ? data : "NOT replaced: " + again.name(index) + noPalette)
          << c.what << ", image " << index;
      EXPECT_EQ(again.bytes(), again.original()) << c.what << ", image " << index;
    }
  }
}

TEST(PcxReplace, ImageWithoutPaletteEntriesStillNeedsThePalette) {
  const gen::GenImage img = gen::drawnImage("NOPAL", 4, 2, 8, 0, 3);
  ConverterRig fx(twoImages(img), Format::Pcx);
  // The file holds the image's original pixels, so the archive is altered first to give the
  // replace something to write; afterwards it must equal the original again.
  fx.changePixels(1);
  EXPECT_EQ(fx.replace(1, pcxFor8Bit(img, 4, distinctPalette(0)).bytes()),
            "Replaced: NOPAL with img/FILE.pcx");
  EXPECT_EQ(fx.bytes(), fx.original());

  PcxFile shortFile = pcxFor8Bit(img, 4, {});
  // Without the block the file is 128 header bytes and at most 16 bytes of codes, too short to
  // hold a palette. The run ends although the image has no entry to fill.
  shortFile.withPalette = false;
  EXPECT_EQ(fx.replaceFatal(1, shortFile.bytes()),
            "pcxReadPal() Reading PCX palette from file: img/FILE.pcx");
}

TEST(PcxReplace, RefusesFilesThatDoNotFitWithTheArchiveUnchanged) {
  const gen::GenImage eight = gen::drawnImage("EIGHT", 7, 3, 8, 16, 1);
  const gen::GenImage rgb = gen::drawnImage("RGB", 7, 3, 24, 0, 2);
  const Bytes pal = distinctPalette(0);
  const std::string must8 = "NOT replaced: EIGHT - img/FILE.pcx must be 7*3 8-bit (it is ";
  const std::string must24 = "NOT replaced: RGB - img/FILE.pcx must be 7*3 24-bit (it is ";
  // The -k way out is offered for files with three or four planes of 8 bits; files of other depths
  // get the shorter advice below.
  const std::string byColour = "; save it indexed with the image's palette, or replace with -k";
  const std::string indexed = "; save it indexed with the image's palette";
  const std::string threePlanes = "; save it as a 24-bit PCX (3 planes of 8 bits)";
  const std::string resize = "; make it 7*3 pixels (GIMP: Image > Canvas Size)";
  struct Case {
    const char* what;
    bool forEight;
    PcxFile file;
    std::string text;
  };
  // Starts from a file that fits and changes the header afterwards, while the coded lines stay as
  // they were. A refusal therefore comes from the field that was changed.
  auto eightWith = [&](auto change) {
    PcxFile f = pcxFor8Bit(eight, 8, pal);
    change(f);
    return f;
  };
  auto rgbWith = [&](auto change) {
    PcxFile f = pcxFor24Bit(rgb, 8);
    change(f);
    return f;
  };
  const std::vector<Case> table = {
      {"4 planes", true, eightWith([](PcxFile& f) { f.planes = 4; }),
       must8 + "7*3, 4 planes of 8 bits)" + byColour},
      {"4 bits in three planes", true, eightWith([](PcxFile& f) {
         // 3 planes of 4 bits are refused by their layout, although the size of 7*3 is right.
         f.bitsPerPixel = 4;
         f.planes = 3;
       }),
       must8 + "7*3, 3 planes of 4 bits)" + indexed},
      {"2 bits in one plane", true, eightWith([](PcxFile& f) { f.bitsPerPixel = 2; }),
       must8 + "7*3, 1 plane of 2 bits)" + indexed},
      {"1 bit in five planes", true, eightWith([](PcxFile& f) {
         f.bitsPerPixel = 1;
         f.planes = 5;
       }),
       must8 + "7*3, 5 planes of 1 bit)" + indexed},
      {"three planes for 8-bit: no quantising", true, pcxFor24Bit(rgb, 8),
       must8 + "7*3, 3 planes of 8 bits)" + byColour},
      {"two planes of 8 bits for 24-bit", false, rgbWith([](PcxFile& f) { f.planes = 2; }),
       must24 + "7*3, 2 planes of 8 bits)" + threePlanes},
      {"24-bit with 4 bits per plane", false, rgbWith([](PcxFile& f) { f.bitsPerPixel = 4; }),
       must24 + "7*3, 3 planes of 4 bits)" + threePlanes},
      {"too wide", true, eightWith([](PcxFile& f) { f.xmax = 7; }),
       must8 + "8*3, 1 plane of 8 bits)" + resize},
      {"too high", false, rgbWith([](PcxFile& f) { f.ymax = 1; }),
       must24 + "7*2, 3 planes of 8 bits)" + resize},
      {"xmin above xmax", true, eightWith([](PcxFile& f) {
         // 1 - 9 + 1 is -7, the right width but for its sign. The text has to show the window's
         // edges, because there is no sensible width to print.
         f.xmin = 9;
         f.xmax = 1;
       }),
       must8 + "x 9 to 1, y 0 to 2, 1 plane of 8 bits)" + resize},
      {"xmin above xmax by 65535", true, eightWith([](PcxFile& f) {
         // In 16-bit arithmetic 6 - 65535 + 1 wraps around to 8, which would be reported as a
         // plausible 8*3. The expected text gives the edges instead.
         f.xmin = 65535;
         f.xmax = 6;
       }),
       must8 + "x 65535 to 6, y 0 to 2, 1 plane of 8 bits)" + resize},
      {"not a PCX file", true, eightWith([](PcxFile& f) { f.manufacturer = 0; }),
       "NOT replaced: EIGHT - img/FILE.pcx is not a PCX file (its first bytes are 00 05 01 08)"},
      {"8-bit lines too short", true, eightWith([](PcxFile& f) { f.bytesPerLine = 6; }),
       "NOT replaced: EIGHT - img/FILE.pcx lines are 6 bytes (bytesPerLine), too short for 7 "
       "pixels"},
      {"24-bit planes too short", false, rgbWith([](PcxFile& f) { f.bytesPerLine = 0; }),
       "NOT replaced: RGB - img/FILE.pcx lines are 0 bytes (bytesPerLine), too short for 7 pixels"},
  };
  for (const Case& c : table) {
    gen::GenArchive archive = twoImages(eight);
    // The 24-bit target takes the place of the last neighbour, hence index 2 for it and index 1
    // for the 8-bit one.
    archive.images[2] = rgb;
    ConverterRig fx(archive, Format::Pcx);
    EXPECT_EQ(fx.replace(c.forEight ? 1 : 2, c.file.bytes()), c.text) << c.what;
    EXPECT_EQ(fx.bytes(), fx.original()) << c.what;
  }
}

TEST(PcxReplace, RefusesImagesItCannotTakeWithTheArchiveUnchanged) {
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("FOUR", 8, 2, 4, 16));
  archive.images.push_back(gen::drawnImage("HIGH", 4, 2, 16, 0));
  gen::GenImage empty = gen::drawnImage("EMPTY", 4, 2, 8, 0);
  empty.xSize = 0;
  archive.images.push_back(empty);
  gen::GenImage bigPal = gen::drawnImage("BIGPAL", 4, 2, 8, 0);
  // 257 is the first count over the limit of 256, and the palette gets its full 1028 bytes, so the
  // record is otherwise consistent.
  bigPal.palEntries = 257;
  bigPal.palette.assign(257 * 4, 0);
  archive.images.push_back(bigPal);
  gen::GenImage line = gen::drawnImage("LINELEN", 4, 2, 8, 0);
  line.lineLen = 5;
  archive.images.push_back(line);
  gen::GenImage past = gen::drawnImage("PAST", 4, 2, 8, 0);
  // The record claims 8 pixel bytes and the archive ends after 5. This image has to come last, or
  // the next record would supply the missing bytes.
  past.pixels.resize(5);  // the archive ends inside its rows
  past.recLen = 16 + 8;   // though its record claims them
  archive.images.push_back(past);
  ConverterRig fx(archive, Format::Pcx);

  // A good 4*2 8-bit file is used for every image, so each refusal has its cause in the image and
  // not in the file.
  PcxFile any = pcxFor8Bit(gen::drawnImage("X", 4, 2, 8, 0), 4, distinctPalette(0));
  const std::vector<std::pair<int, std::string>> table = {
      {0, "NOT replaced: FOUR - sorry, 4-bit image replace not supported"},
      {1, "NOT replaced: HIGH - sorry, 16-bit image replace not supported"},
      {2, "NOT replaced: EMPTY - image has no pixels (0*2)"},
      {3, "NOT replaced: BIGPAL - image has 257 palette entries, PCX holds at most 256"},
      {4, "NOT replaced: LINELEN - image rows are 5 bytes (lineLen) but 4 pixels of 8 bits make 4"},
      {5, "NOT replaced: PAST - image data (8 bytes at offset " + std::to_string(fx.palOff(5)) +
              ") runs past the end of the archive (" + std::to_string(fx.original().size()) +
              " bytes)"},
  };
  for (const auto& [index, text] : table) {
    EXPECT_EQ(fx.replace(index, any.bytes()), text);
    EXPECT_EQ(fx.bytes(), fx.original()) << text;
  }
  // Before any file is looked for, a 4-bit image is sent to BMP; every
  // other image is left to the checks above.
  EXPECT_EQ(refusalText(Mode::Replace, fx.catalog(), 0, pcxReplaceRefusal(fx.catalog(), 0))
                .value_or("(none)"),
            "Sorry No support for PCX 4-bit images, use BMP format instead: " + fx.name(0));
  for (int index = 1; index < 6; ++index) {
    EXPECT_EQ(
        refusalText(Mode::Replace, fx.catalog(), index, pcxReplaceRefusal(fx.catalog(), index))
            .value_or("(none)"),
        "(none)")
        << index;
  }
}

TEST(PcxReplace, BrokenFilesEndTheRunBeforeTheArchiveIsTouched) {
  const gen::GenImage eight = gen::drawnImage("EIGHT", 9, 6, 8, 16, 1);
  const gen::GenImage rgb = gen::drawnImage("RGB", 9, 6, 24, 0, 2);
  const Bytes good8 = pcxFor8Bit(eight, 10, distinctPalette(0)).bytes();
  const Bytes good24 = pcxFor24Bit(rgb, 10).bytes();
  auto cut = [](const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
  };
  // Even if every byte of the 6 lines of 10 took two code bytes, the file would have 248 bytes,
  // fewer than a palette block.
  PcxFile noPal = pcxFor8Bit(eight, 10, {});
  noPal.withPalette = false;

  const std::string header = "pcxReplace() Reading PCX Header from file: img/FILE.pcx";
  const std::string data = "pcxReplace() Reading PCX data from file: img/FILE.pcx";
  struct Case {
    const char* what;
    int index;
    Bytes file;
    std::string message;
  };
  const std::vector<Case> table = {
      {"empty file", 1, {}, header},
      {"127 bytes", 1, cut(good8, 127), header},
      {"127 bytes for a 16-bit image", 0, cut(good8, 127), header},
      {"8-bit file shorter than a palette", 1, noPal.bytes(),
       "pcxReadPal() Reading PCX palette from file: img/FILE.pcx"},
      {"24-bit file cut in its last line", 2, cut(good24, good24.size() - 1), data},
      {"24-bit file of header only", 2, cut(good24, 128), data},
      {"8-bit file cut in its data", 1,
       [&] {
         // Zero-count runs only, then the palette block: no pixels.
         PcxFile f = pcxFor8Bit(eight, 10, distinctPalette(0));
         // 0xC0 is a run of length zero, so the 700 bytes pair up as count and value and give no
         // pixel at all. Decoding reaches the palette block still empty-handed and must stop there
         // instead of reading colours as pixels.
         f.codes = Bytes(700, 0xC0);
         return f.bytes();
       }(),
       data},
      {"palette block reaching into the header", 1,
       [&] {
         // The byte 12 stands in the header's colour map: no room for pixels.
         PcxFile f = pcxFor8Bit(eight, 10, distinctPalette(0));
         // 700 literal bytes would be plenty for the 60 the picture needs, so the position of the
         // marker is the one thing wrong with this file.
         f.codes = Bytes(700, 0x05);
         f.withPalette = false;
         // The file is 828 bytes long, so the marker is looked for at offset 59. The colour map
         // begins at offset 16, which makes that its entry 43.
         f.colorMap[128 + 700 - 769 - 16] = 12;
         return f.bytes();
       }(),
       data},
      {"run code without its value at the end", 2,
       [&] {
         Bytes b = good24;
         b.back() = 0xC1;  // the last pad byte's code now wants a value byte that isn't there
         return b;
       }(),
       data},
  };
  for (const Case& c : table) {
    gen::GenArchive archive = twoImages(eight);
    // The 16-bit image shows the order of the checks: a header cut short ends the run before the
    // image's depth is looked at.
    archive.images[0] = gen::drawnImage("HIGH", 5, 3, 16, 0, 21);
    archive.images[2] = rgb;
    ConverterRig fx(archive, Format::Pcx);
    EXPECT_EQ(fx.replaceFatal(c.index, c.file), c.message) << c.what;
    EXPECT_EQ(fx.bytes(), fx.original()) << c.what;
  }
}

TEST(PcxReplace, ArchiveWriteFailuresEndTheRun) {
  const gen::GenImage eight = gen::drawnImage("EIGHT", 9, 6, 8, 16, 1);
  const Bytes file = pcxFor8Bit(eight, 10, distinctPalette(5)).bytes();
  {
    ConverterRig fx(archiveOf({eight}), Format::Pcx);
    // Ten bytes end inside the 64-byte palette, which is written ahead of the rows.
    fx.archive().failWritesAfter(10);
    EXPECT_EQ(fx.replaceFatal(0, file), "pcxReplace() Writing palette to BFA file");
  }
  {
    ConverterRig fx(archiveOf({eight}), Format::Pcx);
    // The palette and two rows of 9 bytes fit into the budget; the third row breaks off after 2
    // bytes.
    fx.archive().failWritesAfter(64 + 20);
    EXPECT_EQ(fx.replaceFatal(0, file), "pcxReplace() Writing line (9 bytes) to BFA file");
  }
  {
    ConverterRig fx(archiveOf({eight}), Format::Pcx);
    // Every write succeeds and the flush alone fails. That must still end the run, and it is
    // reported under the same message as a failed row.
    fx.archive().failFlush();
    EXPECT_EQ(fx.replaceFatal(0, file), "pcxReplace() Writing line (9 bytes) to BFA file");
  }
}

// Output, then replace from that file: the archive comes back byte for byte
// (its palette entries' fourth bytes are 0, as replace writes them).
TEST(PcxRoundTrip, OutputThenReplaceLeavesTheArchiveAsItWas) {
  gen::GenArchive archive = gen::demoArchive();
  // The widths lie around places where coding changes: 63 is the longest run a single code can
  // hold, and 341 and 342 pixels of 24 bits make 1023 and 1026 bytes, on either side of 1024.
  for (const auto& [w, h] : std::vector<std::pair<uint16_t, uint16_t>>{
           {1, 1}, {2, 3}, {3, 2}, {63, 2}, {64, 1}, {127, 4}, {341, 2}, {342, 2}, {1001, 3}}) {
    // Odd widths get a full palette of 256 entries and even ones 7, so whole and partly filled
    // palette blocks both make the trip.
    archive.images.push_back(gen::drawnImage("E" + std::to_string(w), w, h, 8,
                                             static_cast<uint16_t>(w % 2 ? 256 : 7), w));
    archive.images.push_back(gen::drawnImage("T" + std::to_string(w), w, h, 24, 0, w + 1));
  }
  ASSERT_LE(archive.images.size(), 25u);
  ConverterRig fx(archive, Format::Pcx);
  for (int i = 0; i < fx.catalog().mainHdr.numRecs; ++i) {
    if (pcxOutputRefusal(fx.catalog(), i)) continue;  // the 4-bit image
    const Bytes file = fx.output(i);
    // Replacing with a file just written from the archive must find nothing to do and say so.
    EXPECT_EQ(fx.replace(i, file),
              "Unchanged: " + fx.name(i) + " - img/FILE.pcx holds the archive's bytes");
    // Altering the pixels first forces a real write from the same file. It has to restore the
    // original fully, as the next image's check compares the whole archive again.
    fx.changePixels(i);
    EXPECT_EQ(fx.replace(i, file), "Replaced: " + fx.name(i) + " with img/FILE.pcx");
    ASSERT_EQ(fx.bytes(), fx.original()) << fx.name(i);
  }
}

TEST(PcxRoundTrip, OnlyThePaletteFourthBytesChange) {
  gen::GenImage img = gen::drawnImage("SKY", 9, 4, 8, 200, 3);
  // The fourth bytes run from 1 to 200, so none is 0 beforehand and each one must change.
  for (size_t e = 0; e < 200; ++e) img.palette[4 * e + 3] = static_cast<uint8_t>(e + 1);
  ConverterRig fx(twoImages(img), Format::Pcx);
  // Colours and pixels match the file already, yet the result is a replace and not "Unchanged",
  // because the zeroed fourth bytes differ from the archive's.
  EXPECT_EQ(fx.replace(1, fx.output(1)), "Replaced: SKY with img/FILE.pcx");
  Bytes expected = fx.original();
  for (size_t e = 0; e < 200; ++e) expected[fx.palOff(1) + 4 * e + 3] = 0;
  EXPECT_EQ(fx.bytes(), expected);
}

TEST(PcxRoundTrip, WidestImagesComeBack) {
  gen::GenArchive archive;
  gen::GenImage eight;
  eight.name = "WIDE8";
  eight.xSize = 65534;
  eight.ySize = 2;
  eight.pixels.resize(2 * 65534);
  // Neighbouring values always differ, so a line has no repeats to shorten it and its coded form
  // is longer than its 65534 pixels.
  for (size_t i = 0; i < eight.pixels.size(); ++i)
    eight.pixels[i] = static_cast<uint8_t>((i / 70) * 13 + i % 3);
  archive.images.push_back(eight);
  // 21845 pixels of 24 bits make a row of 65535 bytes, the largest number 16 bits can hold.
  gen::GenImage rgb = gen::drawnImage("WIDE24", 21845, 2, 24, 0, 4);
  archive.images.push_back(rgb);
  ConverterRig fx(archive, Format::Pcx);
  for (int i = 0; i < 2; ++i) {
    const Bytes file = fx.output(i);
    // An empty file would mean the output was refused, and the replace below would then fail for a
    // misleading reason.
    ASSERT_FALSE(file.empty());
    fx.changePixels(i);
    EXPECT_EQ(fx.replace(i, file), "Replaced: " + fx.name(i) + " with img/FILE.pcx");
  }
  // Compared once after both images, so a replace that spilled into the other image would show
  // here too.
  EXPECT_EQ(fx.bytes(), fx.original());
}

}  // namespace
}  // namespace tessix::test
