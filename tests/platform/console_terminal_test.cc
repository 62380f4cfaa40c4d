// tessix at a real (pseudo-)terminal: keys one at a time without echo while
// the menu runs, cursor and function keys read whole and ignored, a lone
// ESC quits, and the terminal's modes come back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "gen/archive_builder.h"
#include "support/temp_dir.h"
#include "support/terminal_run.h"

namespace tessix {
namespace {

using test::TempDir;
using test::kKeysLine;
using test::kWait;
using test::TerminalRun;

class ConsoleTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), gen::buildArchive(gen::demoArchive())));
  }
  // Starts tessix on the demo archive and waits for its first screen.
  std::unique_ptr<TerminalRun> start(std::vector<std::string> args = {"demo"}) {
    auto run = std::make_unique<TerminalRun>(args, dir.path());
    EXPECT_TRUE(run->started());
    EXPECT_TRUE(run->waitFor(kKeysLine, 1, kWait)) << run->output();
    return run;
  }
  // Types bytes and waits for the screen to be drawn once more.
  static void typeAndExpectRedraw(TerminalRun& run, std::string_view bytes) {
    const int screens = run.count(kKeysLine);
    run.type(bytes);
    EXPECT_TRUE(run.waitFor(kKeysLine, screens + 1, kWait))
        << "no new screen after " << ::testing::PrintToString(std::string(bytes)) << ":\n" << run.output();
  }

  TempDir dir;
};

TEST_F(ConsoleTerminal, KeyModeWhileTheMenuRunsAndRestoredAfterEsc) {
  auto run = start();
  const termios during = run->modes();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "keys one at a time without echo";
  EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl+C must still interrupt";
  EXPECT_NE(run->output().find("\x1b[H\x1b[2J"), std::string::npos) << "the screen is cleared on a terminal";

  run->type("\x1b");
  const test::ProgramResult result = run->wait(kWait);
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  EXPECT_TRUE(test::sameModes(run->modes(), run->modesBefore()));
  EXPECT_FALSE(test::fileExists(dir.file("demo")));
}

TEST_F(ConsoleTerminal, CursorAndFunctionKeysAreIgnoredWhole) {
  auto run = start();
  typeAndExpectRedraw(*run, "\x1b[A");      // cursor up
  typeAndExpectRedraw(*run, "\x1bOP");      // F1 in application mode
  typeAndExpectRedraw(*run, "\x1b[1;5C");   // Ctrl+cursor right
  typeAndExpectRedraw(*run, "\x1b[15~");    // F5
  typeAndExpectRedraw(*run, "\x1b[[A");     // F1 on the Linux console
  typeAndExpectRedraw(*run, "\x1b" "a");    // Alt+a: no pass over image a
  // A sequence that never ends is ended by the wait; its bytes are no keys.
  typeAndExpectRedraw(*run, "\x1b[1");
  run->readFor(0.3);
  EXPECT_EQ(run->output().find("Output:"), std::string::npos) << run->output();
  EXPECT_EQ(run->output().find("Overwrite"), std::string::npos);

  run->type("\x1b");
  const test::ProgramResult result = run->wait(kWait);
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  EXPECT_FALSE(test::fileExists(dir.file("demo"))) << "no key above started a pass";
  EXPECT_TRUE(test::sameModes(run->modes(), run->modesBefore()));
}

TEST_F(ConsoleTerminal, KeysAfterAnIgnoredSequenceStillCount) {
  auto run = start();
  // ESC [ then a control byte: the sequence ends there and Enter is a key of its own.
  const int screens = run->count(kKeysLine);
  run->type("\x1b[\r");
  EXPECT_TRUE(run->waitFor(kKeysLine, screens + 2, kWait)) << run->output();
  typeAndExpectRedraw(*run, "d");  // a pass over image d, then the screen again
  run->type("\x1b");
  EXPECT_EQ(run->wait(kWait).exitStatus, 0);
  EXPECT_TRUE(test::fileExists(dir.file("demo/WHEEL.bmp")));
}

