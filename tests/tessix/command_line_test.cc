// Parsing the command line into its options (flags, format, directories and
// the archive name) and the session a run of them starts with, and the names
// derived from it: the cut archive name and the program name.
#include <gtest/gtest.h>

#include "base/program_version.h"
#include "session.h"
#include "tessix.h"

namespace tessix {
namespace {

// One row of the table below. A row for an unusable line stops after flags, because the loop skips
// the other fields for it. In a usable row a field left out still counts: its "" demands that the
// option stayed empty.
struct ParseCase {
  std::vector<std::string> args;
  bool usable;        // false: the usage screen
  // Written in alphabetical order however the arguments gave them, as setFlags builds them: -rlpa
  // is expected as "alpr".
  std::string flags;  // the letters of the flags set: a g k l p r
  // A row with a directory here has r among its flags too, since -Rdir alone turns replace mode
  // on; -Odir sets no flag.
  std::string rDir = "";
  std::string oDir = "";
  std::string bfaName = "";
};

// The letters of the flags set; g and p are the format they chose.
std::string setFlags(const Options& options) {
  // The fixed order of these lines makes the result independent of argument order. The format is a
  // single value, so g and p can't both appear, and BMP shows as neither. A flag without a line
  // here, such as optCheck, goes unnoticed by the table.
  std::string out;
  if (options.optAll) out += 'a';
  if (options.format == Format::Png) out += 'g';
  if (options.optKeep) out += 'k';
  if (options.optList) out += 'l';
  if (options.format == Format::Pcx) out += 'p';
  if (options.optReplace) out += 'r';
  return out;
}

// The brackets keep argument bounds visible in a failure message: "-Oout dir" and "m" print as
// [-Oout dir][m], and an empty argument as [].
std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += "[" + a + "]";
  return out;
}

TEST(ParseCommandLine, OptionsDirectoriesAndArchiveName) {
  // Serves both as a directory and as an archive name, to show that neither is cut to some fixed
  // length.
  const std::string longName(1000, 'n');
  // A group is read from left to right until a letter takes the rest: -pOa chooses PCX and then
  // the output directory "a", so optAll stays off, while in -ROlpx the O, l, p and x are all part
  // of the directory.
  const ParseCase cases[] = {
      {{}, false, ""},
      {{"maincar7"}, true, "", "", "", "maincar7"},
      {{"-a", "x"}, true, "a", "", "", "x"},
      {{"-l", "x"}, true, "l", "", "", "x"},
      {{"-p", "x"}, true, "p", "", "", "x"},
      {{"-r", "x"}, true, "r", "", "", "x"},
      {{"-g", "x"}, true, "g", "", "", "x"},
      // One format: the last of -p and -g counts.
      {{"-pg", "x"}, true, "g", "", "", "x"},
      {{"-g", "-p", "x"}, true, "p", "", "", "x"},
      {{"-gapg", "x"}, true, "ag", "", "", "x"},
      {{"-G", "x"}, false, ""},
      {{"-ar", "x"}, true, "ar", "", "", "x"},
      {{"-akr", "x"}, true, "akr", "", "", "x"},
      {{"-k", "x"}, true, "k", "", "", "x"},  // waits for replace mode
      {{"-lk", "x"}, true, "kl", "", "", "x"},
      {{"-kRdir", "x"}, true, "kr", "dir", "", "x"},
      {{"-K", "x"}, false, ""},
      {{"-a", "-r", "x"}, true, "ar", "", "", "x"},
      {{"-rlpa", "x"}, true, "alpr", "", "", "x"},
      {{"-l", "-a", "-p", "-r", "x"}, true, "alpr", "", "", "x"},
      {{"-aa", "x"}, true, "a", "", "", "x"},
      {{"x", "-a"}, true, "a", "", "", "x"},
      // -R and -O take the rest of their argument, whatever it holds.
      {{"-aRc:\\carsets\\carset1", "tvr2"}, true, "ar", "c:\\carsets\\carset1", "", "tvr2"},
      {{"-Ofoo", "m"}, true, "", "", "foo", "m"},
      {{"-r", "-Ofoo", "m"}, true, "r", "", "foo", "m"},
      {{"-Rdir1", "-Odir2", "m"}, true, "r", "dir1", "dir2", "m"},
      {{"-Rone", "-Rtwo", "m"}, true, "r", "two", "", "m"},
      {{"-Oone", "-Otwo", "m"}, true, "", "", "two", "m"},
      {{"-ROlpx", "m"}, true, "r", "Olpx", "", "m"},
      {{"-pOa", "m"}, true, "p", "", "a", "m"},
      {{"-Oout dir", "m"}, true, "", "", "out dir", "m"},
      {{"-R-r", "m"}, true, "r", "-r", "", "m"},
      {{"-R/", "m"}, true, "r", "/", "", "m"},
      {{"-O" + longName, "m"}, true, "", "", longName, "m"},
      {{"-R", "m"}, false, ""},
      {{"-O", "m"}, false, ""},
      {{"-aR", "m"}, false, ""},
      {{"-lO", "m"}, false, ""},        // -l does not excuse an empty directory
      {{"-R", "dir", "m"}, false, ""},  // never taken from the next argument
      {{"m", "-O"}, false, ""},
      // Option groups and letters.
      {{"-", "m"}, true, "", "", "", "m"},
      {{"-"}, false, ""},
      {{"-A", "m"}, false, ""},
      {{"-L", "m"}, false, ""},
      {{"-P", "m"}, false, ""},
      {{"-o", "m"}, false, ""},
      {{"--", "m"}, false, ""},
      {{"-ax", "m"}, false, ""},
      {{"m", "-x"}, false, ""},
      {{"-x", "-Rfoo", "m"}, false, ""},
      // '/' starts a path here, not an option group.
      {{"/a"}, true, "", "", "", "/a"},
      {{"/home/u/games/maincar7.bfa"}, true, "", "", "", "/home/u/games/maincar7.bfa"},
      {{"-l", "/l"}, true, "l", "", "", "/l"},
      // The archive name: the last one counts, an empty one included.
      {{"one", "two"}, true, "", "", "", "two"},
      {{"", "m"}, true, "", "", "", "m"},
      {{"m", ""}, false, ""},
      {{""}, false, ""},
      {{"-l"}, false, ""},
      {{"-a", "-r"}, false, ""},
      {{longName}, true, "", "", "", longName},
      {{"a\\b.bfa"}, true, "", "", "", "a\\b.bfa"},
  };
  for (const ParseCase& c : cases) {
    const CommandLine line = parseArguments(c.args);
    // Help, Version and Mistake all count as unusable here; the ParseArguments test below tells
    // them apart.
    const bool usable = line.kind == CommandLine::Run;
    // A mismatch ends the whole test, so past this line the row and the parser agree, and the skip
    // below can't hide a usable row that failed to parse.
    ASSERT_EQ(usable, c.usable) << joined(c.args);
    if (!usable) continue;
    const Options& options = line.options;
    EXPECT_EQ(setFlags(options), c.flags) << joined(c.args);
    // The session a run starts with: the mode and format the flags chose,
    // and -a's pass over all images.
    const Session session(options);
    EXPECT_EQ(session.mode, options.optReplace ? Mode::Replace : Mode::Output) << joined(c.args);
    // The expected format comes from the row's letters, not from options.format, so the session is
    // held against the table itself. For -gapg the row says "ag": no p, then g, hence PNG; with
    // neither letter it is BMP.
    EXPECT_EQ(session.format, c.flags.find('p') != std::string::npos   ? Format::Pcx
                              : c.flags.find('g') != std::string::npos ? Format::Png
                                                                       : Format::Bmp)
        << joined(c.args);
    EXPECT_EQ(session.allImages, options.optAll) << joined(c.args);
    // Directories are compared exactly as typed: "/" stays "/", and backslashes and spaces are
    // kept.
    EXPECT_EQ(options.rDir, c.rDir) << joined(c.args);
    EXPECT_EQ(options.oDir, c.oDir) << joined(c.args);
    // The name is still uncut at this point, with its path and .bfa; cutting it is the work of
    // cutArchiveName, tested below.
    EXPECT_EQ(options.bfaName, c.bfaName) << joined(c.args);
  }
}

// Checks the kind of result and the exact wording of a mistake. --help wins even after an unknown
// -x, and --version before one. -n is accepted with -Rdir as well as -r, because both ask for a
// replace.
TEST(ParseArguments, TellsARunTheScreensAndTheMistakeApart) {
  struct Case {
    std::vector<std::string> args;
    CommandLine::Kind kind;
    // Compared for every row, so it must be empty for a run, the help and the version. The text
    // has no program name in front; the usage screen prints it after "tessix: ".
    std::string mistake;
    bool check = false;
  };
  // An unknown letter is reported alone behind a dash, so the last character of -ra- gives "--",
  // whereas an unknown long word such as --Help is quoted whole.
  const Case cases[] = {
      {{"-anr", "x"}, CommandLine::Run, "", true},
      {{"-n", "-Rdir", "x"}, CommandLine::Run, "", true},
      {{"-ar", "x"}, CommandLine::Run, "", false},
      {{}, CommandLine::Help, ""},
      {{"--help"}, CommandLine::Help, ""},
      {{"-x", "--help"}, CommandLine::Help, ""},
      {{"--version", "-x"}, CommandLine::Version, ""},
      {{"-nu", "x"}, CommandLine::Run, "", true},
      {{"-n", "-fu", "x"}, CommandLine::Run, "", true},
      {{"-n", "x"},
       CommandLine::Mistake,
       "-n checks a replace or a take-back: give it with -r, -R<replace-dir> or -u"},
      {{"-nl", "x"},
       CommandLine::Mistake,
       "-n checks a replace or a take-back: give it with -r, -R<replace-dir> or -u"},
      {{"-fr", "x"}, CommandLine::Mistake, "-f forces a take-back: give it with -u"},
      {{"-lf", "x"}, CommandLine::Mistake, "-f forces a take-back: give it with -u"},
      {{"-nr"}, CommandLine::Mistake, "no archive name given"},
      {{"-O", "x"}, CommandLine::Mistake, "-O needs a directory right after it, as -Odir"},
      {{"-aP", "x"}, CommandLine::Mistake, "-P needs a palette file right after it, as -Pgame.pal"},
      {{"-ra-", "x"}, CommandLine::Mistake, "unknown option --"},
      {{"--Help", "x"}, CommandLine::Mistake, "unknown option --Help"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseArguments(c.args);
    EXPECT_EQ(line.kind, c.kind) << joined(c.args);
    EXPECT_EQ(line.mistake, c.mistake) << joined(c.args);
    // The check flag is compared for runs only; a mistake such as -nl leaves it at the row's
    // default, although -n was given.
    if (c.kind == CommandLine::Run) {
      EXPECT_EQ(line.options.optCheck, c.check) << joined(c.args);
    }
  }
}

// As with -R and -O, the letters before P still count and those after it don't:
// -akPdemo/SKYLINE.bmp sets a and k, but -Pka names a file "ka". The last -P wins.
TEST(ParseCommandLine, PaletteFileIsTheRestOfItsArgument) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-Pgame.pal", "m"}, "game.pal"},
      {{"-akPdemo/SKYLINE.bmp", "m"}, "demo/SKYLINE.bmp"},
      {{"-Pka", "m"}, "ka"},
      {{"-Pone", "-Ptwo", "m"}, "two"},
      {{"-P-r", "m"}, "-r"},
  };
  for (const auto& [args, file] : cases) {
    const CommandLine line = parseArguments(args);
    ASSERT_EQ(line.kind, CommandLine::Run) << joined(args);
    EXPECT_EQ(line.options.paletteFile, file) << joined(args);
    // Shows that -P did not take the next argument as its file.
    EXPECT_EQ(line.options.bfaName, "m") << joined(args);
  }
}

