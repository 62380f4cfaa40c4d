// The tessix program with PNG files, run as a user runs it: -ag then -agr
// gives the sample archive back byte for byte, and the menu's key 3 reaches
// PNG for single images and back again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix::test {
namespace {

const std::string kPrompt =
    "Select letter of image to process, ESC to Quit or 1 to process All images";

ProgramResult runIn(const TempDir& dir, std::vector<std::string> args, std::string keys = "") {
  ProgramRun run;
  run.args = std::move(args);
  run.input = std::move(keys);
  run.cwd = dir.path();
  return runTessix(run);
}

// The status texts of the menu's boxes, in order.
std::vector<std::string> statusTexts(const std::string& out) {
  const std::string rule = "\n  " + std::string(73, '-') + "\n  ";
  std::vector<std::string> texts;
  for (size_t at = out.find(rule); at != std::string::npos; at = out.find(rule, at + 1)) {
    const size_t start = at + rule.size();
    const size_t end = out.find('\n', start);
    texts.push_back(out.substr(start, end - start));
    at = end;
  }
  return texts;
}

TEST(PngProgram, BatchOutputThenBatchReplaceLeavesTheArchiveAsItWas) {
  TempDir dir;
  const std::vector<uint8_t> demo = gen::buildArchive(gen::demoArchive());
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), demo));
  const ProgramResult out = runIn(dir, {"-ag", "demo"});
  ASSERT_FALSE(out.timedOut);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.out,
            "\nOutput: demo/SKYLINE.png\nOutput: demo/LOGO.png\nOutput: demo/DASHBOAR.png"
            "\nOutput: demo/WHEEL.png\nOutput: demo/WHEEL1.png\nOutput: demo/MIRRORLE.png\n");
  // Every picture scrambled first, so that only the files can set them back.
  gen::GenArchive scrambled = gen::demoArchive();
  for (gen::GenImage& img : scrambled.images) {
    for (uint8_t& b : img.pixels) b = static_cast<uint8_t>(b ^ 0x5A);
  }
  const std::vector<uint8_t> other = gen::buildArchive(scrambled);
  ASSERT_NE(other, demo);
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), other));

  const ProgramResult back = runIn(dir, {"-agr", "demo"});
  EXPECT_EQ(back.exitStatus, 0);
  EXPECT_EQ(back.out,
            "\nReplaced: SKYLINE with demo/SKYLINE.png\nReplaced: LOGO with demo/LOGO.png"
            "\nReplaced: DASHBOAR with demo/DASHBOAR.png\nReplaced: WHEEL with demo/WHEEL.png"
            "\nReplaced: WHEEL1 with demo/WHEEL1.png\nReplaced: MIRRORLE with demo/MIRRORLE.png\n");
  EXPECT_EQ(readFileBytes(dir.file("demo.bfa")), demo);
  // PNG replaces keep the old bytes like the others: -u gives them back.
  const ProgramResult undo = runIn(dir, {"-u", "demo"});
  EXPECT_EQ(undo.exitStatus, 0) << undo.out;
  EXPECT_EQ(readFileBytes(dir.file("demo.bfa")), other);
}

// A check run over PNG files: a file cut short and a file that is no PNG
// file are each reported as a refusal and the check goes on; a changed
// pixel is counted; nothing is written.
TEST(PngProgram, CheckRunReportsEveryFileAndWritesNothing) {
  TempDir dir;
  const std::vector<uint8_t> demo = gen::buildArchive(gen::demoArchive());
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), demo));
  ASSERT_EQ(runIn(dir, {"-ag", "demo"}).exitStatus, 0);
  std::vector<uint8_t> sky = readFileBytes(dir.file("demo/SKYLINE.png"));
  sky.resize(300);
  ASSERT_TRUE(gen::writeFile(dir.file("demo/SKYLINE.png"), sky));
  ASSERT_TRUE(gen::writeFile(dir.file("demo/LOGO.png"), {'j', 'u', 'n', 'k'}));
  // Another archive whose WHEEL differs in one pixel from the file.
  gen::GenArchive other = gen::demoArchive();
  other.images[3].pixels[5] ^= 1;
  const std::vector<uint8_t> otherBytes = gen::buildArchive(other);
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), otherBytes));

  const ProgramResult check = runIn(dir, {"-agnr", "demo"});
  ASSERT_FALSE(check.timedOut);
  EXPECT_EQ(check.exitStatus, 3);
  EXPECT_EQ(
      check.out,
      "\nNOT replaced: SKYLINE - demo/SKYLINE.png is not a whole PNG file (it ends before IEND)"
      "\nNOT replaced: LOGO - demo/LOGO.png is not a PNG file (its first bytes are 6A 75 6E 6B)"
      "\nUnchanged: DASHBOAR - demo/DASHBOAR.png holds the archive's bytes"
      "\nWould replace: WHEEL with demo/WHEEL.png - 1 of 117 pixels and 0 of 16 palette entries "
      "change"
      "\nUnchanged: WHEEL1 - demo/WHEEL1.png holds the archive's bytes"
      "\nUnchanged: MIRRORLE - demo/MIRRORLE.png holds the archive's bytes\n");
  EXPECT_EQ(readFileBytes(dir.file("demo.bfa")), otherBytes);

  // A real run ends at the cut file, before any byte of the archive moves.
  const ProgramResult real = runIn(dir, {"-agr", "demo"});
  EXPECT_EQ(real.exitStatus, 1);
  EXPECT_NE((real.out + real.err)
                .find("pngReplace() Reading PNG file: demo/SKYLINE.png (it ends before IEND)"),
            std::string::npos)
      << real.out << real.err;
  EXPECT_EQ(readFileBytes(dir.file("demo.bfa")), otherBytes);
}

TEST(PngProgram, MenuKeyThreeReachesPngAndComesBackToBmp) {
  TempDir dir;
  const std::vector<uint8_t> demo = gen::buildArchive(gen::demoArchive());
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), demo));
  // PNG out b and c; replace them from PNG; on to BMP, where f has no file
  // to replace from; then out f as BMP.
  const ProgramResult result = runIn(dir, {"demo"}, "33bc2bc3f2f\x1b");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(statusTexts(result.out),
            (std::vector<std::string>{
                kPrompt, kPrompt, kPrompt, "Output: demo/LOGO.png", "Output: demo/DASHBOAR.png",
                kPrompt, "Unchanged: LOGO - demo/LOGO.png holds the archive's bytes",
                "Unchanged: DASHBOAR - demo/DASHBOAR.png holds the archive's bytes", kPrompt,
                "NOT replaced: MIRRORLE - Can't open file: demo/MIRRORLE.bmp", kPrompt,
                "Output: demo/MIRRORLE.bmp"}));
  EXPECT_EQ(readFileBytes(dir.file("demo.bfa")), demo);
  EXPECT_FALSE(fileExists(dir.file("demo.bfa.undo"))) << "a run that changes nothing keeps nothing";
}

}  // namespace
}  // namespace tessix::test
