// The built tessix run on real files in a temporary folder: the usage
// screen, the list, the archive name and image directory, fatal errors and
// exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "gen/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

using gen::GenArchive;
using gen::GenImage;
using test::ProgramResult;
using test::ProgramRun;
using test::TempDir;

// Runs the built program as a child process on real files and compares its exit status, standard
// output and effect on disk with exact expected values. Most tests write archives from image()
// entries with writeArchive(), start the program through run(), and match the output against a
// listing, expectedUsage() or fatal(). Because run() also insists on an empty standard error,
// tests that need another argv[0], user or shell fill in a ProgramRun themselves. Each test makes
// its own TempDir. expectedUsage() puts the name only in the title and synopsis, since the
// examples below them keep the fixed word tessix.
std::string expectedUsage(const std::string& name) {
  return "\n" + name +
         ": Output or Replace images in VELQUA BFA files"
         "\nUsage: " +
         name +
         " [options] [-r|-R<replace-dir>|-O<output-dir>] <BFA Filename>"
         "\n-a All            Replace or Output All images"
         "\n-p PCX format     Use PCX format, default is BMP format"
         "\n-g PNG format     Use PNG format, default is BMP format"
         "\n-l List           List images in BFA file"
         "\n-r Replace        Replace images from Default Directory"
         "\n-R<replace-dir>   Replace images from 'replace-dir'"
         "\n-O<output-dir>    Output images to 'output-dir'"
         "\n-n Check          With -r, -R or -u, tell what it would change, write nothing"
         "\n-u Undo           Take back the replaces of the last run"
         "\n-f Force          With -u, take back images changed since that run too"
         "\n-k Keep palette   Replace indexed images by colour, keeping their palette"
         "\n-P<palette-file>  Colours for indices past an image's own palette entries"
         "\n-i<name>          Only the named image (as -l lists it, or its letter)"
         "\n-y Yes            Overwrite image files without asking"
         "\n-j JSON           JSON lines for -l, -l -u and runs with -a or -u"
         "\n-h, --help        Show this usage screen"
         "\n--version         Show the version number"
         "\n\nWith no options a menu is presented for output of images using BMP format"
         "\nThe Default Directory is named after the input BFA filename."
         "\nA menu is presented unless the '-a' (All) option is used."
         "\n\nExamples:-"
         "\n                      tessix maincar7"
         "\n Presents a menu to output images from: 'maincar7.bfa' to directory: 'maincar7'"
         "\n                      tessix -r sfx"
         "\n Presents a menu to replace images in: 'sfx.bfa'  from directory: 'sfx'"
         "\n                      tessix -aRc:\\carsets\\carset1 tvr2"
         "\n Replaces all images in: 'tvr2.bfa' from directory: 'c:\\carsets\\carset1'"
         "\n\nVersion 1.32 see README"
         "\n";
}

// Callers compare the whole output with this text, so a match also proves that nothing else was
// printed before or after the error.
std::string fatal(const std::string& message) {
  return "\nError: " + message + "\n";
}

// Runs tessix in `cwd` and checks that it ended on its own, within the
// timeout, writing nothing to standard error.
ProgramResult run(const std::vector<std::string>& args, const std::string& cwd) {
  ProgramRun r;
  r.args = args;
  r.cwd = cwd;
  // The limit turns a run that hangs into a failed check on timedOut below.
  r.timeoutSeconds = 30;
  const ProgramResult result = test::runTessix(r);
  // These are EXPECT checks because gtest's ASSERT macros return without a value and can't be used
  // in a function that returns one. The caller gets the result even when a check here has failed.
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.err, "");
  return result;
}

using gen::archiveOf;

// The number of palette entries follows from the depth: 4 bits give 1 << 4 = 16, 8 bits give 256,
// and 24 bits give 0. The last argument is the same 5 for every image made here; a test that needs
// a different picture under the same name calls drawnImage itself with another value.
GenImage image(const std::string& name, uint16_t x, uint16_t y, uint8_t bits) {
  return gen::drawnImage(name, x, y, bits, bits <= 8 ? uint16_t(1u << bits) : uint16_t{0}, 5);
}

