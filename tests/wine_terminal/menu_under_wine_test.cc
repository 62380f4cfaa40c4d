// The Windows tessix.exe at a terminal, as a user runs it there under Wine.
// Wine gives a console program started on a terminal a real console: it
// turns what is typed into console key events and draws the console's
// screen buffer on the terminal with its own control sequences (only the
// cells that changed). So these tests type at a pseudo-terminal and read
// the screen through a terminal emulator, never the bytes: a screen is what
// the user sees. One Wine start per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/terminal_run.h"

namespace tessix {
namespace {

using test::kKeysLine;
using test::kWait;
using test::TempDir;
using test::TerminalRun;

// Seconds Wine may take to show the first screen: its first start in a new
// prefix sets the prefix up first.
constexpr double kStartWait = 90;

const std::string kPrompt =
    "Select letter of image to process, ESC to Quit or 1 to process All images";

// The menu of the demo archive as the terminal shows it: the status box with
// the status text, the images, the mode line and the keys, from the top row.
std::string menuScreen(const std::string& status, const std::string& mode,
                       const std::string& format) {
  const std::string line = "  " + std::string(73, '-');
  std::string modeLine = "                         Mode: " + mode;
  modeLine.resize(41, ' ');
  return "\n" + line + "\n  " + status + "\n" + line +
         "\n"
         "\n"
         "  Output/Replace directory: demo\n"
         "\n"
         "  a>SKYLINE       (320*200  8 bit)          b>LOGO          ( 64*32   4 bit)\n"
         "  c>DASHBOAR      (160*120 24 bit)          d>WHEEL         ( 13*9    8 bit)\n"
         "  e>WHEEL1        ( 13*9    8 bit)          f>MIRRORLE      (  7*5   24 bit)\n"
         "\n" +
         modeLine + "Format: " + format +
         "\n"
         "\n"
         "       1>" +
         (mode == "OUTPUT" ? "Output  All" : "Replace All") +
         "     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit";
}

// The screen without the empty rows below what was drawn.
std::string drawnPart(std::string screen) {
  while (!screen.empty() && screen.back() == '\n') screen.pop_back();
  return screen;
}

// The names in the folder, sorted, with a space between.
std::string names(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  std::string all;
  for (const std::string& name : found) all += (all.empty() ? "" : " ") + name;
  return all;
}

class WineTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::haveScreenEmulator())
      GTEST_SKIP() << "the pyte terminal emulator (python3-pyte) is not installed";
    ASSERT_TRUE(test::fileExists(TESSIX_WINDOWS_EXE))
        << TESSIX_WINDOWS_EXE << ": build the windows preset first";
    test::writeFileBytes(dir.file("demo.bfa"),
                         test::readFileBytes(TESSIX_SOURCE_DIR "/samples/demo.bfa"));
  }

  // Starts tessix.exe on the demo archive as a shell starts a job, through
  // Wine with its messages off, and waits for the first screen.
  void start() {
    run = std::make_unique<TerminalRun>(
        std::vector<std::string>{"WINEPREFIX=" TESSIX_WINE_PREFIX, "WINEDEBUG=-all",
                                 "WINEDLLOVERRIDES=mscoree,mshtml=", TESSIX_WINE,
                                 TESSIX_WINDOWS_EXE, "demo"},
        dir.path(), TerminalRun::Start::ShellJob, "env");
    ASSERT_TRUE(run->started());
    ASSERT_TRUE(run->waitForScreen(kKeysLine, kStartWait)) << "no menu from tessix.exe:\n"
                                                           << run->lastScreen();
  }

  // Types the keys and waits until the whole screen is `expected`.
  void typeAndExpectScreen(std::string_view keys, const std::string& expected) {
    run->type(keys);
    EXPECT_TRUE(run->waitForScreen(
        [&](const std::string& screen) { return drawnPart(screen) == expected; }, kWait))
        << "after " << ::testing::PrintToString(std::string(keys)) << " the screen is\n"
        << run->lastScreen() << "\ninstead of\n"
        << expected;
  }

  // Types the keys and waits until the screen shows the text.
  void typeAndExpectText(std::string_view keys, std::string_view text) {
    run->type(keys);
    EXPECT_TRUE(run->waitForScreen(text, kWait))
        << "after " << ::testing::PrintToString(std::string(keys)) << " no " << text
        << " on the screen:\n"
        << run->lastScreen();
  }

  // Waits for tessix.exe to end, then checks how it ended and that the
  // terminal's settings are the user's again.
  void expectEnd(int exitStatus) {
    const test::ProgramResult result = run->wait(kWait);
    ASSERT_FALSE(result.timedOut) << "tessix.exe did not end:\n" << run->screen();
    EXPECT_EQ(result.exitStatus, exitStatus) << run->screen();
    EXPECT_EQ(run->sttySettings(), run->sttySettingsBefore())
        << "the terminal is left as it was found";
  }

  TempDir dir;
  std::unique_ptr<TerminalRun> run;
};

