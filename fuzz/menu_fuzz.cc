// The selection menu driven by arbitrary keys, in process, on the replace
// rig's archive (images of every depth, one with a damaged record) with the
// files tessix itself wrote for it already in the image directory.
//
// Input: one byte of options (bit 0: -r, replace mode; bit 1: -p, PCX
// format; bit 2: the image directory starts empty), then the keys.
//
// Holds, for every input: the run ends (a run that keeps reading keys after
// the input has ended is a finding) with status 0 or 1; everything printed
// is printable text apart from the screen clears; files are written only in
// the image directory, under the images' names, and as journals in the
// archive's undo folder; and the archive keeps its
// length and every byte, except that a PCX replace gives 8-bit images'
// palette entries a fourth byte of 0 (PNG keeps them): every replace puts back a picture
// that tessix wrote from the archive itself.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal/undo_folder.h"
#include "support/fake_console.h"
#include "support/fuzz_check.h"
#include "support/memory_file_system.h"
#include "support/replace_rig.h"
#include "tessix.h"

using namespace tessix;
using namespace tessix::fuzz;

namespace {

struct ImageFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

// What tessix writes for every image of the rig, in every format.
const std::vector<ImageFile>& writtenFiles() {
  static const std::vector<ImageFile> files = [] {
    std::vector<ImageFile> all;
    const BfaCatalog& catalog = rigCatalog();
    for (int i = 0; i < catalog.mainHdr.numRecs; ++i) {
      for (const auto& [ext, format] :
           {std::pair{".bmp", Format::Bmp}, std::pair{".pcx", Format::Pcx},
            std::pair{".png", Format::Png}}) {
        if (auto file = rigOutput(format, i)) {
          all.push_back({"rig/" + catalog.bfaHdr[static_cast<size_t>(i)].name + ext, *file});
        }
      }
    }
    return all;
  }();
  return files;
}

bool printableTranscript(std::string out) {
  const std::string clear(test::FakeConsole::kClear);
  for (size_t at = out.find(clear); at != std::string::npos; at = out.find(clear))
    out.erase(at, clear.size());
  return terminalSafe(out, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);

  test::MemoryFileSystem fs;
  const auto archive = fs.addFile("rig.bfa", rigArchive());
  if ((options & 4) == 0) {
    fs.addDirectory("rig");
    for (const ImageFile& f : writtenFiles()) fs.addFile(f.path, f.bytes);
  }
  std::vector<std::string> argv{"tessix"};
  if ((options & 1) != 0) argv.emplace_back("-r");
  if ((options & 2) != 0) argv.emplace_back("-p");
  argv.emplace_back("rig");

  test::FakeConsole console(keys);
  const int status = runTessix(argv, console, fs);
  FUZZ_CHECK(status == 0 || status == 1, "exit status %d", status);
  FUZZ_CHECK(printableTranscript(console.transcript()), "the screen got control bytes: %s",
             escaped(console.transcript()).c_str());

  std::set<std::string> allowed{"rig.bfa"};
  for (const ImageFile& f : writtenFiles()) allowed.insert(f.path);
  for (const std::string& path : fs.filePaths()) {
    // A replace keeps the old bytes in a journal of the undo folder.
    const std::string undo = "rig.bfa.undo/";
    const bool journal =
        path.starts_with(undo) && journalNumberOf(std::string_view(path).substr(undo.size()));
    FUZZ_CHECK(allowed.count(path) == 1 || journal, "a file was written at '%s'",
               escaped(path).c_str());
  }

  const std::vector<uint8_t>& before = rigArchive();
  FUZZ_CHECK(archive->size() == before.size(), "the archive's length changed");
  for (size_t pos = 0; pos < before.size(); ++pos) {
    if ((*archive)[pos] == before[pos]) continue;
    FUZZ_CHECK((*archive)[pos] == 0 && refIsPcxPaletteFourthByte(rigLayout(), pos),
               "archive byte %zu changed from %u to %u", pos, unsigned{before[pos]},
               unsigned{(*archive)[pos]});
  }
  return 0;
}
