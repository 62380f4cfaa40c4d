// The program's own start of a run and -u on an arbitrary journal, the
// newest in the undo folder of the replace rig's archive, all in memory:
// tessix -aO (an output run, which mends what a cut run left first), then
// tessix -u twice.
//
// Holds, for every input: each run ends with status 0, 1 or 3; the
// archive keeps its length, and no byte outside the images' data areas (as
// the plain reading of the layout gives them) ever changes; a run that ends
// with a fatal error leaves the archive as it found it; once a -u has taken
// a whole run back its journal is gone, and the next -u finds nothing to
// take back; one that left images alone (status 3) keeps them, and the next
// -u leaves the same images alone again and writes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_console.h"
#include "support/fuzz_check.h"
#include "support/memory_file_system.h"
#include "support/reference_layout.h"
#include "support/replace_rig.h"
#include "tessix.h"

using namespace tessix;
using namespace tessix::fuzz;

namespace {

const std::string kArchive = "d/a.bfa";
const std::string kJournal = "d/a.bfa.undo/00000001";

// Every byte outside the images' widest data areas is the rig archive's.
void checkOutsideImages(const std::vector<uint8_t>& now, const char* after) {
  const std::vector<uint8_t>& before = rigArchive();
  FUZZ_CHECK(now.size() == before.size(), "%s: the archive's length went from %zu to %zu", after,
             before.size(), now.size());
  const RefArchive& ref = rigLayout();
  for (size_t at = 0; at < now.size(); ++at) {
    if (now[at] == before[at]) continue;
    bool inside = false;
    for (size_t i = 0; i < ref.images.size() && !inside; ++i) {
      inside = refDataArea(ref, i).contains(at);
    }
    FUZZ_CHECK(inside, "%s: byte %zu, outside every image's data, changed", after, at);
  }
}

int run(test::MemoryFileSystem& fs, const std::vector<std::string>& args, std::string& out) {
  test::FakeConsole console;
  const int status = runTessix(args, console, fs);
  out = console.transcript();
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::MemoryFileSystem fs;
  fs.addDirectory("d");
  fs.addDirectory("d/a.bfa.undo");
  const auto archive = fs.addFile(kArchive, rigArchive());
  fs.addFile(kJournal, std::vector<uint8_t>(data, data + size));

  bool takenBack = false;
  std::string leftAlone;  // the "NOT taken back" lines of a -u that had them
  for (const char* option : {"-aOd/out", "-u", "-u"}) {
    const std::vector<uint8_t> before = *archive;
    std::string out;
    const int status = run(fs, {"tessix", option, "d/a"}, out);
    FUZZ_CHECK(status == 0 || status == 1 || status == 3, "%s ended with status %d", option,
               status);
    checkOutsideImages(*archive, option);
    if (status == 1) {
      FUZZ_CHECK(*archive == before, "%s changed the archive and ended with: %s", option,
                 out.c_str());
    }
    if (takenBack) {
      FUZZ_CHECK(out == "\nNothing to take back for d/a.bfa\n",
                 "a -u after a run was taken back printed: %s", out.c_str());
    }
    if (!leftAlone.empty()) {
      FUZZ_CHECK(status == 3 && out == leftAlone + "\n" && *archive == before,
                 "a -u after one that left images alone (%s) printed: %s", leftAlone.c_str(),
                 out.c_str());
    }
    const bool undo = std::string(option) == "-u";
    takenBack = undo && status == 0;
    leftAlone.clear();
    if (undo && status == 3) {
      // Its lines but the last newline, those of the images left alone.
      for (size_t at = out.find("\nNOT taken back: "); at != std::string::npos;
           at = out.find("\nNOT taken back: ", at + 1)) {
        leftAlone += out.substr(at, out.find('\n', at + 1) - at);
      }
    }
  }
  return 0;
}