// Cursor, editing and function keys as terminals send them; Wine makes each
// one key event without a character. Any of them taken as ESC would end the
// run, as a letter or digit would change the screen.
constexpr const char* kKeysWithoutCharacter =
    "\x1b[A\x1b[B\x1b[C\x1b[D"           // cursor keys
    "\x1bOA\x1bOD"                       // cursor keys in application mode
    "\x1b[1;5C\x1b[1;2A"                 // Ctrl+right, Shift+up
    "\x1b[H\x1b[F\x1b[2~\x1b[3~"         // Home, End, Insert, Delete
    "\x1b[5~\x1b[6~"                     // Page up, Page down
    "\x1bOP\x1bOQ\x1bOR\x1bOS"           // F1 to F4
    "\x1b[15~\x1b[17~\x1b[21~\x1b[24~";  // F5, F6, F10, F12

TEST_F(WineTerminal, MenuKeysActAndKeysWithoutACharacterAreIgnored) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string first = menuScreen(kPrompt, "OUTPUT", "BMP");
  EXPECT_TRUE(run->waitForScreen(
      [&](const std::string& screen) { return drawnPart(screen) == first; }, kWait))
      << run->lastScreen();

  // Each screen replaces the last one whole: the console's screen is cleared.
  typeAndExpectScreen(std::string(kKeysWithoutCharacter) + "3",
                      menuScreen(kPrompt, "OUTPUT", "PCX"));
  EXPECT_FALSE(test::fileExists(dir.file("demo"))) << "no key above started a pass";
  typeAndExpectScreen("2", menuScreen(kPrompt, "REPLACE", "PCX"));
  typeAndExpectScreen("2", menuScreen(kPrompt, "OUTPUT", "PCX"));
  // A capital letter does what its small letter does.
  typeAndExpectScreen("C", menuScreen("Output: demo\\DASHBOAR.pcx", "OUTPUT", "PCX"));
  const std::vector<uint8_t> pcx = test::readFileBytes(dir.file("demo/DASHBOAR.pcx"));
  ASSERT_FALSE(pcx.empty());
  EXPECT_EQ(pcx[0], 0x0a) << "a PCX file";

  // Wine sends ESC as a key event with character 0: it quits all the same.
  run->type("\x1b");
  expectEnd(0);
  EXPECT_EQ(names(dir.file("demo")), "DASHBOAR.pcx");
}

// Swaps the first pixel of an 8-bit BMP file's pixel rows with the first
// one after it that holds another palette index: a picture still made of
// the image's own colours, and no longer the image.
void editPixels(const std::string& path) {
  std::vector<uint8_t> bmp = test::readFileBytes(path);
  ASSERT_GT(bmp.size(), 14u);
  size_t pixels = 0;  // the offset of the pixel rows, bytes 10 to 13
  for (size_t i = 0; i < 4; ++i) pixels |= static_cast<size_t>(bmp[10 + i]) << (8 * i);
  ASSERT_LT(pixels, bmp.size());
  size_t other = pixels + 1;
  while (other < bmp.size() && bmp[other] == bmp[pixels]) ++other;
  ASSERT_LT(other, bmp.size()) << "the image has one colour";
  std::swap(bmp[pixels], bmp[other]);
  test::writeFileBytes(path, bmp);
}

