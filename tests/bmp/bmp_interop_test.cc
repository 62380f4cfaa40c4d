// BMP files and other programs: what tessix writes, real decoders (netpbm,
// Pillow) read with the archive's colours; what they write, tessix takes.
// Tests skip when a tool is not installed.
#include <gtest/gtest.h>

#include "bmp/bmp_picture.h"
#include "support/converter_rig.h"
#include "support/external_tools.h"
#include "support/pnm_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenImage;

struct Shape {
  uint16_t x, y;
  uint8_t bits;
  uint16_t pal;
};

std::string shapeName(const Shape& s) {
  return std::to_string(s.bits) + "bit_" + std::to_string(s.x) + "x" + std::to_string(s.y);
}

void PrintTo(const Shape& s, std::ostream* os) {
  *os << shapeName(s);
}

const Shape kShapes[] = {{13, 9, 8, 256}, {16, 5, 8, 256}, {13, 4, 8, 16}, {13, 5, 4, 16},
                         {64, 32, 4, 16}, {8, 3, 4, 16},   {7, 2, 4, 16},  {13, 3, 1, 2},
                         {33, 2, 1, 2},   {5, 3, 24, 0},   {8, 2, 24, 0},  {7, 3, 16, 0},
                         {3, 2, 32, 0},   {1, 1, 24, 0}};

class BmpDecoders : public testing::TestWithParam<Shape> {
 protected:
  // The BMP file of the shape's image, on disk, and the picture it shows.
  std::string writeImage(Picture& picture) {
    const Shape& s = GetParam();
    const GenImage img = drawnImage("pic", s.x, s.y, s.bits, s.pal, 21);
    picture = pictureOf(img);
    ConverterRig rig(archiveOf({img}), Format::Bmp);
    const std::vector<uint8_t> file = rig.output(0);
    EXPECT_EQ(rig.fatal(), "");
    const std::string path = dir_.file("pic.bmp");
    writeFileBytes(path, file);
    return path;
  }

  TempDir dir_;
};

TEST_P(BmpDecoders, NetpbmReadsTheArchivesColours) {
  const std::string bmptopnm = findProgram("bmptopnm");
  if (bmptopnm.empty()) GTEST_SKIP() << "netpbm's bmptopnm is not installed";
  Picture want;
  const std::string path = writeImage(want);
  ProgramRun run;
  run.args = {path};
  const ProgramResult got = runProgram(bmptopnm, run);
  ASSERT_EQ(got.exitStatus, 0) << got.err;
  const auto pnm =
      parsePnm(std::span(reinterpret_cast<const uint8_t*>(got.out.data()), got.out.size()));
  ASSERT_TRUE(pnm.has_value());
  ASSERT_EQ(pnm->width, want.width);
  ASSERT_EQ(pnm->height, want.height);
  EXPECT_EQ(rescale(pnm->rgb, pnm->maxval, want.channelBits), want.rgb);
}

TEST_P(BmpDecoders, PillowReadsTheArchivesColours) {
  const std::string python = pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  Picture want;
  const std::string path = writeImage(want);
  ProgramRun run;
  run.args = {"-c", kPillowDecode, path};
  const ProgramResult got = runProgram(python, run);
  ASSERT_EQ(got.exitStatus, 0) << got.err;
  const size_t eol = got.out.find('\n');
  ASSERT_NE(eol, std::string::npos);
  EXPECT_EQ(got.out.substr(0, eol), std::to_string(want.width) + " " + std::to_string(want.height));
  std::vector<uint32_t> rgb(got.out.begin() + static_cast<std::ptrdiff_t>(eol + 1), got.out.end());
  for (auto& v : rgb) v &= 0xFF;
  EXPECT_EQ(rescale(rgb, 255, want.channelBits), want.rgb);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BmpDecoders, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& p) { return shapeName(p.param); });

// Pillow writes the image's own picture (same indices and palette for an
// 8-bit image) with its defaults; the replace must give back exactly the
// archive bytes of that image.
class PillowFiles : public testing::Test {
 protected:
  void SetUp() override {
    python_ = pythonWithPillow();
    if (python_.empty()) GTEST_SKIP() << "Pillow is not installed";
  }

  // Runs a Pillow script that reads the raw file `in` and saves `out`.
  void save(const std::string& script, const std::vector<uint8_t>& raw) {
    writeFileBytes(dir_.file("raw"), raw);
    ProgramRun run;
    run.args = {"-c", script, dir_.file("raw"), dir_.file("out.bmp")};
    const ProgramResult got = runProgram(python_, run);
    ASSERT_EQ(got.exitStatus, 0) << got.err;
  }

  // Replaces `want`'s image in an archive that holds another picture of
  // the same shape, from Pillow's file, and expects `want`'s archive.
  void expectReplaceGives(const GenImage& want) {
    GenImage other =
        drawnImage(want.name, want.xSize, want.ySize, want.bitsPerPixel, want.palEntries, 99);
    for (auto& b : other.pixels) b = static_cast<uint8_t>(b ^ 0x33);
    ConverterRig rig(archiveOf({other}), Format::Bmp);
    EXPECT_EQ(rig.replace(0, readFileBytes(dir_.file("out.bmp"))),
              "Replaced: pic with dir/image.bmp");
    EXPECT_EQ(rig.bytes(), gen::buildArchive(archiveOf({want})));
  }

