// The user's terminal is left as it was found, however tessix ends, when it
// runs as a shell runs it (a job in the terminal's foreground group, under a
// session leader); suspending and resuming it hands the terminal back while
// it is stopped; and nothing an archive or the command line holds reaches
// the terminal as a control sequence.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/terminal_run.h"

namespace tessix {
namespace {

using test::kKeysLine;
using test::kWait;
using test::TempDir;
using test::TerminalRun;

std::unique_ptr<TerminalRun> startJob(const TempDir& dir, const std::string& archive = "demo") {
  auto run = std::make_unique<TerminalRun>(std::vector<std::string>{archive}, dir.path(),
                                           TerminalRun::Start::ShellJob);
  EXPECT_TRUE(run->started());
  EXPECT_FALSE(run->sttySettingsBefore().empty());
  EXPECT_TRUE(run->waitFor(kKeysLine, 1, kWait)) << run->output();
  return run;
}

bool inKeyMode(const TerminalRun& run) {
  return (run.modes().c_lflag & (ICANON | ECHO)) == 0;
}

// Waits until the terminal is in key mode again (true) or the time runs out.
bool waitForKeyMode(const TerminalRun& run) {
  for (int i = 0; i < kWait * 100 * test::timeoutScale(); ++i) {
    if (inKeyMode(run)) return true;
    poll(nullptr, 0, 10);
  }
  return false;
}

struct Ending {
  const char* name;
  const char* typed;  // typed at the menu, or
  int signal;         // sent to tessix while the menu waits for a key
  int exitStatus;     // or the status it ends with
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

class TerminalEndings : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalEndings, LeaveTheSettingsAsSttyFoundThem) {
  const Ending& e = GetParam();
  if (test::underValgrind() && (e.signal == SIGSTKFLT || e.signal == SIGSYS)) {
    GTEST_SKIP()
        << "Valgrind keeps SIGSTKFLT for itself and fails on a SIGSYS that a handler takes";
  }
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), gen::buildArchive(gen::demoArchive())));
  if (e.exitStatus == 1) {
    // No directory can be made; the archive is named with its extension,
    // since a file named as typed is the archive.
    ASSERT_TRUE(gen::writeFile(dir.file("demo"), {0}));
  }
  auto run = startJob(dir, e.exitStatus == 1 ? "demo.bfa" : "demo");
  ASSERT_TRUE(inKeyMode(*run));
  if (e.typed != nullptr) {
    run->type(e.typed);
  } else {
    // Valgrind takes a fault's signal (SIGILL, SIGTRAP, ...) sent by kill
    // while the program runs its own code into a queue of its own, which it
    // empties only at its next look: a program that has gone to sleep in
    // poll meanwhile never gets it. So the signal is sent once tessix
    // sleeps in its wait for a key, as a user's would be.
    ASSERT_TRUE(run->waitForKeyWait(kWait));
    kill(run->tessixPid(), e.signal);
  }
  const test::ProgramResult result = run->wait(kWait);
  ASSERT_FALSE(result.timedOut) << result.out;
  if (e.signal != 0) {
    EXPECT_EQ(result.termSignal, e.signal) << "the signal must end tessix as it would have";
  } else {
    EXPECT_EQ(result.exitStatus, e.exitStatus) << result.out;
  }
  EXPECT_EQ(run->sttySettings(), run->sttySettingsBefore());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TerminalEndings,
    ::testing::Values(
        Ending{"Esc", "\x1b", 0, 0}, Ending{"FatalError", "a", 0, 1},
        Ending{"SIGINT", nullptr, SIGINT, 0}, Ending{"SIGTERM", nullptr, SIGTERM, 0},
        Ending{"SIGHUP", nullptr, SIGHUP, 0}, Ending{"CtrlC", "\x03", SIGINT, 0},
        Ending{"CtrlBackslash", "\x1c", SIGQUIT, 0},
        // Every other signal whose default action ends the run.
        Ending{"SIGUSR1", nullptr, SIGUSR1, 0}, Ending{"SIGUSR2", nullptr, SIGUSR2, 0},
        Ending{"SIGALRM", nullptr, SIGALRM, 0}, Ending{"SIGPIPE", nullptr, SIGPIPE, 0},
        Ending{"SIGXCPU", nullptr, SIGXCPU, 0}, Ending{"SIGXFSZ", nullptr, SIGXFSZ, 0},
        Ending{"SIGVTALRM", nullptr, SIGVTALRM, 0}, Ending{"SIGPROF", nullptr, SIGPROF, 0},
        Ending{"SIGIO", nullptr, SIGIO, 0}, Ending{"SIGPWR", nullptr, SIGPWR, 0},
        Ending{"SIGSTKFLT", nullptr, SIGSTKFLT, 0}, Ending{"SIGSYS", nullptr, SIGSYS, 0},
        Ending{"SIGTRAP", nullptr, SIGTRAP, 0}, Ending{"SIGABRT", nullptr, SIGABRT, 0},
        Ending{"SIGILL", nullptr, SIGILL, 0}, Ending{"SIGRTMIN", nullptr, SIGRTMIN, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TerminalSuspend, SettingsAreTheUsersWhileStoppedAndKeyModeAfterResume) {
  if (test::underValgrind()) {
    // Valgrind never stops the process it runs: a stop signal's default
    // action is ignored under it, so there is no suspend to look at.
    GTEST_SKIP() << "Valgrind does not stop a process on SIGTSTP";
  }
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), gen::buildArchive(gen::demoArchive())));
  auto run = startJob(dir);
  ASSERT_TRUE(inKeyMode(*run));

  run->type("\x1a");  // Ctrl+Z: the terminal sends SIGTSTP to the foreground job
  ASSERT_TRUE(run->waitForStop(kWait)) << "Ctrl+Z must stop tessix";
  EXPECT_EQ(run->sttySettings(), run->sttySettingsBefore()) << "restored while stopped";

  kill(run->tessixPid(), SIGCONT);
  EXPECT_TRUE(waitForKeyMode(*run)) << "key mode again after resuming";
  // The menu still answers keys: 3 switches the format and redraws.
  const int screens = run->count(kKeysLine);
  run->type("3");
  EXPECT_TRUE(run->waitFor("Format: PCX", 1, kWait)) << run->output();
  EXPECT_GT(run->count(kKeysLine), screens);

  // A second suspend works like the first.
  kill(run->tessixPid(), SIGTSTP);
  ASSERT_TRUE(run->waitForStop(kWait));
  EXPECT_EQ(run->sttySettings(), run->sttySettingsBefore());
  kill(run->tessixPid(), SIGCONT);
  EXPECT_TRUE(waitForKeyMode(*run));

  run->type("\x1b");
  const test::ProgramResult result = run->wait(kWait);
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  EXPECT_EQ(run->sttySettings(), run->sttySettingsBefore());
  EXPECT_FALSE(test::fileExists(dir.file("demo"))) << "no key above started a pass";
}