TEST_F(WineTerminal, AReplaceByLetterAndTheOverwriteQuestions) {
  const std::string sky = dir.file("demo/SKYLINE.bmp");
  ASSERT_NO_FATAL_FAILURE(start());
  typeAndExpectScreen("a", menuScreen("Output: demo\\SKYLINE.bmp", "OUTPUT", "BMP"));
  ASSERT_NO_FATAL_FAILURE(editPixels(sky));
  const std::vector<uint8_t> edited = test::readFileBytes(sky);

  typeAndExpectScreen("2", menuScreen(kPrompt, "REPLACE", "BMP"));
  typeAndExpectScreen("a",
                      menuScreen("Replaced: SKYLINE with demo\\SKYLINE.bmp", "REPLACE", "BMP"));
  typeAndExpectScreen("2", menuScreen(kPrompt, "OUTPUT", "BMP"));

  // The file is there: the question comes, other keys are no answer, and
  // "n" keeps the file as it is.
  test::writeFileBytes(sky, {'k', 'e', 'e', 'p'});
  typeAndExpectText("a", "  Overwrite file: demo\\SKYLINE.bmp [y/n]?");
  run->type("\x1b[Ax");
  typeAndExpectScreen("n", menuScreen(kPrompt, "OUTPUT", "BMP"));
  EXPECT_EQ(test::readFileBytes(sky), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}))
      << "\"n\" overwrote the file";

  // "y" overwrites it, with the image as the replace left it.
  typeAndExpectText("a", "  Overwrite file: demo\\SKYLINE.bmp [y/n]?");
  typeAndExpectScreen("y", menuScreen("Output: demo\\SKYLINE.bmp", "OUTPUT", "BMP"));
  EXPECT_TRUE(test::readFileBytes(sky) == edited)
      << "the replaced image does not come out as edited";

  // 1 outputs all images and ends; the question for a pass over all images
  // takes "a" for every file after it.
  test::writeFileBytes(sky, {'k', 'e', 'e', 'p'});
  typeAndExpectText("1", "  Overwrite file: demo\\SKYLINE.bmp [y/n/a/q]?");
  run->type("a");
  expectEnd(0);
  EXPECT_TRUE(test::readFileBytes(sky) == edited) << "\"a\" did not overwrite the file";
  EXPECT_EQ(names(dir.file("demo")),
            "DASHBOAR.bmp LOGO.bmp MIRRORLE.bmp SKYLINE.bmp WHEEL.bmp WHEEL1.bmp");
}

TEST_F(WineTerminal, CtrlCAtTheMenuEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The terminal sends SIGINT to the job; Wine makes it the console's
  // Ctrl+C event, whose default handling ends the program (with status 0
  // under Wine, STATUS_CONTROL_C_EXIT on Windows).
  run->type("\x03");
  const test::ProgramResult result = run->wait(kWait);
  ASSERT_FALSE(result.timedOut) << "Ctrl+C did not end tessix.exe:\n" << run->screen();
  EXPECT_EQ(run->sttySettings(), run->sttySettingsBefore())
      << "the terminal is left as it was found";
  EXPECT_FALSE(test::fileExists(dir.file("demo")));
}

TEST_F(WineTerminal, AResizeRedrawsTheMenu) {
  GTEST_SKIP()
      << "Wine's console takes the terminal's size once, as it starts: when the terminal is "
         "resized it sends no WINDOW_BUFFER_SIZE_EVENT and its screen buffer keeps the first "
         "size, so tessix.exe cannot redraw for a new size under Wine";
  ASSERT_NO_FATAL_FAILURE(start());
  typeAndExpectScreen("a", menuScreen("Output: demo\\SKYLINE.bmp", "OUTPUT", "BMP"));
  // Narrower: the menu's rows no longer fit. Back to the first size: drawn
  // again, whole, with the last status text, and the next key acts.
  run->resize(60, 20);
  run->resize(80, 25);
  EXPECT_TRUE(run->waitForScreen(
      [](const std::string& screen) {
        return drawnPart(screen) == menuScreen("Output: demo\\SKYLINE.bmp", "OUTPUT", "BMP");
      },
      kWait))
      << run->lastScreen();
  typeAndExpectScreen("3", menuScreen(kPrompt, "OUTPUT", "PCX"));
  run->type("\x1b");
  expectEnd(0);
}

}  // namespace
}  // namespace tessix
