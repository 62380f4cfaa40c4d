// -y: every overwrite question is answered yes without asking, and each
// file overwritten is said so; files that were not there are written as
// ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"
#include "tessix.h"

namespace tessix {
namespace {

// SKY has to stay the first image, because the menu case presses "a" and expects SKY to be
// written.
std::vector<uint8_t> twoImages() {
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("SKY", 4, 3, 8, 16, 1));
  archive.images.push_back(gen::drawnImage("DASH", 2, 2, 24, 0, 2));
  return gen::buildArchive(archive);
}

TEST(AnswerYes, OverwritesWithoutAskingAndSaysSo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    std::string shows;  // found in what the run prints
  };
  // The batch texts run on to the newline after DASH's name, so they also prove that a file not
  // there before gets no "(overwritten)" mark.
  const Case cases[] = {
      {"batch", {"-ay"}, "", "\nOutput: a/SKY.bmp (overwritten)\nOutput: a/DASH.bmp\n"},
      {"batch as PCX",
       {"-a", "-y", "-p"},
       "",
       "\nOutput: a/SKY.pcx (overwritten)\nOutput: a/DASH.pcx\n"},
      {"one image", {"-y", "-iSKY"}, "", "\nOutput: a/SKY.bmp (overwritten)\n"},
      {"the menu", {"-y"}, "a\x1b", "  Output: a/SKY.bmp (overwritten)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryFileSystem fs;
    fs.addFile("a.bfa", twoImages());
    fs.addDirectory("a");
    // Old files exist for SKY under both extensions, so each case meets one whichever format it
    // writes; DASH has none.
    fs.addFile("a/SKY.bmp", {'o', 'l', 'd'});
    fs.addFile("a/SKY.pcx", {'o', 'l', 'd'});
    test::FakeConsole console(c.keys);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "tessix");
    args.emplace_back("a");
    EXPECT_EQ(runTessix(args, console, fs), 0);
    EXPECT_NE(console.transcript().find(c.shows), std::string::npos) << console.transcript();
    EXPECT_EQ(console.transcript().find("Overwrite file"), std::string::npos);
    // A question that took a key would upset this count: 0 for the batch and one-image runs, 2 for
    // the menu ("a", then ESC).
    EXPECT_EQ(console.keysRead(), static_cast<int>(c.keys.size()));
    // Only the last option is compared, so a PCX case must list "-p" last.
    const std::string written = c.args.back() == "-p" ? "a/SKY.pcx" : "a/SKY.bmp";
    // The old content is 3 bytes, so a longer file can't be the one planted above.
    EXPECT_GT(fs.file(written)->size(), 3U) << "overwritten";
  }
}

}  // namespace
}  // namespace tessix
