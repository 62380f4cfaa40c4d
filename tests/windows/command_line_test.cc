// tessix.exe run from outside, as a Windows user runs it: lists, the usage
// screen, fatal errors and the DOS path rules, with its output as it
// reaches a pipe (CR LF line ends).
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/wide_text_windows.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tessix.h"
#include "windows_test_util.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenArchive;

// Name, size and depth here are what kThreeImagesList spells out, so a change to either needs the
// other. The 24-bit dash has no palette entries.
GenArchive threeImages() {
  GenArchive archive;
  archive.images.push_back(drawnImage("sky", 320, 200, 8, 256, 1));
  archive.images.push_back(drawnImage("logo", 64, 32, 4, 16, 2));
  archive.images.push_back(drawnImage("dash", 6, 4, 24, 0, 3));
  return archive;
}

// Two images go to a line. The odd last one still gets the blanks of the column gap, and the
// closing newline is left out, so each test adds it before crlf().
const char* const kThreeImagesList =
    "\n  sky           (320*200  8 bit)          logo          ( 64*32   4 bit)"
    "\n  dash          (  6*4   24 bit)          ";

// Tests that name the archive relative to a folder pass that folder as cwd; those that build the
// name with winPath leave it out.
ProgramResult run(std::vector<std::string> args, const std::string& cwd = "") {
  ProgramRun r;
  r.args = std::move(args);
  r.cwd = cwd;
  return runTessix(r);
}

std::string fatal(const std::string& message) {
  return crlf("\nError: " + message + "\n");
}

// The fatal line; an open that failed names the system's reason after it,
// whose words are Windows' own and are not compared.
void expectFatal(const std::string& out, const std::string& message) {
  // A failed open or directory test ends with the system's reason (an
  // empty directory name reaches no system call, so it has none).
  const std::string dirHead = "main() Opening Directory: ";
  // The size test tells an empty directory name from a real one: "main() Opening Directory: "
  // alone is as long as dirHead and is compared whole, while the same text followed by "q:" is
  // longer and must carry a reason.
  const bool withReason = message.starts_with("main() Opening file: ") ||
                          (message.starts_with(dirHead) && message.size() > dirHead.size());
  if (!withReason) {
    EXPECT_EQ(out, fatal(message));
    return;
  }
  const std::string head = crlf("\nError: " + message + " (");
  // Only the frame is fixed, from the blank line to the opening bracket and then the closing
  // bracket with its CR LF. What stands between them may be any text.
  EXPECT_TRUE(out.starts_with(head) && out.ends_with(")\r\n")) << out;
  // The first line feed after the head must be the last character of the output, so the reason
  // fills one line and nothing is printed after it.
  EXPECT_EQ(out.find('\n', head.size()), out.size() - 1) << out;
}

// A drive letter that names no drive here.
std::string missingDrive() {
  // One bit for each drive, with bit 0 for A. For 'q' the shift is 16, and a clear bit means that
  // no such drive exists.
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'q'; letter <= 'y'; ++letter) {
    if ((drives & (1U << (letter - 'a'))) == 0) return std::string(1, letter) + ":";
  }
  // Each letter from q to y is in use. The caller has to check for this, since an empty string
  // would turn its paths into ordinary ones.
  return "";
}

TEST(WindowsRun, ListsWithCrLfLineEnds) {
  TempDir dir;
  writeArchive(winPath(dir, "cars.bfa"), threeImages());
  // The extension is cut off and ".bfa" put on again, so all three spellings lead to one file. The
  // last becomes CARS.bfa, which is found only because Windows ignores case in file names.
  for (const std::string& name :
       {winPath(dir, "cars"), winPath(dir, "cars.bfa"), winPath(dir, "CARS.BFA")}) {
    const ProgramResult r = run({"-l", name});
    EXPECT_EQ(r.exitStatus, 0) << name;
    EXPECT_EQ(r.out, crlf(std::string(kThreeImagesList) + "\n")) << name;
  }
}

TEST(WindowsRun, SlashOrDashStartsAnOptionGroup) {
  TempDir dir;
  writeArchive(winPath(dir, "cars.bfa"), threeImages());
  const std::string list = crlf(std::string(kThreeImagesList) + "\n");
  // A lone "/" or "-" is passed over: it neither ends the options nor counts as the archive name.
  // The list also wins over the other options given with it, -a, -p and an output directory, so
  // the output is the same each time.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/l", "cars"},
                                               {"/", "/al", "cars"},
                                               {"-", "/pl", "-a", "cars"},
                                               {"/l", "/Ox", "cars"}}) {
    const ProgramResult r = run(args, dir.path());
    EXPECT_EQ(r.exitStatus, 0) << args[0];
    EXPECT_EQ(r.out, list) << args[0] << " " << args[1];
  }
  // An archive named with a leading '/' is read as options.
  const ProgramResult slashed = run({"-l", "/cars"}, dir.path());
  // The letters are read one by one, so "/cars" already fails at its c. The message repeats the
  // slash that was typed, and a mistake ends with status 2.
  EXPECT_EQ(slashed.exitStatus, 2);
  EXPECT_EQ(slashed.out, crlf(usageText(tessixPath()) + "tessix: unknown option /c\n"));
  // "/?" asks for the usage screen, as DOS programs take it.
  const ProgramResult help = run({"/?"}, dir.path());
  // Asking for the usage screen is no mistake: the status is 0 and no line follows the text.
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out, crlf(usageText(tessixPath())));
}