// It returns void so that ASSERT_TRUE may be used. A failure leaves only this function: the
// calling test is marked failed but goes on with its next line.
void writeArchive(const std::string& path, const GenArchive& archive) {
  ASSERT_TRUE(gen::writeFile(path, gen::buildArchive(archive))) << path;
}

// The brackets make an empty argument visible in a failure message: {"m", ""} becomes [m][].
std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += "[" + a + "]";
  return out;
}

TEST(UsageScreen, AskedForItExitsZeroAfterAMistakeTwoWithTheMistakeNamed) {
  TempDir dir;
  // Each entry pairs a command line with the mistake it should be told about. An empty mistake
  // means that the screen was asked for.
  const std::pair<std::vector<std::string>, std::string> commandLines[] = {
      {{}, ""},
      {{"--help"}, ""},
      {{"-h"}, ""},
      {{"-r", "--help", "m"}, ""},
      {{"-h", "m"}, ""},
      // h in a group asks too, wherever the group stands, before its path.
      {{"-ahr", "m"}, ""},
      {{"m", "-xh"}, ""},
      {{"-l"}, "no archive name given"},
      {{"m", ""}, "no archive name given"},
      {{""}, "no archive name given"},
      {{"-ar"}, "no archive name given"},
      {{"-x", "m"}, "unknown option -x"},
      {{"-A", "m"}, "unknown option -A"},
      {{"m", "-q"}, "unknown option -q"},
      {{"-a\x1b", "m"}, "unknown option -\\x1B"},
      {{"--", "m"}, "unknown option --"},
      {{"--all", "m"}, "unknown option --all"},
      {{"--help=x"}, "unknown option --help=x"},
      {{"-R", "dir", "m"}, "-R needs a directory right after it, as -Rdir"},
      {{"-aO", "m"}, "-O needs a directory right after it, as -Odir"},
      // After R, O or P an h is the path's: the archive is still missing.
      {{"-Rh"}, "no archive name given"},
      {{"-Phelp.pal"}, "no archive name given"},
      {{"-aOhelp"}, "no archive name given"},
      {{"-akP", "m"}, "-P needs a palette file right after it, as -Pgame.pal"},
      {{"-P", "game.pal", "m"}, "-P needs a palette file right after it, as -Pgame.pal"},
      {{"-n", "m"}, "-n checks a replace or a take-back: give it with -r, -R<replace-dir> or -u"},
      {{"-an", "-Odir", "m"},
       "-n checks a replace or a take-back: give it with -r, -R<replace-dir> or -u"},
      {{"-f", "m"}, "-f forces a take-back: give it with -u"},
      {{"-afr", "m"}, "-f forces a take-back: give it with -u"},
  };
  for (const auto& [args, mistake] : commandLines) {
    const ProgramResult r = run(args, dir.path());
    // The mistake decides both checks. Empty, it means status 0 and the bare screen; otherwise
    // status 2 and the same screen followed by one more line, such as "tessix: no archive name
    // given", still on standard output.
    EXPECT_EQ(r.exitStatus, mistake.empty() ? 0 : 2) << joined(args);
    EXPECT_EQ(r.out, expectedUsage("tessix") + (mistake.empty() ? "" : "tessix: " + mistake + "\n"))
        << joined(args);
  }
  // Some of the refused command lines name a directory called dir, one of them as -Odir. None of
  // them may get as far as creating it.
  EXPECT_FALSE(test::fileExists(dir.file("dir")));
}

