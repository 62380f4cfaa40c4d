// -j: JSON lines on standard output, one object a line and nothing else,
// for the list, each image's outcome of a batch run and the fatal error
// that ends a run; every other message goes to standard error. Each line is
// read back with a JSON parser and compared whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/text_format.h"
#include "gen/archive_builder.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"
#include "tessix.h"

namespace tessix {
namespace {

// Ordered: objects compare equal only with their keys in the same order.
using Json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

struct JsonRun {
  int status = 0;
  std::vector<Json> objects;  // standard output, a line each
  std::string err;            // standard error
};

// Runs tessix on the archive a; every line of standard output must be one
// JSON object of plain ASCII.
JsonRun runJson(test::MemoryFileSystem& fs, std::vector<std::string> args) {
  test::FakeConsole console;
  args.insert(args.begin(), "tessix");
  args.emplace_back("a");
  JsonRun result;
  result.status = runTessix(args, console, fs);
  result.err = console.errors();
  const std::string& out = console.transcript();
  EXPECT_TRUE(out.empty() || out.back() == '\n') << out;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "not plain ASCII: " << line;
    result.objects.push_back(Json::parse(line));
    EXPECT_TRUE(result.objects.back().is_object()) << line;
    at = end + 1;
  }
  return result;
}

// SKY (8-bit, 16 entries), a 24-bit image whose name holds a control byte
// and bytes that are not UTF-8, and one whose data runs past its record.
Bytes listedArchive() {
  gen::GenImage cut = gen::drawnImage("CUT", 4, 4, 8, 0, 3);
  cut.pixels.resize(4);
  return gen::buildArchive(gen::archiveOf({gen::drawnImage("SKY", 4, 3, 8, 16, 1),
                                           gen::drawnImage("\x01\xe9T\xff", 2, 2, 24, 0, 2), cut}));
}

std::string crcOf(const Bytes& bytes, size_t from, size_t length) {
  return strFormat("%08x", crc32Of(std::span<const uint8_t>(bytes.data() + from, length)));
}

TEST(JsonLines, ListGivesEachImageAndTheArchive) {
  test::MemoryFileSystem fs;
  const Bytes archive = listedArchive();
  fs.addFile("a.bfa", archive);
  const JsonRun listed = runJson(fs, {"-lj"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.err, "");
  // The directory is 6 + 3 * 24 bytes; each record a 16-byte header, then
  // its palette and pixels.
  const std::vector<Json> expected{
      {{"letter", "a"},
       {"name", "SKY"},
       {"file", "SKY"},
       {"width", 4},
       {"height", 3},
       {"bits", 8},
       {"palette_entries", 16},
       {"data_offset", 94},
       {"data_bytes", 64 + 12},
       {"crc32", crcOf(archive, 94, 76)}},
      // Each byte of the name as the character of its value.
      {{"letter", "b"},
       {"name", "\x01\xc3\xa9T\xc3\xbf"},
       {"file", "__T_"},
       {"width", 2},
       {"height", 2},
       {"bits", 24},
       {"palette_entries", 0},
       {"data_offset", 186},
       {"data_bytes", 12},
       {"crc32", crcOf(archive, 186, 12)}},
      {{"letter", "c"},
       {"name", "CUT"},
       {"file", "CUT"},
       {"width", 4},
       {"height", 4},
       {"bits", 8},
       {"palette_entries", 0},
       {"data_offset", 214},
       {"data_bytes", 16},
       {"crc32", nullptr}},  // its bytes are not all there
      {{"archive", "a.bfa"},
       {"images", 3},
       {"bytes", archive.size()},
       {"undo_runs", 0},
       {"cut_short", false}},
  };
  ASSERT_EQ(listed.objects.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(listed.objects[k], expected[k]) << k;
  test::FakeConsole raw;
  ASSERT_EQ(runTessix({"tessix", "-lj", "-iSKY", "a"}, raw, fs), 0);
  EXPECT_EQ(raw.transcript().substr(0, raw.transcript().find('\n') + 1),
            "{\"letter\":\"a\",\"name\":\"SKY\",\"file\":\"SKY\",\"width\":4,\"height\":3,"
            "\"bits\":8,\"palette_entries\":16,\"data_offset\":94,\"data_bytes\":76,\"crc32\":\"" +
                crcOf(archive, 94, 76) + "\"}\n");
  // The name's bytes escaped, as ASCII.
  test::FakeConsole named;
  ASSERT_EQ(runTessix({"tessix", "-lj", "-ib", "a"}, named, fs), 0);
  EXPECT_NE(named.transcript().find("\"name\":\"\\u0001\\u00e9T\\u00ff\""), std::string::npos)
      << named.transcript();

  // With -i only those images, and the archive as it is.
  const JsonRun one = runJson(fs, {"-lj", "-ic"});
  ASSERT_EQ(one.objects.size(), 2u);
  EXPECT_EQ(one.objects[0], expected[2]);
  EXPECT_EQ(one.objects[1], expected[3]);
}

Json outcome(const std::string& image, const Json& path, const std::string& kind,
             const std::string& text) {
  return {{"image", image},
          {"path", path},
          {"outcome", kind},
          {"notes", Json::array()},
          {"text", text}};
}

TEST(JsonLines, BatchRunsGiveEachImagesOutcome) {
  test::MemoryFileSystem fs;
  fs.addFile("a.bfa", gen::buildArchive(gen::archiveOf({gen::drawnImage("SKY", 4, 3, 8, 16, 1),
                                                        gen::drawnImage("DASH", 2, 2, 24, 0, 2),
                                                        gen::drawnImage("LOGO", 8, 2, 4, 16, 3)})));
  struct Step {
    std::vector<std::string> args;
    std::vector<Json> objects;
    int status = 0;
  };
  const auto refusedExists = [](const std::string& name) {
    const std::string path = "a/" + name + ".bmp";
    return outcome(name, path, "refused",
                   "NOT output: " + name + " - " + path + " exists (give -y to overwrite)");
  };
  // The counts a check found come before the notes.
  const Json wouldReplace = {
      {"image", "DASH"},
      {"path", "a/DASH.bmp"},
      {"outcome", "would_replace"},
      {"changed_pixels", 1},
      {"pixels", 4},
      {"changed_palette_entries", 0},
      {"palette_entries", 0},
      {"notes", Json::array()},
      {"text",
       "Would replace: DASH with a/DASH.bmp - 1 of 4 pixels and 0 of 0 palette entries change"}};
  const Step steps[] = {
      {{"-aj"},
       {outcome("SKY", "a/SKY.bmp", "output", "Output: a/SKY.bmp"),
        outcome("DASH", "a/DASH.bmp", "output", "Output: a/DASH.bmp"),
        outcome("LOGO", "a/LOGO.bmp", "output", "Output: a/LOGO.bmp")}},
      // Nothing is asked: without -y a file there stays.
      {{"-aj"}, {refusedExists("SKY"), refusedExists("DASH"), refusedExists("LOGO")}},
      {{"-ajy", "-iSKY"},
       {outcome("SKY", "a/SKY.bmp", "output", "Output: a/SKY.bmp (overwritten)")}},
      {{"-ajp", "-iLOGO"},
       {outcome("LOGO", nullptr, "refused",
                "Sorry No support for PCX 4-bit images, use BMP format instead: LOGO")}},
      {{"-anrj", "-iSKY", "-iDASH"},
       {outcome("SKY", "a/SKY.bmp", "not_found", "NOT replaced: SKY - Can't open file: a/SKY.bmp"),
        wouldReplace}},  // a missing file makes no refusal to mend
      {{"-arj", "-iDASH", "-iLOGO"},
       {{{"image", "DASH"},
         {"path", "a/DASH.bmp"},
         {"outcome", "replaced"},
         {"changed_pixels", 1},
         {"pixels", 4},
         {"changed_palette_entries", 0},
         {"palette_entries", 0},
         {"notes", Json::array()},
         {"text", "Replaced: DASH with a/DASH.bmp"}},
        outcome("LOGO", "a/LOGO.bmp", "unchanged",
                "Unchanged: LOGO - a/LOGO.bmp holds the archive's bytes")}},
  };
  for (const Step& step : steps) {
    std::string args;
    for (const std::string& arg : step.args) args += arg + " ";
    SCOPED_TRACE(args);
    if (step.args[0] == "-anrj") {
      // A pixel of DASH changed in its file, SKY's file gone.
      std::shared_ptr<Bytes> dash = fs.file("a/DASH.bmp");
      (*dash)[54] ^= 0x40;  // the first pixel's blue
      fs.removeFile("a/SKY.bmp");
    }
    const JsonRun done = runJson(fs, step.args);
    EXPECT_EQ(done.status, step.status);
    ASSERT_EQ(done.objects.size(), step.objects.size());
    for (size_t k = 0; k < step.objects.size(); ++k) {
      EXPECT_EQ(done.objects[k], step.objects[k]) << k;
    }
    EXPECT_EQ(done.err, "");
  }
  // A file refused names the file in its path as in its text.
  *fs.addFile("a/SKY.bmp", {}) = *fs.file("a/DASH.bmp");
  const JsonRun refused = runJson(fs, {"-arj", "-iSKY"});
  ASSERT_EQ(refused.objects.size(), 1u);
  EXPECT_EQ(refused.objects[0]["outcome"], "refused");
  EXPECT_EQ(refused.objects[0]["path"], "a/SKY.bmp");
  EXPECT_EQ(
      refused.objects[0]["text"].get<std::string>().rfind("NOT replaced: SKY - a/SKY.bmp ", 0), 0u)
      << refused.objects[0];
}

// A folder whose name is not UTF-8 (a Latin-1 é): its bytes as characters
// in the path and the text alike.
TEST(JsonLines, PathsThatAreNotUtf8AreMappedByteForByte) {
  test::MemoryFileSystem fs;
  fs.addFile("a.bfa", gen::buildArchive(gen::archiveOf({gen::drawnImage("SKY", 4, 3, 8, 16, 1)})));
  const JsonRun done = runJson(fs, {"-aj", "-Ocaf\xe9"});
  EXPECT_EQ(done.status, 0);
  ASSERT_EQ(done.objects.size(), 1u);
  EXPECT_EQ(done.objects[0],
            outcome("SKY", "caf\xc3\xa9/SKY.bmp", "output", "Output: caf\xc3\xa9/SKY.bmp"));
  EXPECT_TRUE(fs.exists("caf\xe9/SKY.bmp"));
}

TEST(JsonLines, FatalErrorIsTheLastLine) {
  test::MemoryFileSystem fs;
  fs.addFile("a.bfa", gen::buildArchive(gen::archiveOf({gen::drawnImage("SKY", 4, 3, 8, 16, 1),
                                                        gen::drawnImage("DASH", 2, 2, 24, 0, 2)})));
  fs.failCloseOf("a/DASH.bmp");
  const JsonRun failed = runJson(fs, {"-aj"});
  EXPECT_EQ(failed.status, 1);
  ASSERT_EQ(failed.objects.size(), 2u);
  EXPECT_EQ(failed.objects[0]["outcome"], "output");
  const std::string message = "menu() Closing Output file: a/DASH.bmp";
  ASSERT_EQ(failed.objects[1].size(), 2u);
  EXPECT_EQ(failed.objects[1]["error"].get<std::string>().rfind(message, 0), 0u)
      << failed.objects[1];
  EXPECT_EQ(failed.objects[1]["exit"], 1);
  EXPECT_EQ(failed.err, "Error: " + failed.objects[1]["error"].get<std::string>() + "\n");

  test::MemoryFileSystem none;
  const JsonRun missing = runJson(none, {"-lj"});
  EXPECT_EQ(missing.status, 1);
  ASSERT_EQ(missing.objects.size(), 1u);
  EXPECT_EQ(missing.objects[0]["error"].get<std::string>().rfind("main() Opening file: a.bfa (", 0),
            0u)
      << missing.objects[0];
  EXPECT_EQ(missing.objects[0]["exit"], 1);
  const JsonRun unnamed = runJson(fs, {"-aj", "-iWHEEL"});
  EXPECT_EQ(unnamed.status, 1);
  ASSERT_EQ(unnamed.objects.size(), 1u);
  EXPECT_EQ(unnamed.objects[0]["error"],
            "main() No image named WHEEL in a.bfa (its images: SKY, DASH)");
}

TEST(JsonLines, TheMenuHasNoJsonLines) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-j"}, {"-jr"}, {"-j", "-nr"}, {"-jp", "-Oout"}}) {
    SCOPED_TRACE(args[0]);
    test::MemoryFileSystem fs;
    fs.addFile("a.bfa",
               gen::buildArchive(gen::archiveOf({gen::drawnImage("SKY", 4, 3, 8, 16, 1)})));
    test::FakeConsole console;
    std::vector<std::string> argv{"tessix"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.emplace_back("a");
    EXPECT_EQ(runTessix(argv, console, fs), 2);
    const std::string& out = console.transcript();
    EXPECT_EQ(out.rfind("\ntessix: Output or Replace images", 0), 0u) << "the usage screen as ever";
    const std::string mistake =
        "tessix: -j gives JSON lines for -l, -u and runs with -a, not for the menu: give it with "
        "one of them\n";
    ASSERT_GE(out.size(), mistake.size());
    EXPECT_EQ(out.substr(out.size() - mistake.size()), mistake);
    EXPECT_EQ(console.keysRead(), 0);
  }
}

}  // namespace
}  // namespace tessix
