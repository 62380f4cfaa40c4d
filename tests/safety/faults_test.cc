// The platform failing where a user's machine can: an image file on a full
// device, an image directory that cannot be made, a read-only archive, a
// replacement file that is gone, is a directory or cannot be read, an
// archive past the file size limit. Each run ends with its message and exit
// status, and the archive keeps every byte.
// Runs that need a permission to fail run tessix as an unprivileged user
// when the tests run as root, whom permissions do not stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "gen/archive_builder.h"
#include "support/external_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

using test::ProgramResult;
using test::TempDir;

std::string fatal(const std::string& message) {
  return "\nError: " + message + "\n";
}

// Two small images, SKY (8-bit) and DASH (24-bit), which both formats take;
// other pictures of the same layout for another seed.
std::vector<uint8_t> twoImages(uint32_t seed = 3) {
  gen::GenArchive a;
  a.images = {gen::drawnImage("SKY", 7, 5, 8, 16, seed),
              gen::drawnImage("DASH", 5, 3, 24, 0, seed + 1)};
  return gen::buildArchive(a);
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    // Readable and searchable by the unprivileged user too.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    archive = twoImages();
    ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), archive));
  }

  ProgramResult run(const std::vector<std::string>& args, const std::string& input = "") {
    test::ProgramRun r;
    r.args = args;
    r.input = input;
    r.cwd = dir.path();
    return test::runTessix(r);
  }

  // Runs tessix as nobody when the tests run as root.
  ProgramResult runUnprivileged(const std::vector<std::string>& args) {
    if (geteuid() != 0) return run(args);
    test::ProgramRun r;
    r.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    for (const std::string& word : test::tessixCommand(args)) r.args.push_back(word);
    r.cwd = dir.path();
    r.timeoutSeconds *= test::timeoutScale();
    return test::runProgram("setpriv", r);
  }

  // Skips the test where permissions can't be made to fail.
  void needPermissionFailures() {
    if (geteuid() != 0) return;
    if (runUnprivileged({}).exitStatus != 0) GTEST_SKIP() << "cannot run tessix as nobody here";
  }

  void expectArchiveUnchanged() { EXPECT_EQ(test::readFileBytes(dir.file("arch.bfa")), archive); }

  // BMP and PCX files in arch/ of other pictures: a replace from them has
  // every image to write.
  void writeOtherPictures() {
    ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), twoImages(13)));
    ASSERT_EQ(run({"-a", "arch"}).exitStatus, 0);
    ASSERT_EQ(run({"-ap", "arch"}).exitStatus, 0);
    ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), archive));
  }

  TempDir dir;
  std::vector<uint8_t> archive;
};

TEST_F(Faults, AnImageFileOnAFullDeviceEndsTheRunAndIsNotReportedAsOutput) {
  for (const bool pcx : {false, true}) {
    SCOPED_TRACE(pcx ? "PCX" : "BMP");
    const std::string file = std::string("arch/SKY") + (pcx ? ".pcx" : ".bmp");
    std::filesystem::remove_all(dir.file("arch"));
    std::filesystem::create_directory(dir.file("arch"));
    if (!test::makeFullDevice(dir.file(file)))
      GTEST_SKIP() << "no twin of /dev/full can be made here (it takes root)";
    // Batch and menu both ask before overwriting; y writes into the device.
    for (const auto& [args, keys, question] :
         {std::tuple{std::vector<std::string>{pcx ? "-ap" : "-a", "arch"}, std::string("y"),
                     std::string(" [y/n/a/q]?")},
          std::tuple{std::vector<std::string>{"arch"}, std::string(pcx ? "3ay" : "ay"),
                     std::string(" [y/n]?")}}) {
      const ProgramResult r = run(args, keys);
      ASSERT_FALSE(r.timedOut);
      EXPECT_EQ(r.exitStatus, 1) << r.out;
      EXPECT_TRUE(r.out.ends_with(
          "\n  Overwrite file: " + file + question +
          fatal("menu() Closing Output file: " + file + " (No space left on device)")))
          << r.out;
      EXPECT_EQ(r.out.find("Output: " + file), std::string::npos) << r.out;
      expectArchiveUnchanged();
      EXPECT_FALSE(test::fileExists(dir.file(std::string("arch/DASH") + (pcx ? ".pcx" : ".bmp"))))
          << "the run ends at the first failure";
    }
  }
}

