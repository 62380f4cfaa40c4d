// The shipped sample archive: what the generator makes today, what it
// holds, and how tessix lists it.
#include <gtest/gtest.h>

#include "archive/bfa_catalog.h"
#include "support/memory_stream.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

// Holds samples/demo.bfa against the generator, the catalog reader and the built tessix. The three
// tests don't depend on each other and share little more than the sample itself. When the images
// made by "bfagen demo" change, the sample has to be regenerated and both tables of expected
// values below adjusted.
const std::string kSample = std::string(TESSIX_SOURCE_DIR) + "/samples/demo.bfa";

TEST(SampleArchive, IsWhatBfagenDemoMakes) {
  test::TempDir dir;
  test::ProgramRun run;
  run.args = {"demo", dir.file("demo.bfa")};
  const test::ProgramResult r = test::runProgram(TESSIX_BFAGEN_BINARY, run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<uint8_t> made = test::readFileBytes(dir.file("demo.bfa"));
  // Without this, two empty results would compare as equal and the test would pass on nothing.
  ASSERT_FALSE(made.empty());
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
  // These are the names as stored: DASHBOARD is whole and WHEEL appears twice. Cutting and
  // numbering happen only for the list, which shows DASHBOAR and WHEEL1.
  const Expected images[] = {
      {"SKYLINE", 320, 200, 8, 256}, {"LOGO", 64, 32, 4, 16}, {"DASHBOARD", 160, 120, 24, 0},
      {"WHEEL", 13, 9, 8, 16},       {"WHEEL", 13, 9, 8, 16}, {"MIRRORLEFT", 7, 5, 24, 0},
  };
  // An ASSERT, because the loop below indexes the catalog by this count.
  ASSERT_EQ(c.mainHdr.numRecs, std::size(images));
  for (size_t i = 0; i < std::size(images); ++i) {
    EXPECT_EQ(c.bfaHdr[i].name, images[i].name);
    EXPECT_EQ(c.recHdr[i].xSize, images[i].x) << images[i].name;
    EXPECT_EQ(c.recHdr[i].ySize, images[i].y) << images[i].name;
    EXPECT_EQ(c.recHdr[i].bitsPerPixel, images[i].bits) << images[i].name;
    EXPECT_EQ(c.recHdr[i].palEntries, images[i].pal) << images[i].name;
    // The offset stored in the file must agree with the one the catalog worked out.
    EXPECT_EQ(c.recHdr[i].dataOff, c.dataOff[i]) << images[i].name;
  }
  const uint64_t last = std::size(images) - 1;
  // recLen counts from 16 bytes before the data, so this sum is the end of the last record. It
  // must be the end of the file, with nothing after it.
  EXPECT_EQ(c.dataOff[last] - 16 + c.bfaHdr[last].recLen, c.archiveLen);
}

TEST(SampleArchive, ListsFromTheSourceFolder) {
  test::ProgramRun run;
  // The path is relative, so the run has to start in the source folder.
  run.args = {"-l", "samples/demo"};
  run.cwd = TESSIX_SOURCE_DIR;
  const test::ProgramResult r = test::runTessix(run);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out,
            "\n  SKYLINE       (320*200  8 bit)          LOGO          ( 64*32   4 bit)"
            "\n  DASHBOAR      (160*120 24 bit)          WHEEL         ( 13*9    8 bit)"
            "\n  WHEEL1        ( 13*9    8 bit)          MIRRORLE      (  7*5   24 bit)\n");
}

}  // namespace
}  // namespace tessix
