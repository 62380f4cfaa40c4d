// Replacing indexed images by colour (-k) through the BMP and PCX
// converters: files that an editor saved again with the palette reordered,
// trimmed or gone (true colour) put back the archive's bytes exactly, with
// the palette entries untouched; a pixel in a colour the palette lacks,
// and an image without entries, refuse the file with the archive as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "replace/keep_palette_images.h"
#include "support/external_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix::test {
namespace {

using namespace keep;  // NOLINT(google-build-using-namespace): the shared images

const std::string kRemoveAlpha =
    ": remove the alpha channel (GIMP: Layer > Transparency > Remove Alpha Channel; ImageMagick: "
    "-alpha off)";

struct KeepCase {
  const char* what;
  int image;  // 0 SKY, 1 DIAL, 2 BADGE
  Format format;
  std::function<Bytes(const Bytes& exported)> file;
};

// Every file is made from tessix's own BMP export of the image.
const KeepCase kKeepCases[] = {
    {"8-bit, tessix's export", 0, Format::Bmp, [](const Bytes& b) { return b; }},
    {"8-bit, palette backwards", 0, Format::Bmp,
     [](const Bytes& b) { return reorderedBmp(pictureOfBmp(b)); }},
    {"8-bit, 24-bit BMP", 0, Format::Bmp,
     [](const Bytes& b) { return trueColourBmp(pictureOfBmp(b), 24); }},
    {"8-bit, 32-bit top-down BMP", 0, Format::Bmp,
     [](const Bytes& b) { return trueColourBmp(pictureOfBmp(b), 32); }},
    {"4-bit, tessix's export", 1, Format::Bmp, [](const Bytes& b) { return b; }},
    {"4-bit, 8-bit BMP, palette backwards", 1, Format::Bmp,
     [](const Bytes& b) { return reorderedBmp(pictureOfBmp(b)); }},
    {"4-bit, 24-bit BMP", 1, Format::Bmp,
     [](const Bytes& b) { return trueColourBmp(pictureOfBmp(b), 24); }},
    {"16 colours, PCX of 1 bit in 4 planes", 2, Format::Pcx,
     [](const Bytes& b) { return planarPcx(pictureOfBmp(b)); }},
    {"8-bit, 24-bit PCX", 0, Format::Pcx, [](const Bytes& b) { return rgbPcx(pictureOfBmp(b)); }},
    {"16 colours, RGBA PCX, opaque", 2, Format::Pcx,
     [](const Bytes& b) {
       return rgbPcx(pictureOfBmp(b), [](uint32_t, uint32_t) { return 255; });
     }},
};

TEST(KeepPalette, FilesOfAnyOrderOrDepthPutBackTheArchivesBytes) {
  for (const KeepCase& c : kKeepCases) {
    expectPutBack(c.what, c.image, c.format, c.file(exported(c.image)));
  }
}

TEST(KeepPalette, WithoutItAReorderedPaletteIsWrittenAndATrueColourFileRefused) {
  ConverterRig rig(archiveBytes(true), Format::Bmp, "dir/pic.bmp");
  const Picture p = pictureOfBmp(exported(0));
  EXPECT_EQ(rig.replace(0, reorderedBmp(p)), "Replaced: SKY with dir/pic.bmp");
  EXPECT_NE(rig.palette(0), paletteOf(200));
  EXPECT_EQ(
      rig.replace(0, trueColourBmp(p, 24)).rfind("NOT replaced: SKY - dir/pic.bmp must be", 0), 0U);
}

// What editors write: Pillow with the palette backwards and as RGB,
// ImageMagick with its defaults. Each test skips when its tool is missing.
class KeepPaletteEditors : public testing::Test {
 protected:
  // Runs `program` with the exported image in "in.bmp"; returns "out.*".
  Bytes saved(int index, const std::string& program, std::vector<std::string> args,
              const std::string& out) {
    writeFileBytes(dir_.file("in.bmp"), exported(index));
    ProgramRun run;
    run.args = std::move(args);
    run.cwd = dir_.path();
    const ProgramResult got = runProgram(program, run);
    EXPECT_EQ(got.exitStatus, 0) << got.err;
    return readFileBytes(dir_.file(out));
  }

