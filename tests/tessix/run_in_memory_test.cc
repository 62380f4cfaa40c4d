// The run against an in-memory file system: how the archive is opened, and
// failures a real disk can't be made to show on demand (a failed close).
#include <gtest/gtest.h>

#include <stdexcept>

#include "gen/archive_builder.h"
#include "support/memory_file_system.h"
#include "tessix.h"

namespace tessix {
namespace {

class CapturingConsole : public Console {
 public:
  void write(std::string_view text) override { out.append(text); }
  void flush() override { ++flushes; }
  void clearScreen() override {}
  int readKey() override { return kKeyEndOfInput; }
  std::string out;
  int flushes = 0;
};

std::vector<uint8_t> oneImageArchive() {
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("ONE", 2, 2, 8, 4, 1));
  return gen::buildArchive(archive);
}

const char* const kListed = "\n  ONE           (  2*2    8 bit)          \n";

TEST(RunInMemory, ListOpensTheArchiveForReadingOnly) {
  test::MemoryFileSystem fs;
  fs.addFile("a.bfa", oneImageArchive());
  fs.makeReadOnly("a.bfa");
  CapturingConsole console;
  EXPECT_EQ(runTessix({"tessix", "-l", "a"}, console, fs), 0);
  EXPECT_EQ(console.out, kListed);
  EXPECT_EQ(fs.opens(), (std::vector<std::string>{"r a.bfa"}));
  EXPECT_GE(console.flushes, 1);
}

TEST(RunInMemory, OtherRunsOpenTheArchiveForUpdate) {
  test::MemoryFileSystem fs;
  fs.addFile("a.bfa", oneImageArchive());
  fs.makeReadOnly("a.bfa");
  CapturingConsole console;
  EXPECT_EQ(runTessix({"tessix", "-Oout", "a"}, console, fs), 1);
  EXPECT_EQ(console.out, "\nError: main() Opening file: a.bfa (Read-only file system)\n");
  EXPECT_EQ(fs.opens(), (std::vector<std::string>{"u a.bfa"}));
}

TEST(RunInMemory, UpperCaseExtensionIsOpenedInTheSameMode) {
  test::MemoryFileSystem fs;
  fs.addFile("dir/A.BFA", oneImageArchive());
  fs.addFile("dir/A.BFX", {});
  fs.addFile("dir/B.bfa", {});
  CapturingConsole console;
  EXPECT_EQ(runTessix({"tessix", "-l", "dir/A"}, console, fs), 0);
  EXPECT_EQ(console.out, kListed);
  EXPECT_EQ(fs.opens(), (std::vector<std::string>{"r dir/A.bfa", "r dir/A.BFA"}));
}

TEST(RunInMemory, FailedCloseOfTheArchiveIsAFatalError) {
  test::MemoryFileSystem fs;
  fs.addFile("a.bfa", oneImageArchive());
  fs.failCloseOf("a.bfa");
  fs.addFile("up/B.BFA", oneImageArchive());
  fs.failCloseOf("up/B.BFA");
  CapturingConsole console;
  EXPECT_EQ(runTessix({"tessix", "-l", "a"}, console, fs), 1);
  EXPECT_EQ(console.out,
            "\n  ONE           (  2*2    8 bit)          \nError: main() Closing file: a.bfa"
            " (Input/output error)\n");

  // The message names the file that was opened.
  CapturingConsole upper;
  EXPECT_EQ(runTessix({"tessix", "-l", "up/B"}, upper, fs), 1);
  EXPECT_EQ(upper.out,
            "\n  ONE           (  2*2    8 bit)          \nError: main() Closing file: up/B.BFA"
            " (Input/output error)\n");
}

TEST(RunInMemory, UnexpectedFailureEndsTheRunAsAFatalError) {
  class ThrowingFileSystem : public test::MemoryFileSystem {
   public:
    std::unique_ptr<Stream> open(const std::string&, OpenMode) override {
      throw std::runtime_error("out of everything");
    }
  } fs;
  CapturingConsole console;
  EXPECT_EQ(runTessix({"tessix", "-l", "a"}, console, fs), 1);
  EXPECT_EQ(console.out, "\nError: main() Unexpected failure: out of everything\n");
}

TEST(RunInMemory, NoInvocationPathStillShowsTheUsageScreen) {
  test::MemoryFileSystem fs;
  CapturingConsole console;
  EXPECT_EQ(runTessix({}, console, fs), 0);
  EXPECT_TRUE(console.out.starts_with("\ntessix: Output or Replace images in VELQUA BFA files\n"))
      << console.out;
}

}  // namespace
}  // namespace tessix
