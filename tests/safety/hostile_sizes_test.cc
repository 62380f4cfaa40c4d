// Archives whose sizes and offsets are made to overflow: recLen values that
// wrap the 32-bit offsets, images that claim 65535 x 65535 pixels at 24 and
// 32 bits, 65535 palette entries, 65535 images, a data offset inside the
// directory or past the end, pixels cut short by the end of the file. The
// list shows what the catalog says, where the format lets it be read; every
// conversion either works or is refused with a message; nothing is written
// outside the image directory, the archive keeps every byte, and no claimed
// size makes tessix allocate more than its usual buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "gen/archive_builder.h"
#include "platform/stream.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tessix.h"

namespace tessix {
namespace {

using gen::GenArchive;
using gen::GenImage;
using test::TempDir;

// tessix's row blocks and line buffers are 256 KiB (and the file system
// here keeps files in memory, so there are no file buffers). The longest row
// any record can describe, 65535 pixels of 32 bits, fits in one block; a
// claimed whole image would need gigabytes.
constexpr size_t kUsualBuffers = STREAM_BLOCK_BYTES;
static_assert(size_t{65535} * 4 <= kUsualBuffers);

GenImage valid(const std::string& name) {
  return gen::drawnImage(name, 4, 3, 8, 4, 1);
}

struct Hostile {
  const char* name;
  GenArchive archive;
  size_t cutTail = 0;           // bytes taken off the archive's end
  std::string fatal;            // the error every run ends with, if any
  std::string listed;           // a text the list must hold, if any
  std::vector<std::string> ok;  // images that convert; all others are refused
};

void PrintTo(const Hostile& h, std::ostream* os) {
  *os << h.name;
}

std::vector<Hostile> hostileArchives() {
  std::vector<Hostile> cases;
  {
    Hostile h{"RecLenWrapsTheOffsets", {}, 0, "", "THIRD", {"OK", "WRAP"}};
    GenImage wrap = gen::drawnImage("WRAP", 4, 4, 8, 4, 2);
    wrap.recLen = 0xFFFFFFF0U;  // the next offset wraps 16 bytes back
    h.archive.images = {valid("OK"), wrap, gen::drawnImage("THIRD", 3, 2, 8, 4, 3)};
    cases.push_back(h);
  }
  {
    Hostile h{"Claims65535x65535", {}, 0, "", "H24           (65535*65535 24 bit)", {"OK"}};
    GenImage h24 = valid("H24");
    h24.xSize = h24.ySize = 65535;
    h24.bitsPerPixel = 24;
    GenImage h32 = h24;
    h32.name = "H32";
    h32.bitsPerPixel = 32;
    h.archive.images = {valid("OK"), h24, h32};
    cases.push_back(h);
  }
  {
    Hostile h{"PalEntries65535", {}, 0, "", "PAL", {"OK"}};
    GenImage pal = valid("PAL");
    pal.palEntries = 65535;
    h.archive.images = {valid("OK"), pal};
    cases.push_back(h);
  }
  {
    Hostile h{
        "NumRecs65535",
        {},
        0,
        "bfaGetData() Too many images in BFA file: 65535 (at most 25): is h.bfa a BFA archive?",
        "",
        {}};
    h.archive.images = {valid("OK")};
    h.archive.numRecs = 65535;
    cases.push_back(h);
  }
  {
    // The second record's header and data would lie inside the directory.
    Hostile h{"DataOffIntoTheDirectory", {}, 0, "", "A", {"A"}};
    GenImage a = valid("A");
    a.recLen = 0xFFFFFFE0U;
    h.archive.images = {a, valid("B")};
    cases.push_back(h);
  }
  {
    Hostile h{"DataOffPastTheEnd",
              {},
              0,
              "bfaGetData() Reading BFA Record Header: is h.bfa a BFA archive?",
              "",
              {}};
    GenImage a = valid("A");
    a.recLen = 0x7FFFFFFFU;
    h.archive.images = {a, valid("B")};
    cases.push_back(h);
  }
  {
    Hostile h{"PixelsPastTheEnd", {}, 40, "", "CUT", {"OK"}};
    h.archive.images = {valid("OK"), gen::drawnImage("CUT", 8, 8, 8, 4, 4)};
    cases.push_back(h);
  }
  return cases;
}

std::vector<uint8_t> archiveBytes(const Hostile& h) {
  std::vector<uint8_t> bytes = gen::buildArchive(h.archive);
  bytes.resize(bytes.size() - h.cutTail);
  return bytes;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Replacement files that claim exactly the image's size and depth, with a
// little data after the headers: a converter that believed the claims
// would read or write far beyond both files.
std::vector<uint8_t> bmpClaiming(const GenImage& img) {
  std::vector<uint8_t> f(54 + 1024 + 64, 0x5A);
  f[0] = 'B';
  f[1] = 'M';
  put32(f, 2, static_cast<uint32_t>(f.size()));
  put32(f, 10, 54 + 1024);
  put32(f, 14, 40);
  put32(f, 18, img.xSize);
  put32(f, 22, img.ySize);
  f[26] = 1;
  f[27] = 0;
  f[28] = img.bitsPerPixel;
  f[29] = 0;
  put32(f, 30, 0);
  put32(f, 46, 256);
  return f;
}

std::vector<uint8_t> pcxClaiming(const GenImage& img) {
  std::vector<uint8_t> f(128 + 64 + 769, 0x05);
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  for (size_t i = 4; i < 8; ++i) f[i] = 0;
  f[8] = static_cast<uint8_t>(img.xSize - 1);
  f[9] = static_cast<uint8_t>((img.xSize - 1) >> 8);
  f[10] = static_cast<uint8_t>(img.ySize - 1);
  f[11] = static_cast<uint8_t>((img.ySize - 1) >> 8);
  f[65] = img.bitsPerPixel == 8 ? 1 : 3;
  f[66] = static_cast<uint8_t>(img.xSize);
  f[67] = static_cast<uint8_t>(img.xSize >> 8);
  f[f.size() - 769] = 12;  // a palette block follows: the claims reach the pixel data
  return f;
}

struct Mode {
  const char* name;
  std::vector<std::string> options;
  bool replace = false;
  bool pcx = false;
};

const std::vector<Mode>& modes() {
  static const std::vector<Mode> all = {{"BmpOutput", {"-a"}, false, false},
                                        {"PcxOutput", {"-ap"}, false, true},
                                        {"BmpReplace", {"-ar"}, true, false},
                                        {"PcxReplace", {"-arp"}, true, true}};
  return all;
}

// The status line of each image of a batch run, in order.
std::vector<std::string> statusLines(const std::string& out, size_t images) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < images && at < out.size() && out[at] == '\n') {
    const size_t end = out.find('\n', at + 1);
    lines.push_back(
        out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    if (end == std::string::npos) break;
    at = end;
  }
  return lines;
}

bool isOk(const Hostile& h, const std::string& name) {
  return std::find(h.ok.begin(), h.ok.end(), name) != h.ok.end();
}

class HostileSizes : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileSizes, ListShowsTheCatalogOrItsError) {
  const Hostile& h = GetParam();
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("h.bfa"), archiveBytes(h)));
  test::ProgramRun run;
  run.args = {"-l", "h"};
  run.cwd = dir.path();
  const test::ProgramResult r = test::runTessix(run);
  ASSERT_FALSE(r.timedOut);
  if (!h.fatal.empty()) {
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "\nError: " + h.fatal + "\n");
    return;
  }
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find(h.listed), std::string::npos) << r.out;
  EXPECT_EQ(test::readFileBytes(dir.file("h.bfa")), archiveBytes(h));
}