TEST(TerminalKeys, ASequenceArrivingInPiecesWithinTheWaitIsOneKey) {
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), gen::buildArchive(gen::demoArchive())));
  auto run = startJob(dir);
  // Cursor up, one byte per write, 5 ms apart: not ESC (quit), not 'A'
  // (image a), one ignored key and one new screen.
  const int screens = run->count(kKeysLine);
  for (const char* piece : {"\x1b", "[", "A"}) {
    run->type(piece);
    poll(nullptr, 0, 5);
  }
  EXPECT_TRUE(run->waitFor(kKeysLine, screens + 1, kWait)) << run->output();
  run->readFor(0.3);
  EXPECT_EQ(run->count(kKeysLine), screens + 1) << run->output();
  EXPECT_EQ(run->output().find("Output:"), std::string::npos);
  run->type("\x1b");
  const test::ProgramResult result = run->wait(kWait);
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  EXPECT_FALSE(test::fileExists(dir.file("demo"))) << "'A' must not have started a pass";
}

// Names an archive could carry to attack the terminal or the file system.
gen::GenArchive hostileNames() {
  gen::GenArchive a;
  for (const char* name : {"\x1b]0;owned\x07", "\x1b[2J\x1b[H",
                           "\x9b"
                           "31mRED",
                           "../../up", "a/b\\c", "\x7f\x08\x08", "CLEAN"}) {
    a.images.push_back(gen::drawnImage(name, 3, 2, 8, 4, 7));
  }
  return a;
}