TEST_F(ConsoleTerminal, OverwriteQuestionTakesOneKeyWithoutEnter) {
  std::filesystem::create_directory(dir.file("demo"));
  ASSERT_TRUE(gen::writeFile(dir.file("demo/WHEEL.bmp"), {1, 2, 3}));
  auto run = start();
  run->type("d");
  ASSERT_TRUE(run->waitFor("[y/n]?", 1, kWait)) << run->output();
  run->type("\x1b[B");  // an arrow key is no answer
  run->readFor(0.2);
  typeAndExpectRedraw(*run, "n");
  EXPECT_EQ(test::readFileBytes(dir.file("demo/WHEEL.bmp")), (std::vector<uint8_t>{1, 2, 3}));
  run->type("\x1b");
  EXPECT_EQ(run->wait(kWait).exitStatus, 0);
}

TEST_F(ConsoleTerminal, FatalErrorRestoresTheTerminal) {
  ASSERT_TRUE(gen::writeFile(dir.file("demo"), {0}));  // a plain file where the directory goes
  auto run = start();
  run->type("a");
  const test::ProgramResult result = run->wait(kWait);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.out.find("Error: menu() Making Output Directory: demo"), std::string::npos) << result.out;
  EXPECT_TRUE(test::sameModes(run->modes(), run->modesBefore()));
}

TEST_F(ConsoleTerminal, StoppedFromAShellAndContinuedItDrawsTheScreenAgain) {
  if (!test::fileExists("/bin/bash")) GTEST_SKIP() << "no /bin/bash for job control";
  // A shell with job control, so that Ctrl+Z really stops tessix.
  TerminalRun shell({"--norc", "--noprofile", "-i"}, dir.path(), "/bin/bash");
  ASSERT_TRUE(shell.started());
  shell.type("PS1='$ '; " + test::tessixPath() + " demo\n");
  ASSERT_TRUE(shell.waitFor(kKeysLine, 1, kWait)) << shell.output();
  shell.type("\x1a");
  ASSERT_TRUE(shell.waitFor("Stopped", 1, kWait)) << shell.output();
  shell.type("fg\n");
  EXPECT_TRUE(shell.waitFor(kKeysLine, 2, kWait)) << "no screen after fg:\n" << shell.output();
  shell.type("\x1b");  // quits at once: key mode is back
  shell.readFor(0.3);   // a key typed within the wait would make ESC part of a sequence
  shell.type("echo done-$?\n");
  EXPECT_TRUE(shell.waitFor("done-0", 1, kWait)) << shell.output();
  shell.type("exit\n");
  EXPECT_FALSE(shell.wait(kWait).timedOut);
}

// Each signal restores the terminal and then ends tessix as it would have.
struct SignalCase {
  const char* what;
  int signal;
  const char* typed;  // typed at the terminal instead of sent, when set
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.what; }

class ConsoleSignals : public ConsoleTerminal, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ConsoleSignals, RestoreThenEndAsTheSignalWould) {
  const SignalCase& c = GetParam();
  auto run = start();
  ASSERT_EQ(run->modes().c_lflag & ICANON, 0u);
  if (c.typed != nullptr) {
    run->type(c.typed);
  } else {
    kill(run->pid(), c.signal);
  }
  const test::ProgramResult result = run->wait(kWait);
  EXPECT_FALSE(result.timedOut) << c.what;
  EXPECT_EQ(result.termSignal, c.signal) << c.what;
  EXPECT_TRUE(test::sameModes(run->modes(), run->modesBefore())) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignals,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM, nullptr},
                                           SignalCase{"SIGHUP", SIGHUP, nullptr},
                                           SignalCase{"SIGINT", SIGINT, nullptr},
                                           SignalCase{"Ctrl+C", SIGINT, "\x03"}),
                         [](const auto& p) { return std::string(p.param.typed ? "CtrlC" : p.param.what); });

}  // namespace
}  // namespace tessix
