// Out of memory at any allocation of a row's size: every run ends with a
// fatal error whose text names the function and the size it was
// allocating, as it always has, and leaves the archive as it was, or with
// just the images it said were replaced. Each road (BMP, PCX and PNG output,
// replace, a check run, by colour and its check) is run again and again,
// failing its first allocation of that size, then its second, and so on
// until a run gets through; the set of texts met is compared, so that
// buffers merged or moved keep a test that any changed text fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "allocation_watch.h"
#include "gen/archive_builder.h"
#include "platform/file_system.h"
#include "support/fake_console.h"
#include "support/temp_dir.h"
#include "tessix.h"

namespace tessix {
namespace {

using gen::GenImage;
using test::TempDir;

constexpr uint16_t kWidth = 3001;  // odd: PCX pads its lines, BMP its rows
// Rows of both images, and every buffer made for them, are at least this
// long; the catalog's and the texts' allocations are shorter.
constexpr size_t kRowSized = kWidth;

// WIDE8 (8-bit, 256 palette entries, the first two of one colour) and
// WIDE24 (24-bit), two rows each. `flipped` swaps the rows: other pixels,
// the same palette, so that a replace by colour finds every colour (and
// the table of a colour held twice is made).
gen::GenArchive pictures(bool flipped) {
  gen::GenArchive a = gen::archiveOf({gen::drawnImage("WIDE8", kWidth, 2, 8, 256, 5),
                                      gen::drawnImage("WIDE24", kWidth, 2, 24, 0, 6)});
  std::copy_n(a.images[0].palette.begin(), 3, a.images[0].palette.begin() + 4);
  if (!flipped) return a;
  for (GenImage& img : a.images) {
    const auto row = static_cast<std::ptrdiff_t>(img.pixels.size() / 2);
    std::swap_ranges(img.pixels.begin(), img.pixels.begin() + row, img.pixels.begin() + row);
  }
  return a;
}

// Where image i's palette and pixels lie.
std::pair<std::ptrdiff_t, std::ptrdiff_t> dataArea(const gen::GenArchive& a, size_t i) {
  size_t at = 6 + 24 * a.images.size();
  for (size_t k = 0;; ++k) {
    const size_t data = a.images[k].palette.size() + a.images[k].pixels.size();
    if (k == i)
      return {static_cast<std::ptrdiff_t>(at + 16), static_cast<std::ptrdiff_t>(at + 16 + data)};
    at += 16 + data;
  }
}

struct Road {
  const char* name;
  std::vector<std::string> options;  // besides -a, the directory and the archive
  bool output;                       // else a replace from the flipped pictures
  bool writes;                       // the archive may change
  std::set<std::string> texts;       // every fatal error's text, besides the unexpected one
};

void PrintTo(const Road& road, std::ostream* os) {
  *os << road.name;
}

const std::string kUnexpected = "main() Unexpected failure: std::bad_alloc";

std::vector<Road> roads() {
  // What each format's replace was allocating: a stored row, a file row,
  // by colour the image's rows and their I/O; and the check's row.
  const auto replace = [](const char* who, const char* dir, unsigned n) {
    return std::string(who) + "Replace() Mallocing bytesPerLine(" + std::to_string(n) + ") for " +
           dir + "->BFA I/O";
  };
  const auto keep = [](const char* who, const char* what) {
    return std::string(who) + "Replace() Mallocing " + what;
  };
  const std::string check = "checkReplace() Mallocing a row (3001 bytes) for the check";
  const std::string check24 = "checkReplace() Mallocing a row (9003 bytes) for the check";
  const std::string back = " (the image's old bytes were put back)";
  // The path is the test folder's, named DIR.
  const auto keepTexts = [&](const char* who, std::set<std::string> more, bool real) {
    const std::string io = keep(who, "LineLen(3001) for BFA I/O");
    more.insert({io, keep(who, "LineLen(3001) for the image's rows"),
                 keep(who, "the colour table of file: DIR/img/WIDE8.") + who, check24});
    if (real) more.insert(io + back);
    return more;
  };
  const std::string bmp8 = replace("bmp", "BMP", 3001), bmp24 = replace("bmp", "BMP", 9003);
  const std::string bmpFile8 = replace("bmp", "BMP", 3004), bmpFile24 = replace("bmp", "BMP", 9004);
  const std::string pcxLine = replace("pcx", "PCX", 3002), pcxWidth = replace("pcx", "PCX", 3001);
  const std::string png8 = replace("png", "PNG", 3001), png24 = replace("png", "PNG", 9003);
  return {
      {"BmpOutput",
       {},
       true,
       false,
       {"bmpOutput() Mallocing bytesPerLine(3004) for BFA->BMP I/O",
        "bmpOutput() Mallocing bytesPerLine(9004) for BFA->BMP I/O"}},
      {"BmpReplace",
       {},
       false,
       true,
       {bmp8, bmp8 + back, bmpFile8, bmp24, bmp24 + back, bmpFile24, check, check24}},
      {"BmpCheck", {"-n"}, false, false, {bmp8, bmpFile8, bmp24, bmpFile24, check, check24}},
      {"BmpKeep",
       {"-k"},
       false,
       true,
       keepTexts("bmp", {bmp8, bmpFile8, bmp24, bmp24 + back, bmpFile24}, true)},
      {"BmpKeepCheck",
       {"-n", "-k"},
       false,
       false,
       keepTexts("bmp", {bmp8, bmpFile8, bmp24, bmpFile24}, false)},
      // The stray ")" has always been there.
      {"PcxOutput",
       {"-p"},
       true,
       false,
       {"pcxOutput() Mallocing bytesPerLine(3002) for BFA->PCX I/O)"}},
      {"PcxReplace", {"-p"}, false, true, {pcxLine, pcxLine + back, check, check24}},
      {"PcxCheck", {"-p", "-n"}, false, false, {pcxLine, check, check24}},
      {"PcxKeep",
       {"-p", "-k"},
       false,
       true,
       keepTexts("pcx", {pcxLine, pcxLine + back, pcxWidth}, true)},
      {"PcxKeepCheck",
       {"-p", "-n", "-k"},
       false,
       false,
       keepTexts("pcx", {pcxLine, pcxWidth}, false)},
      {"PngOutput",
       {"-g"},
       true,
       false,
       {"pngOutput() Mallocing bytesPerLine(3001) for BFA->PNG I/O",
        "pngOutput() Mallocing bytesPerLine(9003) for BFA->PNG I/O"}},
      {"PngReplace", {"-g"}, false, true, {png8, png8 + back, png24, png24 + back, check, check24}},
      {"PngCheck", {"-g", "-n"}, false, false, {png8, png24, check, check24}},
      {"PngKeep", {"-g", "-k"}, false, true, keepTexts("png", {png8, png24, png24 + back}, true)},
      {"PngKeepCheck", {"-g", "-n", "-k"}, false, false, keepTexts("png", {png8, png24}, false)},
  };
}

class OutOfMemory : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    if (!test::allocationsWatched())
      GTEST_SKIP() << "allocations are not seen here (Valgrind keeps its own)";
    fs_ = makeHostFileSystem();
  }