// What tessix printed, with the screen clears it sends to a terminal and
// the line ends taken out, must be plain printable text.
void expectPlainText(std::string out, const std::string& what) {
  for (const std::string clear : {"\x1b[H\x1b[2J"}) {
    for (size_t at = out.find(clear); at != std::string::npos; at = out.find(clear))
      out.erase(at, clear.size());
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == '\n' || b == '\r') continue;
    ASSERT_TRUE(b >= 32 && b < 127) << what << ": byte " << unsigned{b} << " at " << i << " in:\n"
                                    << out;
  }
}

TEST(TerminalText, ArchiveNamesNeverReachTheScreenAsControlBytes) {
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("evil.bfa"), gen::buildArchive(hostileNames())));

  test::ProgramRun list;
  list.args = {"-l", "evil"};
  list.cwd = dir.path();
  const test::ProgramResult listed = test::runTessix(list);
  EXPECT_EQ(listed.exitStatus, 0) << listed.out;
  expectPlainText(listed.out, "the list");

  // The menu through a pipe: output all images, then the screen once more.
  test::ProgramRun menu;
  menu.args = {"evil"};
  menu.cwd = dir.path();
  menu.input = "1";
  const test::ProgramResult piped = test::runTessix(menu);
  EXPECT_EQ(piped.exitStatus, 0) << piped.out;
  expectPlainText(piped.out, "the piped menu");

  // Every file went into the image directory, under a name without a path.
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    made.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
  }
  EXPECT_EQ(made.size(), 2u + 7u) << ::testing::PrintToString(made);
  for (const std::string& path : made) {
    if (path == "evil.bfa" || path == "evil") continue;
    EXPECT_TRUE(path.starts_with("evil/") && path.find('/', 5) == std::string::npos) << path;
    expectPlainText(path, "a file name");
  }

  // The menu on a terminal, with the images replaced from what was written
  // (which holds what the archive does: each image's line says so).
  TerminalRun run({"-r", "evil"}, dir.path());
  ASSERT_TRUE(run.waitFor(kKeysLine, 1, kWait)) << run.output();
  run.type("1");
  const test::ProgramResult shown = run.wait(kWait);
  EXPECT_EQ(shown.exitStatus, 0) << shown.out;
  EXPECT_EQ(run.count("Unchanged: "), 7) << shown.out;
  expectPlainText(shown.out, "the menu on a terminal");
}

// A directory name with ESC, CR, BEL and a C1 CSI byte, and how every text
// of tessix shows it.
const std::string kHostileDir = "o\x1b[2J\r\x07\x9b";
const std::string kShownDir = "o\\x1B[2J\\x0D\\x07\\x9B";

gen::GenArchive twoSmallImages() {
  gen::GenArchive a;
  a.images.push_back(gen::drawnImage("SKY", 5, 3, 8, 16, 3));
  a.images.push_back(gen::drawnImage("DASH", 4, 2, 24, 0, 5));
  return a;
}

// Output sent through a pipe: line ends are tessix's own "\n" only, and no
// other byte that a terminal acts on is there.
void expectNoControlBytes(const std::string& out, const std::string& what) {
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    ASSERT_FALSE((b < 32 && b != '\n') || b == 127 || (b >= 0x80 && b <= 0x9f))
        << what << ": byte " << unsigned{b} << " at " << i << " in:\n"
        << out;
  }
}