TEST(WindowsRun, UsageNamesTheProgramFromAnyWindowsPath) {
  const std::vector<std::string> invocations{"C:\\TOOLS\\TESSIX.EXE", "..\\tessix.exe",
                                             "c:/bin/tessix", "D:TESSIX.EXE", "TeSSix"};
  // The name shown is the last component, after a backslash, a slash or a drive's colon, without
  // its extension and in lower case: "D:TESSIX.EXE" gives "tessix".
  for (const std::string& argv0 : invocations) {
    ProgramRun r;
    r.argv0 = argv0;
    r.args = {"/x", "cars"};  // an unknown letter
    const ProgramResult result = runTessix(r);
    EXPECT_EQ(result.exitStatus, 2) << argv0;
    ASSERT_EQ(result.out, crlf(usageText("tessix") + "tessix: unknown option /x\n")) << argv0;
    // The check above takes its text from usageText, so a wrong heading there would pass if the
    // program printed the same one. This check spells the heading out.
    EXPECT_NE(
        result.out.find(
            "\r\ntessix: Output or Replace images in VELQUA BFA files\r\nUsage: tessix [options]"),
        std::string::npos);
  }
  // An empty mistake stands for the usage screen alone with status 0. O and R take their directory
  // from the same word, so "cars" after "-aO" is not used as one, and the message names just the
  // letter at fault, "-O". An empty last argument leaves the run without an archive name, even
  // after "cars".
  const std::pair<std::vector<std::string>, std::string> lines[] = {
      {{}, ""},
      {{"-l"}, "no archive name given"},
      {{"/R", "cars"}, "/R needs a directory right after it, as /Rdir"},
      {{"-aO", "cars"}, "-O needs a directory right after it, as -Odir"},
      {{"cars", ""}, "no archive name given"},
  };
  for (const auto& [args, mistake] : lines) {
    const ProgramResult r = run(args);
    EXPECT_EQ(r.exitStatus, mistake.empty() ? 0 : 2);
    EXPECT_EQ(r.out,
              crlf(usageText(tessixPath()) + (mistake.empty() ? "" : "tessix: " + mistake + "\n")));
  }
}

TEST(WindowsRun, FatalErrorsNameTheWindowsPath) {
  TempDir dir;
  writeArchive(winPath(dir, "cars.bfa"), threeImages());
  const std::string missing = winPath(dir, "nothere");
  // The message is given without its "Error: " frame and without the system's reason, both of
  // which expectFatal deals with.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The archive name is cut at the first dot of its last component, so nothere.x.y is reported as
  // nothere.bfa, while the dot in car.sets stays. With -r the directory is the archive's path
  // without extension. Trailing backslashes are stripped from a directory, down to nothing for
  // "\", but a trailing slash is kept. Where both the directory and the archive are missing, the
  // directory is the one reported, so it is tested first.
  const std::vector<Case> cases{
      {{missing}, "main() Opening file: " + missing + ".bfa"},
      {{"-l", missing + ".x.y"}, "main() Opening file: " + missing + ".bfa"},
      {{"-l", winPath(dir, "car.sets\\tvr2.bfa")},
       "main() Opening file: " + winPath(dir, "car.sets\\tvr2.bfa")},
      {{"-r", winPath(dir, "cars")}, "main() Opening Directory: " + winPath(dir, "cars")},
      {{"-R" + winPath(dir, "gone") + "\\\\", missing},
       "main() Opening Directory: " + winPath(dir, "gone")},
      {{"-R" + winPath(dir, "gone") + "/", missing},
       "main() Opening Directory: " + winPath(dir, "gone") + "/"},
      {{"-R\\", winPath(dir, "cars")}, "main() Opening Directory: "},
      {{"-R\\\\\\", winPath(dir, "cars")}, "main() Opening Directory: "},
      // Control characters in a path are shown, not sent to the console:
      // ESC, BEL and U+009B (CSI), and CR.
      {{"-l", "x\x1b[2J\x07\xC2\x9B"}, "main() Opening file: x\\x1B[2J\\x07\\x9B.bfa"},
      {{"-R" + winPath(dir, "a\rb"), missing},
       "main() Opening Directory: " + winPath(dir, "a\\x0Db")},
  };
  for (const Case& c : cases) {
    const ProgramResult r = run(c.args);
    EXPECT_EQ(r.exitStatus, 1) << c.args[0];
    expectFatal(r.out, c.message);
  }
}

TEST(WindowsRun, DriveRootLosesItsBackslash) {
  const std::string drive = missingDrive();
  // Without a free letter the directory would be "\" and the test would check something else, so
  // it stops here.
  ASSERT_FALSE(drive.empty());
  const ProgramResult r = run({"-aR" + drive + "\\", "tvr2"});
  EXPECT_EQ(r.exitStatus, 1);
  expectFatal(r.out, "main() Opening Directory: " + drive);
  // Drive-relative archive names are cut after the drive.
  const ProgramResult relative = run({"-l", drive + "tvr2.x.bfa"});
  expectFatal(relative.out, "main() Opening file: " + drive + "tvr2.bfa");
}

