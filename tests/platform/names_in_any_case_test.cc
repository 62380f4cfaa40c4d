// The one lookup of a file name in any letter case, which the archive
// fallback (extension only) and the replacement-file search (whole name)
// share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/memory_file_system.h"

namespace tessix {
namespace {

TEST(NamesInAnyCase, FoldsOnlyFromTheGivenCharacterAndSortsInByteOrder) {
  test::MemoryFileSystem fs;
  fs.addDirectory("d");
  for (const char* name : {"d/sky.bmp", "d/SKY.BMP", "d/Sky.Bmp", "d/sky.bmpx", "d/SKY.bfa",
                           "d/sky.BFA", "d/ský.bmp", "other/sky.bmp"}) {
    fs.addFile(name, {});
  }
  struct Case {
    const char* name;
    size_t foldFrom;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"SKY.bmp", 0, {"SKY.BMP", "Sky.Bmp", "sky.bmp"}},
      {"sky.bfa", 4, {"sky.BFA"}},  // the name as typed, the extension in any case
      {"SKY.bfa", 4, {"SKY.bfa"}},
      {"SKY.bfa", 99, {"SKY.bfa"}},  // past the end: exact names only
      {"sky", 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(namesInAnyCase(fs, "d", c.name, c.foldFrom), c.found)
        << c.name << " from " << c.foldFrom;
  }
  EXPECT_TRUE(namesInAnyCase(fs, "missing", "sky.bmp").empty());
}

}  // namespace
}  // namespace tessix