TEST_F(Faults, AnImageDirectoryThatCannotBeMadeEndsTheRunBeforeAnyFile) {
  ASSERT_TRUE(gen::writeFile(dir.file("plain"), {1, 2, 3}));
  for (const auto& [imageDir, reason] :
       {std::pair<std::string, std::string>{"missing/sub", "No such file or directory"},
        {"plain", "File exists"}}) {
    SCOPED_TRACE(imageDir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-a", "-O" + imageDir, "arch"}, {"-O" + imageDir, "arch"}}) {
      const ProgramResult r = run(args, "a");
      ASSERT_FALSE(r.timedOut);
      EXPECT_EQ(r.exitStatus, 1) << r.out;
      EXPECT_TRUE(r.out.ends_with(
          fatal("menu() Making Output Directory: " + imageDir + " (" + reason + ")")))
          << r.out;
    }
  }
  EXPECT_FALSE(test::fileExists(dir.file("missing")));
  EXPECT_EQ(test::readFileBytes(dir.file("plain")), (std::vector<uint8_t>{1, 2, 3}));
  expectArchiveUnchanged();
}

TEST_F(Faults, AnImageDirectoryInAFolderWithoutWritePermissionEndsTheRun) {
  needPermissionFailures();
  ASSERT_EQ(chmod(dir.file("arch.bfa").c_str(), 0666),
            0);  // the unprivileged run opens it for update
  std::filesystem::create_directory(dir.file("locked"));
  ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
  const ProgramResult r = runUnprivileged({"-a", "-Olocked/out", "arch"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 1) << r.out;
  EXPECT_EQ(r.out, fatal("menu() Making Output Directory: locked/out (Permission denied)"));
  EXPECT_FALSE(test::fileExists(dir.file("locked/out")));
  expectArchiveUnchanged();
}

TEST_F(Faults, AReadOnlyArchiveListsAndEveryOtherRunEndsWithTheOpenMessage) {
  needPermissionFailures();
  ASSERT_EQ(chmod(dir.file("arch.bfa").c_str(), 0444), 0);
  std::filesystem::create_directory(dir.file("arch"));
  ASSERT_EQ(chmod(dir.file("arch").c_str(), 0777), 0);

  const ProgramResult listed = runUnprivileged({"-l", "arch"});
  EXPECT_EQ(listed.exitStatus, 0) << listed.out;
  EXPECT_NE(listed.out.find("SKY           (  7*5    8 bit)"), std::string::npos) << listed.out;

  for (const std::vector<std::string>& args : {std::vector<std::string>{"-a", "arch"},
                                               {"-ap", "arch"},
                                               {"-ar", "arch"},
                                               {"-r", "arch"},
                                               {"arch"}}) {
    const ProgramResult r = runUnprivileged(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 1) << args.front();
    EXPECT_EQ(r.out, fatal("main() Opening file: arch.bfa (Permission denied)")) << args.front();
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("arch"))) << "nothing was written";
  expectArchiveUnchanged();
}

// An archive in a folder that may be searched but not read (mode --x for
// the user): its undo folder is found, written and read there as ever, by
// name, and -u takes the run back; the undo folder, left empty, stays, as
// the folder it is in can't be written.
TEST_F(Faults, TheUndoFolderServesInAFolderThatCanOnlyBeSearched) {
  needPermissionFailures();
  if (IsSkipped()) return;
  gen::GenArchive other;
  other.images = {gen::drawnImage("SKY", 7, 5, 8, 16, 8), gen::drawnImage("DASH", 5, 3, 24, 0, 9)};
  const std::vector<uint8_t> replaced = gen::buildArchive(other);
  ASSERT_TRUE(gen::writeFile(dir.file("other.bfa"), replaced));
  ASSERT_EQ(run({"-a", "-Oimages", "other"}).exitStatus, 0);
  const std::string sub = dir.file("sub");
  ASSERT_TRUE(std::filesystem::create_directory(sub));
  ASSERT_TRUE(gen::writeFile(sub + "/arch.bfa", archive));
  ASSERT_EQ(chmod((sub + "/arch.bfa").c_str(), 0666), 0);
  ASSERT_TRUE(std::filesystem::create_directory(sub + "/arch.bfa.undo"));
  ASSERT_EQ(chmod((sub + "/arch.bfa.undo").c_str(), 0777), 0);
  ASSERT_EQ(chmod(sub.c_str(), 0711), 0);

  const ProgramResult r = runUnprivileged({"-a", "-Rimages", "sub/arch"});
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(r.out, "\nReplaced: SKY with images/SKY.bmp\nReplaced: DASH with images/DASH.bmp\n");
  EXPECT_EQ(test::readFileBytes(sub + "/arch.bfa"), replaced);
  const ProgramResult listed = runUnprivileged({"-l", "sub/arch"});
  EXPECT_NE(listed.out.find("\nUndo: 1 run can be taken back with -u (sub/arch.bfa.undo)\n"),
            std::string::npos)
      << listed.out;
  const ProgramResult undone = runUnprivileged({"-u", "sub/arch"});
  EXPECT_EQ(undone.exitStatus, 0) << undone.out;
  EXPECT_EQ(undone.out.rfind("\nTaken back: DASH (replaced ", 0), 0u) << undone.out;
  EXPECT_EQ(test::readFileBytes(sub + "/arch.bfa"), archive);
  EXPECT_TRUE(std::filesystem::is_empty(sub + "/arch.bfa.undo"));
}