// The screen as a user reads it: a synopsis that fits a classic terminal,
// one line for each option letter with every text at the same column, and
// no line past 79 columns.
TEST(UsageScreen, EveryOptionOnALineOfItsOwnWithItsTextAtOneColumn) {
  TempDir dir;
  const ProgramResult r = run({"--help"}, dir.path());
  std::vector<std::string> lines;
  std::istringstream text(r.out);
  // The screen starts with a newline, so lines[0] is empty, lines[1] is the title, lines[2] the
  // synopsis, and the options begin at lines[3].
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[2], "Usage: tessix [options] [-r|-R<replace-dir>|-O<output-dir>] <BFA Filename>");
  EXPECT_EQ(lines[2].size(), 74u);
  std::string letters;
  // The loop ends at the blank line that separates the options from the closing text.
  for (size_t i = 3; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string& line = lines[i];
    // The checks below index up to position 18, so a shorter line has to stop the test here.
    ASSERT_GT(line.size(), 19u) << line;
    EXPECT_EQ(line[0], '-') << line;
    // Column 19 is index 18. The longest option, -P<palette-file>, fills indices 0 to 15, which
    // leaves exactly two spaces at 16 and 17 before its text.
    EXPECT_EQ(line.substr(16, 2), "  ") << "text before column 19: " << line;
    EXPECT_NE(line[18], ' ') << "text after column 19: " << line;
    // The --version line has no letter to collect and is looked for separately below. The line
    // "-h, --help" adds its h.
    if (line[1] != '-') letters += line[1];
  }
  // Comparing the collected string fixes the order of the options too, and shows up a letter that
  // is missing or listed twice.
  EXPECT_EQ(letters, "apglrROnufkPiyjh");
  EXPECT_NE(r.out.find("\n--version "), std::string::npos) << r.out;
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
}

TEST(UsageScreen, VersionIsOneLine) {
  TempDir dir;
  // The second command line also asks for a list of m, which isn't in the empty folder. Status 0
  // therefore shows that --version is answered before an archive is looked for.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"-l", "--version", "m"}}) {
    const ProgramResult r = run(args, dir.path());
    EXPECT_EQ(r.exitStatus, 0) << joined(args);
    EXPECT_EQ(r.out, "tessix 1.32\n") << joined(args);
  }
}

TEST(UsageScreen, ProgramNameFromTheInvocationPath) {
  TempDir dir;
  // The name is the last part of the path, without its extension and in lower case; the dot in the
  // folder tessix.v2 plays no part. The last case shows the order of the steps: T becomes t first,
  // and only then is the escape byte written as \x1B, whose B stays upper case.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/.local/bin/tessix", "tessix"},
      {"./TESSIX.EXE", "tessix"},
      {"../Tessix.exe", "tessix"},
      {"bin/tessix.v2/TX.OLD", "tx"},
      {"tessix", "tessix"},
      {"bin/ev\x1b]0;T\x07il", "ev\\x1B]0;t\\x07il"},  // lower-cased, then made printable
  };
  if (std::getenv("TESSIX_TEST_WRAPPER") != nullptr) GTEST_SKIP() << "the wrapper sets argv[0]";
  for (const auto& [argv0, name] : cases) {
    ProgramRun r;
    r.cwd = dir.path();
    // The arguments are left empty, so the program shows its usage screen, the place where the
    // name can be read back.
    r.argv0 = argv0;
    const ProgramResult result = test::runTessix(r);
    EXPECT_EQ(result.exitStatus, 0) << argv0;
    EXPECT_EQ(result.out, expectedUsage(name)) << argv0;
  }
}

TEST(List, TwoImagesToALineWithTenSpacesBetween) {
  TempDir dir;
  struct Case {
    std::vector<GenImage> images;
    std::string out;
  };
  // A name takes 14 columns, the width is right-aligned and the height left-aligned in three, so
  // 1000 pushes the rest of its entry one column on. An entry on the left is followed by ten
  // spaces even when it is the last. Names are cut to eight characters, '/' becomes '_' and an
  // empty name is shown as '_'. A repeat gets a number, within the eight characters: the second
  // WHEEL is WHEEL1, and DASHBOARDRIGHT, cut to the DASHBOAR already in use, becomes DASHBOA1.
  const Case cases[] = {
      {{}, "\n"},
      {{image("SKYLINE", 320, 200, 8)}, "\n  SKYLINE       (320*200  8 bit)          \n"},
      {{image("SKYLINE", 320, 200, 8), image("LOGO", 64, 32, 4)},
       "\n  SKYLINE       (320*200  8 bit)          LOGO          ( 64*32   4 bit)\n"},
      {{image("A", 7, 5, 24), image("WHEEL", 13, 9, 8), image("WHEEL", 1000, 1, 8)},
       "\n  A             (  7*5   24 bit)          WHEEL         ( 13*9    8 bit)"
       "\n  WHEEL1        (1000*1    8 bit)          \n"},
      {{image("DASHBOARDLEFT", 1, 2, 8), image("a/b", 2, 1, 8), image("", 3, 3, 4),
        image("DASHBOARDRIGHT", 4, 4, 4)},
       "\n  DASHBOAR      (  1*2    8 bit)          a_b           (  2*1    8 bit)"
       "\n  _             (  3*3    4 bit)          DASHBOA1      (  4*4    4 bit)\n"},
  };
  for (const Case& c : cases) {
    writeArchive(dir.file("a.bfa"), archiveOf(c.images));
    const ProgramResult r = run({"-l", "a"}, dir.path());
    EXPECT_EQ(r.exitStatus, 0) << c.images.size() << " images";
    EXPECT_EQ(r.out, c.out) << c.images.size() << " images";
  }
}

