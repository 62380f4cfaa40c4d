// The whole command line on an arbitrary archive, in a temporary folder:
// tessix -l, then tessix -a (output all images), then tessix -ar (replace
// all images from the files just written). The first input byte picks the
// format (its value modulo 3: BMP, PCX, PNG), the rest is the archive.
//
// A check run (tessix -anr) goes before the replace. The list and the
// output of the first image again (tessix -ajy -ia) are run with JSON lines
// too: each line of their output is one JSON object of plain ASCII, one an
// image and one for the archive, or an error object last after a fatal end.
//
// Holds, for every input: each run ends with status 0 or 1 (a check run 0,
// 1 or 3), and a fatal end prints exactly one error line; everything
// printed is plain printable text; a check run writes nothing;
// listing and output leave the archive byte-identical and output writes only
// files named after the images inside the image directory; replace writes
// no file, keeps the archive's length, and puts back what output wrote, so
// the archive is byte-identical again (PCX keeps no fourth palette byte: in
// PCX format those bytes of 8-bit images may become 0, and nothing else
// may change).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/fake_console.h"
#include "support/fuzz_check.h"
#include "support/reference_layout.h"
#include "tessix.h"

using namespace tessix;
using namespace tessix::fuzz;
namespace fs = std::filesystem;

namespace {

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

// A folder for the whole fuzzing process: under TMPDIR when it is set,
// else in memory where the host has it. Removed at exit.
const fs::path& baseDir() {
  static const fs::path* base = [] {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path parent = tmp != nullptr && *tmp != 0 ? fs::path(tmp)
                            : fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                                ? fs::path("/dev/shm")
                                : fs::path("/tmp");
    std::string tmpl = (parent / "tessix-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
      fail("cannot make a temporary folder in %s", parent.c_str());
    return new fs::path(tmpl);
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*base, ec);
    });
    return true;
  }();
  (void)cleanup;
  return *base;
}

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below dir with its bytes; directories map to a marker.
std::map<std::string, std::vector<uint8_t>> snapshot(const fs::path& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(entry.path(), dir).string();
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[rel] = readBytes(entry.path());
    } else {
      files[rel] = {'<', 'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e', '>'};
    }
  }
  return files;
}

Run runTessixIn(const std::vector<std::string>& argv) {
  test::FakeConsole console;
  auto files = makeHostFileSystem();
  Run run;
  run.status = runTessix(argv, console, *files);
  run.out = console.transcript();
  run.err = console.errors();
  return run;
}

// The JSON objects a -j run printed, each checked; a fatal end's is last.
std::vector<nlohmann::json> checkJsonRun(const Run& run, const char* what) {
  FUZZ_CHECK(run.status == 0 || run.status == 1 || run.status == 3, "%s: exit status %d", what,
             run.status);
  FUZZ_CHECK(run.out.empty() || run.out.ends_with("\n"), "%s: a line cut short: %s", what,
             escaped(run.out).c_str());
  std::vector<nlohmann::json> objects;
  for (size_t at = 0; at < run.out.size();) {
    const size_t end = run.out.find('\n', at);
    const std::string line = run.out.substr(at, end - at);
    for (const char c : line) {
      FUZZ_CHECK(c >= 0x20 && c < 0x7f, "%s printed a line not plain ASCII: %s", what,
                 escaped(line).c_str());
    }
    objects.push_back(nlohmann::json::parse(line, nullptr, false));
    FUZZ_CHECK(objects.back().is_object(), "%s printed a line that is no JSON object: %s", what,
               escaped(line).c_str());
    at = end + 1;
  }
  const bool fatal = !objects.empty() && objects.back().contains("error");
  FUZZ_CHECK(fatal == (run.status == 1), "%s: exit status %d, and the last line %s", what,
             run.status, escaped(run.out).c_str());
  for (size_t k = 0; k + 1 < objects.size(); ++k) {
    FUZZ_CHECK(!objects[k].contains("error"), "%s: an error line before the last: %s", what,
               escaped(run.out).c_str());
  }
  return objects;
}

void checkRun(const Run& run, const char* what, bool check = false) {
  FUZZ_CHECK(run.status == 0 || run.status == 1 || (check && run.status == 3), "%s: exit status %d",
             what, run.status);
  FUZZ_CHECK(terminalSafe(run.out, true), "%s printed control bytes: %s", what,
             escaped(run.out).c_str());
  const size_t errors = [&] {
    size_t n = 0;
    for (size_t at = run.out.find("\nError: "); at != std::string::npos;
         at = run.out.find("\nError: ", at + 1)) {
      ++n;
    }
    return n;
  }();
  if (run.status == 1) {
    FUZZ_CHECK(errors == 1 && run.out.ends_with("\n") &&
                   run.out.find('\n', run.out.rfind("\nError: ") + 1) == run.out.size() - 1,
               "%s: a fatal end must print one error line last: %s", what,
               escaped(run.out).c_str());
  } else {
    FUZZ_CHECK(errors == 0, "%s: status 0 after an error line: %s", what, escaped(run.out).c_str());
  }
}

