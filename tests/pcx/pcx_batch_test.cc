// PCX format through the built program: a pass over all images, from -a and
// from the menu's keys, refuses the depths PCX can't take and processes the
// rest; the sample archive goes out and comes back byte for byte.
#include <gtest/gtest.h>

#include "pcx/pcx_output.h"
#include "pcx_file_builder.h"
#include "pcx_tools.h"

namespace tessix::test {
namespace {

// Two depths that PCX output takes, 8 and 24 bits, stand around two it refuses. With RGB last, its
// file shows that the pass went on after both refusals.
gen::GenArchive mixedDepths() {
  gen::GenArchive a;
  a.images.push_back(gen::drawnImage("EIGHT", 13, 9, 8, 256, 1));
  a.images.push_back(gen::drawnImage("FOUR", 16, 4, 4, 16, 2));
  a.images.push_back(gen::drawnImage("HIGH", 5, 3, 16, 0, 3));
  a.images.push_back(gen::drawnImage("RGB", 7, 5, 24, 0, 4));
  return a;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(PcxBatch, AllImagesOutputAndReplaceRefusingOtherDepths) {
  TempDir dir;
  const std::string arch = dir.file("car");
  // Kept in memory to compare with the archive file after the replace pass.
  const Bytes original = gen::buildArchive(mixedDepths());
  writeFileBytes(arch + ".bfa", original);
  const std::string out = dir.file("pics");

  ProgramRun run;
  // The archive is named without its .bfa ending, and the directory is joined to -O in one
  // argument.
  run.args = {"-a", "-p", "-O" + out, arch};
  const ProgramResult r = runTessix(run);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "\nOutput: " + out + "/EIGHT.pcx")) << r.out;
  // Output's refusals name the image, as replace's do.
  EXPECT_TRUE(
      contains(r.out, "\nSorry No support for PCX 4-bit images, use BMP format instead: FOUR\n"))
      << r.out;
  EXPECT_TRUE(
      contains(r.out, "\nSorry No support for PCX 16-bit images, use BMP format instead: HIGH\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "\nOutput: " + out + "/RGB.pcx")) << r.out;
  EXPECT_TRUE(fileExists(out + "/EIGHT.pcx"));
  EXPECT_TRUE(fileExists(out + "/RGB.pcx"));
  // A refused image must leave no file behind, not even an empty one.
  EXPECT_FALSE(fileExists(out + "/FOUR.pcx"));
  EXPECT_FALSE(fileExists(out + "/HIGH.pcx"));

  // A PCX file where the 16-bit image would take one: replace refuses it.
  writeFileBytes(out + "/HIGH.pcx", readFileBytes(out + "/EIGHT.pcx"));
  // Reads back from the directory just written. FOUR has no file there, yet the message expected
  // for it is about its depth, not about a missing file.
  run.args = {"-a", "-p", "-R" + out, arch};
  const ProgramResult back = runTessix(run);
  ASSERT_EQ(back.exitStatus, 0) << back.out;
  // The files hold the archive's bytes: nothing is written, nothing kept.
  EXPECT_TRUE(
      contains(back.out, "\nUnchanged: EIGHT - " + out + "/EIGHT.pcx holds the archive's bytes"))
      << back.out;
  EXPECT_TRUE(contains(back.out, "\nSorry No support for PCX 4-bit images, use BMP format instead"))
      << back.out;
  EXPECT_TRUE(
      contains(back.out, "\nNOT replaced: HIGH - sorry, 16-bit image replace not supported"))
      << back.out;
  EXPECT_TRUE(
      contains(back.out, "\nUnchanged: RGB - " + out + "/RGB.pcx holds the archive's bytes"))
      << back.out;
  // Every image was either unchanged or refused, so the archive must keep its exact bytes and no
  // .undo file may appear.
  EXPECT_EQ(readFileBytes(arch + ".bfa"), original);
  EXPECT_FALSE(fileExists(arch + ".bfa.undo"));
}

// Without -a the program takes its orders from the input. The two keys are all it gets, and the
// run must still end with status 0 once they are used up.
TEST(PcxBatch, MenuKeysSwitchToPcxAndProcessAll) {
  TempDir dir;
  const std::string arch = dir.file("car");
  writeFileBytes(arch + ".bfa", gen::buildArchive(mixedDepths()));
  ProgramRun run;
  run.args = {arch};
  run.input = "31";  // PCX format, then all images
  const ProgramResult r = runTessix(run);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Sorry No support for PCX 4-bit images, use BMP format instead"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "Sorry No support for PCX 16-bit images, use BMP format instead"))
      << r.out;
  // No directory is given in this run, so the files go to one named like the archive, beside it.
  EXPECT_TRUE(fileExists(arch + "/EIGHT.pcx"));
  EXPECT_TRUE(fileExists(arch + "/RGB.pcx"));
  EXPECT_FALSE(fileExists(arch + "/FOUR.pcx"));
  EXPECT_FALSE(fileExists(arch + "/HIGH.pcx"));
}

TEST(PcxBatch, SampleArchiveGoesOutOpensAndComesBackIdentical) {
  const std::string pcxtoppm = findProgram("pcxtoppm");
  // Without the outside decoder the whole test is skipped, the round trip included.
  if (pcxtoppm.empty()) GTEST_SKIP() << "netpbm is not installed";
  TempDir dir;
  const Bytes original = readFileBytes(std::string(TESSIX_SOURCE_DIR) + "/samples/demo.bfa");
  ASSERT_FALSE(original.empty());
  writeFileBytes(dir.file("demo.bfa"), original);
  ProgramRun run;
  // The arguments use the bare name "demo", so the run has to start in the temporary directory for
  // the archive and its output directory to be found there.
  run.cwd = dir.path();
  run.args = {"-a", "-p", "demo"};
  const ProgramResult r = runTessix(run);
  ASSERT_EQ(r.exitStatus, 0) << r.out;

  ConverterRig fx(gen::demoArchive(), Format::Pcx);
  // The rig converts a generated archive within the test. Its outputs can serve as expected files
  // only if that archive equals the sample, so a difference ends the test here.
  ASSERT_EQ(fx.original(), original) << "samples/demo.bfa is not what the generator makes";
  int written = 0;
  for (int i = 0; i < fx.catalog().mainHdr.numRecs; ++i) {
    const std::string pcx = dir.file("demo/" + fx.name(i) + ".pcx");
    // The same check that decides about output tells which images must have no file, so the test
    // needs no list of its own.
    if (pcxOutputRefusal(fx.catalog(), i)) {
      EXPECT_FALSE(fileExists(pcx)) << pcx;
      continue;
    }
    ++written;
    ASSERT_TRUE(fileExists(pcx)) << r.out;
    // Two checks on each file: it equals what the converter gives when called directly, and a
    // decoder that shares no code with this program can open it.
    EXPECT_EQ(readFileBytes(pcx), fx.output(i)) << pcx;
    ProgramRun decode;
    decode.args = {pcx};
    EXPECT_EQ(runProgram(pcxtoppm, decode).exitStatus, 0) << pcx;
  }
  // Keeps the loop from passing emptily if nearly every image were refused.
  EXPECT_GE(written, 4);

  run.args = {"-a", "-p", "-r", "demo"};
  const ProgramResult back = runTessix(run);
  ASSERT_EQ(back.exitStatus, 0) << back.out;
  // Compared with the bytes read before the first run, so a change made by either pass would show.
  EXPECT_EQ(readFileBytes(dir.file("demo.bfa")), original) << back.out;
}

}  // namespace
}  // namespace tessix::test