TEST(List, OtherOptionsHaveNoEffectAndNoDirectoryIsTested) {
  TempDir dir;
  writeArchive(dir.file("a.bfa"), archiveOf({image("ONE", 2, 2, 8)}));
  const std::string listed = "\n  ONE           (  2*2    8 bit)          \n";
  // In the second entry the l and the R share one group, and the rest of the argument is the path.
  // A replace run would end with an error for that missing directory, so status 0 shows that
  // listing comes first.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-apr", "-l", "a"},
                                               {"-lRmissing", "a"},
                                               {"-Omissing", "-l", "a.bfa"}}) {
    const ProgramResult r = run(args, dir.path());
    EXPECT_EQ(r.exitStatus, 0) << joined(args);
    EXPECT_EQ(r.out, listed) << joined(args);
  }
  EXPECT_FALSE(test::fileExists(dir.file("missing")));
  // The folder a is the default image directory of a.bfa, which a listing must not create either.
  EXPECT_FALSE(test::fileExists(dir.file("a")));
}

TEST(ArchiveName, CutAtTheFirstDotAndGivenBfa) {
  TempDir dir;
  // The dot in this folder's name checks that only the last part of a path is cut.
  ASSERT_EQ(mkdir(dir.file("car.sets").c_str(), 0755), 0);
  writeArchive(dir.file("maincar7.bfa"), archiveOf({image("MAIN", 2, 2, 8)}));
  writeArchive(dir.file("car.sets/tvr2.bfa"), archiveOf({image("TVR", 2, 2, 8)}));
  writeArchive(dir.file(".hidden.bfa"), archiveOf({image("HIDDEN", 2, 2, 8)}));
  const std::string main = "\n  MAIN          (  2*2    8 bit)          \n";
  const std::string tvr = "\n  TVR           (  2*2    8 bit)          \n";
  const std::string hidden = "\n  HIDDEN        (  2*2    8 bit)          \n";
  // Every archive holds an image with a name of its own, so the listing tells which file was
  // opened. maincar7.x.y is no file and is cut to maincar7, then given .bfa. A leading dot is not
  // a place to cut: .hidden stays whole and becomes .hidden.bfa.
  const std::pair<std::string, std::string> cases[] = {
      {"maincar7", main},
      {"maincar7.bfa", main},
      {"maincar7.BFA", main},
      {"maincar7.x.y", main},
      {"./maincar7", main},
      {dir.file("maincar7.bfa"), main},  // an absolute path is an archive name
      {"car.sets/tvr2", tvr},
      {"car.sets/tvr2.bfa", tvr},
      {".hidden", hidden},
      {".hidden.bfa", hidden},
  };
  for (const auto& [name, out] : cases) {
    const ProgramResult r = run({"-l", name}, dir.path());
    EXPECT_EQ(r.exitStatus, 0) << name;
    EXPECT_EQ(r.out, out) << name;
  }
}

