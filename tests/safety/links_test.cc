// Symbolic links in and around the image folder. A link at an image file's
// path (one a mod folder unpacked from elsewhere may carry) is refused and
// left as it is, dangling or not, in the menu and in a batch, whatever the
// keys answer: nothing is created or overwritten where it leads. The image
// folder itself may be a link, and a replacement file is read through one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

using test::TempDir;

gen::GenArchive twoImages(uint32_t seed) {
  gen::GenArchive a;
  a.images = {gen::drawnImage("SKY", 7, 5, 8, 16, seed),
              gen::drawnImage("DASH", 5, 3, 24, 0, seed + 1)};
  return a;
}

std::string linkTarget(const std::string& path) {
  std::string target(4096, '\0');
  const ssize_t n = readlink(path.c_str(), target.data(), target.size());
  target.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return target;
}

test::ProgramResult run(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& input) {
  test::ProgramRun r;
  r.args = args;
  r.input = input;
  r.cwd = dir.path();
  return test::runTessix(r);
}

TEST(Links, ALinkAtAnImageFileIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;      // "y" answers every question there is
    const char* linked;     // the image file that is a link
    bool targetExists;      // a file the link leads to, or a dangling link
    std::string plainFile;  // an image file that exists, not a link
    std::string shows;      // what the output holds
    int exitStatus;         // a batch's 3 tells of the link; a menu session's 0
  };
  const std::string kSkyRefused = "NOT output: SKY - arch/SKY.bmp is a symbolic link";
  const Case cases[] = {
      {"batch, dangling",
       {"-a", "arch"},
       "yyy",
       "SKY.bmp",
       false,
       "",
       "\n" + kSkyRefused + "\nOutput: arch/DASH.bmp\n",
       3},
      {"batch, to a file",
       {"-a", "arch"},
       "yyy",
       "SKY.bmp",
       true,
       "",
       "\n" + kSkyRefused + "\nOutput: arch/DASH.bmp\n",
       3},
      {"batch after the answer a",
       {"-a", "arch"},
       "a",
       "DASH.bmp",
       true,
       "SKY.bmp",
       "\n  Overwrite file: arch/SKY.bmp [y/n/a/q]?\nOutput: arch/SKY.bmp"
       "\nNOT output: DASH - arch/DASH.bmp is a symbolic link\n",
       3},
      {"batch with -y",
       {"-ay", "arch"},
       "",
       "SKY.bmp",
       true,
       "DASH.bmp",
       "\n" + kSkyRefused + "\nOutput: arch/DASH.bmp (overwritten)\n",
       3},
      {"menu with -y",
       {"-y", "arch"},
       "a\x1b",
       "SKY.bmp",
       true,
       "",
       "\n  " + kSkyRefused + "\n",
       0},
      {"menu, dangling", {"arch"}, "ay\x1b", "SKY.bmp", false, "", "\n  " + kSkyRefused + "\n", 0},
      {"menu, to a file", {"arch"}, "ay\x1b", "SKY.bmp", true, "", "\n  " + kSkyRefused + "\n", 0},
      {"menu, PCX",
       {"arch"},
       "3ay\x1b",
       "SKY.pcx",
       true,
       "",
       "\n  NOT output: SKY - arch/SKY.pcx is a symbolic link\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::vector<uint8_t> archive = gen::buildArchive(twoImages(3));
    ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), archive));
    ASSERT_EQ(mkdir(dir.file("arch").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("outside").c_str(), 0755), 0);
    const std::vector<uint8_t> victim{'v', 'i', 'c', 't', 'i', 'm'};
    if (c.targetExists) {
      ASSERT_TRUE(gen::writeFile(dir.file("outside/victim.txt"), victim));
    }
    const std::string link = dir.file(std::string("arch/") + c.linked);
    const std::string target = c.targetExists ? "../outside/victim.txt" : "../outside/created.bmp";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    if (!c.plainFile.empty()) {
      ASSERT_TRUE(gen::writeFile(dir.file("arch/" + c.plainFile), {0}));
    }

    const test::ProgramResult result = run(dir, c.args, c.input);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.out;
    EXPECT_NE(result.out.find(c.shows), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Overwrite file: " + std::string("arch/") + c.linked),
              std::string::npos)
        << "no question for a link:\n"
        << result.out;
    EXPECT_EQ(linkTarget(link), target) << "the link stays as it was";
    if (c.targetExists) {
      EXPECT_EQ(test::readFileBytes(dir.file("outside/victim.txt")), victim);
    } else {
      EXPECT_FALSE(test::fileExists(dir.file("outside/created.bmp")));
    }
    EXPECT_EQ(test::readFileBytes(dir.file("arch.bfa")), archive);
  }
}

TEST(Links, ALinkedImageFolderAndLinkedReplacementFilesWork) {
  TempDir dir;
  const std::vector<uint8_t> archive = gen::buildArchive(twoImages(3));
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), archive));
  ASSERT_TRUE(gen::writeFile(dir.file("new.bfa"), gen::buildArchive(twoImages(9))));
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", dir.file("arch").c_str()), 0);
  ASSERT_EQ(symlink("real", dir.file("new").c_str()), 0);

  // Output into the linked folder lands in the folder it leads to.
  const test::ProgramResult written = run(dir, {"-a", "new"}, "");
  EXPECT_EQ(written.exitStatus, 0) << written.out;
  EXPECT_EQ(written.out, "\nOutput: new/SKY.bmp\nOutput: new/DASH.bmp\n");
  EXPECT_TRUE(test::fileExists(dir.file("real/SKY.bmp")));

  // A replacement file may itself be a link: reading follows it.
  ASSERT_EQ(mkdir(dir.file("kept").c_str(), 0755), 0);
  ASSERT_EQ(rename(dir.file("real/SKY.bmp").c_str(), dir.file("kept/SKY.bmp").c_str()), 0);
  ASSERT_EQ(symlink("../kept/SKY.bmp", dir.file("real/SKY.bmp").c_str()), 0);
  const test::ProgramResult replaced = run(dir, {"-ar", "arch"}, "");
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.out;
  EXPECT_EQ(replaced.out, "\nReplaced: SKY with arch/SKY.bmp\nReplaced: DASH with arch/DASH.bmp\n");
  EXPECT_EQ(test::readFileBytes(dir.file("arch.bfa")), test::readFileBytes(dir.file("new.bfa")));
}

}  // namespace
}  // namespace tessix