  TempDir dir_;
};

const char* const kPillowBackwards =
    "from PIL import Image\n"
    "im = Image.open('in.bmp')\n"
    "n = len(im.getpalette()) // 3\n"
    "im.remap_palette(list(reversed(range(n)))).save('out.bmp')\n";
const char* const kPillowRgb =
    "from PIL import Image\n"
    "Image.open('in.bmp').convert('RGB').save('out.bmp')\n";

TEST_F(KeepPaletteEditors, PillowWithThePaletteBackwardsAndAsRgb) {
  const std::string python = pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  for (const int index : {0, 1}) {
    expectPutBack("Pillow, palette backwards", index, Format::Bmp,
                  saved(index, python, {"-c", kPillowBackwards}, "out.bmp"));
    expectPutBack("Pillow, RGB", index, Format::Bmp,
                  saved(index, python, {"-c", kPillowRgb}, "out.bmp"));
  }
}

TEST_F(KeepPaletteEditors, ImageMagickWithItsDefaults) {
  const std::string convert = imageMagickConvert();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  for (const int index : {0, 1, 2}) {
    expectPutBack("ImageMagick BMP", index, Format::Bmp,
                  saved(index, convert, {"in.bmp", "out.bmp"}, "out.bmp"));
    if (index != 1) {
      expectPutBack("ImageMagick PCX", index, Format::Pcx,
                    saved(index, convert, {"in.bmp", "out.pcx"}, "out.pcx"));
    }
  }
}

// Each refusal leaves the archive as it was.
TEST(KeepPalette, RefusalsNameTheFirstPixelAndItsNearestEntry) {
  Picture p = pictureOfBmp(exported(0));
  // Two pixels in colours no entry has: the first met top row first.
  Bytes file = trueColourBmp(p, 24);
  const uint32_t rowBytes = (23 * 3 + 3) / 4 * 4;
  auto setPixel = [&](uint32_t x, uint32_t yTop, uint32_t rgb) {
    uint8_t* px = file.data() + 54 + size_t{10 - yTop} * rowBytes + 3 * x;
    px[0] = static_cast<uint8_t>(rgb);
    px[1] = static_cast<uint8_t>(rgb >> 8);
    px[2] = static_cast<uint8_t>(rgb >> 16);
  };
  setPixel(3, 9, 0x102030);
  setPixel(5, 4, rgbOf(60, 195, 166));  // entry 60 is 60,195,164
  ConverterRig rig(archiveBytes(true), Format::Bmp, "dir/pic.bmp");
  rig.keepPalette = true;
  const Bytes before = rig.bytes();
  EXPECT_EQ(rig.replace(0, file),
            "NOT replaced: SKY - dir/pic.bmp has 2 pixels in colours the image's palette does not "
            "hold (first at x=5, y=4: 60,195,166; nearest in the palette: index 60, 60,195,164); "
            "paint them in colours the palette holds");
  EXPECT_EQ(rig.bytes(), before);

  // An image without palette entries.
  GenImage bare = eightBit(true);
  bare.palEntries = 0;
  bare.palette.clear();
  ConverterRig none(buildArchive(gen::archiveOf({bare})), Format::Bmp, "dir/pic.bmp");
  none.keepPalette = true;
  const Bytes noneBefore = none.bytes();
  EXPECT_EQ(none.replace(0, exported(0)),
            "NOT replaced: SKY - the image has no palette entries to keep");
  EXPECT_EQ(none.bytes(), noneBefore);
}

// The check run by colour counts the pixels that would change and writes
// nothing; its refusals are the replace's.
TEST(KeepPalette, ACheckRunCountsThePixelsThatChangeAndTheyAreAllThatChange) {
  for (const Format format : {Format::Bmp, Format::Pcx}) {
    const Picture p = pictureOfBmp(exported(0));
    const Bytes file = format == Format::Bmp ? reorderedBmp(p) : rgbPcx(p);
    ConverterRig rig(archiveBytes(true), format, "dir/pic");
    rig.keepPalette = true;
    rig.check = true;
    const Bytes before = rig.bytes();
    const Bytes other = rig.pixels(0);
    const Bytes original = ConverterRig(archiveBytes(false), format, "x").pixels(0);
    size_t differ = 0;
    for (size_t i = 0; i < other.size(); ++i) differ += other[i] != original[i] ? 1U : 0U;
    ASSERT_GT(differ, 0U);
    EXPECT_EQ(rig.replace(0, file), "Would replace: SKY with dir/pic - " + std::to_string(differ) +
                                        " of 253 pixels change, the palette stays");
    EXPECT_EQ(rig.bytes(), before);
    // The archive it came from holds those bytes already.
    ConverterRig same(archiveBytes(false), format, "dir/pic");
    same.keepPalette = true;
    same.check = true;
    EXPECT_EQ(same.replace(0, file), "Unchanged: SKY - dir/pic holds the archive's bytes");
  }
  Bytes file = trueColourBmp(pictureOfBmp(exported(0)), 24);
  file[54] ^= 0x01;  // the bottom row's first pixel, picture row 10
  ConverterRig rig(archiveBytes(true), Format::Bmp, "dir/pic.bmp");
  rig.keepPalette = true;
  rig.check = true;
  const std::string refusal = rig.replace(0, file);
  EXPECT_EQ(refusal.rfind("NOT replaced: SKY - dir/pic.bmp has 1 pixel in colours the image's "
                          "palette does not hold (first at x=0, y=10: ",
                          0),
            0U)
      << refusal;
}

// A 32-bit file with an alpha mask: opaque everywhere it replaces; one
// see-through pixel refuses it.
TEST(KeepPalette, AlphaMustBeOpaqueEverywhere) {
  const Picture p = pictureOfBmp(exported(1));
  BmpFields f;
  f.infoLen = 108;
  f.width = static_cast<int32_t>(p.width);
  f.height = static_cast<int32_t>(p.height);
  f.bits = 32;
  f.compression = 3;
  f.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  for (uint32_t k = 0; k < p.height; ++k) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t c = p.colour(x, p.height - 1 - k);
      f.pixels.insert(f.pixels.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                       static_cast<uint8_t>(c >> 16), 0xFF});
    }
  }
  expectPutBack("32-bit BMP, opaque alpha", 1, Format::Bmp, buildBmpFile(f));
  // Picture row 2 (stored row 4 of 7), x=6; and x=1 of picture row 5.
  f.pixels[(size_t{4} * p.width + 6) * 4 + 3] = 0x80;
  f.pixels[(size_t{1} * p.width + 1) * 4 + 3] = 0x00;
  ConverterRig rig(archiveBytes(true), Format::Bmp, "dir/pic.bmp");
  rig.keepPalette = true;
  const Bytes before = rig.bytes();
  EXPECT_EQ(rig.replace(1, buildBmpFile(f)),
            "NOT replaced: DIAL - dir/pic.bmp has 2 see-through pixels (first at x=6, y=2)" +
                kRemoveAlpha);
  EXPECT_EQ(rig.bytes(), before);
}

// A PCX of four planes, the fourth alpha: the same, its one see-through
// pixel in the last scan line.
TEST(KeepPalette, AnAlphaPlaneMustBeOpaqueEverywhere) {
  const Picture p = pictureOfBmp(exported(0));
  const Bytes file = rgbPcx(p, [&](uint32_t x, uint32_t yTop) {
    return x == 4 && yTop == p.height - 1 ? uint8_t{0x10} : uint8_t{0xFF};
  });
  ConverterRig rig(archiveBytes(true), Format::Pcx, "dir/pic.pcx");
  rig.keepPalette = true;
  const Bytes before = rig.bytes();
  EXPECT_EQ(rig.replace(0, file),
            "NOT replaced: SKY - dir/pic.pcx has 1 see-through pixels "
            "(first at x=4, y=" +
                std::to_string(p.height - 1) + ")" + kRemoveAlpha);
  EXPECT_EQ(rig.bytes(), before);
}

}  // namespace
}  // namespace tessix::test