// Only a '/' ends a directory, so dots before the last one are left alone. In "..two.dots.bfa" the
// two leading dots are passed over and the next dot cuts, giving "..two"; "..." has nothing after
// its leading dots and stays whole.
TEST(CutArchiveName, CutsTheLastComponentAtItsFirstDotAfterLeadingDots) {
  const std::pair<std::string, std::string> cases[] = {
      {"maincar7.bfa", "maincar7"},
      {"maincar7", "maincar7"},
      {"maincar7.BFA", "maincar7"},
      {"a.b.c", "a"},
      {"../games/car.sets/tvr2.bfa", "../games/car.sets/tvr2"},
      {"../games/car.sets/tvr2", "../games/car.sets/tvr2"},
      {"/home/u/x.y/sfx.bfa", "/home/u/x.y/sfx"},
      {".hidden.bfa", ".hidden"},
      {"..two.dots.bfa", "..two"},
      {"dir/.hidden", "dir/.hidden"},
      {"..\\data\\tvr2.bfa", "..\\data\\tvr2"},  // backslashes are ordinary characters
      {"a.b\\c.d", "a"},
      {"...", "..."},
      {"dir/", "dir/"},
      {"x.", "x"},
  };
  for (const auto& [name, cut] : cases) EXPECT_EQ(cutArchiveName(name), cut) << name;
}