TEST(ArchiveName, UpperCaseExtensionIsTakenWhenTheLowerCaseOneIsMissing) {
  TempDir dir;
  writeArchive(dir.file("SFX.BFA"), archiveOf({image("UPPER", 2, 2, 8)}));
  writeArchive(dir.file("mixed.Bfa"), archiveOf({image("MIXED", 2, 2, 8)}));
  // both.BFA and both.bfa have to be two separate files, so this test needs a file system that
  // tells upper from lower case.
  writeArchive(dir.file("both.BFA"), archiveOf({image("UPPER", 2, 2, 8)}));
  writeArchive(dir.file("both.bfa"), archiveOf({image("LOWER", 2, 2, 8)}));
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  writeArchive(dir.file("sub/IN.BFA"), archiveOf({image("SUB", 2, 2, 8)}));

  // The name must not be longer than 14 characters, because the unsigned subtraction would wrap
  // round to a huge count. UPPER gets 9 spaces.
  const auto listed = [](const std::string& name) {
    return "\n  " + name + std::string(14 - name.size(), ' ') + "(  2*2    8 bit)          \n";
  };
  // SFX.bfa is not there as typed, so it is cut to SFX, tried again with .bfa, and then found as
  // SFX.BFA. Any mix of cases will do, as mixed.Bfa shows, but where both spellings exist the
  // lower-case one wins.
  const std::pair<std::string, std::string> found[] = {
      {"SFX", listed("UPPER")},  {"SFX.bfa", listed("UPPER")}, {"mixed", listed("MIXED")},
      {"both", listed("LOWER")}, {"sub/IN", listed("SUB")},    {dir.file("SFX"), listed("UPPER")},
  };
  for (const auto& [name, out] : found) {
    const ProgramResult r = run({"-l", name}, dir.path());
    EXPECT_EQ(r.exitStatus, 0) << name;
    EXPECT_EQ(r.out, out) << name;
  }
  // Only the extension's case is free: the base name must match.
  const std::pair<std::string, std::string> missing[] = {
      {"sfx", "sfx.bfa"}, {"Sfx.BFA", "Sfx.bfa"}, {"sub/in", "sub/in.bfa"}, {"MIXED", "MIXED.bfa"}};
  // The error names the cut name with the lower-case extension, not what was typed: Sfx.BFA is
  // reported as Sfx.bfa.
  for (const auto& [name, file] : missing) {
    const ProgramResult r = run({"-l", name}, dir.path());
    EXPECT_EQ(r.exitStatus, 1) << name;
    EXPECT_EQ(r.out, fatal("main() Opening file: " + file + " (No such file or directory)"))
        << name;
  }
}