TEST_P(HostileSizes, EveryConversionWorksOrIsRefused) {
  const Hostile& h = GetParam();
  const std::vector<uint8_t> bytes = archiveBytes(h);
  const size_t count = h.archive.numRecs.value_or(h.archive.images.size());
  for (const Mode& mode : modes()) {
    SCOPED_TRACE(mode.name);
    TempDir dir;
    ASSERT_TRUE(gen::writeFile(dir.file("h.bfa"), bytes));
    const std::string ext = mode.pcx ? ".pcx" : ".bmp";
    if (mode.replace) {
      // What output wrote for the images that convert, files claiming the
      // sizes of those that don't.
      std::filesystem::create_directory(dir.file("h"));
      test::ProgramRun out;
      out.args = {mode.pcx ? "-apOh" : "-aOh", "h"};
      out.cwd = dir.path();
      ASSERT_FALSE(test::runTessix(out).timedOut);
      for (const GenImage& img : h.archive.images) {
        if (isOk(h, img.name)) continue;
        ASSERT_TRUE(gen::writeFile(dir.file("h/" + img.name + ext),
                                   mode.pcx ? pcxClaiming(img) : bmpClaiming(img)));
      }
    }
    std::vector<std::string> args = mode.options;
    args.push_back("h");
    test::ProgramRun run;
    run.args = args;
    run.cwd = dir.path();
    const test::ProgramResult r = test::runTessix(run);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(test::readFileBytes(dir.file("h.bfa")), bytes) << "the archive changed:\n" << r.out;

    if (!h.fatal.empty()) {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.out, "\nError: " + h.fatal + "\n");
      EXPECT_EQ(test::fileExists(dir.file("h")), mode.replace)
          << "no directory is made for a fatal run";
      continue;
    }
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    const std::vector<std::string> lines = statusLines(r.out, count);
    ASSERT_EQ(lines.size(), count) << r.out;
    for (size_t i = 0; i < count; ++i) {
      const std::string& name = h.archive.images[i].name;
      const std::string& line = lines[i];
      // The files hold what the archive holds: a replace writes nothing.
      const std::string done =
          mode.replace ? "Unchanged: " + name + " - h/" + name + ext + " holds the archive's bytes"
                       : "Output: h/" + name + ext;
      if (isOk(h, name)) {
        EXPECT_EQ(line, done);
      } else {
        const bool refused =
            line.starts_with((mode.replace ? "NOT replaced: " : "NOT output: ") + name + " - ") ||
            line.starts_with("Sorry No support for PCX");
        EXPECT_TRUE(refused && line.size() > name.size() + 20) << "image " << name << ": " << line;
      }
    }
    // Output wrote the images that convert, and nothing else anywhere.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      files.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
    }
    // A run that changes no byte keeps no undo journal.
    std::vector<std::string> expected{"h", "h.bfa"};
    for (const GenImage& img : h.archive.images) {
      if (mode.replace || isOk(h, img.name)) expected.push_back("h/" + img.name + ext);
    }
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
  }
}

