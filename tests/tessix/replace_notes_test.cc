// What a replace tells below its line, in the check run and the real run
// alike: palette entries whose fourth bytes become 0, a palette an editor
// reordered, a 24-bit picture whose red and blue were read the other way.
// The whole run on an archive in memory, from the files it wrote out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"
#include "tessix.h"

namespace tessix {
namespace {

using test::MemoryFileSystem;
using Bytes = std::vector<uint8_t>;

const std::string kSwapped =
    "\n  note: red and blue look swapped: a 24-bit image must come back in the format it was "
    "written out in (BMP and PNG read the archive's bytes as blue, green, red; PCX as red, green, "
    "blue)\n";

uint32_t get32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

class ReplaceNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    // SKY: fourth palette bytes of the game's own, not 0. WHEEL: fourth
    // bytes 0. DASH: 24-bit, red and blue distinct in every pixel.
    gen::GenImage sky = gen::drawnImage("SKY", 4, 3, 8, 4, 3);
    sky.palette[3] = 7;
    sky.palette[11] = 5;
    sky.palette[15] = 9;
    wheel = gen::drawnImage("WHEEL", 4, 3, 8, 4, 5);
    gen::GenImage dash = gen::drawnImage("DASH", 3, 2, 24, 0, 7);
    for (size_t p = 0; p < 6; ++p) {
      dash.pixels[3 * p] = static_cast<uint8_t>(20 + 30 * p);
      dash.pixels[3 * p + 1] = 90;
      dash.pixels[3 * p + 2] = static_cast<uint8_t>(230 - 20 * p);
    }
    archive = gen::buildArchive(gen::archiveOf({sky, wheel, dash}));
    fs.addFile("demo.bfa", archive);
    EXPECT_EQ(run({"-a", "demo"}), 0);
    EXPECT_EQ(run({"-ap", "demo"}), 0);
  }

  int run(const std::vector<std::string>& args) {
    test::FakeConsole console;
    std::vector<std::string> argv{"tessix"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = runTessix(argv, console, fs);
    out = console.transcript();
    return status;
  }

  // A BMP written out: where its colour table and its pixels lie.
  Bytes& bmp(const std::string& name) { return *fs.file("demo/" + name + ".bmp"); }
  static size_t tableAt(const Bytes& b) { return 14 + get32(b, 14); }
  static size_t pixelsAt(const Bytes& b) { return get32(b, 10); }

  MemoryFileSystem fs;
  gen::GenImage wheel;
  Bytes archive;
  std::string out;
};

TEST_F(ReplaceNotes, FourthBytesThatBecomeZeroAreCountedAndTold) {
  // PCX files hold no fourth bytes: the file as written out changes three
  // entries of SKY.
  const std::string pcxNote =
      "\n  note: the palette entries' fourth bytes become 0 (PCX files hold none)\n";
  EXPECT_EQ(run({"-anrp", "demo"}), 0) << out;
  EXPECT_NE(out.find("\nWould replace: SKY with demo/SKY.pcx - 0 of 12 pixels and 3 of 4 palette "
                     "entries change" +
                     pcxNote),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nUnchanged: WHEEL - demo/WHEEL.pcx holds the archive's bytes\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(*fs.file("demo.bfa"), archive);
  EXPECT_EQ(run({"-arp", "demo"}), 0) << out;
  EXPECT_NE(out.find("\nReplaced: SKY with demo/SKY.pcx" + pcxNote), std::string::npos) << out;

  // A BMP's colour table holds them: as written out, nothing changes; with
  // the zeros an editor writes there, the same three entries.
  fs.addFile("demo.bfa", archive);
  EXPECT_EQ(run({"-anr", "demo"}), 0) << out;
  EXPECT_NE(out.find("\nUnchanged: SKY - demo/SKY.bmp holds the archive's bytes\n"),
            std::string::npos)
      << out;
  Bytes& sky = bmp("SKY");
  for (size_t e = 0; e < 4; ++e) sky[tableAt(sky) + 4 * e + 3] = 0;
  const std::string bmpNote =
      "\n  note: the palette entries' fourth bytes become 0 (the file's colour table holds 0 "
      "there)\n";
  EXPECT_EQ(run({"-anr", "demo"}), 0) << out;
  EXPECT_NE(out.find("\nWould replace: SKY with demo/SKY.bmp - 0 of 12 pixels and 3 of 4 palette "
                     "entries change" +
                     bmpNote),
            std::string::npos)
      << out;
  EXPECT_EQ(run({"-ar", "demo"}), 0) << out;
  EXPECT_NE(out.find("\nReplaced: SKY with demo/SKY.bmp" + bmpNote), std::string::npos) << out;
}

TEST_F(ReplaceNotes, AReorderedPaletteIsToldAfterTheRealRunsLineToo) {
  // An editor's reordering: entries 0 and 1 change places, and so do the
  // pixels' indices; every such pixel shows the colour it showed.
  Bytes& file = bmp("WHEEL");
  const size_t table = tableAt(file);
  for (size_t k = 0; k < 4; ++k) std::swap(file[table + k], file[table + 4 + k]);
  size_t moved = 0;
  for (size_t at = pixelsAt(file); at < pixelsAt(file) + 12; ++at) {
    if (file[at] > 1) continue;
    file[at] = static_cast<uint8_t>(1 - file[at]);
    ++moved;
  }
  ASSERT_GT(moved, 0U);
  const std::string note = "\n  note: the palette's colours moved: " + std::to_string(moved) +
                           " pixels show the same colour under another index (-k keeps the "
                           "game's palette)\n";
  EXPECT_EQ(run({"-anr", "demo"}), 0) << out;
  EXPECT_NE(out.find("\nWould replace: WHEEL with demo/WHEEL.bmp - " + std::to_string(moved) +
                     " of 12 pixels and 2 of 4 palette entries change" + note),
            std::string::npos)
      << out;
  EXPECT_EQ(run({"-ar", "demo"}), 0) << out;
  EXPECT_NE(out.find("\nReplaced: WHEEL with demo/WHEEL.bmp" + note), std::string::npos) << out;
}

TEST_F(ReplaceNotes, RedAndBlueReadTheOtherWayAreTold) {
  // Written out as BMP, saved by an editor as PCX: the PCX reads the
  // archive's bytes as red, green, blue, so each pixel's first and third
  // bytes come back exchanged. The same picture as a BMP whose pixels have
  // their bytes the other way round.
  Bytes& file = bmp("DASH");
  for (size_t row = 0; row < 2; ++row) {
    const size_t at = pixelsAt(file) + 12 * row;  // 9 bytes a row, padded to 12
    for (size_t x = 0; x < 3; ++x) std::swap(file[at + 3 * x], file[at + 3 * x + 2]);
  }
  EXPECT_EQ(run({"-anr", "demo"}), 0) << out;
  EXPECT_NE(out.find("\nWould replace: DASH with demo/DASH.bmp - 6 of 6 pixels and 0 of 0 palette "
                     "entries change" +
                     kSwapped),
            std::string::npos)
      << out;
  EXPECT_EQ(run({"-ar", "demo"}), 0) << out;
  EXPECT_NE(out.find("\nReplaced: DASH with demo/DASH.bmp" + kSwapped), std::string::npos) << out;
  // The picture as written out tells nothing of the kind.
  fs.addFile("demo.bfa", archive);
  EXPECT_EQ(run({"-arp", "demo"}), 0) << out;
  EXPECT_EQ(out.find("red and blue"), std::string::npos) << out;
}

}  // namespace
}  // namespace tessix