  // The stored rows turned top row first, as Pillow's raw data.
  static std::vector<uint8_t> topFirst(const GenImage& img) {
    const uint32_t rowBytes = gen::packedRowBytes(img.xSize, img.bitsPerPixel);
    std::vector<uint8_t> out;
    for (size_t y = img.ySize; y-- > 0;) {
      out.insert(out.end(), img.pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                 img.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    }
    return out;
  }

  // The palette's entries as red, green, blue triples, as putpalette takes them.
  static void appendRgbPalette(std::vector<uint8_t>& raw, const std::vector<uint8_t>& palette) {
    for (size_t e = 0; e + 3 < palette.size(); e += 4)
      raw.insert(raw.end(), {palette[e], palette[e + 1], palette[e + 2]});
  }

  std::string python_;
  TempDir dir_;
};

TEST_F(PillowFiles, EightBitWithTheFullPalette) {
  const GenImage img = drawnImage("pic", 13, 7, 8, 256, 4);
  std::vector<uint8_t> raw = topFirst(img);
  appendRgbPalette(raw, img.palette);
  save(
      "import sys\nfrom PIL import Image\nd = open(sys.argv[1], 'rb').read()\n"
      "im = Image.frombytes('P', (13, 7), d[:91])\nim.putpalette(d[91:])\nim.save(sys.argv[2])\n",
      raw);
  expectReplaceGives(img);
}

TEST_F(PillowFiles, EightBitWithSixteenColours) {
  const GenImage img = drawnImage("pic", 11, 6, 8, 16, 4);
  std::vector<uint8_t> raw = topFirst(img);
  appendRgbPalette(raw, img.palette);
  save(
      "import sys\nfrom PIL import Image\nd = open(sys.argv[1], 'rb').read()\n"
      "im = Image.frombytes('P', (11, 6), d[:66])\nim.putpalette(d[66:])\nim.save(sys.argv[2])\n",
      raw);
  expectReplaceGives(img);
}

TEST_F(PillowFiles, TwentyFourBit) {
  const GenImage img = drawnImage("pic", 5, 3, 24, 0, 4);
  // Pillow takes red first; the archive's bytes are blue, green, red.
  std::vector<uint8_t> raw = topFirst(img);
  for (size_t p = 0; p + 2 < raw.size(); p += 3) std::swap(raw[p], raw[p + 2]);
  save(
      "import sys\nfrom PIL import Image\n"
      "Image.frombytes('RGB', (5, 3), open(sys.argv[1], 'rb').read()).save(sys.argv[2])\n",
      raw);
  expectReplaceGives(img);
}

TEST_F(PillowFiles, ThirtyTwoBitWithAlphaAsTheFourthByte) {
  GenImage img = drawnImage("pic", 3, 4, 32, 0, 4);
  for (size_t p = 3; p < img.pixels.size(); p += 4) img.pixels[p] = static_cast<uint8_t>(p * 11);
  std::vector<uint8_t> raw = topFirst(img);
  for (size_t p = 0; p + 3 < raw.size(); p += 4) std::swap(raw[p], raw[p + 2]);
  save(
      "import sys\nfrom PIL import Image\n"
      "Image.frombytes('RGBA', (3, 4), open(sys.argv[1], 'rb').read()).save(sys.argv[2])\n",
      raw);
  expectReplaceGives(img);
}

// netpbm picks its own colour table, so the archive's indices and palette
// change; every pixel keeps its colour.
void expectNetpbmEightBitReplaces(uint16_t palEntries) {
  const std::string ppmtobmp = findProgram("ppmtobmp");
  if (ppmtobmp.empty()) GTEST_SKIP() << "netpbm's ppmtobmp is not installed";
  const GenImage img = drawnImage("pic", 13, 7, 8, palEntries, 6);
  const Picture want = pictureOf(img);
  std::string ppm = "P6\n13 7\n255\n";
  for (uint32_t v : want.rgb) ppm += static_cast<char>(v);
  ProgramRun run;
  run.args = {"-bpp=8"};
  run.input = ppm;
  const ProgramResult got = runProgram(ppmtobmp, run);
  ASSERT_EQ(got.exitStatus, 0) << got.err;

  ConverterRig rig(archiveOf({drawnImage("pic", 13, 7, 8, palEntries, 50)}), Format::Bmp);
  EXPECT_EQ(rig.replace(0, std::vector<uint8_t>(got.out.begin(), got.out.end())),
            "Replaced: pic with dir/image.bmp");
  GenImage after = img;
  const auto palAt = static_cast<std::ptrdiff_t>(rig.palOff(0));
  const auto pixAt = static_cast<std::ptrdiff_t>(rig.pixOff(0));
  after.palette.assign(rig.bytes().begin() + palAt, rig.bytes().begin() + pixAt);
  after.pixels.assign(rig.bytes().begin() + pixAt, rig.bytes().begin() + pixAt + 13 * 7);
  EXPECT_EQ(pictureOf(after).rgb, want.rgb);
}

TEST(NetpbmFiles, EightBitWithTheFullPalette) {
  expectNetpbmEightBitReplaces(256);
}
TEST(NetpbmFiles, EightBitWithSixteenColours) {
  expectNetpbmEightBitReplaces(16);
}

}  // namespace
}  // namespace tessix::test
