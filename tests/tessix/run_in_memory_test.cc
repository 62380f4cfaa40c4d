// The run against an in-memory file system: how the archive is opened, and
// failures a real disk can't be made to show on demand (a failed close).
#include <gtest/gtest.h>

#include <stdexcept>

#include "gen/archive_builder.h"
#include "support/memory_file_system.h"
#include "tessix.h"

namespace tessix {
namespace {

// Calls runTessix in-process with a console and a file system held in memory, so that a test can
// compare exit status, exact output and the log of opens. The console gathers all text in one
// string and answers readKey with kKeyEndOfInput at once, so a run that asks for a key isn't left
// waiting. In fs.opens() an entry is the mode, "r" for reading or "u" for update, then the name,
// in the order tried.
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

// The file is read-only, which makes an open for update fail (see the next test), so status 0 also
// shows that listing asks for no write access.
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

// The lower-case name is tried first and its failure is logged too. A.BFX and B.bfa are decoys:
// one differs in the extension, the other in the base name.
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

// Which file a name opens: the name as typed when it is a regular file,
// else the name cut at its first '.' plus ".bfa", then the upper-case one.
TEST(RunInMemory, ArchiveIsTheNameAsTypedWhenThatIsAFile) {
  struct Case {
    std::string typed;
    std::vector<std::string> opens;
    int status;
  };
  const Case cases[] = {
      {"demo.bfa.orig", {"r demo.bfa.orig"}, 0},             // as typed, though demo.bfa exists
      {"car.v2.bfa", {"r car.v2.bfa"}, 0},                   // two dots
      {"car.v3.bfa", {"r car.bfa"}, 0},                      // not there: cut at the first '.'
      {"maincar7", {"r maincar7.bfa"}, 0},                   // a folder of that name is passed by
      {"link.bfa.old", {"r link.bfa.old", "r old.bfa"}, 0},  // a link to a file is that file
      {"linkdir", {"r linkdir.bfa"}, 1},                     // a link to a folder is passed by
      {"UP", {"r UP.bfa", "r UP.BFA"}, 0},                   // the upper-case fallback
      {"UP.BFA", {"r UP.BFA"}, 0},                           // as typed, no fallback needed
      {"UP.v2", {"r UP.bfa", "r UP.BFA"}, 0},                // cut, then the fallback
      {"folder.bfa", {"r folder.bfa"}, 1},                   // a folder is never the archive
      {"nosuch.x.bfa", {"r nosuch.bfa"}, 1},
  };
  for (const Case& c : cases) {
    test::MemoryFileSystem fs;
    for (const char* name : {"demo.bfa.orig", "demo.bfa", "car.v2.bfa", "car.bfa", "maincar7.bfa",
                             "UP.BFA", "old.bfa"}) {
      fs.addFile(name, oneImageArchive());
    }
    fs.addDirectory("maincar7");
    fs.addDirectory("folder.bfa");
    fs.addDirectory("dir");
    fs.addLink("link.bfa.old", "old.bfa");
    fs.addLink("linkdir", "dir");
    CapturingConsole console;
    EXPECT_EQ(runTessix({"tessix", "-l", c.typed}, console, fs), c.status) << c.typed;
    EXPECT_EQ(fs.opens(), c.opens) << c.typed;
    if (c.status == 0) {
      EXPECT_EQ(console.out, kListed) << c.typed;
    }
  }
}

TEST(RunInMemory, ArchiveAsTypedThatWontOpenIsNamedInTheError) {
  test::MemoryFileSystem fs;
  fs.addFile("demo.bfa.orig", oneImageArchive());
  fs.makeReadOnly("demo.bfa.orig");
  fs.addFile("demo.bfa", oneImageArchive());
  CapturingConsole console;
  EXPECT_EQ(runTessix({"tessix", "-Oout", "demo.bfa.orig"}, console, fs), 1);
  EXPECT_EQ(console.out, "\nError: main() Opening file: demo.bfa.orig (Read-only file system)\n");
  EXPECT_EQ(fs.opens(), (std::vector<std::string>{"u demo.bfa.orig"})) << "and no other file";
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
    // The exception has to be caught inside runTessix and its what() text shown; if it escaped,
    // the test would fail.
    std::unique_ptr<Stream> open(const std::string&, OpenMode) override {
      throw std::runtime_error("out of everything");
    }
  } fs;
  CapturingConsole console;
  EXPECT_EQ(runTessix({"tessix", "-l", "a"}, console, fs), 1);
  EXPECT_EQ(console.out, "\nError: main() Unexpected failure: out of everything\n");
}

// A palette file that holds no palette ends the run before the archive is
// opened; the list and a take-back never read it.
TEST(RunInMemory, PaletteFileIsReadFirstAndOnlyWhereItIsUsed) {
  for (const char* option : {"-aPphoto.jpg", "-arnPphoto.jpg", "-lPphoto.jpg"}) {
    test::MemoryFileSystem fs;
    fs.addFile("a.bfa", oneImageArchive());
    fs.addFile("photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0});
    CapturingConsole console;
    const bool listing = option[1] == 'l';
    EXPECT_EQ(runTessix({"tessix", option, "a"}, console, fs), listing ? 0 : 1) << option;
    EXPECT_EQ(console.out,
              listing ? kListed
                      : "\nError: main() Reading palette file: photo.jpg (it holds a JPEG image)\n")
        << option;
    EXPECT_EQ(fs.opens(), (std::vector<std::string>{listing ? "r a.bfa" : "r photo.jpg"}))
        << option;
  }
}

// An empty argument list lacks even the program's own name, so the usage screen falls back to
// "tessix".
TEST(RunInMemory, NoInvocationPathStillShowsTheUsageScreen) {
  test::MemoryFileSystem fs;
  CapturingConsole console;
  EXPECT_EQ(runTessix({}, console, fs), 0);
  EXPECT_TRUE(console.out.starts_with("\ntessix: Output or Replace images in VELQUA BFA files\n"))
      << console.out;
}

}  // namespace
}  // namespace tessix