TEST(WindowsRun, ArchiveNameIsCutInItsLastComponent) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryW(win::toWide(winPath(dir, "car.sets")).c_str(), nullptr));
  writeArchive(winPath(dir, "car.sets\\tvr2.bfa"), threeImages());
  const std::string list = crlf(std::string(kThreeImagesList) + "\n");
  // The dot in car.sets must not be taken for the start of an extension, whichever separator
  // follows it. "car.sets/tvr2.old.bfa" is cut to "car.sets/tvr2" and so finds tvr2.bfa.
  for (const std::string& name :
       {std::string("car.sets\\tvr2.bfa"), std::string("car.sets\\tvr2"),
        std::string("car.sets/tvr2.old.bfa"), std::string(".\\car.sets\\tvr2")}) {
    const ProgramResult r = run({"-l", name}, dir.path());
    EXPECT_EQ(r.exitStatus, 0) << name;
    EXPECT_EQ(r.out, list) << name;
  }
}

TEST(WindowsRun, NamesIgnoreCaseAndAvoidDevices) {
  TempDir dir;
  GenArchive archive;
  // CAR differs from car only in case and gets a number. A device name counts up to its first dot,
  // so nul.x becomes nul_.x, with the mark before the dot. COM0 is not treated as a device and
  // stays.
  for (const char* name : {"car", "CAR", "CON", "nul.x", "Com1", "COM0"}) {
    archive.images.push_back(drawnImage(name, 2, 2, 8, 4, 1));
  }
  writeArchive(winPath(dir, "names.bfa"), archive);
  const ProgramResult r = run({"-l", winPath(dir, "names")});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out,
            crlf("\n  car           (  2*2    8 bit)          CAR1          (  2*2    8 bit)"
                 "\n  CON_          (  2*2    8 bit)          nul_.x        (  2*2    8 bit)"
                 "\n  Com1_         (  2*2    8 bit)          COM0          (  2*2    8 bit)\n"));
}

TEST(WindowsRun, ReadsArchivesInBinaryMode) {
  // Fields and pixels full of the bytes a text-mode stream eats or changes.
  TempDir dir;
  GenArchive archive;
  gen::GenImage first;
  first.name = "crlf";
  // 0x0A0D is 2573 and its two bytes are LF and CR; 0x1A is 26, the Ctrl-Z that ends a text-mode
  // read. The list below must show 2573*26.
  first.xSize = 0x0A0D;
  first.ySize = 0x1A;
  first.bitsPerPixel = 8;
  first.palEntries = 0x0D;
  // Thirteen entries of four bytes each, 52 bytes in all, to match palEntries.
  for (int i = 0; i < 0x0D; ++i)
    first.palette.insert(first.palette.end(), {'\r', '\n', 0x1A, '\n'});
  const char pattern[] = {'\r', '\n', 0x1A, '\n', '\r'};
  for (size_t i = 0; i < size_t{0x0A0D} * 0x1A; ++i)
    first.pixels.push_back(static_cast<uint8_t>(pattern[i % 5]));
  archive.images.push_back(first);
  // This image lies behind the first one's data. A dropped CR or a stop at Ctrl-Z would shift or
  // hide it, so its line in the list shows that each byte before it was counted.
  archive.images.push_back(drawnImage("after", 26, 13, 24, 0, 9));
  archive.rec1Len = 0x1A0D0A1A;
  writeArchive(winPath(dir, "binary.bfa"), archive);
  const ProgramResult r = run({"-l", winPath(dir, "binary")});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out,
            crlf("\n  crlf          (2573*26   8 bit)          after         ( 26*13  24 bit)\n"));
}

TEST(WindowsRun, PathsOutsideTheCodePage) {
  TempDir dir;
  // The name is UTF-8 here and has to be widened for CreateDirectoryW. Passing it on in a code
  // page without one of these characters would lose it.
  const std::string folder = winPath(dir, "Caf\xC3\xA9 \xE6\x97\xA5");  // "Café 日", with a blank
  ASSERT_TRUE(CreateDirectoryW(win::toWide(folder).c_str(), nullptr));
  writeArchive(winPath(folder, "cars.bfa"), threeImages());
  const ProgramResult listed = run({"-l", winPath(folder, "cars")});
  EXPECT_EQ(listed.exitStatus, 0);
  EXPECT_EQ(listed.out, crlf(std::string(kThreeImagesList) + "\n"));
  const ProgramResult missing = run({"-l", winPath(folder, "\xC3\xBC")});
  EXPECT_EQ(missing.exitStatus, 1);
  // U+00FC is a printable character, so unlike the U+009B in the fatal error cases it reaches the
  // message as its own UTF-8 bytes.
  expectFatal(missing.out, "main() Opening file: " + winPath(folder, "\xC3\xBC.bfa"));
}

}  // namespace
}  // namespace tessix::test
