// Output with the game's palette: an indexed image's indices past its own
// entries show the game's colours in BMP, PCX and PNG files as Pillow
// decodes them, its own entries stay its own, and without the game's
// palette they show black as they always have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/game_palette.h"
#include "palette/game_palette_images.h"
#include "support/converter_rig.h"
#include "support/external_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace tessix {
namespace {

using test::Bytes;

// The picture as RGB bytes, top row first: own entries, then the game's
// colours (or black).
std::string expectedPicture(const gen::GenImage& img, const GamePalette* game) {
  const uint32_t rowBytes = uint32_t{img.xSize} * img.bitsPerPixel / 8;
  std::string rgb;
  for (uint32_t y = img.ySize; y-- > 0;) {
    for (uint32_t x = 0; x < img.xSize; ++x) {
      uint32_t index = img.pixels[size_t{y} * rowBytes + x * img.bitsPerPixel / 8];
      if (img.bitsPerPixel == 4) index = x % 2 == 0 ? index >> 4 : index & 15;
      for (uint32_t c = 0; c < 3; ++c) {
        uint8_t v = 0;
        if (index < img.palEntries) {
          v = img.palette[4 * size_t{index} + c];
        } else if (game != nullptr) {
          v = game->rgb[3 * size_t{index} + c];
        }
        rgb.push_back(static_cast<char>(v));
      }
    }
  }
  return rgb;
}

struct Shape {
  const char* what;
  uint8_t bits;
  uint16_t own;
};

TEST(GamePaletteOutput, PillowShowsTheGamesColoursPastTheImagesEntries) {
  const std::string python = test::pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const Shape shapes[] = {{"8-bit, no entries", 8, 0},
                          {"8-bit, 16 entries", 8, 16},
                          {"8-bit, 256 entries", 8, 256},
                          {"4-bit, 4 entries", 4, 4}};
  const GamePalette game = test::testGamePalette();
  test::TempDir dir;
  for (const Format format : {Format::Bmp, Format::Pcx, Format::Png}) {
    if (format == Format::Png && !PNG_SUPPORTED) continue;
    const ImageFormat& entry = imageFormat(format);
    for (const Shape& shape : shapes) {
      if (format == Format::Pcx && shape.bits == 4) continue;  // PCX has no 4-bit output
      const gen::GenImage img = test::fewEntries("pic", 18, 11, shape.bits, shape.own);
      for (const bool withGame : {false, true}) {
        const std::string what = std::string(entry.name) + ", " + shape.what +
                                 (withGame ? ", with the game's palette" : "");
        test::ConverterRig rig(gen::archiveOf({img}), format);
        if (withGame) rig.formats().game = &game;
        const Bytes file = rig.output(0);
        ASSERT_EQ(rig.fatal(), "") << what;
        ASSERT_EQ(rig.status(), "") << what;
        const std::string path = dir.file(std::string("pic") + entry.extension);
        test::writeFileBytes(path, file);
        std::string out;
        ASSERT_TRUE(test::runsOk(python, {"-c", test::kPillowDecode, path}, &out)) << what;
        EXPECT_EQ(out, "18 11\n" + expectedPicture(img, withGame ? &game : nullptr)) << what;
      }
    }
  }
}

// What the files hold besides the pixels: a PNG's PLTE has every entry the
// depth reaches with the game's palette (and as many as the pixels use
// without it); a BMP's table keeps its size; a 24-bit image is the same
// file either way.
TEST(GamePaletteOutput, TablesHoldEveryEntryAndTrueColourIsUntouched) {
  const GamePalette game = test::testGamePalette();
  const gen::GenImage four = test::fewEntries("pic", 14, 3, 4, 4);
  const gen::GenImage trueColour = gen::drawnImage("rgb", 5, 3, 24, 0, 4);
  for (const Format format : {Format::Bmp, Format::Pcx, Format::Png}) {
    if (format == Format::Png && !PNG_SUPPORTED) continue;
    test::ConverterRig plain(gen::archiveOf({trueColour}), format);
    test::ConverterRig withGame(gen::archiveOf({trueColour}), format);
    withGame.formats().game = &game;
    EXPECT_EQ(plain.output(0), withGame.output(0)) << imageFormat(format).name;
  }
  test::ConverterRig bmp(gen::archiveOf({four}), Format::Bmp);
  bmp.formats().game = &game;
  const Bytes bmpFile = bmp.output(0);
  ASSERT_GE(bmpFile.size(), 54U + 64U);
  EXPECT_EQ(bmpFile[46], 16);  // biClrUsed
  // Entry 4, the game's first, as blue, green, red, 0.
  EXPECT_EQ(Bytes(bmpFile.begin() + 54 + 16, bmpFile.begin() + 54 + 20),
            (Bytes{game.blue(4), game.green(4), game.red(4), 0}));
  if (PNG_SUPPORTED) {
    test::ConverterRig png(gen::archiveOf({four}), Format::Png);
    png.formats().game = &game;
    const Bytes pngFile = png.output(0);
    const std::string text(pngFile.begin(), pngFile.end());
    const size_t plte = text.find("PLTE");
    ASSERT_NE(plte, std::string::npos);
    EXPECT_EQ(pngFile[plte - 1], 16 * 3);  // the chunk's length
  }
}

}  // namespace
}  // namespace tessix
