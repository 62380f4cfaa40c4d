// The shipped sample archive: what the generator makes today, what it
// holds, and how tessix lists it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/bfa_catalog.h"
#include "base/crc32.h"
#include "palette/palette_file.h"
#include "replace/image_formats.h"
#include "support/external_tools.h"
#include "support/memory_stream.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace tessix {
namespace {

// Checks the sample files kept in the source tree: the generator must still make them byte for
// byte, the catalog must hold the expected images, and the program must list, output and read back
// those images as expected. Runs that write images or open an archive for update work on copies in
// a temporary folder, while the listing runs in the source folder itself. sampleOutputs() reduces
// the output files to checksums and lengths, which one test compares with fixed values and another
// compares between runs with and without a palette.
const std::string kSample = std::string(TESSIX_SOURCE_DIR) + "/samples/demo.bfa";

TEST(SampleArchive, IsWhatBfagenDemoMakes) {
  test::TempDir dir;
  test::ProgramRun run;
  run.args = {"demo", dir.file("demo.bfa")};
  const test::ProgramResult r = test::runProgram(TESSIX_BFAGEN_BINARY, run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<uint8_t> made = test::readFileBytes(dir.file("demo.bfa"));
  // Two empty results would compare equal, so an empty file has to fail first.
  ASSERT_FALSE(made.empty());
  // The comparison is made inside EXPECT_TRUE so that a mismatch prints the advice below and not
  // the bytes of both files.
  EXPECT_TRUE(made == test::readFileBytes(kSample))
      << "samples/demo.bfa is out of date: regenerate it with  bfagen demo samples/demo.bfa";
}

TEST(SampleArchive, HoldsTheDepthsAndARepeatedName) {
  MemoryStream stream(test::readFileBytes(kSample));
  BfaCatalog c;
  bfaGetData(c, stream);
  struct Expected {
    std::string name;
    uint16_t x, y;
    uint8_t bits;
    uint16_t pal;
  };
  // The catalog keeps names whole and repeated; cutting them to eight characters and numbering the
  // second WHEEL happen only for the list and the image files. Each WHEEL has 8 bits per pixel but
  // just 16 palette entries, which the palette test below depends on.
  const Expected images[] = {
      {"SKYLINE", 320, 200, 8, 256}, {"LOGO", 64, 32, 4, 16}, {"DASHBOARD", 160, 120, 24, 0},
      {"WHEEL", 13, 9, 8, 16},       {"WHEEL", 13, 9, 8, 16}, {"MIRRORLEFT", 7, 5, 24, 0},
  };
  // The loop indexes the catalog by this table, so the counts have to agree first.
  ASSERT_EQ(c.mainHdr.numRecs, std::size(images));
  for (size_t i = 0; i < std::size(images); ++i) {
    EXPECT_EQ(c.bfaHdr[i].name, images[i].name);
    EXPECT_EQ(c.recHdr[i].xSize, images[i].x) << images[i].name;
    EXPECT_EQ(c.recHdr[i].ySize, images[i].y) << images[i].name;
    EXPECT_EQ(c.recHdr[i].bitsPerPixel, images[i].bits) << images[i].name;
    EXPECT_EQ(c.recHdr[i].palEntries, images[i].pal) << images[i].name;
    EXPECT_EQ(c.recHdr[i].dataOff, c.dataOff[i]) << images[i].name;
  }
  const uint64_t last = std::size(images) - 1;
  // Going back 16 bytes from the last image's data and adding its record length must land exactly
  // on the end of the archive, so nothing follows the last record.
  EXPECT_EQ(c.dataOff[last] - 16 + c.bfaHdr[last].recLen, c.archiveLen);
}

TEST(SampleArchive, ListsFromTheSourceFolder) {
  test::ProgramRun run;
  run.args = {"-l", "samples/demo"};
  // The archive is given by a relative name, which is looked up from this folder.
  run.cwd = TESSIX_SOURCE_DIR;
  const test::ProgramResult r = test::runTessix(run);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out,
            "\n  SKYLINE       (320*200  8 bit)          LOGO          ( 64*32   4 bit)"
            "\n  DASHBOAR      (160*120 24 bit)          WHEEL         ( 13*9    8 bit)"
            "\n  WHEEL1        ( 13*9    8 bit)          MIRRORLE      (  7*5   24 bit)\n");
}

// Every file tessix writes for the sample, each format's batch run in a
// folder of its own, by name with its CRC-32 and length.
std::map<std::string, std::pair<uint32_t, size_t>> sampleOutputs(const std::string& palette,
                                                                 std::string* out = nullptr) {
  test::TempDir dir;
  // The default image directory lies beside the archive, so working on the original would put the
  // output into the source tree.
  test::writeFileBytes(dir.file("demo.bfa"), test::readFileBytes(kSample));
  // The copy is called game.pal whatever the source was called, and messages in the output
  // therefore name game.pal.
  if (!palette.empty()) test::writeFileBytes(dir.file("game.pal"), test::readFileBytes(palette));
  std::map<std::string, std::pair<uint32_t, size_t>> files;
  // The letter is added to -a, giving -a for BMP, -ap for PCX and -ag for PNG. All runs write to
  // the folder demo, where the extensions keep their files apart.
  for (const char* format : {"", "p", "g"}) {
    if (format[0] == 'g' && !PNG_SUPPORTED) continue;
    test::ProgramRun run;
    run.args = {std::string("-a") + format, "demo"};
    if (!palette.empty()) run.args.insert(run.args.begin(), "-Pgame.pal");
    run.cwd = dir.path();
    const test::ProgramResult r = test::runTessix(run);
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    if (out != nullptr) *out += r.out;
  }
  for (const char* name : {"SKYLINE", "LOGO", "DASHBOAR", "WHEEL", "WHEEL1", "MIRRORLE"}) {
    for (const char* extension : {".bmp", ".pcx", ".png"}) {
      const std::string path = dir.file(std::string("demo/") + name + extension);
      // Not every image has a file in every format: LOGO has no .pcx in the table below. A file
      // that isn't there is left out of the map, and the caller's comparison shows whether it
      // should have been.
      if (!test::fileExists(path)) continue;
      const std::vector<uint8_t> bytes = test::readFileBytes(path);
      files[std::string(name) + extension] = {crc32Of(bytes), bytes.size()};
    }
  }
  return files;
}

// Without -P, every file is the one tessix has always written for the
// sample, byte for byte.
TEST(SampleArchive, OutputsWithoutThePaletteAreAsTheyWere) {
  // Each value is the CRC-32 and the length. The BMP lengths can be worked out by hand: SKYLINE
  // has 54 bytes of headers, 256 * 4 = 1024 of palette and 320 * 200 = 64000 of pixels, 65078 in
  // all. WHEEL's rows of 13 bytes are padded to 16, so it has 54 + 1024 + 16 * 9 = 1222.
  std::map<std::string, std::pair<uint32_t, size_t>> want = {
      {"DASHBOAR.bmp", {0xB663CF0E, 57654}}, {"DASHBOAR.pcx", {0xA8121BE7, 59728}},
      {"LOGO.bmp", {0xEA388C66, 1142}},      {"MIRRORLE.bmp", {0xBDDF32C3, 174}},
      {"MIRRORLE.pcx", {0x2AA59DF7, 249}},   {"SKYLINE.bmp", {0x5E0F3D67, 65078}},
      {"SKYLINE.pcx", {0x717D117F, 63634}},  {"WHEEL.bmp", {0xDCFE2E5F, 1222}},
      {"WHEEL.pcx", {0xAE854B51, 1017}},     {"WHEEL1.bmp", {0xAB48D2D2, 1222}},
      {"WHEEL1.pcx", {0xBB3A62EA, 1017}},
  };
  if (PNG_SUPPORTED) {
    want.insert({{"DASHBOAR.png", {0x4267CEED, 30890}},
                 {"LOGO.png", {0x92AB3B48, 1148}},
                 {"MIRRORLE.png", {0x80D19641, 174}},
                 {"SKYLINE.png", {0xECE22E7D, 32599}},
                 {"WHEEL.png", {0xDD57EC83, 242}},
                 {"WHEEL1.png", {0x8D058E01, 242}}});
  }
  EXPECT_EQ(sampleOutputs(""), want);
}

// With a game palette of 6-bit colours: the images whose palettes are
// whole (SKYLINE, LOGO) and the true-colour ones come out as before; the
// WHEELs' files change, and the first of them carries the note.
TEST(SampleArchive, ThePaletteChangesOnlyImagesWithoutAWholePalette) {
  test::TempDir dir;
  std::vector<uint8_t> vga(768);
  // The remainder keeps every value below 64, the range of 6-bit colours: byte 5 is 55, and byte 6
  // is 66 % 64 = 2.
  for (size_t i = 0; i < vga.size(); ++i) vga[i] = static_cast<uint8_t>((i * 11) % 64);
  test::writeFileBytes(dir.file("vga.pal"), vga);
  std::string out;
  const auto plain = sampleOutputs("");
  const auto game = sampleOutputs(dir.file("vga.pal"), &out);
  ASSERT_EQ(plain.size(), game.size());
  for (const auto& [name, file] : plain) {
    // This matches both WHEEL and WHEEL1, the images with 16 entries for 8 bits per pixel.
    const bool changes = name.starts_with("WHEEL");
    EXPECT_EQ(game.at(name) != file, changes) << name;
  }
  const std::string note = "\n  note: game.pal holds 6-bit colours; scaled to 8 bits";
  // Once a run: in each of the three runs, after WHEEL's line.
  size_t notes = 0;
  for (size_t at = out.find(note); at != std::string::npos; at = out.find(note, at + 1)) ++notes;
  // WHEEL1 uses the palette as well but brings no second note, so the count equals the number of
  // runs: BMP and PCX, plus PNG where it is supported.
  EXPECT_EQ(notes, PNG_SUPPORTED ? 3U : 2U) << out;
  EXPECT_NE(out.find("Output: demo/WHEEL.bmp" + note), std::string::npos) << out;
}

const std::string kSamples = std::string(TESSIX_SOURCE_DIR) + "/samples/";

TEST(PaletteSample, IsWhatBfagenPaletteMakes) {
  test::TempDir dir;
  test::ProgramRun run;
  // One run of the generator makes all three files, so they are replaced together when one of them
  // is out of date.
  run.args = {"palette", dir.file("palette.bfa"), dir.file("game.pal"), dir.file("game.gpl")};
  const test::ProgramResult r = test::runProgram(TESSIX_BFAGEN_BINARY, run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  for (const char* name : {"palette.bfa", "game.pal", "game.gpl"}) {
    const std::vector<uint8_t> made = test::readFileBytes(dir.file(name));
    ASSERT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == test::readFileBytes(kSamples + name))
        << "samples/" << name << " is out of date: regenerate the three with  bfagen palette "
        << "samples/palette.bfa samples/game.pal samples/game.gpl";
  }
}

TEST(PaletteSample, HoldsImagesThatLeaveColoursToTheGame) {
  MemoryStream stream(test::readFileBytes(kSamples + "palette.bfa"));
  BfaCatalog c;
  bfaGetData(c, stream);
  ASSERT_EQ(c.mainHdr.numRecs, 3U);
  // The first image has no palette entries, the second has 4 of the 16 that its depth allows, and
  // the third has all 256.
  const std::pair<uint8_t, uint16_t> depthsAndEntries[] = {{8, 0}, {4, 4}, {8, 256}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(c.recHdr[i].bitsPerPixel, depthsAndEntries[i].first) << i;
    EXPECT_EQ(c.recHdr[i].palEntries, depthsAndEntries[i].second) << i;
  }
  // The raw palette and the GIMP palette are the same 256 colours.
  const auto read = [](const std::string& path) {
    const std::vector<uint8_t> bytes = test::readFileBytes(path);
    // The reader is given the bytes, the end of the file and the full length. Asking a span for
    // more bytes than it has is undefined, so the minimum hands over a shorter file whole.
    return readPaletteFile(
        {bytes, std::span(bytes).last(std::min<size_t>(bytes.size(), 769)), bytes.size()});
  };
  const PaletteRead pal = read(kSamples + "game.pal");
  const PaletteRead gpl = read(kSamples + "game.gpl");
  // Both palettes are dereferenced below, so both must have been read; otherwise the reasons are
  // printed.
  ASSERT_TRUE(pal.palette && gpl.palette) << pal.reason << gpl.reason;
  EXPECT_EQ(pal.palette->count, 256U);
  EXPECT_FALSE(pal.palette->sixBit);
  EXPECT_EQ(pal.palette->rgb, gpl.palette->rgb);
}

// The sample's images without their whole palette open in the game's
// colours once written with -P; Pillow's true-colour save of them comes
// back with -k -P as the archive's bytes.
TEST(PaletteSample, OutputWithThePaletteAndBackByColour) {
  const std::string python = test::pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  if (!PNG_SUPPORTED) GTEST_SKIP() << "built without PNG support";
  test::TempDir dir;
  for (const char* name : {"palette.bfa", "game.pal"}) {
    test::writeFileBytes(dir.file(name), test::readFileBytes(kSamples + name));
  }
  // Every run starts in the temporary folder, so the relative names refer to the copies made
  // above.
  const auto tessix = [&](const std::vector<std::string>& args) {
    test::ProgramRun run;
    run.args = args;
    run.cwd = dir.path();
    return test::runTessix(run);
  };
  const test::ProgramResult out = tessix({"-a", "-g", "-Pgame.pal", "palette"});
  ASSERT_EQ(out.exitStatus, 0) << out.out;
  // Black only where the game's palette is black, one index in 16, in
  // TERRAIN (all black without -P); ICONS and TITLE show no black at all.
  std::string counts;
  // Saving as RGB drops the palette indices from the files, so the replace below has to find each
  // index again by its colour. The script prints whole percentages, rounded down: one black index
  // in 16 is 6.25 percent, shown as 6.
  ASSERT_TRUE(test::runsOk(python,
                           {"-c",
                            "import sys\n"
                            "from PIL import Image\n"
                            "for n in ['TERRAIN', 'ICONS', 'TITLE']:\n"
                            "    im = Image.open(sys.argv[1] + '/' + n + '.png').convert('RGB')\n"
                            "    black = sum(1 for p in im.getdata() if p == (0, 0, 0))\n"
                            "    print(n, black * 100 // (im.size[0] * im.size[1]))\n"
                            "    im.save(sys.argv[1] + '/' + n + '.png')\n",
                            dir.file("palette")},
                           &counts));
  EXPECT_EQ(counts, "TERRAIN 6\nICONS 0\nTITLE 0\n");
  const std::vector<uint8_t> before = test::readFileBytes(dir.file("palette.bfa"));
  const test::ProgramResult back = tessix({"-akgr", "-Pgame.pal", "palette"});
  EXPECT_EQ(back.exitStatus, 0);
  // All three images are reported as unchanged, which means that the colours led back to exactly
  // the indices the archive holds.
  EXPECT_EQ(back.out,
            "\nUnchanged: TERRAIN - palette/TERRAIN.png holds the archive's bytes"
            "\nUnchanged: ICONS - palette/ICONS.png holds the archive's bytes"
            "\nUnchanged: TITLE - palette/TITLE.png holds the archive's bytes\n");
  EXPECT_TRUE(test::readFileBytes(dir.file("palette.bfa")) == before);
  // Without -P the image without entries has none to keep.
  const test::ProgramResult without = tessix({"-aknrg", "palette"});
  EXPECT_EQ(without.exitStatus, 3);
  EXPECT_NE(without.out.find("NOT replaced: TERRAIN - the image has no palette entries to keep"),
            std::string::npos)
      << without.out;
}

}  // namespace
}  // namespace tessix
