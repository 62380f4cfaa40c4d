// Replacing indexed images by colour (-k) from PNG files: palette files in
// another PLTE order and depth, RGB, RGBA opaque everywhere, and what
// ImageMagick writes with its defaults put back the archive's bytes
// exactly; one see-through pixel refuses the file, the archive as it was.
#include <gtest/gtest.h>

#include "png/png_files.h"
#include "replace/keep_palette_images.h"
#include "support/external_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix::test {
namespace {

using namespace keep;  // NOLINT(google-build-using-namespace): the shared images

// The picture as a PNG of these colours: a palette (its PLTE backwards,
// at the smallest depth that holds it), RGB or RGBA with alpha `alpha`.
Bytes pngOf(const Picture& p, PngColour colour, uint8_t alpha = 255) {
  RawPng png;
  png.header.width = p.width;
  png.header.height = p.height;
  png.header.colour = colour;
  // The table holds four bytes an entry, blue first, as the swap to PLTE's red, green, blue order
  // below shows.
  const size_t entries = p.table.size() / 4;
  if (colour == PngColour::Palette) {
    // Only palette pictures set a depth. RGB and RGBA keep the header's default, which has to be 8
    // because their rows are built with one byte a sample.
    png.header.bitDepth = entries <= 16 ? 4 : 8;
    // Testing before the decrement lets the unsigned counter take entry 0 and then stop without
    // wrapping; an empty table gives no pass at all.
    for (size_t e = entries; e-- > 0;) {
      const uint8_t* t = p.table.data() + 4 * e;
      png.palette.insert(png.palette.end(), {t[2], t[1], t[0]});
    }
  }
  for (uint32_t y = 0; y < p.height; ++y) {
    Bytes row;
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t c = p.colour(x, y);
      if (colour == PngColour::Palette) {
        // Mirrors the index to match the backwards PLTE: with 16 entries, index 3 becomes 12,
        // where entry 3's colour now stands. The pixel keeps its colour while its number changes,
        // so copying the file's indices would not restore the archive's bytes.
        row.push_back(static_cast<uint8_t>(entries - 1 - p.indices[y * p.width + x]));
        continue;
      }
      row.insert(row.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                             static_cast<uint8_t>(c)});
      if (colour == PngColour::RgbAlpha) row.push_back(alpha);
    }
    // Packs two indices a byte, the left pixel in the high four bits. An odd width rounds up: 13
    // pixels take 7 bytes, the last one's low half staying zero. Indices fit because this depth is
    // chosen only for 16 entries or fewer.
    if (png.header.bitDepth == 4) {
      Bytes packed((p.width + 1) / 2, 0);
      for (uint32_t x = 0; x < p.width; ++x) {
        packed[x / 2] |= static_cast<uint8_t>(row[x] << (x % 2 == 0 ? 4 : 0));
      }
      row = packed;
    }
    png.rows.push_back(row);
  }
  return writeWithTessix(png);
}

TEST(PngKeepPalette, PaletteRgbAndOpaqueRgbaFilesPutBackTheArchivesBytes) {
  for (const int index : {0, 1, 2}) {
    const Picture p = pictureOfBmp(exported(index));
    expectPutBack("PNG palette backwards", index, Format::Png, pngOf(p, PngColour::Palette));
    expectPutBack("RGB PNG", index, Format::Png, pngOf(p, PngColour::Rgb));
    expectPutBack("RGBA PNG, opaque", index, Format::Png, pngOf(p, PngColour::RgbAlpha));
  }
}

// Covers two refusals, each on its own rig: a pixel that is not opaque, then an opaque one whose
// colour has no palette entry. Both compare the whole archive before and after.
TEST(PngKeepPalette, OneSeeThroughPixelRefusesTheFile) {
  Bytes file;
  {
    const Picture p = pictureOfBmp(exported(0));
    // Built by hand because pngOf gives every pixel the same alpha.
    RawPng png;
    png.header = {p.width, p.height, 8, PngColour::RgbAlpha, false};
    for (uint32_t y = 0; y < p.height; ++y) {
      Bytes row;
      for (uint32_t x = 0; x < p.width; ++x) {
        const uint32_t c = p.colour(x, y);
        // 254 is the smallest step away from opaque, so a check with any tolerance would let this
        // pixel through.
        const uint8_t alpha = x == 7 && y == 3 ? 254 : 255;
        row.insert(row.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c), alpha});
      }
      png.rows.push_back(row);
    }
    file = writeWithTessix(png);
  }
  ConverterRig rig(archiveBytes(true), Format::Png, "dir/pic.png");
  rig.keepPalette = true;
  const Bytes before = rig.bytes();
  EXPECT_EQ(rig.replace(0, file),
            "NOT replaced: SKY - dir/pic.png has 1 see-through pixels (first at x=7, y=3): remove "
            "the alpha channel (GIMP: Layer > Transparency > Remove Alpha Channel; ImageMagick: "
            "-alpha off)");
  EXPECT_EQ(rig.bytes(), before);
  // A pixel in a colour the palette lacks, in a palette file.
  const Picture p = pictureOfBmp(exported(1));
  // An RGB file can carry the stray colour in the pixel itself, with no PLTE to extend.
  RawPng png;
  png.header = {p.width, p.height, 8, PngColour::Rgb, false};
  for (uint32_t y = 0; y < p.height; ++y) {
    Bytes row;
    for (uint32_t x = 0; x < p.width; ++x) {
      // Four steps of green and three of blue away from entry 9: close enough to be named as
      // nearest, yet still refused, since only an exact match counts.
      const uint32_t c = x == 2 && y == 5 ? rgbOf(9, 250, 66) : p.colour(x, y);
      row.insert(row.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                             static_cast<uint8_t>(c)});
    }
    png.rows.push_back(row);
  }
  ConverterRig dial(archiveBytes(true), Format::Png, "dir/pic.png");
  dial.keepPalette = true;
  const Bytes dialBefore = dial.bytes();
  // Entry 9 is 9,246,63.
  EXPECT_EQ(dial.replace(1, writeWithTessix(png)),
            "NOT replaced: DIAL - dir/pic.png has 1 pixel in colours the image's palette does not "
            "hold (first at x=2, y=5: 9,250,66; nearest in the palette: index 9, 9,246,63); paint "
            "it in colours the palette holds");
  EXPECT_EQ(dial.bytes(), dialBefore);
}

TEST(PngKeepPalette, ImageMagicksDefaultPngsPutBackTheArchivesBytes) {
  const std::string convert = imageMagickConvert();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  for (const int index : {0, 1, 2}) {
    writeFileBytes(dir.file("in.bmp"), exported(index));
    ProgramRun run;
    run.args = {dir.file("in.bmp"), dir.file("out.png")};
    const ProgramResult got = runProgram(convert, run);
    // Stops here on failure, because out.png is reused and could still hold the previous image's
    // picture.
    ASSERT_EQ(got.exitStatus, 0) << got.err;
    expectPutBack("ImageMagick PNG", index, Format::Png, readFileBytes(dir.file("out.png")));
  }
}

}  // namespace
}  // namespace tessix::test
