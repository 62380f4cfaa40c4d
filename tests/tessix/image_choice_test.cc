// -iNAME: the run is limited to the named images, matched as the list shows
// them in any letter case, as their file names, or by the menu's letter
// when no image has that name; a name that picks nothing ends the run
// before anything is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"
#include "tessix.h"

namespace tessix {
namespace {

// Its third image is named A, so that -ia names it and not the image with
// the letter a.
std::vector<uint8_t> threeImages() {
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("SKYLINE", 4, 3, 8, 16, 1));
  archive.images.push_back(gen::drawnImage("LOGO", 3, 2, 8, 4, 2));
  archive.images.push_back(gen::drawnImage("A", 2, 2, 24, 0, 3));
  return gen::buildArchive(archive);
}

struct RunResult {
  int status = 0;
  std::string out;
};

RunResult run(test::MemoryFileSystem& fs, std::vector<std::string> args) {
  test::FakeConsole console;
  args.insert(args.begin(), "tessix");
  args.emplace_back("a");
  const int status = runTessix(args, console, fs);
  return {status, console.transcript()};
}

// The image files in out/, in the file system's order.
std::vector<std::string> outputFiles(const test::MemoryFileSystem& fs) {
  std::vector<std::string> files;
  for (const std::string& path : fs.filePaths()) {
    if (path.rfind("out/", 0) == 0) files.push_back(path);
  }
  return files;
}

TEST(ImageChoice, OutputsOnlyTheNamedImagesInTheArchivesOrder) {
  struct Case {
    std::vector<std::string> picks;
    std::string lines;  // what the run prints, in order
  };
  const Case cases[] = {
      {{"-iLOGO"}, "\nOutput: out/LOGO.bmp\n"},
      {{"-ilOgO"}, "\nOutput: out/LOGO.bmp\n"},                   // any case
      {{"-iLOGO.bmp"}, "\nOutput: out/LOGO.bmp\n"},               // its file name
      {{"-ilogo.PNG"}, "\nOutput: out/LOGO.bmp\n"},               // any format's
      {{"-ib"}, "\nOutput: out/LOGO.bmp\n"},                      // its letter
      {{"-iB"}, "\nOutput: out/LOGO.bmp\n"},                      // in any case
      {{"-ia"}, "\nOutput: out/A.bmp\n"},                         // a name before a letter
      {{"-iLOGO", "-ilogo", "-ib"}, "\nOutput: out/LOGO.bmp\n"},  // each image once
      {{"-iA", "-iSKYLINE"}, "\nOutput: out/SKYLINE.bmp\nOutput: out/A.bmp\n"},  // archive order
      {{"-ic", "-iskyline"}, "\nOutput: out/SKYLINE.bmp\nOutput: out/A.bmp\n"},
  };
  for (const Case& c : cases) {
    std::string picks;
    for (const std::string& pick : c.picks) picks += pick + " ";
    SCOPED_TRACE(picks);
    test::MemoryFileSystem fs;
    fs.addFile("a.bfa", threeImages());
    std::vector<std::string> args = c.picks;
    args.emplace_back("-Oout");
    const RunResult done = run(fs, args);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out, c.lines);
    // -i implies -a: no menu, and no other image written.
    const size_t written =
        static_cast<size_t>(std::count(c.lines.begin(), c.lines.end(), '\n')) - 1;
    EXPECT_EQ(outputFiles(fs).size(), written);
  }
}

TEST(ImageChoice, ReplaceAndCheckTouchOnlyTheNamedImage) {
  test::MemoryFileSystem fs;
  fs.addFile("a.bfa", threeImages());
  ASSERT_EQ(run(fs, {"-a", "-Oout"}).status, 0);
  EXPECT_EQ(run(fs, {"-nRout", "-iLOGO"}).out,
            "\nUnchanged: LOGO - out/LOGO.bmp holds the archive's bytes\n");
  EXPECT_EQ(run(fs, {"-Rout", "-ib"}).out,
            "\nUnchanged: LOGO - out/LOGO.bmp holds the archive's bytes\n");
  // By colour too.
  EXPECT_EQ(run(fs, {"-kRout", "-ia"}).out,
            "\nUnchanged: A - out/A.bmp holds the archive's bytes\n");
}

TEST(ImageChoice, ListShowsOnlyTheNamedImagesTwoToALine) {
  test::MemoryFileSystem fs;
  fs.addFile("a.bfa", threeImages());
  const RunResult listed = run(fs, {"-l", "-iA", "-iSKYLINE"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out,
            "\n  SKYLINE       (  4*3    8 bit)          A             (  2*2   24 bit)\n");
  EXPECT_EQ(run(fs, {"-lib"}).out, "\n  LOGO          (  3*2    8 bit)          \n");
}

TEST(ImageChoice, NameThatPicksNoImageEndsTheRunBeforeAnythingIsDone) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-iLOGO", "-iWHEEL", "-Oout"}, {"-id", "-r"}, {"-ir", "-nr"}, {"-l", "-iLOGO.bfa"}}) {
    SCOPED_TRACE(args[1]);
    test::MemoryFileSystem fs;
    fs.addFile("a.bfa", threeImages());
    fs.addDirectory("a");
    const std::vector<uint8_t> before = *fs.file("a.bfa");
    const RunResult done = run(fs, args);
    EXPECT_EQ(done.status, 1);
    const std::string named =
        args[0] == "-l" ? "LOGO.bfa" : args[args[0] == "-iLOGO" ? 1 : 0].substr(2);
    EXPECT_EQ(done.out, "\nError: main() No image named " + named +
                            " in a.bfa (its images: SKYLINE, LOGO, A)\n");
    EXPECT_EQ(fs.filePaths(), std::vector<std::string>{"a.bfa"});
    EXPECT_TRUE(fs.madeDirectories().empty());
    EXPECT_EQ(*fs.file("a.bfa"), before);
  }
}

TEST(ImageChoice, MistakesShowTheUsageScreen) {
  struct Case {
    std::vector<std::string> args;
    std::string mistake;
  };
  const Case cases[] = {
      {{"-iLOGO", "-u"}, "tessix: -i can't be given with -u: a run is taken back whole\n"},
      {{"-nu", "-ib"}, "tessix: -i can't be given with -u: a run is taken back whole\n"},
      {{"-ai"}, "tessix: -i needs an image name right after it, as -iSKYLINE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    test::MemoryFileSystem fs;
    fs.addFile("a.bfa", threeImages());
    const RunResult done = run(fs, c.args);
    EXPECT_EQ(done.status, 2);
    ASSERT_GE(done.out.size(), c.mistake.size());
    EXPECT_EQ(done.out.substr(done.out.size() - c.mistake.size()), c.mistake);
    EXPECT_NE(done.out.find("\nUsage: "), std::string::npos);
  }
}

}  // namespace
}  // namespace tessix
