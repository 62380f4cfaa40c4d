// The PNG converter against the tools modders use: what output writes
// decodes in Pillow and ImageMagick to the archive's pixels and palette, and
// what Pillow, ImageMagick and netpbm write replaces: Pillow's files exactly,
// the rebuilt palettes of ImageMagick and netpbm with every pixel's colour
// right, which the tests check through the archive's own palette.
#include <gtest/gtest.h>

#include <sstream>

#include "png_files.h"
#include "support/converter_rig.h"
#include "support/external_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace tessix::test {
namespace {

gen::GenArchive around(const gen::GenImage& target) {
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("BEFORE", 5, 3, 8, 4, 21));
  archive.images.push_back(target);
  archive.images.push_back(gen::drawnImage("AFTER", 3, 2, 24, 2, 22));
  return archive;
}

// Index of pixel (x, y), y counted from the top, of an indexed image's
// stored bytes.
uint32_t storedIndex(const ConverterRig& fx, const Bytes& pixels, int index, uint32_t x,
                     uint32_t y) {
  const RecHdr& rec = fx.rec(index);
  const uint32_t bits = rec.bitsPerPixel;
  const size_t rowLen = gen::packedRowBytes(rec.xSize, rec.bitsPerPixel);
  const uint8_t b = pixels[(rec.ySize - 1 - y) * rowLen + x * bits / 8];
  return (b >> (8 - bits - x * bits % 8)) & ((1U << bits) - 1);
}

// The image's stored rows, bottom row first, packed rows of whole bytes
// (the record's lineLen rounds a row of 1 and 4-bit pixels down).
Bytes storedPixels(ConverterRig& fx, int index) {
  const RecHdr& rec = fx.rec(index);
  const auto from = fx.bytes().begin() + static_cast<ptrdiff_t>(fx.pixOff(index));
  return Bytes(
      from, from + static_cast<ptrdiff_t>(size_t{gen::packedRowBytes(rec.xSize, rec.bitsPerPixel)} *
                                          rec.ySize));
}

// Every pixel's colour, top row first, red, green, blue: for an indexed
// image looked up in its palette, for a 24-bit image its stored blue,
// green, red turned round.
Bytes coloursOf(ConverterRig& fx, int index) {
  const RecHdr& rec = fx.rec(index);
  const Bytes pixels = storedPixels(fx, index), pal = fx.palette(index);
  Bytes out;
  for (uint32_t y = 0; y < rec.ySize; ++y) {
    for (uint32_t x = 0; x < rec.xSize; ++x) {
      if (rec.bitsPerPixel == 24) {
        const size_t at = (size_t{rec.ySize} - 1 - y) * rec.xSize * 3 + size_t{x} * 3;
        out.insert(out.end(), {pixels[at + 2], pixels[at + 1], pixels[at]});
      } else {
        const uint32_t i = storedIndex(fx, pixels, index, x, y);
        out.insert(out.end(), {pal[4 * i], pal[4 * i + 1], pal[4 * i + 2]});
      }
    }
  }
  return out;
}

const gen::GenImage& pictures(size_t i) {
  static const std::vector<gen::GenImage> images = {
      gen::drawnImage("MONO", 13, 7, 1, 2, 81), gen::drawnImage("FOUR", 11, 6, 4, 16, 82),
      gen::drawnImage("EIGHT", 17, 9, 8, 200, 83), gen::drawnImage("FEW", 9, 5, 8, 6, 84),
      gen::drawnImage("TRUE", 15, 8, 24, 0, 85)};
  return images[i];
}
constexpr size_t kPictures = 5;

