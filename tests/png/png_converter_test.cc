// The PNG converter on archives in memory: what output writes (depth,
// palette, rows, chunks), the round trip back to the same bytes, the files
// replace takes and how it turns them into stored rows, and the files it
// refuses or that end the run, each leaving the archive as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "png_files.h"
#include "support/converter_rig.h"

namespace tessix::test {
namespace {

// Two images around the one under test, so that a write that strays shows.
gen::GenArchive around(const gen::GenImage& target) {
  // The image under test lands at index 1, between two neighbours, so the tests hand 1 to the rig.
  // The neighbours are an 8-bit image with a palette and a 24-bit one; comparing the whole archive
  // afterwards catches a write that runs over in either direction.
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("BEFORE", 5, 3, 8, 4, 21));
  archive.images.push_back(target);
  archive.images.push_back(gen::drawnImage("AFTER", 3, 2, 24, 2, 22));
  return archive;
}

// Fourth bytes that PNG can't carry, so that a replace that drops them shows.
gen::GenImage withMarkedPalette(gen::GenImage img) {
  // Entry e gets 0x90 + e, cut to one byte: entry 0 holds 0x90 and entry 255 wraps to 0x8F. Up to
  // 256 entries the marks all differ, so a mark moved to another entry shows as well as a lost
  // one.
  for (size_t e = 0; e < img.palEntries; ++e)
    img.palette[4 * e + 3] = static_cast<uint8_t>(0x90 + e);
  return img;
}

// The stored rows, top row first.
std::vector<Bytes> topDownRows(const gen::GenImage& img) {
  const size_t rowLen = gen::packedRowBytes(img.xSize, img.bitsPerPixel);
  std::vector<Bytes> rows;
  // The test comes before the decrement, so y runs from ySize - 1 down to 0 without the unsigned
  // counter wrapping inside the body, and an image of height 0 gives no rows.
  for (size_t y = img.ySize; y-- > 0;) {
    rows.emplace_back(img.pixels.begin() + static_cast<ptrdiff_t>(y * rowLen),
                      img.pixels.begin() + static_cast<ptrdiff_t>((y + 1) * rowLen));
  }
  return rows;
}

// A 24-bit image's picture as RGB rows: stored blue, green, red.
RawPng rgbPicture(const gen::GenImage& img) {
  RawPng png;
  png.header = {img.xSize, img.ySize, 8, PngColour::Rgb, false};
  // Each row is taken by value, so the swap changes a copy and the image keeps its stored order.
  // The step of 3 relies on rows being packed, with no padding bytes at the end.
  for (Bytes row : topDownRows(img)) {
    for (size_t i = 0; i < row.size(); i += 3) std::swap(row[i], row[i + 2]);
    png.rows.push_back(row);
  }
  return png;
}

// The stored pixels (bottom row first) of a picture given top row first.
Bytes storedOf(const std::vector<Bytes>& topDown) {
  Bytes out;
  // The inverse of topDownRows: the last row given goes out first. With rows A, B, C from the top,
  // the result is C, B, A.
  for (size_t y = topDown.size(); y-- > 0;)
    out.insert(out.end(), topDown[y].begin(), topDown[y].end());
  return out;
}

// The archive as first built, with only the pixel bytes of one image exchanged. The caller must
// pass exactly that image's stored size, since the copy checks no length and a longer buffer would
// run into what follows.
Bytes withPixels(ConverterRig& fx, int index, const Bytes& pixels) {
  Bytes expected = fx.original();
  std::copy(pixels.begin(), pixels.end(),
            expected.begin() + static_cast<ptrdiff_t>(fx.pixOff(index)));
  return expected;
}

// The same file is replaced twice. The first time it matches the archive and must be reported as
// unchanged; the second time the pixels have been altered, so it has to be written and must
// restore every byte, the marked fourth palette bytes included.
TEST(PngConverter, OutputThenReplaceGivesTheArchiveBackByteForByte) {
  // Widths are chosen so that rows end inside a byte: 13 pixels at 1 bit leave 3 bits over, and 7
  // or 9 pixels at 4 bits leave half a byte. FEW and SMALLPAL have fewer palette entries than
  // their depth allows, and ONEPIXEL is a 24-bit image that still carries 3 entries.
  const gen::GenImage images[] = {
      withMarkedPalette(gen::drawnImage("MONO", 13, 5, 1, 2, 3)),
      withMarkedPalette(gen::drawnImage("FOUR", 7, 6, 4, 16, 4)),
      withMarkedPalette(gen::drawnImage("FEW", 9, 4, 4, 5, 5)),
      withMarkedPalette(gen::drawnImage("EIGHT", 11, 7, 8, 256, 6)),
      withMarkedPalette(gen::drawnImage("SMALLPAL", 6, 3, 8, 12, 7)),
      gen::drawnImage("TRUE", 10, 6, 24, 0, 8),
      gen::drawnImage("ONEPIXEL", 1, 1, 24, 3, 9),
  };
  for (const gen::GenImage& img : images) {
    ConverterRig fx(around(img), Format::Png);
    const Bytes file = fx.output(1);
    ASSERT_EQ(fx.status(), "") << img.name;
    ASSERT_EQ(fx.fatal(), "") << img.name;
    EXPECT_EQ(fx.replace(1, file),
              "Unchanged: " + img.name + " - img/FILE.png holds the archive's bytes");
    // Without this change the archive would already equal the original, and the last comparison
    // would pass even if replace wrote nothing.
    fx.changePixels(1);
    EXPECT_EQ(fx.replace(1, file), "Replaced: " + img.name + " with img/FILE.png");
    EXPECT_EQ(fx.bytes(), fx.original()) << img.name;
  }
}

TEST(PngConverter, OutputWritesThePictureAsStoredTopRowFirst) {
  const gen::GenImage eight = gen::drawnImage("EIGHT", 9, 5, 8, 7, 11);
  ConverterRig fx(around(eight), Format::Png);
  const ReadBack back = readWithTessix(fx.output(1));
  ASSERT_FALSE(back.error);
  EXPECT_EQ(back.header.bitDepth, 8);
  EXPECT_EQ(back.header.colour, PngColour::Palette);
  EXPECT_FALSE(back.header.interlaced);
  EXPECT_FALSE(back.transparency);
  EXPECT_EQ(back.rows, topDownRows(eight));
  Bytes plte;
  // Three of the four bytes of each entry go into the PLTE, in their stored order. Unlike 24-bit
  // pixels, palette colours need no swap of red and blue. Seven entries make 21 bytes.
  for (size_t e = 0; e < 7; ++e)
    plte.insert(plte.end(), &eight.palette[4 * e], &eight.palette[4 * e + 3]);
  EXPECT_EQ(back.palette, plte);

  const gen::GenImage rgb = gen::drawnImage("TRUE", 6, 4, 24, 0, 12);
  ConverterRig fx24(around(rgb), Format::Png);
  const Bytes file = fx24.output(1);
  const ReadBack back24 = readWithTessix(file);
  ASSERT_FALSE(back24.error);
  EXPECT_EQ(back24.header.colour, PngColour::Rgb);
  EXPECT_EQ(back24.header.bitDepth, 8);
  EXPECT_EQ(back24.rows, rgbPicture(rgb).rows) << "red first in the file, blue first stored";
  const std::vector<std::string> types = chunkTypes(file);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  EXPECT_EQ(std::count(types.begin(), types.end(), "tEXt"), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), "PLTE"), 0);
  EXPECT_EQ(std::count(types.begin(), types.end(), "tRNS"), 0);
  const std::string text(file.begin(), file.end());
  // The length of 20 is needed because the text holds a NUL: 8 bytes of keyword, the NUL, and 11
  // bytes of value. Without it the string would end after the keyword and the search would prove
  // much less.
  EXPECT_NE(text.find(std::string("Software\0tessix 1.32", 20)), std::string::npos);
}

