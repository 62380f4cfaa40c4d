// Replacing by colour with the game's palette: the palette searched is the
// image's own entries, then the game's past them; a true-colour file that
// Pillow saved from tessix's output comes back as the archive's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/game_palette.h"
#include "base/text_format.h"
#include "palette/game_palette_images.h"
#include "replace/palette_lookup.h"
#include "support/converter_rig.h"
#include "support/external_tools.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace tessix {
namespace {

using test::Bytes;

void setGame(GamePalette& game, uint32_t index, uint32_t rgb) {
  game.rgb[3 * index] = static_cast<uint8_t>(rgb >> 16);
  game.rgb[3 * index + 1] = static_cast<uint8_t>(rgb >> 8);
  game.rgb[3 * index + 2] = static_cast<uint8_t>(rgb);
}

TEST(GamePaletteLookup, KeepsTheIndexThenTheLowestOwnThenTheLowestGameEntry) {
  // Own entries 0..3: red, green, blue, red again.
  const Bytes own{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
  GamePalette game = test::testGamePalette();
  setGame(game, 9, 0x00FF00);   // green, which entry 1 holds
  setGame(game, 20, 0x123456);  // a colour of the game's alone, held twice
  setGame(game, 30, 0x123456);
  const PaletteLookup lookup(own, 8, 0, &game);
  EXPECT_EQ(lookup.entries(), 4U);
  EXPECT_EQ(lookup.searched(), 256U);
  struct Case {
    uint32_t rgb, current, want;
  };
  const Case cases[] = {
      {0xFF0000, 3, 3},    // its own index has the colour: kept
      {0xFF0000, 7, 0},    // else the lowest own entry
      {0x00FF00, 9, 9},    // a game index that has the colour keeps it
      {0x00FF00, 30, 1},   // the lowest own entry comes before a game one
      {0x123456, 30, 30},  // kept
      {0x123456, 2, 20},   // the lowest game entry
      {game.colour(100), 0, 100}, {0x000000, 255, kNoEntry},  // black: neither palette holds it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup.indexFor(c.rgb, c.current), c.want) << std::hex << c.rgb << " " << c.current;
  }
  // The nearest colour is searched in the game's entries too.
  EXPECT_EQ(lookup.nearest(0x123457), 20U);
  // Without the game's palette, the old rule: only the own entries.
  const PaletteLookup alone(own, 8);
  EXPECT_EQ(alone.indexFor(0x123456, 30), kNoEntry);
  EXPECT_EQ(alone.indexFor(0x000000, 30), 30U);  // black past the entries, as written out
}

// Opens tessix's file and saves it as true colour, as an editor would.
const char* const kPillowTrueColour =
    "import sys\n"
    "from PIL import Image\n"
    "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])\n";

TEST(GamePaletteReplace, PillowsTrueColourSaveComesBackExactly) {
  const std::string python = test::pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const GamePalette game = test::testGamePalette();
  struct Shape {
    const char* what;
    uint8_t bits;
    uint16_t own;
  };
  const Shape shapes[] = {
      {"8-bit, no entries", 8, 0}, {"8-bit, 16 entries", 8, 16}, {"4-bit, 4 entries", 4, 4}};
  test::TempDir dir;
  for (const Format format : {Format::Bmp, Format::Pcx, Format::Png}) {
    if (format == Format::Png && !PNG_SUPPORTED) continue;
    const ImageFormat& entry = imageFormat(format);
    for (const Shape& shape : shapes) {
      if (format == Format::Pcx && shape.bits == 4) continue;
      const std::string what = std::string(entry.name) + ", " + shape.what;
      test::ConverterRig rig(
          gen::archiveOf({test::fewEntries("pic", 18, 7, shape.bits, shape.own)}), format);
      rig.formats().game = &game;
      const std::string written = dir.file(std::string("out") + entry.extension);
      const std::string saved = dir.file(std::string("rgb") + entry.extension);
      test::writeFileBytes(written, rig.output(0));
      ASSERT_TRUE(test::runsOk(python, {"-c", kPillowTrueColour, written, saved})) << what;
      rig.changePixels(0);
      rig.keepPalette = true;
      EXPECT_EQ(rig.replace(0, test::readFileBytes(saved)), "Replaced: pic with " + rig.imagePath)
          << what;
      EXPECT_TRUE(rig.bytes() == rig.original()) << what;
    }
  }
}

// Without the game's palette an image without entries has none to keep;
// with it, its colours are the game's.
TEST(GamePaletteReplace, AnImageWithoutEntriesNeedsTheGamesPalette) {
  const GamePalette game = test::testGamePalette();
  const gen::GenImage img = test::fewEntries("pic", 6, 3, 8, 0);
  for (const Format format : {Format::Bmp, Format::Pcx, Format::Png}) {
    if (format == Format::Png && !PNG_SUPPORTED) continue;
    test::ConverterRig writer(gen::archiveOf({img}), format);
    writer.formats().game = &game;
    const Bytes file = writer.output(0);
    test::ConverterRig plain(gen::archiveOf({img}), format);
    plain.keepPalette = true;
    EXPECT_EQ(plain.replace(0, file),
              "NOT replaced: pic - the image has no palette entries to keep")
        << imageFormat(format).name;
    test::ConverterRig withGame(gen::archiveOf({img}), format);
    withGame.keepPalette = true;
    withGame.formats().game = &game;
    withGame.changePixels(0);
    EXPECT_EQ(withGame.replace(0, file), "Replaced: pic with " + withGame.imagePath)
        << imageFormat(format).name;
    EXPECT_TRUE(withGame.bytes() == withGame.original()) << imageFormat(format).name;
  }
}

// A check's note on an index past the image's entries: with the game's
// palette it compares the file's colour with the game's, and says nothing
// when they agree.
TEST(GamePaletteCheck, ComparesTheFilesColourPastTheEntriesWithTheGames) {
  const GamePalette game = test::testGamePalette();
  // Its pixels: indices below 16, and 255 in a block.
  const gen::GenImage img = test::fewEntries("pic", 9, 4, 8, 16);
  for (const Format format : {Format::Bmp, Format::Pcx, Format::Png}) {
    if (format == Format::Png && !PNG_SUPPORTED) continue;
    const char* name = imageFormat(format).name;
    // The file as tessix writes it with the game's palette, and without.
    test::ConverterRig writer(gen::archiveOf({img}), format);
    const Bytes black = writer.output(0);
    writer.formats().game = &game;
    const Bytes coloured = writer.output(0);
    struct Case {
      const Bytes* file;
      bool withGame;
      std::vector<std::string> notes;
    };
    const std::string path = test::ConverterRig(gen::archiveOf({img}), format).imagePath;
    const Case cases[] = {
        {&coloured, true, {}},
        {&black,
         true,
         {strFormat("  note: index 255 is 0,0,0 in %s, but %u,%u,%u in the game's palette "
                    "(game.pal)",
                    path.c_str(), game.red(255), game.green(255), game.blue(255))}},
        {&black,
         false,
         {"  note: uses colour index 255, beyond the image's 16 palette entries (the game's own "
          "palette decides that colour)"}},
    };
    for (const Case& c : cases) {
      test::ConverterRig rig(gen::archiveOf({img}), format);
      if (c.withGame) rig.formats().game = &game;
      rig.changePixels(0);
      rig.check = true;
      rig.replace(0, *c.file);
      EXPECT_EQ(rig.outcome().kind, OutcomeKind::WouldReplace) << name << ": " << rig.status();
      EXPECT_EQ(rig.outcome().notes, c.notes) << name;
    }
  }
}

}  // namespace
}  // namespace tessix