// The archive is the name as typed when that is a regular file; the image
// directory is always the name cut at its first '.'. An output of all
// images shows both: the directory holds the archive's own image.
TEST(ArchiveName, AsTypedWhenAFileAndTheImageDirectoryCutEitherWay) {
  struct Case {
    std::string typed;
    std::string written;  // the image file the output makes
  };
  const Case cases[] = {
      {"demo.bfa.orig", "demo/ORIG.bmp"},  // as typed, beside demo.bfa
      {"demo.bfa", "demo/DEMO.bmp"},      {"demo", "demo/DEMO.bmp"},
      {"car.v2.bfa", "car/CARV2.bmp"},    // two dots
      {"car.v3.bfa", "car/CAR.bmp"},      // not there: car.bfa
      {"maincar7", "maincar7/MAIN.bmp"},  // beside the folder maincar7 of an earlier output
      {"SFX", "SFX/UPPER.bmp"},           // the upper-case fallback
      {"SFX.BFA", "SFX/UPPER.bmp"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh folder. demo.bfa and demo both write demo/DEMO.bmp, and a file
    // left by the first would let the second pass without writing anything.
    TempDir dir;
    writeArchive(dir.file("demo.bfa"), archiveOf({image("DEMO", 2, 2, 8)}));
    writeArchive(dir.file("demo.bfa.orig"), archiveOf({image("ORIG", 2, 2, 8)}));
    writeArchive(dir.file("car.bfa"), archiveOf({image("CAR", 2, 2, 8)}));
    writeArchive(dir.file("car.v2.bfa"), archiveOf({image("CARV2", 2, 2, 8)}));
    writeArchive(dir.file("maincar7.bfa"), archiveOf({image("MAIN", 2, 2, 8)}));
    writeArchive(dir.file("SFX.BFA"), archiveOf({image("UPPER", 2, 2, 8)}));
    // This folder has exactly the name typed in one of the cases. It must be passed by as an
    // archive and still be used as the image directory.
    ASSERT_EQ(mkdir(dir.file("maincar7").c_str(), 0755), 0);
    const ProgramResult r = run({"-a", c.typed}, dir.path());
    EXPECT_EQ(r.exitStatus, 0) << c.typed << r.out;
    EXPECT_TRUE(test::fileExists(dir.file(c.written))) << c.typed << r.out;
  }
}

TEST(ArchiveName, ReplaceWritesTheArchiveAsTypedFromTheCutDirectory) {
  // A backup kept beside the archive: replacing into the backup leaves the
  // archive alone, and its undo folder is the backup's.
  TempDir dir;
  // Both archives start with the same content, so afterwards the bytes show which of the two the
  // replace wrote to.
  writeArchive(dir.file("demo.bfa"), archiveOf({image("ORIG", 2, 2, 8)}));
  writeArchive(dir.file("demo.bfa.orig"), archiveOf({image("ORIG", 2, 2, 8)}));
  // Only the last argument differs from what image() passes. Name, size, depth and palette length
  // match the image to be replaced, so the result can equal edited.bfa byte for byte.
  GenArchive edited = archiveOf({gen::drawnImage("ORIG", 2, 2, 8, 256, 9)});
  writeArchive(dir.file("edited.bfa"), edited);
  const std::vector<uint8_t> before = test::readFileBytes(dir.file("demo.bfa"));
  // If the two drawings were the same, the comparisons below would hold without any replace having
  // happened.
  ASSERT_NE(before, test::readFileBytes(dir.file("edited.bfa")));

  // The images go to demo because that is the directory the next run derives: demo.bfa.orig cut at
  // its first dot.
  EXPECT_EQ(run({"-a", "-Odemo", "edited"}, dir.path()).exitStatus, 0);
  const ProgramResult r = run({"-ar", "demo.bfa.orig"}, dir.path());
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(test::readFileBytes(dir.file("demo.bfa.orig")),
            test::readFileBytes(dir.file("edited.bfa")))
      << r.out;
  EXPECT_EQ(test::readFileBytes(dir.file("demo.bfa")), before);
  // The undo folder is named after the full name of the archive that was opened, not after the cut
  // one.
  EXPECT_TRUE(test::fileExists(dir.file("demo.bfa.orig.undo")));
  EXPECT_FALSE(test::fileExists(dir.file("demo.bfa.undo")));
}

TEST(FatalError, FramedOnStandardOutputWithStatusOne) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("folder.bfa").c_str(), 0755), 0);
  // Three bytes are too few even for the main header. The eight bytes of cut.bfa get past it and
  // fail at the image headers that should follow.
  gen::writeFile(dir.file("short.bfa"), {1, 0, 0});
  gen::writeFile(dir.file("cut.bfa"), {2, 0, 0, 0, 0, 0, 'A', 'B'});
  std::vector<uint8_t> many = gen::buildArchive(archiveOf({}));
  // The first byte belongs to the image count. Changing it alone turns a well-formed empty archive
  // into one that claims 26 images, one more than the limit of 25.
  many[0] = 26;
  gen::writeFile(dir.file("many.bfa"), many);
  // The archive is opened and its headers are read in both modes, so short.bfa gives the same
  // error for -l and for -Oout. The name of 300 letters is over the 255 bytes that common Linux
  // file systems allow, which makes the open fail for its length and not because the file is
  // missing.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"nosuch"}, "main() Opening file: nosuch.bfa (No such file or directory)"},
      {{"-l", "nosuch.bfa"}, "main() Opening file: nosuch.bfa (No such file or directory)"},
      {{"-l", "folder"}, "main() Opening file: folder.bfa (Is a directory)"},
      {{"-l", "short"}, "main() Reading BFA Main Header"},
      {{"-Oout", "short"}, "main() Reading BFA Main Header"},
      {{"-l", "cut"}, "bfaGetData() Reading BFA header: is cut.bfa a BFA archive?"},
      {{"-l", "many"},
       "bfaGetData() Too many images in BFA file: 26 (at most 25): is many.bfa a BFA archive?"},
      {{"-l", std::string(300, 'x')},
       "main() Opening file: " + std::string(300, 'x') + ".bfa (File name too long)"},
  };
  for (const auto& [args, message] : cases) {
    const ProgramResult r = run(args, dir.path());
    EXPECT_EQ(r.exitStatus, 1) << joined(args);
    EXPECT_EQ(r.out, fatal(message)) << joined(args);
  }
  EXPECT_FALSE(test::fileExists(dir.file("nosuch.bfa"))) << "the archive is never created";
  // The run with -Oout stopped at the unreadable header, before making its output directory.
  EXPECT_FALSE(test::fileExists(dir.file("out")));
}