// Unlike cutArchiveName this drops the directory, so the dot in /opt/v1.2/tessix plays no part.
// Leading dots are kept in the same way, and an empty invocation gives an empty name.
TEST(ProgramName, LastComponentCutAtItsFirstDotAndLowerCased) {
  const std::pair<std::string, std::string> cases[] = {
      {"tessix", "tessix"},
      {"/home/u/.local/bin/tessix", "tessix"},
      {"./TESSIX.EXE", "tessix"},
      {"../tessix.exe", "tessix"},
      {"/usr/bin/Tessix.old.exe", "tessix"},
      {"build/release/tessix", "tessix"},
      {"/opt/v1.2/tessix", "tessix"},
      {".tessix", ".tessix"},
      {"C:\\TOOLS\\TESSIX.EXE", "c:\\tools\\tessix"},  // a backslash is no separator here
      {"TeSsIx-2", "tessix-2"},
      {"", ""},
  };
  for (const auto& [invocation, name] : cases)
    EXPECT_EQ(programName(invocation), name) << invocation;
}

TEST(VersionText, IsTheRevisionNumber) {
  // The number is written out here, so raising the program's version means changing this line with
  // it.
  EXPECT_EQ(programVersion(), "1.32");
}

}  // namespace
}  // namespace tessix
