// The bash completion (completion/tessix.bash), loaded into a plain bash
// without the bash-completion package: what it offers for a word, beside
// archives, other files and folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "gen/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

const std::string kCompletion = std::string(TESSIX_SOURCE_DIR) + "/completion/tessix.bash";

// Sources the completion, finds the function it registered for tessix and
// calls it as bash would for `tessix WORD`. compopt works only inside a real
// completion, so here it prints what it was asked for.
const char* const kDriver = R"(
source "$1" || exit 3
spec=$(complete -p tessix) || exit 4
function=${spec##*-F }
function=${function%% *}
compopt() { echo "[compopt $*]"; }
COMP_WORDS=(tessix "$2")
COMP_CWORD=1
COMP_LINE="tessix $2"
COMP_POINT=${#COMP_LINE}
"$function" tessix "$2" tessix
printf '%s\n' "${COMPREPLY[@]}"
)";

// What the completion offers for `tessix word`, sorted, one entry a line.
test::ProgramResult complete(const std::string& cwd, const std::string& word,
                             std::vector<std::string>& offered) {
  test::ProgramRun run;
  run.args = {"--norc", "--noprofile", "-c", kDriver, "bash", kCompletion, word};
  run.cwd = cwd;
  run.timeoutSeconds = 20;
  const test::ProgramResult r = test::runProgram("/bin/bash", run);
  offered.clear();
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.push_back(line);
  }
  std::sort(offered.begin(), offered.end());
  return r;
}

struct CompletionCase {
  std::string word;
  std::vector<std::string> offered;  // sorted
};

TEST(BashCompletion, OffersOptionsArchivesAndFolders) {
  if (!test::fileExists("/bin/bash")) GTEST_SKIP() << "no /bin/bash";
  test::TempDir dir;
  std::filesystem::create_directory(dir.file("docs"));
  std::filesystem::create_directory(dir.file("maps.d"));
  for (const char* name : {"demo.bfa", "DEMO2.BFA", "dull.txt", "demo.bfa.txt", "my car.bfa",
                           "docs/inner.Bfa", "docs/inner.bmp", "maps.d/x", "game.pal", "GAME.GPL",
                           "dark.act", "docs/game.png", "game.pal.txt"}) {
    const std::string path = dir.file(name);
    ASSERT_TRUE(gen::writeFile(path, {1})) << path;
  }
  const CompletionCase cases[] = {
      {"-",
       {"--help", "--version", "-O", "-P", "-R", "-a", "-f", "-g", "-h", "-i", "-j", "-k", "-l",
        "-n", "-p", "-r", "-u", "-y"}},
      {"--", {"--help", "--version"}},
      {"-l", {"-l"}},
      // Archives as they are named, in any letter case, and folders.
      {"d", {"demo.bfa", "docs"}},
      {"D", {"DEMO2.BFA"}},
      {"docs/", {"docs/inner.Bfa"}},
      {"m", {"maps.d", "my car.bfa"}},
      {"x", {}},
      // A folder right after -R or -O, alone or in a group, and the word
      // goes on into it.
      {"-Rd", {"-Rdocs/", "[compopt -o nospace]"}},
      {"-aO", {"-aOdocs/", "-aOmaps.d/", "[compopt -o nospace]"}},
      {"-Rdocs/", {"[compopt -o nospace]"}},
      // A palette file or a folder right after -P, alone or in a group.
      {"-P",
       {"-PGAME.GPL", "-Pdark.act", "-Pdocs/", "-Pgame.pal", "-Pmaps.d/", "[compopt -o nospace]"}},
      {"-akPg", {"-akPgame.pal", "[compopt -o nospace]"}},
      {"-Pdocs/", {"-Pdocs/game.png", "-Pdocs/inner.bmp", "[compopt -o nospace]"}},
      // After -i an image's name: no folder, though it holds R or O.
      {"-i", {}},
      {"-iRd", {}},
      {"-aiO", {}},
      {"-jRd", {"-jRdocs/", "[compopt -o nospace]"}},
  };
  for (const CompletionCase& c : cases) {
    std::vector<std::string> offered;
    const test::ProgramResult r = complete(dir.path(), c.word, offered);
    EXPECT_EQ(r.exitStatus, 0) << "'" << c.word << "': " << r.err;
    EXPECT_EQ(r.err, "") << "'" << c.word << "'";
    EXPECT_EQ(offered, c.offered) << "'" << c.word << "'";
  }
}

}  // namespace
}  // namespace tessix