// In PCX format an 8-bit image's palette comes back with fourth bytes of 0;
// every other byte must be as it was.
bool mayDifferAfterPcx(const RefArchive& ref, uint64_t pos, uint8_t now) {
  return now == 0 && refIsPcxPaletteFourthByte(ref, pos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int format = data[0] % 3;
  const bool pcx = format == 1;
  const std::string flag = format == 1 ? "p" : format == 2 ? "g" : "";
  const std::string extension = format == 1 ? ".pcx" : format == 2 ? ".png" : ".bmp";
  const std::vector<uint8_t> original(data + 1, data + size);
  const RefArchive ref = refReadArchive(original);

  const fs::path dir = baseDir() / "run";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directory(dir);
  const fs::path archive = dir / "a.bfa";
  {
    std::ofstream out(archive, std::ios::binary);
    out.write(reinterpret_cast<const char*>(original.data()),
              static_cast<std::streamsize>(original.size()));
  }
  const std::string archiveArg = (dir / "a").string();
  const fs::path imageDir = dir / "a";
  // A catalog that can't be one asks whether the file is an archive at all.
  const bool notACatalog = ref.error.starts_with("bfaGetData()");
  const std::string fatalLine =
      "\nError: " + ref.error +
      (notACatalog ? ": is " + archive.string() + " a BFA archive?" : "") + "\n";

  // The list.
  const Run list = runTessixIn({"tessix", "-l", archiveArg});
  checkRun(list, "tessix -l");
  FUZZ_CHECK(readBytes(archive) == original, "listing changed the archive");
  if (!ref.error.empty()) {
    FUZZ_CHECK(list.status == 1 && list.out == fatalLine, "tessix -l printed '%s', expected '%s'",
               escaped(list.out).c_str(), escaped(fatalLine).c_str());
  } else {
    FUZZ_CHECK(list.status == 0, "tessix -l failed on a readable catalog: %s",
               escaped(list.out).c_str());
  }

  const Run listJson = runTessixIn({"tessix", "-lj", archiveArg});
  const std::vector<nlohmann::json> listed = checkJsonRun(listJson, "tessix -lj");
  if (ref.error.empty()) {
    FUZZ_CHECK(listJson.status == 0 && listed.size() == ref.images.size() + 1,
               "tessix -lj printed %zu lines for %zu images: %s", listed.size(), ref.images.size(),
               escaped(listJson.out).c_str());
  }

  // Output of every image.
  const Run output = runTessixIn({"tessix", "-a" + flag, archiveArg});
  checkRun(output, "tessix -a");
  FUZZ_CHECK(readBytes(archive) == original, "output changed the archive at byte %lld",
             static_cast<long long>(firstDifference(readBytes(archive), original)));
  if (!ref.error.empty()) {
    FUZZ_CHECK(output.status == 1 && output.out == fatalLine,
               "tessix -a printed '%s', expected '%s'", escaped(output.out).c_str(),
               escaped(fatalLine).c_str());
  }
  std::set<std::string> allowed{"a.bfa", "a"};
  std::vector<std::string> raw;
  for (const RefImage& img : ref.images) raw.push_back(img.rawName);
  for (const std::string& name : refFixNames(raw)) allowed.insert("a/" + name + extension);
  for (const auto& [path, bytes] : snapshot(dir)) {
    FUZZ_CHECK(allowed.count(path) == 1, "output made '%s'", escaped(path).c_str());
    FUZZ_CHECK(path == "a" || fs::is_regular_file(dir / path), "output made '%s', not a file",
               escaped(path).c_str());
  }
  if (!fs::is_directory(imageDir)) return 0;

  // The first image again, over its file: one line at most, no new file.
  const Run again = runTessixIn({"tessix", "-ajy" + flag, "-ia", archiveArg});
  const std::vector<nlohmann::json> outcomes = checkJsonRun(again, "tessix -ajy -ia");
  FUZZ_CHECK(outcomes.size() <= 1 + (again.status == 1 ? 1 : 0),
             "tessix -ajy -ia printed more than one image's line: %s", escaped(again.out).c_str());
  FUZZ_CHECK(readBytes(archive) == original, "tessix -ajy -ia changed the archive");
  for (const auto& [path, bytes] : snapshot(dir)) {
    FUZZ_CHECK(allowed.count(path) == 1, "tessix -ajy -ia made '%s'", escaped(path).c_str());
  }

  // A check of every image against what output wrote: it writes nothing.
  const auto imagesBefore = snapshot(imageDir);
  const Run check = runTessixIn({"tessix", "-anr" + flag, archiveArg});
  checkRun(check, "tessix -anr", true);
  FUZZ_CHECK(readBytes(archive) == original, "the check run changed the archive");
  FUZZ_CHECK(snapshot(imageDir) == imagesBefore, "the check run changed the image directory");
  FUZZ_CHECK(check.out.find("\nReplaced: ") == std::string::npos, "the check run replaced: %s",
             escaped(check.out).c_str());

  // Replace of every image from what output wrote.
  const Run replace = runTessixIn({"tessix", "-ar" + flag, archiveArg});
  checkRun(replace, "tessix -ar");
  FUZZ_CHECK(snapshot(imageDir) == imagesBefore, "replace changed the image directory");
  const std::vector<uint8_t> after = readBytes(archive);
  FUZZ_CHECK(after.size() == original.size(),
             "replace changed the archive's length from %zu to %zu", original.size(), after.size());
  for (size_t pos = 0; pos < after.size(); ++pos) {
    if (after[pos] == original[pos]) continue;
    FUZZ_CHECK(pcx && mayDifferAfterPcx(ref, pos, after[pos]),
               "the round trip changed archive byte %zu from %u to %u", pos,
               unsigned{original[pos]}, unsigned{after[pos]});
  }
  return 0;
}