TEST_P(HostileSizes, NoClaimedSizeReachesAnAllocation) {
  if (!test::allocationsWatched())
    GTEST_SKIP() << "allocations are not seen here (Valgrind keeps its own)";
  const Hostile& h = GetParam();
  const std::vector<uint8_t> bytes = archiveBytes(h);
  for (const Mode& mode : modes()) {
    SCOPED_TRACE(mode.name);
    test::MemoryFileSystem fs;
    fs.addFile("h.bfa", bytes);
    fs.addDirectory("h");
    const std::string ext = mode.pcx ? ".pcx" : ".bmp";
    for (const GenImage& img : h.archive.images) {
      if (!isOk(h, img.name))
        fs.addFile("h/" + img.name + ext, mode.pcx ? pcxClaiming(img) : bmpClaiming(img));
    }
    std::vector<std::string> argv{"tessix"};
    argv.insert(argv.end(), mode.options.begin(), mode.options.end());
    argv.push_back("h");
    test::FakeConsole console(mode.replace ? "" : "a");  // output overwrites the files above
    test::resetLargestAllocation();
    const int status = runTessix(argv, console, fs);
    const size_t largest = test::largestAllocation();
    EXPECT_EQ(status, h.fatal.empty() ? 0 : 1) << console.transcript();
    EXPECT_LE(largest, kUsualBuffers) << console.transcript();
    EXPECT_EQ(*fs.file("h.bfa"), bytes) << console.transcript();
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, HostileSizes, ::testing::ValuesIn(hostileArchives()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tessix
