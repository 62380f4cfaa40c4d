// The menu at a terminal whose window changes: a resize, and a stop and
// continue, draw the screen again at once, with its status text and the
// open question; a small window gets a screen that fits it. The screens are
// read through a terminal emulator resized together with the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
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

std::vector<std::string> rowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The last row with text on it.
std::string lastRow(const std::string& screen) {
  const std::vector<std::string> rows = rowsOf(screen);
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (!row->empty()) return *row;
  }
  return "";
}

// One whole menu screen: the keys once, the status text at the top as given.
bool showsOneMenu(const std::string& screen, const std::string& status) {
  const std::vector<std::string> rows = rowsOf(screen);
  return occurrences(screen, kKeysLine) == 1 && rows.size() > 2 &&
         rows[2].find(status) != std::string::npos;
}

class WindowTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::haveScreenEmulator()) {
      GTEST_SKIP() << "the pyte terminal emulator (python3-pyte) is not installed";
    }
    ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), gen::buildArchive(gen::demoArchive())));
  }
  std::unique_ptr<TerminalRun> start(std::vector<std::string> args = {"demo"}) {
    auto run = std::make_unique<TerminalRun>(args, dir.path());
    EXPECT_TRUE(run->started());
    EXPECT_TRUE(run->waitForScreen(kKeysLine, kWait)) << run->output();
    return run;
  }
  // Resizes the terminal and waits for the screen drawn after it that
  // satisfies shows.
  static bool resizeAndWait(TerminalRun& run, int columns, int rows,
                            const std::function<bool(const std::string&)>& shows) {
    const size_t before = run.output().size();
    run.resize(columns, rows);
    return run.waitForScreen(
        [&](const std::string& screen) { return run.output().size() > before && shows(screen); },
        kWait);
  }
  void makeImageFile(const std::string& name) {
    std::filesystem::create_directories(dir.file("demo"));
    ASSERT_TRUE(gen::writeFile(dir.file("demo/" + name), {1, 2, 3}));
  }
  std::vector<uint8_t> imageFile(const std::string& name) {
    return test::readFileBytes(dir.file("demo/" + name));
  }

  TempDir dir;
};

TEST_F(WindowTerminal, AResizeDrawsTheScreenAgainWithItsStatusAndTheNextKeyActsAsBefore) {
  auto run = start();
  run->type("d");
  ASSERT_TRUE(run->waitForScreen("Output: demo/WHEEL.bmp", kWait)) << run->output();
  for (const auto& [columns, rows] : {std::pair{100, 30}, std::pair{80, 25}}) {
    EXPECT_TRUE(resizeAndWait(*run, columns, rows,
                              [](const std::string& screen) {
                                return showsOneMenu(screen, "Output: demo/WHEEL.bmp") &&
                                       screen.find("Output/Replace directory: demo") !=
                                           std::string::npos;
                              }))
        << columns << "x" << rows << ":\n"
        << run->lastScreen();
  }
  run->type("3");  // acts as it would have: a new screen, the status shown once
  EXPECT_TRUE(run->waitForScreen(
      [](const std::string& screen) {
        return screen.find("Format: PCX") != std::string::npos &&
               showsOneMenu(screen, "Select letter of image");
      },
      kWait))
      << run->lastScreen();
  run->type("\x1b");
  EXPECT_EQ(run->wait(kWait).exitStatus, 0);
  EXPECT_FALSE(test::fileExists(dir.file("demo/WHEEL.pcx")));
}

TEST_F(WindowTerminal, AResizeAtTheQuestionOfOneImageDrawsTheScreenAndTheQuestion) {
  makeImageFile("WHEEL.bmp");
  auto run = start();
  run->type("d");
  ASSERT_TRUE(run->waitForScreen("[y/n]?", kWait)) << run->output();
  EXPECT_TRUE(resizeAndWait(*run, 90, 30, [](const std::string& screen) {
    return showsOneMenu(screen, "Select letter of image") &&
           lastRow(screen) == "  Overwrite file: demo/WHEEL.bmp [y/n]?";
  })) << run->lastScreen();
  run->type("y");  // the answer still stands for the question
  EXPECT_TRUE(run->waitForScreen(
      [](const std::string& screen) { return showsOneMenu(screen, "Output: demo/WHEEL.bmp"); },
      kWait))
      << run->lastScreen();
  EXPECT_NE(imageFile("WHEEL.bmp"), (std::vector<uint8_t>{1, 2, 3}));
  run->type("\x1b");
  EXPECT_EQ(run->wait(kWait).exitStatus, 0);
}