TEST(PngEditorFiles, PillowDecodesOutputToTheArchivesIndicesAndPalette) {
  const std::string python = pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const char* const script =
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]); im.load()\n"
      "pal = im.palette.tobytes().hex() if im.mode == 'P' else '-'\n"
      "print(im.mode, im.size[0], im.size[1], pal, im.tobytes().hex())\n";
  TempDir dir;
  for (size_t p = 0; p < kPictures; ++p) {
    const gen::GenImage& img = pictures(p);
    ConverterRig fx(around(img), Format::Png);
    const std::string path = dir.file("out.png");
    writeFileBytes(path, fx.output(1));
    std::string out;
    ASSERT_TRUE(runsOk(python, {"-c", script, path}, &out));
    std::ostringstream want;
    const Bytes pixels = storedPixels(fx, 1);
    Bytes data;
    if (img.bitsPerPixel == 24) {
      data = coloursOf(fx, 1);
      want << "RGB " << img.xSize << " " << img.ySize << " - " << hexText(data) << "\n";
    } else {
      for (uint32_t y = 0; y < img.ySize; ++y) {
        for (uint32_t x = 0; x < img.xSize; ++x) {
          data.push_back(static_cast<uint8_t>(storedIndex(fx, pixels, 1, x, y)));
        }
      }
      Bytes plte;
      const size_t entries = std::min<size_t>(img.palEntries, size_t{1} << img.bitsPerPixel);
      for (size_t e = 0; e < entries; ++e) {
        plte.insert(plte.end(), &img.palette[4 * e], &img.palette[4 * e + 3]);
      }
      want << "P " << img.xSize << " " << img.ySize << " " << hexText(plte) << " " << hexText(data)
           << "\n";
    }
    EXPECT_EQ(out, want.str()) << img.name;
  }
}

TEST(PngEditorFiles, ImageMagickDecodesOutputToTheArchivesColours) {
  const std::string convert = imageMagickConvert();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  for (size_t p = 0; p < kPictures; ++p) {
    const gen::GenImage& img = pictures(p);
    ConverterRig fx(around(img), Format::Png);
    const std::string path = dir.file("out.png"), rgb = dir.file("out.rgb");
    writeFileBytes(path, fx.output(1));
    ASSERT_TRUE(runsOk(convert, {path, "-depth", "8", "rgb:" + rgb}));
    EXPECT_EQ(readFileBytes(rgb), coloursOf(fx, 1)) << img.name;
  }
}

// Pillow keeps a palette as the file has it: an exported file saved again
// by Pillow (its own encoder, its own chunks) gives the archive back.
TEST(PngEditorFiles, PillowSavedFilesReplaceExactly) {
  const std::string python = pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const char* const script =
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]); im.load()\n"
      "if sys.argv[3] != '-': im = im.convert(sys.argv[3])\n"
      "im.save(sys.argv[2], optimize=sys.argv[4] == 'o')\n";
  struct Case {
    size_t picture;
    const char* mode;  // what Pillow converts to first ("-": as loaded)
    const char* optimize;
  };
  const Case cases[] = {{0, "-", "-"}, {1, "-", "-"}, {2, "-", "-"},    {2, "-", "o"},
                        {3, "-", "-"}, {4, "-", "-"}, {4, "RGBA", "-"}, {4, "RGB", "o"}};
  TempDir dir;
  for (const Case& c : cases) {
    const gen::GenImage& img = pictures(c.picture);
    ConverterRig fx(around(img), Format::Png);
    const std::string out = dir.file("out.png"), saved = dir.file("saved.png");
    writeFileBytes(out, fx.output(1));
    ASSERT_TRUE(runsOk(python, {"-c", script, out, saved, c.mode, c.optimize}));
    // Scrambled first, so that only the file can set the rows again.
    std::fill(
        fx.bytes().begin() + static_cast<ptrdiff_t>(fx.pixOff(1)),
        fx.bytes().begin() + static_cast<ptrdiff_t>(fx.pixOff(1) + storedPixels(fx, 1).size()),
        uint8_t{0x3C});
    const std::string what = img.name + " " + c.mode + " " + c.optimize;
    EXPECT_EQ(fx.replace(1, readFileBytes(saved)), "Replaced: " + img.name + " with img/FILE.png")
        << what;
    EXPECT_EQ(fx.bytes(), fx.original()) << what;
  }
}