TEST(ImageDirectory, ReplaceModeTestsTheDirectoryBeforeTheArchive) {
  // Replace mode names the image directory when it is missing; that shows
  // which directory the run derived.
  TempDir dir;
  // No archive exists here either, so an error about the directory proves that it was tested
  // first. Of several -R and -O the last one names the directory, yet -r or -R anywhere keeps the
  // run in replace mode: -Rdir1 -Odir2 looks for dir2. Slashes at the end are dropped, so
  // missing/// is reported as missing.
  const std::pair<std::vector<std::string>, std::string> missing[] = {
      {{"-r", "maincar7"}, "maincar7"},
      {{"-r", "maincar7.bfa"}, "maincar7"},
      {{"-r", "a.b.c"}, "a"},
      {{"-r", "games/car.sets/tvr2.bfa"}, "games/car.sets/tvr2"},
      {{"-r", "../tessix-no-such-dir/x.bfa"}, "../tessix-no-such-dir/x"},
      {{"-r", "-Ofoo", "m"}, "foo"},
      {{"-Ofoo", "-r", "m"}, "foo"},
      {{"-Rdir1", "-Odir2", "m"}, "dir2"},
      {{"-Rdir1", "m"}, "dir1"},
      {{"-Rone", "-Rtwo", "m"}, "two"},
      {{"-Rmissing///", "m"}, "missing"},
      {{"-Rdir\\", "m"}, "dir\\"},  // a backslash is no separator here
      {{"-R\\", "m"}, "\\"},
      {{"-aRc:\\carsets\\carset1", "tvr2"}, "c:\\carsets\\carset1"},
  };
  for (const auto& [args, imageDir] : missing) {
    const ProgramResult r = run(args, dir.path());
    EXPECT_EQ(r.exitStatus, 1) << joined(args);
    EXPECT_EQ(r.out,
              fatal("main() Opening Directory: " + imageDir + " (No such file or directory)"))
        << joined(args);
  }
  // An existing directory, '/' alone included, passes the test; then the
  // missing archive is the error. Output mode tests nothing here.
  ASSERT_EQ(mkdir(dir.file("sfx").c_str(), 0755), 0);
  // The archive name is the last argument in every entry, which is what args.back() relies on
  // below. The entries -R/ and -R// check that dropping slashes at the end still leaves the root
  // directory, not an empty path.
  const std::vector<std::string> present[] = {
      {"-r", "sfx"},      {"-Rsfx/", "nosuch"},          {"-R/", "nosuch"},
      {"-R//", "nosuch"}, {"-R" + dir.path(), "nosuch"}, {"-Omissing", "nosuch"},
      {"nosuch"},
  };
  for (const auto& args : present) {
    const ProgramResult r = run(args, dir.path());
    EXPECT_EQ(r.exitStatus, 1) << joined(args);
    EXPECT_EQ(r.out,
              fatal("main() Opening file: " + args.back() + ".bfa (No such file or directory)"))
        << joined(args);
  }
  // In output mode the missing archive ends the run before the image directory is created.
  EXPECT_FALSE(test::fileExists(dir.file("missing")));
}