TEST_F(WindowTerminal, AResizeInAPassOverAllPrintsOnlyTheQuestionAgain) {
  makeImageFile("SKYLINE.bmp");
  auto run = start();
  run->type("1");
  const std::string question = "  Overwrite file: demo/SKYLINE.bmp [y/n/a/q]?";
  ASSERT_TRUE(run->waitForScreen(question, kWait)) << run->output();
  EXPECT_TRUE(resizeAndWait(*run, 90, 30, [&](const std::string& screen) {
    return occurrences(screen, question) == 2 && lastRow(screen) == question;
  })) << run->lastScreen();
  EXPECT_EQ(run->count("\x1b[2J"), 1) << "a pass over all images is never cleared away";
  run->type("n");
  const test::ProgramResult result = run->wait(kWait);
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  EXPECT_EQ(imageFile("SKYLINE.bmp"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(test::fileExists(dir.file("demo/WHEEL.bmp"))) << "the pass went on after the answer";
}

// Ctrl+Z at a question, then fg in the shell: the question is on the screen
// again and the answer then given takes effect.
struct StopCase {
  const char* what;
  const char* keys;      // typed to reach the question
  const char* question;  // the question's row
  const char* answer;
  bool drawsTheMenu;  // the menu screen comes back with the question
  bool endsByItself;  // the run ends after the pass
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.what;
}

class WindowStops : public WindowTerminal, public ::testing::WithParamInterface<StopCase> {};

TEST_P(WindowStops, ContinuedAtAQuestionItAsksAgain) {
  if (!test::fileExists("/bin/bash")) GTEST_SKIP() << "no /bin/bash for job control";
  const StopCase& c = GetParam();
  makeImageFile("SKYLINE.bmp");
  TerminalRun shell({"--norc", "--noprofile", "-i"}, dir.path(), "/bin/bash");
  ASSERT_TRUE(shell.started());
  shell.type("PS1='$ '; " + test::tessixPath() + " demo\n");
  ASSERT_TRUE(shell.waitFor(kKeysLine, 1, kWait)) << shell.output();
  shell.type(c.keys);
  ASSERT_TRUE(shell.waitForScreen(c.question, kWait)) << shell.output();
  shell.type("\x1a");
  ASSERT_TRUE(shell.waitForScreen("Stopped", kWait)) << shell.output();
  const size_t before = shell.output().size();
  shell.type("fg\n");
  EXPECT_TRUE(shell.waitForScreen(
      [&](const std::string& screen) {
        const bool menu = c.drawsTheMenu ? showsOneMenu(screen, "Select letter of image") &&
                                               screen.find("Stopped") == std::string::npos
                                         : true;
        return shell.output().size() > before && menu && lastRow(screen) == c.question;
      },
      kWait))
      << "no question after fg:\n"
      << shell.lastScreen();
  shell.type(c.answer);
  EXPECT_TRUE(shell.waitForScreen("Output: demo/SKYLINE.bmp", kWait)) << shell.lastScreen();
  EXPECT_NE(imageFile("SKYLINE.bmp"), (std::vector<uint8_t>{1, 2, 3}));
  if (!c.endsByItself) {
    shell.type("\x1b");
    shell.readFor(0.3);  // a key typed within the wait would make ESC part of a sequence
  }
  shell.type("echo done-$?\n");
  EXPECT_TRUE(shell.waitFor("done-0", 1, kWait)) << shell.output();
  shell.type("exit\n");
  EXPECT_FALSE(shell.wait(kWait).timedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, WindowStops,
    ::testing::Values(StopCase{"OneImage", "a", "  Overwrite file: demo/SKYLINE.bmp [y/n]?", "y",
                               true, false},
                      StopCase{"AllImages", "1", "  Overwrite file: demo/SKYLINE.bmp [y/n/a/q]?",
                               "a", false, true}),
    [](const auto& p) { return std::string(p.param.what); });

// A window too small for the full screen gets the compact one: the status
// text in the top row, every image's letter and name, and the keys; keys
// work there, and the full screen returns when the window grows.
struct SmallWindow {
  int columns;
  int rows;
};

class SmallWindows : public WindowTerminal, public ::testing::WithParamInterface<SmallWindow> {};

TEST_P(SmallWindows, CompactScreenFitsAndKeysWork) {
  const SmallWindow& w = GetParam();
  auto run = start();
  const auto compact = [](const std::string& status, const std::string& format) {
    return [=](const std::string& screen) {
      const std::vector<std::string> rows = rowsOf(screen);
      bool allImages = true;
      for (const char* image :
           {"a>SKYLINE", "b>LOGO", "c>DASHBOAR", "d>WHEEL", "e>WHEEL1", "f>MIRRORLE"}) {
        allImages = allImages && screen.find(image) != std::string::npos;
      }
      return !rows.empty() && rows[0].rfind(status, 0) == 0 && allImages &&
             occurrences(screen, kKeysLine) == 1 && screen.find(format) != std::string::npos &&
             screen.find("-----") == std::string::npos;
    };
  };
  EXPECT_TRUE(resizeAndWait(*run, w.columns, w.rows, compact("Select letter", "Format: BMP")))
      << run->lastScreen();
  run->type("3");
  EXPECT_TRUE(run->waitForScreen(compact("Select letter", "Format: PCX"), kWait))
      << run->lastScreen();
  run->type("d");
  EXPECT_TRUE(run->waitForScreen(compact("Output: demo/WHEEL.pcx", "Format: PCX"), kWait))
      << run->lastScreen();
  EXPECT_TRUE(resizeAndWait(*run, 80, 25,
                            [](const std::string& screen) {
                              return showsOneMenu(screen, "Output: demo/WHEEL.pcx") &&
                                     screen.find("Output/Replace directory: demo") !=
                                         std::string::npos;
                            }))
      << "the full screen, its status kept:\n"
      << run->lastScreen();
  run->type("\x1b");
  EXPECT_EQ(run->wait(kWait).exitStatus, 0);
  EXPECT_TRUE(test::fileExists(dir.file("demo/WHEEL.pcx")));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallWindows,
                         ::testing::Values(SmallWindow{40, 10}, SmallWindow{60, 20}),
                         [](const auto& p) {
                           return std::to_string(p.param.columns) + "x" +
                                  std::to_string(p.param.rows);
                         });

// Below the compact screen a notice names the size that holds it (the
// demo's: 20 columns, 16 rows, as the README says), broken between words.
TEST_F(WindowTerminal, BelowTheCompactScreenANoticeSaysSoAndKeysStillWork) {
  auto run = start();
  const auto tooSmall = [](const std::string& screen) {
    const std::vector<std::string> rows = rowsOf(screen);
    return rows.size() >= 2 && rows[0] == "Window too small (30x4):" &&
           rows[1] == "tessix needs 20x16";
  };
  EXPECT_TRUE(resizeAndWait(*run, 30, 4, tooSmall)) << run->lastScreen();
  run->type("3");
  const size_t before = run->output().size();
  EXPECT_TRUE(run->waitForScreen(
      [&](const std::string& screen) { return run->output().size() > before && tooSmall(screen); },
      kWait));
  EXPECT_TRUE(resizeAndWait(*run, 80, 25, [](const std::string& screen) {
    return showsOneMenu(screen, "Select letter") && screen.find("Format: PCX") != std::string::npos;
  })) << run->lastScreen();
  run->type("\x1b");
  EXPECT_EQ(run->wait(kWait).exitStatus, 0);
}

// A check run has no output mode to switch to: its key line, full and
// compact, offers no key 2, and the key changes nothing.
TEST_F(WindowTerminal, CheckModeOffersNoKeyTwo) {
  std::filesystem::create_directories(dir.file("demo"));
  auto run = start({"-nr", "demo"});
  const auto fullCheck = [](const std::string& screen) {
    return showsOneMenu(screen, "Select letter") &&
           screen.find("Mode: CHECK") != std::string::npos &&
           lastRow(screen) == "       1>Replace All     3>BMP/PCX/PNG     ESC>Quit";
  };
  EXPECT_TRUE(run->waitForScreen(fullCheck, kWait)) << run->lastScreen();
  EXPECT_TRUE(resizeAndWait(*run, 40, 10, [](const std::string& screen) {
    return screen.find("Mode: CHECK") != std::string::npos && occurrences(screen, kKeysLine) == 1 &&
           screen.find("-----") == std::string::npos;
  })) << run->lastScreen();
  EXPECT_EQ(run->lastScreen().find("2>"), std::string::npos) << run->lastScreen();
  run->type("2");
  EXPECT_TRUE(resizeAndWait(*run, 80, 25, fullCheck)) << run->lastScreen();
  run->type("\x1b");
  EXPECT_EQ(run->wait(kWait).exitStatus, 0);
}

}  // namespace
}  // namespace tessix