TEST_F(Faults, AReplacementFileThatIsGoneADirectoryOrUnreadableIsRefused) {
  // Files for DASH that replace it with what it holds already.
  ASSERT_EQ(run({"-a", "arch"}).exitStatus, 0);
  ASSERT_EQ(run({"-ap", "arch"}).exitStatus, 0);
  ASSERT_EQ(chmod(dir.file("arch").c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.file("arch.bfa").c_str(), 0666), 0);  // the unprivileged run writes it
  // and keeps old bytes in the undo folder
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("arch.bfa.undo")));
  ASSERT_EQ(chmod(dir.file("arch.bfa.undo").c_str(), 0777), 0);
  struct Broken {
    const char* what;
    void (*make)(const std::string& path);
    bool unprivileged;
  };
  const Broken cases[] = {
      {"gone (a dangling link)",
       [](const std::string& p) { std::filesystem::create_symlink("no-such-file", p); }, false},
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
      {"unreadable",
       [](const std::string& p) {
         ASSERT_TRUE(gen::writeFile(p, {'B', 'M'}));
         ASSERT_EQ(chmod(p.c_str(), 0), 0);
       },
       true},
  };
  for (const Broken& c : cases) {
    for (const bool pcx : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (pcx ? " PCX" : " BMP"));
      if (c.unprivileged) {
        needPermissionFailures();
        if (IsSkipped()) return;
      }
      const std::string sky = std::string("arch/SKY") + (pcx ? ".pcx" : ".bmp");
      const std::string dash = std::string("arch/DASH") + (pcx ? ".pcx" : ".bmp");
      std::filesystem::remove_all(dir.file(sky));
      c.make(dir.file(sky));
      const std::vector<std::string> args{pcx ? "-arp" : "-ar", "arch"};
      const ProgramResult r = c.unprivileged ? runUnprivileged(args) : run(args);
      ASSERT_FALSE(r.timedOut);
      EXPECT_EQ(r.exitStatus, 0) << r.out;
      EXPECT_EQ(r.out, "\nNOT replaced: SKY - Can't open file: " + sky + "\nUnchanged: DASH - " +
                           dash + " holds the archive's bytes\n");
      expectArchiveUnchanged();
    }
  }
}

// Past the file size limit (ulimit -f) a write fails with EFBIG and the
// kernel sends SIGXFSZ, which tessix holds back while it writes an image or
// its undo journal: the failure is the write error it is, not the end of
// the run by the signal.
TEST_F(Faults, AnArchivePastTheFileSizeLimitIsAWriteError) {
  const std::string prlimit = test::findProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "util-linux's prlimit is not installed";
  if (test::underValgrind())
    GTEST_SKIP() << "Valgrind writes files of its own, which the limit stops too";
  writeOtherPictures();
  for (const bool pcx : {false, true}) {
    SCOPED_TRACE(pcx ? "PCX" : "BMP");
    test::ProgramRun r;
    r.args = {"--fsize=32"};  // below the first image's data
    for (const std::string& word : test::tessixCommand({pcx ? "-arp" : "-ar", "arch"}))
      r.args.push_back(word);
    r.cwd = dir.path();
    r.timeoutSeconds *= test::timeoutScale();
    const ProgramResult result = test::runProgram(prlimit, r);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.termSignal, 0) << "ended by signal " << result.termSignal;
    // The undo journal is the first file past the limit: its old bytes
    // can't be kept, and no image is touched: the refusals make it 3.
    EXPECT_EQ(result.exitStatus, 3) << result.out;
    EXPECT_EQ(result.out,
              "\nNOT replaced: SKY - can't keep the old bytes in arch.bfa.undo: File too large"
              "\nNOT replaced: DASH - can't keep the old bytes in arch.bfa.undo: File too large"
              "\n");
    EXPECT_FALSE(test::fileExists(dir.file("arch.bfa.undo"))) << "an empty journal is left";
    expectArchiveUnchanged();
  }
}

}  // namespace
}  // namespace tessix
