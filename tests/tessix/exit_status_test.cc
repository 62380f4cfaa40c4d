// The exit status a script reads: 3 after a batch in which the user has
// something to mend (a file that exists refused, a link where an image file
// goes), 0 when all that was left undone can't be mended (no file, a depth
// the format never takes), 1 a fatal error, 2 a usage mistake; a menu
// session's as it always was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"
#include "tessix.h"

namespace tessix {
namespace {

using test::MemoryFileSystem;
using Edit = std::function<void(MemoryFileSystem&)>;

// SKY (8-bit), LOGO (4-bit, which PCX never takes) and DASH (24-bit),
// written out as BMP and as PCX into demo/.
void setUpDemo(MemoryFileSystem& fs) {
  fs.addFile("demo.bfa", gen::buildArchive(gen::archiveOf({
                             gen::drawnImage("SKY", 6, 4, 8, 16, 3),
                             gen::drawnImage("LOGO", 8, 4, 4, 16, 5),
                             gen::drawnImage("DASH", 5, 3, 24, 0, 7),
                         })));
  for (const char* args : {"-a", "-ap"}) {
    test::FakeConsole console;
    ASSERT_EQ(runTessix({"tessix", args, "demo"}, console, fs), 0) << console.transcript();
  }
}

Edit copyFile(const std::string& from, const std::string& to) {
  return [=](MemoryFileSystem& fs) { fs.addFile(to, *fs.file(from)); };
}
Edit removeFile(const std::string& path) {
  return [=](MemoryFileSystem& fs) { fs.removeFile(path); };
}
Edit textFile(const std::string& path) {
  return [=](MemoryFileSystem& fs) { fs.addFile(path, {'h', 'e', 'l', 'l', 'o', '\n'}); };
}

struct ExitCase {
  const char* what;
  std::vector<std::string> args;  // after the program's name
  std::vector<Edit> edits;        // to the files written out
  int status;
  std::string shows;  // a line the run prints
  std::string keys = "";
};

TEST(ExitStatus, ABatchExitsThreeOnlyWhenTheUserHasSomethingToMend) {
  const std::string sorry = "Sorry No support for PCX 4-bit images, use BMP format instead: LOGO";
  const ExitCase cases[] = {
      {"replace, every file as written out", {"-ar", "demo"}, {}, 0, "Unchanged: DASH"},
      {"check, every file as written out", {"-anr", "demo"}, {}, 0, "Unchanged: DASH"},
      {"replace, a file of another image",
       {"-ar", "demo"},
       {copyFile("demo/DASH.bmp", "demo/SKY.bmp")},
       3,
       "NOT replaced: SKY - demo/SKY.bmp must be 6*4 8-bit (it is 5*3 24-bit)"},
      {"check, a file of another image",
       {"-anr", "demo"},
       {copyFile("demo/DASH.bmp", "demo/SKY.bmp")},
       3,
       "NOT replaced: SKY - demo/SKY.bmp must be 6*4 8-bit (it is 5*3 24-bit)"},
      {"replace, a file missing",
       {"-ar", "demo"},
       {removeFile("demo/SKY.bmp")},
       0,
       "NOT replaced: SKY - Can't open file: demo/SKY.bmp"},
      {"check, a file missing",
       {"-anr", "demo"},
       {removeFile("demo/SKY.bmp")},
       0,
       "NOT replaced: SKY - Can't open file: demo/SKY.bmp"},
      {"PCX replace, no file for the 4-bit image", {"-arp", "demo"}, {}, 0, sorry},
      {"PCX check, no file for the 4-bit image", {"-anrp", "demo"}, {}, 0, sorry},
      {"PCX replace, a file for the 4-bit image",
       {"-arp", "demo"},
       {copyFile("demo/SKY.pcx", "demo/LOGO.pcx")},
       0,
       sorry},
      {"PCX check, a file for the 4-bit image",
       {"-anrp", "demo"},
       {copyFile("demo/SKY.pcx", "demo/LOGO.pcx")},
       0,
       sorry},
      {"PCX check, the 4-bit image, a missing file and a refused one",
       {"-anrp", "demo"},
       {copyFile("demo/SKY.pcx", "demo/LOGO.pcx"), copyFile("demo/SKY.pcx", "demo/DASH.pcx"),
        removeFile("demo/SKY.pcx")},
       3,
       "NOT replaced: DASH - demo/DASH.pcx must be 5*3 24-bit"},
      {"output, the 4-bit image as PCX",
       {"-ap", "demo"},
       {},
       0,
       "Sorry No support for PCX 4-bit images, use BMP format instead",
       "a"},
      {"output, a link where an image file goes",
       {"-a", "demo"},
       {[](MemoryFileSystem& fs) {
         fs.removeFile("demo/SKY.bmp");
         fs.addLink("demo/SKY.bmp", "../elsewhere.bmp");
       }},
       3,
       "NOT output: SKY - demo/SKY.bmp is a symbolic link",
       "a"},
      {"check, a file that is no picture",
       {"-anr", "demo"},
       {textFile("demo/SKY.bmp")},
       3,
       "NOT replaced: SKY - demo/SKY.bmp is not a BMP file"},
      {"replace, a file that is no picture: fatal",
       {"-ar", "demo"},
       {textFile("demo/SKY.bmp")},
       1,
       "Error: bmpReplace() Invalid BMP file: demo/SKY.bmp"},
      {"usage, no archive named", {"-ar"}, {}, 2, "tessix: no archive name given"},
      {"usage, an unknown letter", {"-ax", "demo"}, {}, 2, "tessix: unknown option -x"},
      // A menu session's status is as it was: a check's tells any refusal,
      // a real one's none.
      {"menu replace, a refused file",
       {"-r", "demo"},
       {copyFile("demo/DASH.bmp", "demo/SKY.bmp")},
       0,
       "NOT replaced: SKY - demo/SKY.bmp must be 6*4 8-bit",
       "a\x1b"},
      {"menu check, a missing file",
       {"-nr", "demo"},
       {removeFile("demo/SKY.bmp")},
       3,
       "NOT replaced: SKY - Can't open file: demo/SKY.bmp",
       "a\x1b"},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    setUpDemo(fs);
    for (const Edit& edit : c.edits) edit(fs);
    test::FakeConsole console(c.keys);
    std::vector<std::string> argv{"tessix"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(runTessix(argv, console, fs), c.status) << console.transcript();
    EXPECT_NE(console.transcript().find(c.shows), std::string::npos) << console.transcript();
  }
}

}  // namespace
}  // namespace tessix