  // One run in this process on the folder's files (and the host's file
  // system: one in memory would allocate as files grow); the transcript in
  // `out`.
  int run(const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv{"tessix"};
    argv.insert(argv.end(), args.begin(), args.end());
    test::FakeConsole console;
    const int status = runTessix(argv, console, *fs_);
    out = console.transcript();
    return status;
  }

  TempDir dir_;
  std::unique_ptr<FileSystem> fs_;
};

// The text of the run's fatal error, or "" when it has none.
std::string fatalText(const std::string& transcript) {
  const size_t at = transcript.rfind("\nError: ");
  if (at == std::string::npos) return "";
  const size_t from = at + 8;
  return transcript.substr(from, transcript.find('\n', from) - from);
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_P(OutOfMemory, EveryRowSizedAllocationEndsWithItsOwnText) {
  const Road& road = GetParam();
  namespace fsys = std::filesystem;
  const std::string archive = dir_.file("a.bfa");
  const std::vector<uint8_t> before = gen::buildArchive(pictures(false));
  std::string out;
  if (!road.output) {
    // The files: the flipped pictures, written by tessix itself.
    ASSERT_TRUE(gen::writeFile(dir_.file("b.bfa"), gen::buildArchive(pictures(true))));
    std::vector<std::string> args = road.options;
    std::erase_if(args, [](const std::string& o) { return o == "-k" || o == "-n"; });
    args.insert(args.begin(), "-a");
    args.push_back("-O" + dir_.file("img"));
    args.push_back(dir_.file("b"));
    ASSERT_EQ(run(args, out), 0) << out;
  }
  std::vector<std::string> args = road.options;
  args.insert(args.begin(), "-a");
  args.push_back((road.output ? "-O" : "-R") + dir_.file("img"));
  args.push_back(dir_.file("a"));

  std::set<std::string> texts;
  // After each failure: how many images the run told of as replaced, and the archive.
  std::vector<std::pair<size_t, std::vector<uint8_t>>> failed;
  size_t nth = 1;
  for (;; ++nth) {
    ASSERT_LT(nth, 1000u) << "the runs never got through";
    SCOPED_TRACE("allocation " + std::to_string(nth));
    ASSERT_TRUE(gen::writeFile(archive, before));
    fsys::remove_all(archive + ".undo");
    if (road.output) fsys::remove_all(dir_.file("img"));
    test::failAllocationAtLeast(kRowSized, nth);
    const int status = run(args, out);
    test::failAllocationAtLeast(kRowSized, 0);
    if (!test::allocationFailed()) {
      ASSERT_EQ(status, 0) << out;
      break;
    }
    std::string text = fatalText(out);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(text, "") << out;
    for (size_t at = text.find(dir_.path()); at != std::string::npos; at = text.find(dir_.path()))
      text.replace(at, dir_.path().size(), "DIR");
    texts.insert(text);
    failed.emplace_back(countOf(out, "\nReplaced: "), test::readFileBytes(archive));
    if (road.writes) {
      // What the run replaced before it ended can be taken back all the same.
      std::string undone;
      EXPECT_EQ(run({"-u", dir_.file("a")}, undone), 0) << undone;
      EXPECT_EQ(test::readFileBytes(archive), before) << out << undone;
    }
  }
  std::set<std::string> expected = road.texts;
  expected.insert(kUnexpected);
  EXPECT_EQ(texts, expected) << "after " << nth - 1 << " runs that failed";

  // A replace leaves the images it told of replaced as the run that got
  // through leaves them, and every other byte as it was; every other run
  // leaves the whole archive.
  const std::vector<uint8_t> after = test::readFileBytes(archive);
  if (road.writes) {
    EXPECT_NE(after, before);
  } else {
    EXPECT_EQ(after, before);
  }
  for (const auto& [replaced, bytes] : failed) {
    std::vector<uint8_t> want = before;
    if (road.writes) {
      for (size_t i = 0; i < replaced; ++i) {
        const auto [from, to] = dataArea(pictures(false), i);
        std::copy(after.begin() + from, after.begin() + to, want.begin() + from);
      }
    }
    EXPECT_EQ(bytes, want) << replaced << " images replaced";
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, OutOfMemory, ::testing::ValuesIn(roads()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tessix