// ImageMagick and netpbm rebuild a palette (reordered, trimmed to the
// colours used): the file replaces with every pixel's colour right, and a
// 24-bit image takes their true-colour and grey files exactly.
TEST(PngEditorFiles, ImageMagickAndNetpbmFilesReplaceWithTheRightColours) {
  const std::string convert = imageMagickConvert(), pnmtopng = findProgram("pnmtopng");
  if (convert.empty() || pnmtopng.empty()) GTEST_SKIP() << "ImageMagick or netpbm missing";
  struct Case {
    const char* what;
    size_t picture;
    bool magick;
    std::string format;  // ImageMagick's output prefix
  };
  const Case cases[] = {
      {"ImageMagick PNG8: of an 8-bit image", 2, true, "PNG8:"},
      {"ImageMagick PNG8: of a 4-bit image", 1, true, "PNG8:"},
      {"ImageMagick PNG8: of an 8-bit image with few entries", 3, true, "PNG8:"},
      {"ImageMagick PNG24: of a 24-bit image", 4, true, "PNG24:"},
      {"ImageMagick PNG8: of a 24-bit image", 4, true, "PNG8:"},
      {"pnmtopng of an 8-bit image", 2, false, ""},
      {"pnmtopng of a 4-bit image", 1, false, ""},
      {"pnmtopng of a 24-bit image", 4, false, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const gen::GenImage& img = pictures(c.picture);
    ConverterRig fx(around(img), Format::Png);
    const Bytes colours = coloursOf(fx, 1);
    // The picture as the tools read it: a PPM of its colours.
    std::ostringstream head;
    head << "P6\n" << img.xSize << " " << img.ySize << "\n255\n";
    const std::string text = head.str();
    Bytes ppm(text.begin(), text.end());
    ppm.insert(ppm.end(), colours.begin(), colours.end());
    const std::string in = dir.file("in.ppm"), out = dir.file("out.png");
    writeFileBytes(in, ppm);
    if (c.magick) {
      ASSERT_TRUE(runsOk(convert, {in, c.format + out})) << c.what;
    } else {
      std::string png;
      ASSERT_TRUE(runsOk(pnmtopng, {in}, &png)) << c.what;
      writeFileBytes(out, Bytes(png.begin(), png.end()));
    }
    std::fill(
        fx.bytes().begin() + static_cast<ptrdiff_t>(fx.pixOff(1)),
        fx.bytes().begin() + static_cast<ptrdiff_t>(fx.pixOff(1) + storedPixels(fx, 1).size()),
        uint8_t{0});
    EXPECT_EQ(fx.replace(1, readFileBytes(out)), "Replaced: " + img.name + " with img/FILE.png")
        << c.what;
    EXPECT_EQ(coloursOf(fx, 1), colours) << c.what;
    if (img.bitsPerPixel == 24) {
      EXPECT_EQ(fx.bytes(), fx.original()) << c.what;
    }
  }
}

TEST(PngEditorFiles, GreyFilesFromImageMagickGiveTheirLevelsToATrueColourImage) {
  const std::string convert = imageMagickConvert();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  const gen::GenImage img = gen::drawnImage("TRUE", 23, 9, 24, 0, 91);
  ConverterRig fx(around(img), Format::Png);
  std::ostringstream head;
  head << "P5\n23 9\n255\n";
  const std::string text = head.str();
  Bytes pgm(text.begin(), text.end());
  Bytes levels;
  for (uint32_t i = 0; i < 23 * 9; ++i)
    levels.push_back(static_cast<uint8_t>((i * 37 + i / 23) % 256));
  pgm.insert(pgm.end(), levels.begin(), levels.end());
  TempDir dir;
  const std::string in = dir.file("in.pgm"), out = dir.file("grey.png");
  writeFileBytes(in, pgm);
  ASSERT_TRUE(runsOk(convert, {in, "PNG:" + out}));
  const ReadBack back = readWithTessix(readFileBytes(out));
  ASSERT_FALSE(back.error);
  ASSERT_EQ(back.header.colour, PngColour::Grey) << "ImageMagick wrote another kind";
  EXPECT_EQ(fx.replace(1, readFileBytes(out)), "Replaced: TRUE with img/FILE.png");
  Bytes want;
  for (const uint8_t g : levels) want.insert(want.end(), {g, g, g});
  EXPECT_EQ(coloursOf(fx, 1), want);
}

}  // namespace
}  // namespace tessix::test