TEST(TerminalText, CommandLinePathsReachTheScreenOnlyAsPrintableText) {
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("arc.bfa"), gen::buildArchive(twoSmallImages())));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int exitStatus;
    std::string shows;  // a text the output holds
  };
  // In this order: the directory is made by the first output.
  const Case cases[] = {
      {"list of a missing archive",
       {"-l", "x\x1b]0;TITLE\x07\x1b[2J"},
       "",
       1,
       "\nError: main() Opening file: x\\x1B]0;TITLE\\x07\\x1B[2J.bfa (No such file or "
       "directory)\n"},
      {"missing replace directory",
       {"-r", "-R" + kHostileDir, "arc"},
       "",
       1,
       "\nError: main() Opening Directory: " + kShownDir + " (No such file or directory)\n"},
      {"output", {"-a", "-O" + kHostileDir, "arc"}, "", 0, "\nOutput: " + kShownDir + "/SKY.bmp\n"},
      {"overwrite question",
       {"-a", "-O" + kHostileDir, "arc"},
       "nq",
       0,
       "\n  Overwrite file: " + kShownDir + "/DASH.bmp [y/n/a/q]?"},
      {"replaced from what it holds",
       {"-a", "-R" + kHostileDir, "arc"},
       "",
       0,
       "\nUnchanged: SKY - " + kShownDir + "/SKY.bmp holds the archive's bytes\n"},
      {"refused",
       {"-ap", "-R" + kHostileDir, "arc"},
       "",
       0,
       "\nNOT replaced: DASH - Can't open file: " + kShownDir + "/DASH.pcx\n"},
      {"directory that can't be made",
       {"-a", "-O" + kHostileDir + "/no/such", "arc"},
       "",
       1,
       "\nError: menu() Making Output Directory: " + kShownDir +
           "/no/such (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    test::ProgramRun run;
    run.args = c.args;
    run.input = c.input;
    run.cwd = dir.path();
    const test::ProgramResult result = test::runTessix(run);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.what << ":\n" << result.out;
    EXPECT_NE(result.out.find(c.shows), std::string::npos) << c.what << ":\n" << result.out;
    expectNoControlBytes(result.out, c.what);
  }
  // The files keep their real names.
  EXPECT_TRUE(test::fileExists(dir.file(kHostileDir + "/SKY.bmp")));
}

// The menu on a terminal, its screen read through a terminal emulator: the
// directory line, the status box and the overwrite question show the
// directory as printable text, and nothing in it moved or cleared the screen.
TEST(TerminalText, TheMenuShowsACommandLinePathAsPrintableText) {
  if (!test::haveScreenEmulator())
    GTEST_SKIP() << "the pyte terminal emulator (python3-pyte) is not installed";
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("arc.bfa"), gen::buildArchive(twoSmallImages())));
  TerminalRun run({"-O" + kHostileDir, "arc"}, dir.path());
  auto shows = [](const std::string& screen, const std::string& row) {
    return ("\n" + screen + "\n").find("\n" + row + "\n") != std::string::npos;
  };
  ASSERT_TRUE(run.waitFor(kKeysLine, 1, kWait)) << run.output();
  std::string screen = test::screenText(run.output());
  EXPECT_TRUE(shows(screen, "  Output/Replace directory: " + kShownDir)) << screen;
  EXPECT_TRUE(
      shows(screen, "  a>SKY           (  5*3    8 bit)          b>DASH          (  4*2   24 bit)"))
      << screen;

  run.type("a");
  ASSERT_TRUE(run.waitFor(kKeysLine, 2, kWait)) << run.output();
  screen = test::screenText(run.output());
  EXPECT_TRUE(shows(screen, "  Output: " + kShownDir + "/SKY.bmp")) << screen;

  run.type("a");
  ASSERT_TRUE(run.waitFor("[y/n]?", 1, kWait)) << run.output();
  screen = test::screenText(run.output());
  EXPECT_TRUE(shows(screen, "  Overwrite file: " + kShownDir + "/SKY.bmp [y/n]?")) << screen;
  EXPECT_TRUE(shows(screen, "  Output/Replace directory: " + kShownDir))
      << "the screen is as drawn:\n"
      << screen;

  run.type("n\x1b");
  const test::ProgramResult result = run.wait(kWait);
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  expectPlainText(result.out, "the menu on a terminal");
}

}  // namespace
}  // namespace tessix