// Runs tessix as an unprivileged user where the tests run as root, since
// root may write any file whatever its permissions.
ProgramResult runUnprivileged(const std::vector<std::string>& args, const std::string& cwd) {
  // An ordinary user is already held to file permissions, so the plain run() is enough, with its
  // own checks on the result.
  if (geteuid() != 0) return run(args, cwd);
  ProgramRun r;
  // The arguments of setpriv come first, then the program to start, then that program's arguments.
  // Clearing the groups matters because an extra group kept from root could still grant access.
  r.args = {"--reuid=65534", "--regid=65534", "--clear-groups", test::tessixPath()};
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.cwd = cwd;
  return test::runProgram("setpriv", r);
}

TEST(ReadOnlyArchive, CanBeListedButNotOpenedForUpdate) {
  TempDir dir;
  // The other user has to be able to enter the temporary folder; otherwise even the listing would
  // fail.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir.file("ro.bfa");
  writeArchive(path, archiveOf({image("RO", 3, 2, 8)}));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::vector<uint8_t> before = test::readFileBytes(path);

  // A run without arguments ends with status 0 wherever the program can be started. Any other
  // status means that switching users doesn't work on this machine, so the test is skipped, not
  // failed.
  if (geteuid() == 0 && runUnprivileged({}, dir.path()).exitStatus != 0) {
    GTEST_SKIP() << "cannot run tessix as an unprivileged user here";
  }
  const ProgramResult listed = runUnprivileged({"-l", "ro"}, dir.path());
  EXPECT_EQ(listed.exitStatus, 0);
  EXPECT_EQ(listed.out, "\n  RO            (  3*2    8 bit)          \n");

  const ProgramResult update = runUnprivileged({"-Oout", "ro"}, dir.path());
  EXPECT_EQ(update.exitStatus, 1);
  // An update opens the archive for writing from the start, so the refusal comes before any image
  // is handled.
  EXPECT_EQ(update.out, fatal("main() Opening file: ro.bfa (Permission denied)"));
  EXPECT_EQ(test::readFileBytes(path), before);
}

TEST(Archive, ListingAndReadingTheCatalogChangeNoByte) {
  TempDir dir;
  const std::string path = dir.file("keep.bfa");
  GenArchive archive = archiveOf({image("A", 5, 3, 8), image("A", 4, 4, 4), image("B", 2, 2, 24)});
  // A trailer and a stored offset that doesn't match the real position are details that a rewrite
  // of the archive could easily lose or correct. The byte comparison would show it.
  archive.images[1].trailer = {1, 2, 3};
  archive.images[2].storedDataOff = 99;
  writeArchive(path, archive);
  const std::vector<uint8_t> before = test::readFileBytes(path);
  // The second command line adds -a and -r to the list. Listing still wins, so nothing is replaced
  // and the missing folder keep is no error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-l", "keep"}, {"-l", "-a", "-r", "keep"}}) {
    const ProgramResult r = run(args, dir.path());
    EXPECT_EQ(r.exitStatus, 0) << joined(args);
    EXPECT_EQ(test::readFileBytes(path), before) << joined(args);
  }
}

TEST(StandardOutput, FailureToWriteItIsNoSuccess) {
  // Every write to /dev/full fails as if the disk were full.
  if (!test::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  writeArchive(dir.file("a.bfa"), archiveOf({image("ONE", 2, 2, 8)}));
  ProgramRun r;
  // With sh -c, the argument after the script becomes $0, so the program's path needs no quoting
  // inside the script. The exec puts the program in the shell's place, and the exit status is then
  // its own.
  r.args = {"-c", "exec \"$0\" -l a >/dev/full", test::tessixPath()};
  r.cwd = dir.path();
  const ProgramResult full = test::runProgram("sh", r);
  EXPECT_EQ(full.exitStatus, 1);
  // Standard output can't carry the message here, so it goes to standard error. That is why this
  // test doesn't use run(), which expects standard error to be empty.
  EXPECT_EQ(full.err, "\nError: main() Writing to standard output\n");
}

}  // namespace
}  // namespace tessix
