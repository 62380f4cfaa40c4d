// tessix at a real (pseudo-)terminal: keys one at a time without echo while
// the menu runs, cursor and function keys read whole and ignored, a lone
// ESC quits, and the terminal's modes come back on every way out, a fault
// of the processor's too.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gen/archive_builder.h"
#include "platform/console.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/terminal_run.h"

namespace tessix {
namespace {

using test::kKeysLine;
using test::kWait;
using test::TempDir;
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
        << "no new screen after " << ::testing::PrintToString(std::string(bytes)) << ":\n"
        << run.output();
  }

  TempDir dir;
};

TEST_F(ConsoleTerminal, KeyModeWhileTheMenuRunsAndRestoredAfterEsc) {
  auto run = start();
  const termios during = run->modes();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "keys one at a time without echo";
  EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl+C must still interrupt";
  EXPECT_NE(run->output().find("\x1b[H\x1b[2J"), std::string::npos)
      << "the screen is cleared on a terminal";

  run->type("\x1b");
  const test::ProgramResult result = run->wait(kWait);
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  EXPECT_TRUE(test::sameModes(run->modes(), run->modesBefore()));
  EXPECT_FALSE(test::fileExists(dir.file("demo")));
}

TEST_F(ConsoleTerminal, CursorAndFunctionKeysAreIgnoredWhole) {
  auto run = start();
  typeAndExpectRedraw(*run, "\x1b[A");     // cursor up
  typeAndExpectRedraw(*run, "\x1bOP");     // F1 in application mode
  typeAndExpectRedraw(*run, "\x1b[1;5C");  // Ctrl+cursor right
  typeAndExpectRedraw(*run, "\x1b[15~");   // F5
  typeAndExpectRedraw(*run, "\x1b[[A");    // F1 on the Linux console
  typeAndExpectRedraw(*run,
                      "\x1b"
                      "a");  // Alt+a: no pass over image a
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
  // A plain file where the directory goes; the archive is named with its
  // extension, since a file named as typed is the archive.
  ASSERT_TRUE(gen::writeFile(dir.file("demo"), {0}));
  auto run = start({"demo.bfa"});
  run->type("a");
  const test::ProgramResult result = run->wait(kWait);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.out.find("Error: menu() Making Output Directory: demo"), std::string::npos)
      << result.out;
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
  shell.readFor(0.3);  // a key typed within the wait would make ESC part of a sequence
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

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.what;
}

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
                         [](const auto& p) {
                           return std::string(p.param.typed ? "CtrlC" : p.param.what);
                         });

// A fault of the processor in key mode (here a write to a page that may not
// be written): the terminal comes back, and the fault still ends the
// process as it would have, by its own signal, or reaches a sanitizer,
// which reports it at its own address.
TEST(ConsoleFault, AProcessorFaultRestoresTheTerminalAndStaysTheFault) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  test::ProgramRun run;
  run.timeoutSeconds = kWait;
  const test::ProgramResult result = test::runInChild(run, [&] {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(master);
    auto console = makeHostConsole();
    console->enterKeyMode();
    termios keys{};
    if (tcgetattr(STDIN_FILENO, &keys) != 0 || (keys.c_lflag & ICANON) != 0)
      return 3;  // no key mode
    *static_cast<volatile int*>(page) = 1;
    return 4;  // the fault went by
  });
  termios after{};
  tcgetattr(slave, &after);
  close(master);
  close(slave);
  munmap(page, 4096);
  ASSERT_FALSE(result.timedOut);
  EXPECT_TRUE(test::sameModes(after, before)) << "the terminal is restored";
  if (result.err.find("SEGV on unknown address") == std::string::npos) {
    EXPECT_EQ(result.termSignal, SIGSEGV) << "exit status " << result.exitStatus << "\n"
                                          << result.err;
  } else {
    // AddressSanitizer's report; it then exits or aborts, as it is set to.
    char address[32];
    std::snprintf(address, sizeof address, "%lx", reinterpret_cast<unsigned long>(page));
    EXPECT_TRUE(result.exitStatus > 0 || result.termSignal == SIGABRT) << result.exitStatus;
    EXPECT_NE(result.err.find(address), std::string::npos)
        << "the report names the fault's own address " << address << ":\n"
        << result.err;
  }
}

}  // namespace
}  // namespace tessix