// The PLTE: the image's first entries up to 2^depth, black up to the
// highest index used, at least one entry.
TEST(PngConverter, OutputPaletteCoversEveryIndexUsed) {
  struct Case {
    const char* what;
    uint8_t bits;
    uint16_t palEntries;
    uint8_t highestPixel;  // put into the top-left pixel (0: pixels all 0)
    size_t plteEntries;
    size_t ownEntries;  // of them taken from the image
  };
  // The PLTE length works out as the larger of min(palEntries, 2^bits) and highest index + 1.
  // Index 200 with 5 entries gives 201, of which 196 are black; 40 entries at 4 bits give 16;
  // index 1 without a palette gives 2; index 0 without one still gives 1.
  const Case cases[] = {
      {"index past the image's palette: black up to it", 8, 5, 200, 201, 5},
      {"more entries than the depth holds: the depth's", 4, 40, 3, 16, 16},
      {"no palette at all: black", 1, 0, 1, 2, 0},
      {"no palette and index 0 only: one black entry", 8, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    gen::GenImage img = gen::drawnImage("PAL", 8, 3, c.bits, c.palEntries, 13);
    // Clearing the drawn pixels makes the one set below the highest index in the image, which is
    // what decides how far the palette must reach.
    std::fill(img.pixels.begin(), img.pixels.end(), uint8_t{0});
    const size_t rowLen = gen::packedRowBytes(img.xSize, img.bitsPerPixel);
    // Rows are stored bottom first, so the top one of three starts at 2 * rowLen. The shift moves
    // the index into the leftmost pixel's bits: 3 at 4 bits becomes 0x30, 1 at 1 bit becomes 0x80,
    // and 200 at 8 bits stays as it is.
    img.pixels[2 * rowLen] = static_cast<uint8_t>(c.highestPixel << (8 - c.bits));  // top row
    ConverterRig fx(around(img), Format::Png);
    const ReadBack back = readWithTessix(fx.output(1));
    ASSERT_FALSE(back.error) << c.what;
    EXPECT_EQ(back.header.bitDepth, c.bits) << c.what;
    // This has to stop the test when it fails, because the loop below indexes the palette up to
    // the expected count.
    ASSERT_EQ(back.palette.size(), 3 * c.plteEntries) << c.what;
    for (size_t e = 0; e < c.plteEntries; ++e) {
      for (size_t k = 0; k < 3; ++k) {
        const uint8_t want = e < c.ownEntries ? img.palette[4 * e + k] : 0;
        EXPECT_EQ(back.palette[3 * e + k], want) << c.what << " entry " << e;
      }
    }
  }
}

// The refusal is checked both where the format is asked directly and where the converter runs.
// Replace gets an empty file and still names the depth, not the empty file, so the image's depth
// is judged before the file's content.
TEST(PngConverter, SixteenAndThirtyTwoBitImagesAreRefusedBeforeAnyFile) {
  for (const uint8_t bits : {uint8_t{16}, uint8_t{32}}) {
    ConverterRig fx(around(gen::drawnImage("DEEP", 4, 3, bits, 0, 2)), Format::Png);
    const ImageFormat& png = imageFormat(Format::Png);
    const std::string sorry = "Sorry No support for PNG " + std::to_string(bits) +
                              "-bit images, use BMP format instead: DEEP";
    EXPECT_EQ(refusalText(Mode::Output, fx.catalog(), 1, png.outputRefusal(fx.catalog(), 1)),
              sorry);
    EXPECT_EQ(refusalText(Mode::Replace, fx.catalog(), 1, png.replaceRefusal(fx.catalog(), 1)),
              sorry);
    EXPECT_TRUE(fx.output(1).empty());
    EXPECT_EQ(fx.status(), sorry);
    EXPECT_EQ(fx.replace(1, Bytes{}), "NOT replaced: DEEP - sorry, no support for PNG " +
                                          std::to_string(bits) +
                                          "-bit images, use BMP format instead");
    EXPECT_EQ(fx.bytes(), fx.original());
  }
}

// Files editors write that replace takes, and the stored rows each gives.
TEST(PngConverter, ReplaceTakesWhatEditorsWrite) {
  // The image has 20 palette entries, which places it between the 12-entry and the 40-entry files
  // below, so both a shorter and a longer PLTE are tried against it.
  const gen::GenImage eight = withMarkedPalette(gen::drawnImage("EIGHT", 7, 3, 8, 20, 31));
  const gen::GenImage four = withMarkedPalette(gen::drawnImage("FOUR", 5, 3, 4, 16, 32));
  const gen::GenImage rgb = gen::drawnImage("TRUE", 5, 3, 24, 0, 33);

  // A palette picture: indices below `entries`, as patternPng draws them.
  auto palettePicture = [](uint32_t w, uint32_t h, uint8_t depth, uint32_t entries) {
    return patternPng(PngColour::Palette, depth, w, h, entries);
  };
  struct Case {
    const char* what;
    gen::GenImage image;
    RawPng file;
  };
  std::vector<Case> cases;
  cases.push_back({"8-bit image from a 2-bit palette file", eight, palettePicture(7, 3, 2, 4)});
  cases.push_back({"8-bit image from a 4-bit palette file", eight, palettePicture(7, 3, 4, 11)});
  cases.push_back({"4-bit image from an 8-bit palette file", four, palettePicture(5, 3, 8, 16)});
  cases.push_back({"4-bit image from a 1-bit palette file", four, palettePicture(5, 3, 1, 2)});
  cases.push_back(
      {"8-bit image from a palette file with more entries", eight, palettePicture(7, 3, 8, 40)});
  cases.push_back({"8-bit image from a palette file with fewer entries: the rest stay", eight,
                   palettePicture(7, 3, 8, 12)});
  for (const uint8_t depth : {uint8_t{1}, uint8_t{2}, uint8_t{4}, uint8_t{8}}) {
    cases.push_back({"24-bit image from grey", rgb, patternPng(PngColour::Grey, depth, 5, 3)});
  }
  cases.push_back({"24-bit image from RGB", rgb, patternPng(PngColour::Rgb, 8, 5, 3)});
  cases.push_back({"24-bit image from a palette file", rgb, palettePicture(5, 3, 4, 9)});
  {
    // The alpha of every pixel is set to 255 because a single lower value would have the file
    // refused; a fully opaque alpha channel is simply dropped.
    RawPng rgba = patternPng(PngColour::RgbAlpha, 8, 5, 3);
    for (Bytes& row : rgba.rows) {
      for (size_t x = 0; x < 5; ++x) row[4 * x + 3] = 255;
    }
    cases.push_back({"24-bit image from RGB with opaque alpha", rgb, rgba});
    RawPng ga = patternPng(PngColour::GreyAlpha, 8, 5, 3);
    for (Bytes& row : ga.rows) {
      for (size_t x = 0; x < 5; ++x) row[2 * x + 1] = 255;
    }
    cases.push_back({"24-bit image from grey with opaque alpha", rgb, ga});
  }

  // The expected bytes are computed here from the file's rows and not by the converter, so an
  // error in its conversion can't hide in both sides of the comparison. The whole archive is
  // compared, neighbours and palette included.
  for (const Case& c : cases) {
    ConverterRig fx(around(c.image), Format::Png);
    const PngHeader& h = c.file.header;
    const RecHdr& rec = fx.rec(1);
    // The stored rows, worked out pixel by pixel.
    std::vector<Bytes> rows;
    for (const Bytes& fileRow : c.file.rows) {
      // The row starts at zero because pixels below 8 bits are merged into shared bytes with |=.
      // Bits left over at the end of a row are thus expected to be 0.
      Bytes row(gen::packedRowBytes(rec.xSize, rec.bitsPerPixel), 0);
      for (uint32_t x = 0; x < h.width; ++x) {
        // An image with a palette takes the file's indices as they are, whatever the file's depth;
        // only their packing changes. No colours are matched.
        if (rec.bitsPerPixel != 24) {
          const uint32_t i = h.bitDepth == 8 ? fileRow[x] : pixelBits(fileRow, x, h.bitDepth);
          const uint32_t bits = rec.bitsPerPixel;
          // Pixels fill a byte from the high bits down. At 4 bits, x=2 goes to byte 1 with a shift
          // of 8 - 4 - 0 = 4, the high half; x=3 goes to byte 1 with a shift of 8 - 4 - 4 = 0, the
          // low half. At 8 bits the shift is 0.
          row[x * bits / 8] |= static_cast<uint8_t>(i << (8 - bits - x * bits % 8));
          continue;
        }
        uint8_t r = 0, g = 0, b = 0;
        switch (h.colour) {
          case PngColour::Grey: {
            const uint32_t v = h.bitDepth == 8 ? fileRow[x] : pixelBits(fileRow, x, h.bitDepth);
            // Scales grey to the full range: 2 at 2 bits gives 2 * 255 / 3 = 170, and 7 at 4 bits
            // gives 7 * 255 / 15 = 119. The division leaves no remainder at depths 1, 2, 4 and 8,
            // since 1, 3, 15 and 255 all divide 255.
            r = g = b = static_cast<uint8_t>(v * 255 / ((1U << h.bitDepth) - 1));
            break;
          }
          case PngColour::GreyAlpha:
            r = g = b = fileRow[2 * x];
            break;
          case PngColour::Rgb:
          case PngColour::RgbAlpha: {
            const size_t step = h.colour == PngColour::Rgb ? 3 : 4;
            r = fileRow[step * x], g = fileRow[step * x + 1], b = fileRow[step * x + 2];
            break;
          }
          case PngColour::Palette: {
            // The colour comes from the file's own PLTE, as a 24-bit image has stored colours and
            // no indices to keep.
            const uint32_t i = pixelBits(fileRow, x, h.bitDepth);
            r = c.file.palette[3 * i], g = c.file.palette[3 * i + 1], b = c.file.palette[3 * i + 2];
            break;
          }
        }
        row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
      }
      rows.push_back(row);
    }
    Bytes expected = withPixels(fx, 1, storedOf(rows));
    if (rec.bitsPerPixel != 24) {
      // Only entries that both sides have are overwritten. A file with 40 entries changes the
      // image's 20 and no more; one with 12 changes the first 12 and leaves the last 8 as they
      // were.
      const size_t n = std::min<size_t>(c.file.palette.size() / 3, rec.palEntries);
      for (size_t e = 0; e < n; ++e) {
        // Stopping at 3 leaves the marked fourth byte of each entry in the expected archive, so a
        // replace that clears it fails.
        for (size_t k = 0; k < 3; ++k)
          expected[fx.palOff(1) + 4 * e + k] = c.file.palette[3 * e + k];
      }
    }
    EXPECT_EQ(fx.replace(1, writeWithTessix(c.file, "")),
              "Replaced: " + c.image.name + " with img/FILE.png")
        << c.what;
    EXPECT_EQ(fx.bytes(), expected) << c.what;
  }
}

// A colour key is an index: the file's tRNS changes nothing.
TEST(PngConverter, ReplaceIgnoresTransparencyChunks) {
  const gen::GenImage img = gen::drawnImage("KEYED", 6, 4, 8, 10, 41);
  ConverterRig fx(around(img), Format::Png);
  Bytes file = fx.output(1);
  // tRNS goes after PLTE and before IDAT: in front of the first IDAT.
  const std::vector<ChunkAt> chunks = chunksOf(file);
  const auto idat =
      std::find_if(chunks.begin(), chunks.end(), [](const ChunkAt& c) { return c.type == "IDAT"; });
  ASSERT_NE(idat, chunks.end());
  // A tRNS may be shorter than the palette. These three bytes make index 0 see-through, index 1
  // half so and index 2 opaque, which would alter the picture if replace honoured them.
  const Bytes alpha{0, 128, 255};
  const Bytes trns = chunk("tRNS", alpha);
  file.insert(file.begin() + static_cast<ptrdiff_t>(idat->offset), trns.begin(), trns.end());
  // The 24 bytes are the whole image, 6*4 pixels of one byte each. Zeroing them gives replace
  // something to write; otherwise it would find the image unchanged.
  std::fill(fx.bytes().begin() + static_cast<ptrdiff_t>(fx.pixOff(1)),
            fx.bytes().begin() + static_cast<ptrdiff_t>(fx.pixOff(1) + 24), uint8_t{0});
  EXPECT_EQ(fx.replace(1, file), "Replaced: KEYED with img/FILE.png");
  EXPECT_EQ(fx.bytes(), fx.original());
}

// Both pictures are larger than the 8*8 block of PNG's interlacing and no multiple of it, so all
// seven passes hold pixels and some end in partial blocks. One has 3 bytes a pixel, the other two
// pixels a byte.
TEST(PngConverter, InterlacedFilesReplaceFromATemporaryFileRemovedAfterwards) {
  const gen::GenImage rgb = gen::drawnImage("TRUE", 13, 11, 24, 0, 51);
  const gen::GenImage four = withMarkedPalette(gen::drawnImage("FOUR", 9, 10, 4, 16, 52));
  for (const gen::GenImage& img : {rgb, four}) {
    ConverterRig fx(around(img), Format::Png);
    RawPng png;
    if (img.bitsPerPixel == 24) {
      png = rgbPicture(img);
    } else {
      png.header = {img.xSize, img.ySize, 4, PngColour::Palette, false};
      // Stored 4-bit rows serve as PNG rows unchanged: both put the left pixel in the high half of
      // the byte and use the same indices.
      png.rows = topDownRows(img);
      for (size_t e = 0; e < 16; ++e)
        png.palette.insert(png.palette.end(), &img.palette[4 * e], &img.palette[4 * e + 3]);
    }
    png.header.interlaced = true;
    // Every pixel scrambled first, so only a full de-interlace restores it.
    std::fill(fx.bytes().begin() + static_cast<ptrdiff_t>(fx.pixOff(1)),
              fx.bytes().begin() + static_cast<ptrdiff_t>(fx.pixOff(1) + img.pixels.size()),
              uint8_t{0x5A});
    EXPECT_EQ(fx.replace(1, handMadePng(png, 40)), "Replaced: " + img.name + " with img/FILE.png");
    EXPECT_EQ(fx.bytes(), fx.original()) << img.name;
    EXPECT_EQ(fx.files().list("img"), std::vector<std::string>{}) << "temporary file left behind";
  }
}

// The temporary file: one left behind by a run cut short gives way; where
// none can be made the run ends before the archive is touched.
TEST(PngConverter, InterlacedFilesNeedTheirTemporaryFile) {
  const gen::GenImage img = gen::drawnImage("TRUE", 9, 8, 24, 0, 55);
  RawPng png = rgbPicture(img);
  png.header.interlaced = true;
  const Bytes file = handMadePng(png);

  ConverterRig stale(around(img), Format::Png);
  // The picture needs 9 * 8 * 3 = 216 bytes of rows. The 5000 bytes planted here are longer and of
  // another content, so using them in place of fresh rows would show in the archive.
  stale.files().addFile("img/FILE.png.tessix-rows", Bytes(5000, 0xAB));
  std::fill(stale.bytes().begin() + static_cast<ptrdiff_t>(stale.pixOff(1)),
            stale.bytes().begin() + static_cast<ptrdiff_t>(stale.pixOff(1) + img.pixels.size()),
            uint8_t{0});
  EXPECT_EQ(stale.replace(1, file), "Replaced: TRUE with img/FILE.png");
  EXPECT_EQ(stale.bytes(), stale.original());
  EXPECT_EQ(stale.files().list("img"), std::vector<std::string>{});

  // A folder of that name is never removed.
  ConverterRig blocked(around(img), Format::Png);
  // A folder can't give way like a stale file does, so this is the case where no temporary file
  // can be made. The run has to end with the archive untouched and the folder still there.
  blocked.files().addDirectory("img/FILE.png.tessix-rows");
  EXPECT_EQ(blocked.replaceFatal(1, file),
            "pngReplace() Making temporary file: img/FILE.png.tessix-rows");
  EXPECT_EQ(blocked.bytes(), blocked.original());
  EXPECT_TRUE(blocked.files().isDirectory("img/FILE.png.tessix-rows"));
}

// A check run makes no file: an interlaced file's rows are put together in
// memory, and a rows file a cut run left behind, or a folder of its name,
// stays as it is.
TEST(PngConverter, ACheckOfAnInterlacedFileMakesNoFile) {
  const gen::GenImage img = gen::drawnImage("TRUE", 9, 8, 24, 0, 55);
  RawPng png = rgbPicture(img);
  png.header.interlaced = true;
  const Bytes file = handMadePng(png, 40);
  enum class InTheWay { Nothing, RowsFile, Folder };
  for (const InTheWay inTheWay : {InTheWay::Nothing, InTheWay::RowsFile, InTheWay::Folder}) {
    SCOPED_TRACE(static_cast<int>(inTheWay));
    ConverterRig fx(around(img), Format::Png);
    fx.check = true;
    if (inTheWay == InTheWay::RowsFile) {
      fx.files().addFile("img/FILE.png.tessix-rows", Bytes(5000, 0xAB));
    }
    if (inTheWay == InTheWay::Folder) fx.files().addDirectory("img/FILE.png.tessix-rows");
    // With the pixels altered the file differs from the archive, so the check must report that it
    // would replace. The snapshots below are taken after this and after the obstacle is planted,
    // so they cover only what the check itself does.
    fx.changePixels(1);
    const Bytes archive = fx.bytes();
    const std::vector<std::string> files = fx.files().filePaths();
    const size_t operations = fx.files().operations();
    fx.replace(1, file);
    EXPECT_EQ(fx.outcome().kind, OutcomeKind::WouldReplace) << fx.status() << fx.fatal();
    // No file opened and no further operation counted is stricter than comparing the lists of
    // files, which would miss a temporary file made and removed again.
    EXPECT_EQ(fx.files().opens(), std::vector<std::string>{});
    EXPECT_EQ(fx.files().operations(), operations);
    EXPECT_EQ(fx.files().filePaths(), files);
    EXPECT_EQ(fx.bytes(), archive);
  }
}

TEST(PngConverter, RefusalsNameWhatTheFileIsAndLeaveTheArchive) {
  const gen::GenImage rgb = gen::drawnImage("DASH", 6, 4, 24, 0, 61);
  const gen::GenImage eight = gen::drawnImage("SKY", 6, 4, 8, 8, 62);
  const gen::GenImage four = gen::drawnImage("LOGO", 6, 4, 4, 16, 63);
  RawPng rgba = patternPng(PngColour::RgbAlpha, 8, 6, 4);
  for (Bytes& row : rgba.rows) {
    for (size_t x = 0; x < 6; ++x) row[4 * x + 3] = 255;
  }
  // Three pixels fall below 255, and even 254 counts as see-through. The first one named is the
  // first in reading order, x=3 in row 1, although the pixel in row 2 lies further left.
  rgba.rows[1][4 * 3 + 3] = 254;
  rgba.rows[2][4 * 0 + 3] = 0;
  rgba.rows[3][4 * 5 + 3] = 17;
  RawPng greyAlpha = patternPng(PngColour::GreyAlpha, 8, 6, 4);
  for (Bytes& row : greyAlpha.rows) {
    for (size_t x = 0; x < 6; ++x) row[2 * x + 1] = 255;
  }
  greyAlpha.rows[0][2 * 4 + 1] = 0;
  // Index 9 of a PLTE of 8 entries, at x=2, y=3.
  RawPng pastPlte = patternPng(PngColour::Palette, 8, 6, 4, 8);
  pastPlte.rows[3][2] = 9;
  // Index 30 of a PLTE of 40 entries, at x=4, y=2; the others below 16.
  RawPng pastDepth = patternPng(PngColour::Palette, 8, 6, 4, 16);
  // The palette grows to 40 entries so that index 30 is valid within the file. The only rule it
  // then breaks is the limit of 16 colours in a 4-bit image.
  pastDepth.palette.resize(40 * 3, 7);
  pastDepth.rows[2][4] = 30;
  const Bytes bmpFile = {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0};

  // The image is held by reference, so the images above must outlive the table.
  struct Case {
    const gen::GenImage& image;
    Bytes file;
    std::string text;
  };
  const std::string path = "img/FILE.png";
  const std::string removeAlpha =
      ": remove the alpha channel (GIMP: Layer > Transparency > Remove Alpha Channel; "
      "ImageMagick: -alpha off)";
  const std::string eightBits = "; save it with 8 bits per channel";
  const std::string byColour = "; save it indexed with the image's palette, or replace with -k";
  // A wrong size decides the advice even when the depth or colour type differs too, as with the
  // 6*5 palette file of 1 bit. An image with a palette refuses a file with alpha by its type,
  // while a 24-bit image counts the see-through pixels. An index beyond the file's own PLTE is
  // refused for both kinds, since no colour belongs to it.
  const Case cases[] = {
      {rgb, writeWithTessix(rgba),
       "NOT replaced: DASH - " + path + " has 3 see-through pixels (first at x=3, y=1)" +
           removeAlpha},
      {rgb, writeWithTessix(greyAlpha),
       "NOT replaced: DASH - " + path + " has 1 see-through pixels (first at x=4, y=0)" +
           removeAlpha},
      {rgb, writeWithTessix(patternPng(PngColour::Rgb, 8, 7, 4)),
       "NOT replaced: DASH - " + path +
           " must be 6*4 24-bit (it is 7*4 RGB, 8 bits); make it 6*4 pixels (GIMP: Image > Canvas "
           "Size)"},
      {rgb, writeWithTessix(patternPng(PngColour::Rgb, 16, 6, 4)),
       "NOT replaced: DASH - " + path + " must be 6*4 24-bit (it is 6*4 RGB, 16 bits)" + eightBits},
      {rgb, writeWithTessix(patternPng(PngColour::Grey, 16, 6, 4)),
       "NOT replaced: DASH - " + path + " must be 6*4 24-bit (it is 6*4 grey, 16 bits)" +
           eightBits},
      // By colour takes none of 16 bits a channel: no -k then.
      {eight, writeWithTessix(patternPng(PngColour::Rgb, 16, 6, 4)),
       "NOT replaced: SKY - " + path +
           " must be 6*4 8-bit with a palette (it is 6*4 RGB, 16 bits); save it indexed with the "
           "image's palette"},
      {eight, writeWithTessix(patternPng(PngColour::Rgb, 8, 6, 4)),
       "NOT replaced: SKY - " + path + " must be 6*4 8-bit with a palette (it is 6*4 RGB, 8 bits)" +
           byColour},
      {eight, writeWithTessix(patternPng(PngColour::Grey, 8, 6, 4)),
       "NOT replaced: SKY - " + path +
           " must be 6*4 8-bit with a palette (it is 6*4 grey, 8 bits)" + byColour},
      {eight, writeWithTessix(patternPng(PngColour::RgbAlpha, 8, 6, 4)),
       "NOT replaced: SKY - " + path +
           " must be 6*4 8-bit with a palette (it is 6*4 RGB with alpha, 8 bits)" + byColour},
      {eight, writeWithTessix(patternPng(PngColour::Palette, 1, 6, 5, 2)),
       "NOT replaced: SKY - " + path +
           " must be 6*4 8-bit with a palette (it is 6*5 palette, 1 bit); make it 6*4 pixels "
           "(GIMP: "
           "Image > Canvas Size)"},
      {eight, handMadePng(pastPlte),
       "NOT replaced: SKY - " + path + " uses colour index 9, beyond its own 8 palette entries"},
      {rgb, handMadePng(pastPlte),
       "NOT replaced: DASH - " + path + " uses colour index 9, beyond its own 8 palette entries"},
      {four, writeWithTessix(pastDepth),
       "NOT replaced: LOGO - " + path +
           " uses colour index 30, beyond the 16 colours of a 4-bit image; reduce it to the "
           "image's "
           "16 colours"},
      {eight, bmpFile, "NOT replaced: SKY - " + path + " is not a PNG file (it holds a BMP image)"},
      {eight, Bytes{}, "NOT replaced: SKY - " + path + " is not a PNG file (it is empty)"},
  };
  for (const Case& c : cases) {
    ConverterRig fx(around(c.image), Format::Png);
    EXPECT_EQ(fx.replace(1, c.file), c.text);
    EXPECT_EQ(fx.bytes(), fx.original()) << c.text;
  }
}

// Damage shows only as the file is read through; it ends the run before
// the first archive byte is written.
TEST(PngConverter, DamagedFilesEndTheRunWithTheArchiveUntouched) {
  const gen::GenImage img = gen::drawnImage("SKY", 20, 9, 8, 16, 71);
  ConverterRig fx(around(img), Format::Png);
  const Bytes good = fx.output(1);
  const std::vector<ChunkAt> chunks = chunksOf(good);
  const ChunkAt& iend = chunks.back();
  // The edits below are placed by these two chunks' offsets, so their order is confirmed before
  // anything is cut or flipped.
  ASSERT_EQ(iend.type, "IEND");
  const ChunkAt& lastIdat = chunks[chunks.size() - 2];
  ASSERT_EQ(lastIdat.type, "IDAT");

  Bytes badCrc = good;
  // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC, with the next chunk right
  // behind. The byte before IEND is therefore the last CRC byte of the image data, and the data
  // itself stays intact.
  badCrc[iend.offset - 1] ^= 0x01;  // the last image data chunk's CRC
  // All of the image data is still there and only IEND is gone, yet the file must be refused. The
  // next one keeps the last IDAT's 8 header bytes and just 4 bytes after them.
  Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(iend.offset));
  Bytes cutInside(good.begin(), good.begin() + static_cast<ptrdiff_t>(lastIdat.offset + 12));

  // tessix's own tEXt, before the image data, its CRC wrong; a chunk after
  // the image data whose CRC is wrong; a second palette.
  Bytes badText = good;
  bool haveText = false;
  for (const ChunkAt& c : chunks) {
    if (c.type != "tEXt") continue;
    // Skips the 8 header bytes and the data to reach the first byte of the CRC. The flag guards
    // against a file without tEXt, where the copy would stay undamaged.
    badText[c.offset + 8 + c.length] ^= 0x01;
    haveText = true;
  }
  ASSERT_TRUE(haveText);
  // The data is a proper keyword, NUL and text, so the CRC is the chunk's only fault. Likewise the
  // second PLTE below has a valid size of 16 entries and is wrong only by being there twice.
  const Bytes badAfter = withChunk(good, "IEND", badCrcChunk("tEXt", {'C', 0, 'x'}));
  const Bytes twoPlte = withChunk(good, "IDAT", chunk("PLTE", Bytes(3 * 16, 9)));

  const std::string path = "img/FILE.png";
  const std::pair<Bytes, std::string> cases[] = {
      {badCrc, "pngReplace() Reading PNG file: " + path + " (a chunk's CRC is wrong)"},
      {badText, "pngReplace() Reading PNG file: " + path + " (a chunk's CRC is wrong)"},
      {badAfter, "pngReplace() Reading PNG file: " + path + " (a chunk's CRC is wrong)"},
      {twoPlte, "pngReplace() Reading PNG file: " + path + " (two PLTE chunks)"},
      {cut, "pngReplace() Reading PNG file: " + path + " (it ends before IEND)"},
      {cutInside, "pngReplace() Reading PNG file: " + path + " (it ends before IEND)"},
  };
  for (const auto& [file, message] : cases) {
    // Each damaged file gets a rig of its own, so a run that has ended can't affect the next case.
    ConverterRig run(around(img), Format::Png);
    EXPECT_EQ(run.replaceFatal(1, file), message);
    EXPECT_EQ(run.bytes(), run.original()) << message;
  }
}

}  // namespace
}  // namespace tessix::test
