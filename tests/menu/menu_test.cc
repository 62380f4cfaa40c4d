// The menu driven in process: scripted keys on a fake console, a file system
// in memory and stand-in image jobs that log their calls, so each case can
// be checked against the exact screen text, the jobs' calls and the files
// left behind.
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/text_format.h"
#include "menu/menu_screen.h"
#include "menu/screen_fit.h"
#include "replace/outcome_report.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

using test::FakeConsole;
using test::MemoryFileSystem;

// FakeJobs returns this text and the expected screens quote it, so the PCX cases check that the
// menu shows the jobs' own words unaltered.
const std::string kNoPcx4 = "Sorry No support for PCX 4-bit images, use BMP format instead";

// What the stand-in jobs saw.
struct JobLog {
  // Entries stand in call order, such as "bout 0 cars/sky.bmp" for an output and "brep 2
  // cars/dash.bmp <old>" for a replace. Two runs in one test add to the same list unless the test
  // clears it.
  std::vector<std::string> calls;
  std::set<int> refused;  // images the output refusal turns down
};

// Reads from the stream's current position to its end, one byte at a time, and leaves it there.
// The loop stops at the first read that does not return exactly one byte, so a failed read looks
// like the end.
std::string bytesText(Stream& s) {
  std::string text;
  uint8_t c = 0;
  while (s.read({&c, 1}) == 1) text += static_cast<char>(c);
  return text;
}

// A stand-in for the formats' jobs that logs its calls into the test's log,
// each with its format's letter: b, p or g. Its PCX refuses 4-bit images,
// as the real one does.
class FakeJobs : public ImageJobs {
 public:
  // Only the reference is kept, so the log must outlive the jobs. That is why MenuTest declares
  // log before jobs.
  explicit FakeJobs(JobLog& log) : log_(log) {}

  std::optional<Refusal> refusal(Mode mode, Format format, const BfaCatalog& catalog,
                                 int index) override {
    // This test comes before the look at the mode, so a 4-bit image is refused for PCX in output
    // and replace alike. With kThree that is image 1, logo.
    if (format == Format::Pcx && catalog.recHdr[static_cast<size_t>(index)].bitsPerPixel == 4)
      return Refusal{RefusalCause::Unsupported, kNoPcx4, true};
    // The refused set counts in output mode only. A replace of an image listed there gets no
    // refusal, which ConverterRefusalDoesNotApplyToReplace relies on.
    if (mode == Mode::Replace || log_.refused.count(index) == 0) return std::nullopt;
    return Refusal{RefusalCause::Record,
                   "Can't write " + catalog.bfaHdr[static_cast<size_t>(index)].name, true};
  }
  // The source stream has no parameter name because it is not read: what is written depends on the
  // format and the index alone. The call is logged before the write, so an attempt shows in the
  // log even if the write throws.
  ImageOutcome output(Format format, const ImageTarget& target, Stream&, Stream& file) override {
    log_.calls.push_back(
        strFormat("%cout %d %s", letter(format), target.index, target.path.c_str()));
    // The body names its writer: image 0 as BMP gives "b0" and image 2 as PCX gives "p2". A file's
    // contents after a run thus tell which job wrote it, and "old" means that none did.
    const std::string body = strFormat("%c%d", letter(format), target.index);
    file.writeAll({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
    return outputDone(target.catalog, target.index, target.path);
  }
  // Logs the whole contents of the opened file between angle brackets, which proves which file the
  // menu picked when several names are close. Nothing is put into the archive, and the result is
  // Replaced whatever the file holds.
  ImageOutcome replace(Format format, const ImageTarget& target, const ReplaceInto& into,
                       Stream& file) override {
    log_.calls.push_back(strFormat("%crep %d %s <%s>%s", letter(format), target.index,
                                   target.path.c_str(), bytesText(file).c_str(),
                                   into.keepPalette ? " keeping the palette" : ""));
    ImageOutcome outcome;
    outcome.kind = OutcomeKind::Replaced;
    outcome.text = "Replaced: " + target.name();
    return outcome;
  }

 private:
  // A format that is neither Bmp nor Pcx gets g, so a further format would be logged as PNG until
  // it has a letter here.
  static char letter(Format format) {
    return format == Format::Bmp ? 'b' : format == Format::Pcx ? 'p' : 'g';
  }

  JobLog& log_;
};

// The name is a bare pointer. The string behind it must stay alive and in place until catalogOf
// has taken the name over.
struct Img {
  const char* name;
  uint16_t x, y;
  uint8_t bits;
};

// Sets the record count and, for each image, the name, size and bit depth; the other catalog
// fields keep their defaults. The tables are indexed without being grown here, and the count is
// narrowed to 16 bits, so the lists have to stay small.
BfaCatalog catalogOf(const std::vector<Img>& images) {
  BfaCatalog c;
  c.mainHdr.numRecs = static_cast<uint16_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    c.bfaHdr[i].name = images[i].name;
    c.recHdr[i].xSize = images[i].x;
    c.recHdr[i].ySize = images[i].y;
    c.recHdr[i].bitsPerPixel = images[i].bits;
  }
  return c;
}

// The letters a, b and c pick these. The 4-bit logo in the middle lets a pass over all in PCX show
// a refusal between two written files, and the odd count leaves the last row with one image.
const std::vector<Img> kThree = {{"sky", 320, 200, 8}, {"logo", 64, 32, 4}, {"dash", 640, 480, 24}};
// The status box shows this when no other text is waiting, so an expected screen with kPrompt also
// says that the key before left no status.
const std::string kPrompt =
    "Select letter of image to process, ESC to Quit or 1 to process All images";

// The whole screens the menu draws as a terminal gets them, written out:
// for the three images in "cars" in each mode and format, and for an
// archive of one image and of none. The status box's text stands where it
// says %STATUS%.
const std::string kScreens[2][2] = {
    {// output
     "\x1b[H\x1b[2J"
     "\n  -------------------------------------------------------------------------"
     "\n  %STATUS%"
     "\n  -------------------------------------------------------------------------"
     "\n"
     "\n  Output/Replace directory: cars"
     "\n"
     "\n  a>sky           (320*200  8 bit)          b>logo          ( 64*32   4 bit)"
     "\n  c>dash          (640*480 24 bit)          "
     "\n"
     "\n                         Mode: OUTPUT    Format: BMP"
     "\n"
     "\n       1>Output  All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit",
     "\x1b[H\x1b[2J"
     "\n  -------------------------------------------------------------------------"
     "\n  %STATUS%"
     "\n  -------------------------------------------------------------------------"
     "\n"
     "\n  Output/Replace directory: cars"
     "\n"
     "\n  a>sky           (320*200  8 bit)          b>logo          ( 64*32   4 bit)"
     "\n  c>dash          (640*480 24 bit)          "
     "\n"
     "\n                         Mode: OUTPUT    Format: PCX"
     "\n"
     "\n       1>Output  All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit"},
    {// replace
     "\x1b[H\x1b[2J"
     "\n  -------------------------------------------------------------------------"
     "\n  %STATUS%"
     "\n  -------------------------------------------------------------------------"
     "\n"
     "\n  Output/Replace directory: cars"
     "\n"
     "\n  a>sky           (320*200  8 bit)          b>logo          ( 64*32   4 bit)"
     "\n  c>dash          (640*480 24 bit)          "
     "\n"
     "\n                         Mode: REPLACE   Format: BMP"
     "\n"
     "\n       1>Replace All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit",
     "\x1b[H\x1b[2J"
     "\n  -------------------------------------------------------------------------"
     "\n  %STATUS%"
     "\n  -------------------------------------------------------------------------"
     "\n"
     "\n  Output/Replace directory: cars"
     "\n"
     "\n  a>sky           (320*200  8 bit)          b>logo          ( 64*32   4 bit)"
     "\n  c>dash          (640*480 24 bit)          "
     "\n"
     "\n                         Mode: REPLACE   Format: PCX"
     "\n"
     "\n       1>Replace All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit"}};
// Indexed like kScreens: output or replace first, then BMP or PCX. The output screen in PCX is
// left empty because no case here draws it; passing it to filled would throw, as it holds no
// %STATUS%.
const std::string kOneImageScreens[2][2] = {
    {// output
     "\x1b[H\x1b[2J"
     "\n  -------------------------------------------------------------------------"
     "\n  %STATUS%"
     "\n  -------------------------------------------------------------------------"
     "\n"
     "\n  Output/Replace directory: cars"
     "\n"
     "\n  a>solo          (  5*3   24 bit)          "
     "\n"
     "\n                         Mode: OUTPUT    Format: BMP"
     "\n"
     "\n       1>Output  All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit",
     ""},
    {// replace
     "\x1b[H\x1b[2J"
     "\n  -------------------------------------------------------------------------"
     "\n  %STATUS%"
     "\n  -------------------------------------------------------------------------"
     "\n"
     "\n  Output/Replace directory: cars"
     "\n"
     "\n  a>solo          (  5*3   24 bit)          "
     "\n"
     "\n                         Mode: REPLACE   Format: BMP"
     "\n"
     "\n       1>Replace All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit",
     "\x1b[H\x1b[2J"
     "\n  -------------------------------------------------------------------------"
     "\n  %STATUS%"
     "\n  -------------------------------------------------------------------------"
     "\n"
     "\n  Output/Replace directory: cars"
     "\n"
     "\n  a>solo          (  5*3   24 bit)          "
     "\n"
     "\n                         Mode: REPLACE   Format: PCX"
     "\n"
     "\n       1>Replace All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit"}};
// With no images the list adds no rows, so the blank row before it and the one after it stand
// together.
const std::string kNoImageScreen =
    "\x1b[H\x1b[2J"
    "\n  -------------------------------------------------------------------------"
    "\n  %STATUS%"
    "\n  -------------------------------------------------------------------------"
    "\n"
    "\n  Output/Replace directory: cars"
    "\n"
    "\n"
    "\n                         Mode: OUTPUT    Format: BMP"
    "\n"
    "\n       1>Output  All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit";

// A written-out screen with the status box's text put in.
std::string filled(std::string screenText, const std::string& status) {
  // 8 is the length of "%STATUS%". The text comes in by value, so the shared screen constants stay
  // as they are. Without the placeholder find gives npos and replace throws std::out_of_range,
  // which fails the test instead of comparing a wrong screen.
  return screenText.replace(screenText.find("%STATUS%"), 8, status);
}

// The two flags become table indexes, true giving 0: screen(s, false, true) reads kScreens[1][0],
// the replace screen in BMP.
std::string screen(const std::string& status, bool output = true, bool bmp = true) {
  return filled(kScreens[output ? 0 : 1][bmp ? 0 : 1], status);
}

// The PCX screen of the three images with PNG as the format.
std::string pngScreen(const std::string& status, bool output = true) {
  // Starts from the PCX screen, since the format's name is the only difference. 11 is the length
  // of "Format: PCX", and "Format: PNG" is as long, so nothing else on the line moves.
  std::string text = screen(status, output, false);
  return text.replace(text.find("Format: PCX"), 11, "Format: PNG");
}

// The status box alone, as a one-image archive shows it last.
std::string box(const std::string& status) {
  // There is no clear sequence in front: the box is added below the screen already shown, so the
  // expected transcript is the last full screen followed by this.
  return "\n  -------------------------------------------------------------------------"
         "\n  " +
         status + "\n  -------------------------------------------------------------------------";
}

std::vector<uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// Wires one session to a file system in memory, an archive stream and a console that is new for
// each run. Files, log entries and the rest of the session carry over from one run to the next
// within a test, which some tests use and others must undo by hand.
class MenuTest : public ::testing::Test {
 protected:
  // The console, catalog and mode are not set here but in run. A test that calls menu directly has
  // to set them first, as KeysWithoutCharacterCodeAreIgnored does.
  void SetUp() override {
    session.fs = &fs;
    session.bfaFp = &archive;
    session.imageDir = "cars";
  }

  // Runs menu with the keys; returns the transcript.
  std::string run(const std::string& keys, Mode mode = Mode::Output,
                  const std::vector<Img>& images = kThree) {
    // A new console per run makes the transcript cover that run only. It stays owned by the
    // fixture afterwards, so a test can still ask for its transcript and key mode depth when menu
    // has thrown and run returned nothing.
    console = std::make_unique<FakeConsole>(keys);
    session.console = console.get();
    catalog = catalogOf(images);
    // Only the mode is set again for each run. The format and allImages stay as the last run or
    // the test left them, so a batch test sets allImages before it calls run.
    session.mode = mode;
    menu(options, session, catalog, jobs);
    return console->transcript();
  }
  // A file and every folder above it.
  void put(const std::string& path, std::vector<uint8_t> content) {
    // The parent is the path up to its last slash: "cars/sky.bmp" adds the folder "cars" first. A
    // path without a slash, such as "elsewhere", adds no folder.
    if (path.find('/') != std::string::npos) putDir(path.substr(0, path.rfind('/')));
    fs.addFile(path, std::move(content));
  }
  // Adds each folder from the top down, then the path itself: "cars/logo.bmp" adds "cars" and then
  // "cars/logo.bmp", both as directories.
  void putDir(const std::string& path) {
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      fs.addDirectory(path.substr(0, slash));
    }
    fs.addDirectory(path);
  }
  std::string fileText(const std::string& path) {
    auto f = fs.file(path);
    return f ? std::string(f->begin(), f->end()) : "<none>";
  }

  JobLog log;
  FakeJobs jobs{log};
  MemoryFileSystem fs;
  MemoryStream archive;
  Options options;  // the command line, which the menu only reads
  Session session;
  BfaCatalog catalog;
  std::unique_ptr<FakeConsole> console;
};

// Spelled out in full instead of built from kScreens and filled, so it checks the layout without
// leaning on those helpers. ESC alone must draw one screen, call no job and make no directory.
TEST_F(MenuTest, ScreenReadsAsDocumented) {
  const std::string expected =
      "\x1b[H\x1b[2J"
      "\n  -------------------------------------------------------------------------"
      "\n  Select letter of image to process, ESC to Quit or 1 to process All images"
      "\n  -------------------------------------------------------------------------"
      "\n"
      "\n  Output/Replace directory: cars"
      "\n"
      "\n  a>sky           (320*200  8 bit)          b>logo          ( 64*32   4 bit)"
      "\n  c>dash          (640*480 24 bit)          "  // an even-indexed image is followed by 10
                                                        // blanks
      "\n"
      "\n                         Mode: OUTPUT    Format: BMP"
      "\n"
      "\n       1>Output  All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit";
  EXPECT_EQ(run("\x1b"), expected);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_TRUE(fs.madeDirectories().empty());
}

// 25 images take the letters a to y, so y at the menu means an image and not a yes. 24 is an even
// index, so that image stands alone on the last row.
TEST_F(MenuTest, TwentyFiveImagesStandTwoToARowLettersAToY) {
  std::vector<Img> many;
  static std::vector<std::string> names;
  names.clear();
  // The names are complete before the first c_str() is taken in the next loop. Taking pointers
  // while this vector still grows could leave them dangling, because growth moves the strings.
  for (int i = 0; i < 25; ++i) names.push_back(strFormat("IMG%02d", i));
  for (int i = 0; i < 25; ++i) many.push_back({names[static_cast<size_t>(i)].c_str(), 8, 8, 8});
  const std::string shown = run("y\x1b", Mode::Output, many);
  // The last row keeps the 10 blanks that follow an even-indexed image and is then closed by the
  // blank row. The check below shows the other side: after IMG01, an odd index, the row ends at
  // once.
  EXPECT_NE(shown.find("\n  y>IMG24         (  8*8    8 bit)          \n\n"), std::string::npos);
  EXPECT_NE(
      shown.find("  a>IMG00         (  8*8    8 bit)          b>IMG01         (  8*8    8 bit)\n"),
      std::string::npos);
  ASSERT_EQ(log.calls.size(), 1u);
  // The letter y is the 25th, so it must reach the job as index 24.
  EXPECT_EQ(log.calls[0], "bout 24 cars/IMG24.bmp");
}

// Piped key scripts and what each leaves on screen, in the converters' log
// and in the files.
struct KeyCase {
  const char* what;
  // One character is one key. When they run out the console reports the end of input, which the
  // menu takes as ESC and the overwrite question as n for one image or q in a pass over all.
  std::string keys;
  Mode mode;
  std::vector<std::string> existing;  // files there before, holding "old"
  // Compared as a whole, clear sequences included, so a redraw too many or too few fails the case.
  std::string transcript;
  // In call order. An empty list says that no job was started, not even one that then failed.
  std::vector<std::string> calls;
  std::vector<std::string> files;  // path=contents after the run
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KeyCase's namespace. A
// failing case is then printed by its description and not as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.what;
}

class MenuKeys : public MenuTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeys, ScreenCallsAndFiles) {
  const KeyCase& c = GetParam();
  // "old" differs from each body the jobs write, so the file list below shows whether a file was
  // overwritten or left alone.
  for (const std::string& path : c.existing) put(path, bytes("old"));
  EXPECT_EQ(run(c.keys, c.mode), c.transcript) << c.what;
  EXPECT_EQ(log.calls, c.calls) << c.what;
  // The full list of files is compared, not just the expected ones, so a stray file fails the case
  // too. The expected entries must be in the order filePaths gives, which in these cases is by
  // path.
  std::vector<std::string> files;
  for (const std::string& path : fs.filePaths()) files.push_back(path + "=" + fileText(path));
  EXPECT_EQ(files, c.files) << c.what;
  // Depth 0 means that each entry into key mode was matched by an exit, however the script ended
  // the menu.
  EXPECT_EQ(console->keyModeDepth(), 0);
  EXPECT_FALSE(options.optReplace)
      << "the mode keys change the run's mode, never the command line's record";
}

// The question for one chosen image offers y and n only; a pass over all adds a and q, as in the
// two texts below. The leading line break puts it under what is already shown, with no clear.
const std::string kOverwriteSky1 = "\n  Overwrite file: cars/sky.bmp [y/n]?";
const std::string kOverwriteSkyAll = "\n  Overwrite file: cars/sky.bmp [y/n/a/q]?";
const std::string kOverwriteDashAll = "\n  Overwrite file: cars/dash.bmp [y/n/a/q]?";

// To work out a transcript, count one screen for each key read at the menu, the ending ESC
// included: "a\x1b" gives the prompt screen, then the screen with the output's status. Keys at a
// question draw nothing. Key 1 gives an empty row and then one status line per image, with no
// further screen. In "1yn" sky is asked about and written, logo is written unasked, and dash is
// declined, so its line repeats logo's status.
INSTANTIATE_TEST_SUITE_P(
    Scripts, MenuKeys,
    ::testing::Values(
        KeyCase{"ESC quits", "\x1b", Mode::Output, {}, screen(kPrompt), {}, {}},
        KeyCase{"end of input quits", "", Mode::Output, {}, screen(kPrompt), {}, {}},
        KeyCase{"a letter outputs its image",
                "a\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen("Output: cars/sky.bmp"),
                {"bout 0 cars/sky.bmp"},
                {"cars/sky.bmp=b0"}},
        KeyCase{"upper-case letter counts as lower-case",
                "C\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen("Output: cars/dash.bmp"),
                {"bout 2 cars/dash.bmp"},
                {"cars/dash.bmp=b2"}},
        KeyCase{"unlisted keys redraw: a letter past the last image, other letters, digits, signs, "
                "Enter, high bytes",
                "dzy40-\n\x7f\xe9\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen(kPrompt) + screen(kPrompt) + screen(kPrompt) +
                    screen(kPrompt) + screen(kPrompt) + screen(kPrompt) + screen(kPrompt) +
                    screen(kPrompt) + screen(kPrompt),
                {},
                {}},
        KeyCase{"a status text is shown on the next screen only",
                "bx\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen("Output: cars/logo.bmp") + screen(kPrompt),
                {"bout 1 cars/logo.bmp"},
                {"cars/logo.bmp=b1"}},
        KeyCase{"2 switches to replace: no directory test, missing files reported",
                "2a\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen(kPrompt, false) +
                    screen("NOT replaced: sky - Can't open file: cars/sky.bmp", false),
                {},
                {}},
        KeyCase{"2 twice is output again",
                "22a\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen(kPrompt, false) + screen(kPrompt) +
                    screen("Output: cars/sky.bmp"),
                {"bout 0 cars/sky.bmp"},
                {"cars/sky.bmp=b0"}},
        KeyCase{"replace from the file, the converter sets the status",
                "c\x1b",
                Mode::Replace,
                {"cars/dash.bmp"},
                screen(kPrompt, false) + screen("Replaced: dash", false),
                {"brep 2 cars/dash.bmp <old>"},
                {"cars/dash.bmp=old"}},
        KeyCase{"2 from replace gives output, which makes the directory",
                "2a\x1b",
                Mode::Replace,
                {},
                screen(kPrompt, false) + screen(kPrompt) + screen("Output: cars/sky.bmp"),
                {"bout 0 cars/sky.bmp"},
                {"cars/sky.bmp=b0"}},
        KeyCase{"3 switches to PCX: extension and converter follow",
                "3a\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen(kPrompt, true, false) +
                    screen("Output: cars/sky.pcx", true, false),
                {"pout 0 cars/sky.pcx"},
                {"cars/sky.pcx=p0"}},
        KeyCase{"3 steps on to PNG, then back to BMP",
                "33a3b\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen(kPrompt, true, false) + pngScreen(kPrompt) +
                    pngScreen("Output: cars/sky.png") + screen(kPrompt) +
                    screen("Output: cars/logo.bmp"),
                {"gout 0 cars/sky.png", "bout 1 cars/logo.bmp"},
                {"cars/logo.bmp=b1", "cars/sky.png=g0"}},
        KeyCase{"PCX refuses a chosen 4-bit image and touches nothing",
                "3b\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen(kPrompt, true, false) + screen(kNoPcx4, true, false),
                {},
                {}},
        KeyCase{
            "PCX refuses a 4-bit image in replace mode too",
            "3b\x1b",
            Mode::Replace,
            {"cars/logo.pcx"},
            screen(kPrompt, false) + screen(kPrompt, false, false) + screen(kNoPcx4, false, false),
            {},
            {"cars/logo.pcx=old"}},
        KeyCase{"3 three times is BMP again, 4-bit allowed",
                "333b\x1b",
                Mode::Output,
                {},
                screen(kPrompt) + screen(kPrompt, true, false) + pngScreen(kPrompt) +
                    screen(kPrompt) + screen("Output: cars/logo.bmp"),
                {"bout 1 cars/logo.bmp"},
                {"cars/logo.bmp=b1"}},
        KeyCase{"1 outputs all and ends the menu; the lines follow after one empty row",
                "1",
                Mode::Output,
                {},
                screen(kPrompt) + "\n" +
                    "\nOutput: cars/sky.bmp\nOutput: cars/logo.bmp\nOutput: cars/dash.bmp",
                {"bout 0 cars/sky.bmp", "bout 1 cars/logo.bmp", "bout 2 cars/dash.bmp"},
                {"cars/dash.bmp=b2", "cars/logo.bmp=b1", "cars/sky.bmp=b0"}},
        KeyCase{"1 in PCX: the 4-bit image prints the refusal, the others are written",
                "31",
                Mode::Output,
                {},
                screen(kPrompt) + screen(kPrompt, true, false) + "\n" + "\nOutput: cars/sky.pcx\n" +
                    kNoPcx4 + "\nOutput: cars/dash.pcx",
                {"pout 0 cars/sky.pcx", "pout 2 cars/dash.pcx"},
                {"cars/dash.pcx=p2", "cars/sky.pcx=p0"}},
        KeyCase{"1 in replace: every image reports",
                "1",
                Mode::Replace,
                {"cars/logo.bmp"},
                screen(kPrompt, false) + "\n" +
                    "\nNOT replaced: sky - Can't open file: cars/sky.bmp" + "\nReplaced: logo" +
                    "\nNOT replaced: dash - Can't open file: cars/dash.bmp",
                {"brep 1 cars/logo.bmp <old>"},
                {"cars/logo.bmp=old"}},
        KeyCase{"one image, existing file, n: untouched",
                "an\x1b",
                Mode::Output,
                {"cars/sky.bmp"},
                screen(kPrompt) + kOverwriteSky1 + screen(kPrompt),
                {},
                {"cars/sky.bmp=old"}},
        KeyCase{"one image, existing file, ignored keys then upper-case Y: written",
                "axq\x1bY\x1b",
                Mode::Output,
                {"cars/sky.bmp"},
                screen(kPrompt) + kOverwriteSky1 + screen("Output: cars/sky.bmp"),
                {"bout 0 cars/sky.bmp"},
                {"cars/sky.bmp=b0"}},
        KeyCase{"one image, upper-case N is no",
                "aN\x1b",
                Mode::Output,
                {"cars/sky.bmp"},
                screen(kPrompt) + kOverwriteSky1 + screen(kPrompt),
                {},
                {"cars/sky.bmp=old"}},
        KeyCase{"one image, input ends at the question: no, then ESC",
                "a",
                Mode::Output,
                {"cars/sky.bmp"},
                screen(kPrompt) + kOverwriteSky1 + screen(kPrompt),
                {},
                {"cars/sky.bmp=old"}},
        KeyCase{"all, y then n: a skipped image prints the status the one before left",
                "1yn",
                Mode::Output,
                {"cars/sky.bmp", "cars/dash.bmp"},
                screen(kPrompt) + "\n" + kOverwriteSkyAll + "\nOutput: cars/sky.bmp" +
                    "\nOutput: cars/logo.bmp" + kOverwriteDashAll + "\nOutput: cars/logo.bmp",
                {"bout 0 cars/sky.bmp", "bout 1 cars/logo.bmp"},
                {"cars/dash.bmp=old", "cars/logo.bmp=b1", "cars/sky.bmp=b0"}},
        KeyCase{"all, n first: its line is empty",
                "1ny",
                Mode::Output,
                {"cars/sky.bmp", "cars/dash.bmp"},
                screen(kPrompt) + "\n" + kOverwriteSkyAll + "\n" + "\nOutput: cars/logo.bmp" +
                    kOverwriteDashAll + "\nOutput: cars/dash.bmp",
                {"bout 1 cars/logo.bmp", "bout 2 cars/dash.bmp"},
                {"cars/dash.bmp=b2", "cars/logo.bmp=b1", "cars/sky.bmp=old"}},
        KeyCase{"all, upper-case Y and N ignored, a writes the rest without asking",
                "1YNxa",
                Mode::Output,
                {"cars/sky.bmp", "cars/dash.bmp"},
                screen(kPrompt) + "\n" + kOverwriteSkyAll + "\nOutput: cars/sky.bmp" +
                    "\nOutput: cars/logo.bmp" + "\nOutput: cars/dash.bmp",
                {"bout 0 cars/sky.bmp", "bout 1 cars/logo.bmp", "bout 2 cars/dash.bmp"},
                {"cars/dash.bmp=b2", "cars/logo.bmp=b1", "cars/sky.bmp=b0"}},
        KeyCase{"all, q leaves the file, prints its line and ends the pass and the menu",
                "1yq",
                Mode::Output,
                {"cars/sky.bmp", "cars/dash.bmp"},
                screen(kPrompt) + "\n" + kOverwriteSkyAll + "\nOutput: cars/sky.bmp" +
                    "\nOutput: cars/logo.bmp" + kOverwriteDashAll + "\nOutput: cars/logo.bmp",
                {"bout 0 cars/sky.bmp", "bout 1 cars/logo.bmp"},
                {"cars/dash.bmp=old", "cars/logo.bmp=b1", "cars/sky.bmp=b0"}},
        KeyCase{"all, q at the first image ends the pass at once",
                "1q",
                Mode::Output,
                {"cars/sky.bmp"},
                screen(kPrompt) + "\n" + kOverwriteSkyAll + "\n",
                {},
                {"cars/sky.bmp=old"}},
        KeyCase{"all, upper-case Y and then the end of input: q",
                "1Y",
                Mode::Output,
                {"cars/sky.bmp"},
                screen(kPrompt) + "\n" + kOverwriteSkyAll + "\n",
                {},
                {"cars/sky.bmp=old"}},
        KeyCase{"a directory in the way is asked about like a file",
                "an\x1b",
                Mode::Output,
                {"cars/sky.bmp/inner"},
                screen(kPrompt) + kOverwriteSky1 + screen(kPrompt),
                {},
                {"cars/sky.bmp/inner=old"}}));

// The list of made directories covers both runs. It still holds one "cars" after the second,
// because that run finds the directory the first one made.
TEST_F(MenuTest, OutputMakesTheDirectoryOnlyWhenMissing) {
  run("a\x1b");
  EXPECT_EQ(fs.madeDirectories(), std::vector<std::string>{"cars"});
  run("b\x1b");
  EXPECT_EQ(fs.madeDirectories(), std::vector<std::string>{"cars"});
}

// FAIL in the try block catches the case where menu returns normally; without it a lost error
// would pass unnoticed.
TEST_F(MenuTest, DirectoryThatCannotBeMadeEndsTheRun) {
  fs.failMakeDirectoryOf("cars");
  try {
    run("a");
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    // The exact text pins the step that failed, the path and the system's reason, all of which the
    // user sees.
    EXPECT_STREQ(e.what(), "menu() Making Output Directory: cars (Permission denied)");
  }
  // No file was opened, so the directory step comes before any image file is touched.
  EXPECT_TRUE(fs.opens().empty());
  EXPECT_EQ(console->keyModeDepth(), 0) << "key mode left on a fatal error";
}

// The name is taken by a file, so the directory can neither be found nor made. The run must end
// there and leave that file's contents as they were.
TEST_F(MenuTest, PlainFileInPlaceOfTheDirectoryEndsTheRun) {
  put("cars", bytes("x"));
  // With allImages set before the call, menu goes straight to the pass over all: it draws no
  // screen and needs no key to start.
  session.allImages = true;
  EXPECT_THROW(run(""), FatalError);
  EXPECT_EQ(fileText("cars"), "x");
}

// A directory at logo's path is asked about like a file. The y accepts it, and only then does the
// open fail. Sky was written without a question before that, so y is the first key taken.
TEST_F(MenuTest, OutputFileThatCannotBeOpenedEndsTheRunAfterEarlierFiles) {
  putDir("cars/logo.bmp");  // a directory where the file would go
  session.allImages = true;
  try {
    run("y");
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "menu() Opening Output file: cars/logo.bmp (Is a directory)");
  }
  // The question is the last thing printed: the error comes before logo could get a status line,
  // and dash is never reached.
  EXPECT_EQ(console->transcript(),
            "\nOutput: cars/sky.bmp\n  Overwrite file: cars/logo.bmp [y/n/a/q]?");
  // The earlier image's file stays; a fatal error does not undo what the pass has already written.
  EXPECT_EQ(fileText("cars/sky.bmp"), "b0");
}

// A symbolic link at an image file's path, dangling or to a file elsewhere,
// is refused before any question and never opened for writing, also after
// the answer a and when it is planted between the look and the open.
TEST_F(MenuTest, LinkAtTheImageFileIsRefusedAndNeverWrittenThrough) {
  // Expected in the status box for a chosen image and as a plain line in a pass over all. The
  // refusal is not fatal: the pass goes on to dash.
  const std::string kLinkRefused = "NOT output: logo - cars/logo.bmp is a symbolic link";
  struct Case {
    const char* what;
    // The link's target, outside/victim.txt, does not exist. Writing through such a link would
    // create it, so the check is that it is still missing afterwards.
    bool dangling;
    // The link appears only when the file is opened for writing, after any earlier look at the
    // path found nothing. A test of the path before the open is therefore not enough to pass these
    // cases.
    bool plantedAtOpen;
    bool all;
    std::string keys;
    std::string transcript;
  };
  // Sky exists in each case. In the passes over all it raises the question, and the answer a
  // switches off later questions, so logo is reached without one. In the chosen cases only b is
  // pressed, so sky plays no part.
  const Case cases[] = {
      {"link to a file, chosen", false, false, false, "b\x1b",
       screen(kPrompt) + screen(kLinkRefused)},
      {"dangling link, chosen", true, false, false, "b\x1b",
       screen(kPrompt) + screen(kLinkRefused)},
      {"link to a file, after a", false, false, true, "a",
       "\n  Overwrite file: cars/sky.bmp [y/n/a/q]?\nOutput: cars/sky.bmp\n" + kLinkRefused +
           "\nOutput: cars/dash.bmp"},
      {"dangling link, after a", true, false, true, "a",
       "\n  Overwrite file: cars/sky.bmp [y/n/a/q]?\nOutput: cars/sky.bmp\n" + kLinkRefused +
           "\nOutput: cars/dash.bmp"},
      {"planted at the open, chosen", true, true, false, "b\x1b",
       screen(kPrompt) + screen(kLinkRefused)},
      {"planted at the open, all", false, true, true, "a",
       "\n  Overwrite file: cars/sky.bmp [y/n/a/q]?\nOutput: cars/sky.bmp\n" + kLinkRefused +
           "\nOutput: cars/dash.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigning a new value keeps the object's address, so session.fs still points to the right
    // file system.
    fs = MemoryFileSystem();
    log.calls.clear();
    put("cars/sky.bmp", bytes("old"));
    if (!c.dangling) put("outside/victim.txt", bytes("victim"));
    if (c.plantedAtOpen) {
      fs.addLinkAtWriteOpen("cars/logo.bmp", "outside/victim.txt");
    } else {
      fs.addLink("cars/logo.bmp", "outside/victim.txt");
    }
    // The cases share one fixture, so this is set each time; a pass over all would otherwise turn
    // the next chosen case into a batch run.
    session.allImages = c.all;
    // The session carries this text from run to run. A leftover from the case before could
    // otherwise take the prompt's place on the first screen.
    session.msgBuf.clear();
    EXPECT_EQ(run(c.keys), c.transcript);
    // Checked in both directions: an existing target keeps its contents, and a missing one is not
    // created.
    EXPECT_EQ(fileText("outside/victim.txt"), c.dangling ? "<none>" : "victim");
    EXPECT_EQ(fs.file("cars/logo.bmp"), nullptr) << "no file in the link's place";
    // Looking for the bare name catches a job of any kind and format that was started for logo.
    for (const std::string& call : log.calls)
      EXPECT_EQ(call.find("logo"), std::string::npos) << call;
  }
}

// A close can fail after writes that seemed to work, so the Output line may only be printed once
// the close has succeeded. Here logo's job has run, yet only sky's line appears and dash is not
// started.
TEST_F(MenuTest, FailedCloseOfAnOutputFileIsFatalAndNeverReportedAsOutput) {
  fs.failCloseOf("cars/logo.bmp");
  session.allImages = true;
  try {
    run("");
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "menu() Closing Output file: cars/logo.bmp (Input/output error)");
  }
  EXPECT_EQ(console->transcript(), "\nOutput: cars/sky.bmp");
  EXPECT_EQ(console->keyModeDepth(), 0);
}

// Sky and logo have no old files and are written unasked; dash exists, so the single key n answers
// its question. Its line then repeats logo's status, as a declined image sets none of its own.
TEST_F(MenuTest, BatchRunShowsNoScreen) {
  session.allImages = true;
  put("cars/dash.bmp", bytes("old"));
  EXPECT_EQ(run("n"), "\nOutput: cars/sky.bmp\nOutput: cars/logo.bmp" + kOverwriteDashAll +
                          "\nOutput: cars/logo.bmp");
  // One key in all: the batch run neither waits for a key at the start nor at the end.
  EXPECT_EQ(console->keysRead(), 1);
}

// Existing files raise no question here, since in replace they are the source and not the target.
// The run therefore takes no key, and it makes no directory either.
TEST_F(MenuTest, BatchReplaceShowsOnlyTheStatusLines) {
  session.allImages = true;
  put("cars/sky.bmp", bytes("S"));
  put("cars/dash.bmp", bytes("D"));
  EXPECT_EQ(run("", Mode::Replace),
            "\nReplaced: sky\nNOT replaced: logo - Can't open file: cars/logo.bmp\nReplaced: dash");
  // Logo has no entry: the menu itself reports a missing file and does not call the job.
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"brep 0 cars/sky.bmp <S>", "brep 2 cars/dash.bmp <D>"}));
  EXPECT_TRUE(fs.madeDirectories().empty());
  EXPECT_EQ(console->keysRead(), 0);
}

// The directory is made before the loop over the images, so it appears even when there is nothing
// to write, and no line is printed.
TEST_F(MenuTest, BatchOutputOfAnEmptyArchiveStillMakesTheDirectory) {
  session.allImages = true;
  EXPECT_EQ(run("", Mode::Output, {}), "");
  EXPECT_EQ(fs.madeDirectories(), std::vector<std::string>{"cars"});
}

// With no images even a lies past the end and only redraws. Key 1 then starts a pass over nothing:
// it prints its empty row, makes the directory and ends the menu, so there is no third screen.
TEST_F(MenuTest, EmptyArchiveListsNoneAndNoLetterStartsAPass) {
  EXPECT_EQ(run("a1", Mode::Output, {}),
            filled(kNoImageScreen, kPrompt) + filled(kNoImageScreen, kPrompt) + "\n");
  EXPECT_EQ(fs.madeDirectories(), std::vector<std::string>{"cars"});
  EXPECT_TRUE(session.allImages);
}

// 24 bits, so PCX does not refuse it and the one-image tests reach the file handling in both
// formats.
const std::vector<Img> kOne = {{"solo", 5, 3, 24}};

// The script has no ESC: x redraws, 2 switches to replace, 3 to PCX, and a runs the only image,
// after which the menu ends by itself. The missing file's status comes in the box alone, not on a
// fifth screen.
TEST_F(MenuTest, OneImageArchiveEndsAfterItsPassWithTheStatusBoxOnceMore) {
  EXPECT_EQ(run("x23a", Mode::Output, kOne),
            filled(kOneImageScreens[0][0], kPrompt) + filled(kOneImageScreens[0][0], kPrompt) +
                filled(kOneImageScreens[1][0], kPrompt) + filled(kOneImageScreens[1][1], kPrompt) +
                box("NOT replaced: solo - Can't open file: cars/solo.pcx"));
}

// Declining leaves no status text, so the closing box is left out as well and the question is the
// last output.
TEST_F(MenuTest, OneImageArchiveAnsweredNoPrintsNothingMore) {
  put("cars/solo.bmp", bytes("old"));
  EXPECT_EQ(run("an", Mode::Output, kOne),
            filled(kOneImageScreens[0][0], kPrompt) + "\n  Overwrite file: cars/solo.bmp [y/n]?");
  EXPECT_EQ(fileText("cars/solo.bmp"), "old");
}

// Key 3 sets PCX and key 1 sets allImages. Both stay in the session after menu returns, so the
// caller can see what the keys chose.
TEST_F(MenuTest, FormatAndAllStayAsTheKeysLeftThem) {
  run("31");
  EXPECT_EQ(session.format, Format::Pcx);
  EXPECT_EQ(options.format, Format::Bmp)
      << "the format key changes the run's format, never the command line's record";
  EXPECT_TRUE(session.allImages);
}

// -k waits in output mode: the mode line shows it, and replaces get it,
// once key 2 has switched to replace.
TEST_F(MenuTest, KeepPaletteShowsAndAppliesInReplaceModeOnly) {
  options.optKeep = true;
  // This file makes the first a ask, which is what the y answers. The output overwrites "new" with
  // "b0", and the replace after key 2 reads it back, so the log shows <b0>.
  put("cars/sky.bmp", bytes("new"));
  const std::string kept = "Format: BMP   -k: palette kept\n";
  const std::string transcript = run("ay2a\x1b");
  const std::string outputScreen = screen(kPrompt);
  std::string replaceScreen = screen("Replaced: sky", false);
  // The written-out screens have no -k note, so it is put in here. 12 is the length of "Format:
  // BMP" with its line break; kept ends with a line break too, so the rows below do not move.
  replaceScreen.replace(replaceScreen.find("Format: BMP\n"), 12, kept);
  EXPECT_EQ(log.calls, (std::vector<std::string>{
                           "bout 0 cars/sky.bmp",
                           "brep 0 cars/sky.bmp <b0> keeping the palette",
                       }));
  EXPECT_NE(transcript.find(replaceScreen), std::string::npos) << transcript;
  // Counts how often a text occurs, moving on one character after each find. The number of mode
  // lines shows how many screens were drawn in each mode.
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = transcript.find(text); at != std::string::npos;
         at = transcript.find(text, at + 1)) {
      ++n;
    }
    return n;
  };
  // Two screens in output mode, then two in replace mode.
  EXPECT_EQ(count("Mode: OUTPUT    Format: BMP\n"), 2U);
  EXPECT_EQ(count("Mode: REPLACE   " + kept), 2U);
  // The first screen must match the plain output screen from the very first character, so the -k
  // note is absent while the mode is output.
  EXPECT_EQ(transcript.find(outputScreen), 0U);
}

// kKeyNoChar cannot be written in a key string, so the console is filled by hand and the steps of
// run are repeated here. At the question such a key does nothing; at the menu it redraws, and the
// status text gives way to the prompt.
TEST_F(MenuTest, KeysWithoutCharacterCodeAreIgnored) {
  console = std::make_unique<FakeConsole>("a");
  put("cars/sky.bmp", bytes("old"));
  console->addKey(kKeyNoChar);  // at the question
  console->addKey('y');
  console->addKey(kKeyNoChar);  // at the menu
  console->addKey(27);
  session.console = console.get();
  catalog = catalogOf(kThree);
  session.mode = Mode::Output;
  menu(options, session, catalog, jobs);
  EXPECT_EQ(console->transcript(),
            screen(kPrompt) + kOverwriteSky1 + screen("Output: cars/sky.bmp") + screen(kPrompt));
}

// Entered once for two keys: key mode spans the whole menu and is not switched on and off around
// each read.
TEST_F(MenuTest, KeysAreReadInKeyModeWhichEndsWithTheMenu) {
  run("a\x1b");
  EXPECT_EQ(console->keyModeEntered(), 1);
  EXPECT_TRUE(console->readInKeyMode());
  EXPECT_EQ(console->keyModeDepth(), 0);
}

// Image 0 is refused before anything is prepared. The folder "cars" does not exist at the start,
// so a directory made too early would show up here.
TEST_F(MenuTest, ConverterRefusalTouchesNoFileAndNoDirectoryForAChosenImage) {
  log.refused = {0};
  put("elsewhere", {});
  EXPECT_EQ(run("a\x1b"), screen(kPrompt) + screen("Can't write sky"));
  EXPECT_TRUE(fs.madeDirectories().empty());
  EXPECT_TRUE(fs.opens().empty());
}

// The script is empty on purpose. If the question came first, the end of input would count as q
// and end the pass, and the lines for logo and dash would be missing.
TEST_F(MenuTest, ConverterRefusalComesBeforeTheOverwriteQuestionInAPassOverAll) {
  log.refused = {0};
  put("cars/sky.bmp", bytes("old"));
  session.allImages = true;
  EXPECT_EQ(run(""), "\nCan't write sky\nOutput: cars/logo.bmp\nOutput: cars/dash.bmp");
  EXPECT_EQ(fileText("cars/sky.bmp"), "old");
}

// The fake refuses image 0 only when it is asked in a mode other than Replace, so this also checks
// that the menu passes its current mode on.
TEST_F(MenuTest, ConverterRefusalDoesNotApplyToReplace) {
  log.refused = {0};
  put("cars/sky.bmp", bytes("S"));
  run("a\x1b", Mode::Replace);
  EXPECT_EQ(log.calls, std::vector<std::string>{"brep 0 cars/sky.bmp <S>"});
}

// Two files match sky.bmp apart from case, and SKY.BMP, the first of them in byte order, is taken.
// The whole name has to match: dash.bmp.bak does not count as dash.bmp.
TEST_F(MenuTest, ReplaceFindsAFileThatDiffersOnlyInLetterCase) {
  put("cars/SKY.BMP", bytes("upper"));
  put("cars/Sky.Bmp", bytes("mixed"));
  put("cars/dash.bmp.bak", bytes("no"));
  session.allImages = true;
  EXPECT_EQ(run("", Mode::Replace),
            "\nReplaced: sky\nNOT replaced: logo - Can't open file: cars/logo.bmp"
            "\nNOT replaced: dash - Can't open file: cars/dash.bmp");
  EXPECT_EQ(log.calls, std::vector<std::string>{"brep 0 cars/SKY.BMP <upper>"});
}

// The exact name wins even though SKY.BMP sorts before it. For dash the folder DASH.BMP sorts
// before the file dash.BMP but is passed over, because only a file can be read.
TEST_F(MenuTest, ReplaceTakesTheExactNameFirstAndSkipsFoldersOfTheOtherCase) {
  put("cars/sky.bmp", bytes("exact"));
  put("cars/SKY.BMP", bytes("upper"));
  putDir("cars/DASH.BMP");
  put("cars/dash.BMP", bytes("dash"));
  session.allImages = true;
  run("", Mode::Replace);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"brep 0 cars/sky.bmp <exact>",
                                                 "brep 2 cars/dash.BMP <dash>"}));
}

// In replace a directory at the path is reported like a missing file and the menu goes on. In
// output mode the same obstacle raises the question and, after a y, ends the run.
TEST_F(MenuTest, ReplacementPathThatIsADirectoryCannotBeOpened) {
  putDir("cars/sky.bmp");
  EXPECT_EQ(
      run("a\x1b", Mode::Replace),
      screen(kPrompt, false) + screen("NOT replaced: sky - Can't open file: cars/sky.bmp", false));
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(MenuTest, LongStatusTextsAreShownWhole) {
  const std::string dir(240, 'd');
  session.imageDir = dir;
  const std::string path = dir + "/sky.bmp";
  std::string longDirScreen = kScreens[0][0];
  // 15 is the length of "directory: cars". The console has no window size here, so the long
  // directory line and status are expected without wrapping.
  longDirScreen.replace(longDirScreen.find("directory: cars"), 15, "directory: " + dir);
  EXPECT_EQ(run("a\x1b"),
            filled(longDirScreen, kPrompt) + filled(longDirScreen, "Output: " + path));
  put(dir + "/logo.bmp", {});
  run("bn\x1b");
  EXPECT_NE(console->transcript().find("\n  Overwrite file: " + dir + "/logo.bmp"),
            std::string::npos);
}

// The name holds printf directives. It must reach formatting as an argument and never as the
// format itself; otherwise %s and %n would read or write through arguments that are not there.
TEST_F(MenuTest, NamesWithPercentSignsAreShownAsTheyAre) {
  EXPECT_NE(
      run("a\x1b", Mode::Output, {{"%s%n%d", 1, 1, 8}}).find("a>%s%n%d        (  1*1    8 bit)"),
      std::string::npos);
  EXPECT_EQ(log.calls, std::vector<std::string>{"bout 0 cars/%s%n%d.bmp"});
}

// Runs the menu on a console with the keys (each a code) in a window of
// the size given (none: output to no terminal); returns the transcript.
class MenuRedrawTest : public MenuTest {
 protected:
  // Like run, but keys are numbers, so codes without a character such as kKeyRedraw can be given.
  // It works on the three images in output mode; allImages and the format stay as the test or an
  // earlier run left them.
  std::string runKeys(const std::vector<int>& keys, WindowSize size = {}) {
    console = std::make_unique<FakeConsole>();
    for (int key : keys) console->addKey(key);
    console->setWindowSize(size);
    session.console = console.get();
    catalog = catalogOf(kThree);
    session.mode = Mode::Output;
    menu(options, session, catalog, jobs);
    return console->transcript();
  }
};

// Five keys, five screens. The two redraws repeat the Output status, unlike an unlisted key, which
// brings the prompt back. Key 3 then clears the status and switches the format.
TEST_F(MenuRedrawTest, AtTheMenuTheScreenComesAgainWithItsStatusTextAndNoKeyIsTaken) {
  EXPECT_EQ(runKeys({'a', kKeyRedraw, kKeyRedraw, '3', 27}),
            screen(kPrompt) + screen("Output: cars/sky.bmp") + screen("Output: cars/sky.bmp") +
                screen("Output: cars/sky.bmp") + screen(kPrompt, true, false));
  EXPECT_EQ(log.calls, std::vector<std::string>{"bout 0 cars/sky.bmp"});
  EXPECT_EQ(session.format, Format::Pcx) << "the key after the redraws acts as before";
}

// A redraw at the question brings back the screen it stood under and then the question itself;
// otherwise the user would face a cleared window with nothing to answer. It does not count as an
// answer.
TEST_F(MenuRedrawTest, AtTheQuestionOfOneImageTheScreenComesAgainWithTheQuestion) {
  put("cars/sky.bmp", bytes("old"));
  EXPECT_EQ(runKeys({'a', kKeyRedraw, 'y', 27}), screen(kPrompt) + kOverwriteSky1 +
                                                     screen(kPrompt) + kOverwriteSky1 +
                                                     screen("Output: cars/sky.bmp"));
  EXPECT_EQ(fileText("cars/sky.bmp"), "b0") << "the answer after the redraw takes effect";
}

// A pass over all has no screen to bring back, so the question alone is repeated. The first line
// break after it is sky's empty status line, as n left no text.
TEST_F(MenuRedrawTest, InAPassOverAllOnlyTheQuestionComesAgain) {
  put("cars/sky.bmp", bytes("old"));
  session.allImages = true;
  EXPECT_EQ(runKeys({kKeyRedraw, 'n'}), kOverwriteSkyAll + kOverwriteSkyAll +
                                            "\n\nOutput: cars/logo.bmp\nOutput: cars/dash.bmp");
  EXPECT_EQ(fileText("cars/sky.bmp"), "old");
}

// The screen the menu draws first, in windows of each size.
struct WindowCase {
  const char* what;
  // Columns first, then rows.
  WindowSize size;
  const char* screen;  // after the clear; nullptr: the full screen as to no terminal
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.what;
}

class MenuWindows : public MenuRedrawTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MenuWindows, ScreenFitsTheWindow) {
  const WindowCase& c = GetParam();
  const std::string transcript = runKeys({27}, c.size);
  // FakeConsole::kClear is put in front here, so the cases list only the text after it. A case
  // with nullptr must match the full screen exactly, with no wrapping or shortening.
  EXPECT_EQ(transcript,
            c.screen == nullptr ? screen(kPrompt) : std::string(FakeConsole::kClear) + c.screen);
}

// The full screen of three images is 76 columns wide and 13 rows high.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MenuWindows,
    ::testing::Values(
        WindowCase{"Terminal80x25", {80, 25}, nullptr},
        WindowCase{"JustLargeEnough", {76, 13}, nullptr},
        WindowCase{"Compact40x10",
                   {40, 10},
                   "Select letter of image to process, ESC"
                   "\nto Quit or 1 to process All images"
                   "\na>sky   b>logo  c>dash"
                   "\nMode: OUTPUT  Format: BMP  1>Output All"
                   "\n2>Output/Replace  3>BMP/PCX/PNG"
                   "\nESC>Quit"},
        WindowCase{"OneColumnTooNarrow",
                   {75, 25},
                   "Select letter of image to process, ESC to Quit or 1 to process All images"
                   "\na>sky   b>logo  c>dash"
                   "\nMode: OUTPUT  Format: BMP  1>Output All  2>Output/Replace  3>BMP/PCX/PNG"
                   "\nESC>Quit"},
        WindowCase{"OneRowTooShort",
                   {76, 12},
                   "Select letter of image to process, ESC to Quit or 1 to process All images"
                   "\na>sky   b>logo  c>dash"
                   "\nMode: OUTPUT  Format: BMP  1>Output All  2>Output/Replace  3>BMP/PCX/PNG"
                   "\nESC>Quit"},
        WindowCase{
            "TooLowForTheCompactForm", {40, 4}, "Window too small (40x4): tessix needs\n20x12"},
        WindowCase{
            "BelowTheFloorOfColumns", {19, 30}, "Window too small\n(19x30): tessix\nneeds 20x12"},
        WindowCase{
            "NoticeThatFitsItsWindow", {44, 4}, "Window too small (44x4): tessix needs 20x12"}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(MenuRedrawTest, KeysWorkInASmallWindowAndTheFullScreenReturnsWhenItGrows) {
  catalog = catalogOf(kThree);
  // The console's window grows as the menu reads its second key.
  class GrowingConsole : public FakeConsole {
   public:
    // The size changes just as the redraw key is handed out, so the screen drawn before it still
    // sees the small window and the next one sees 80x25. This plays a terminal being resized while
    // the menu waits for a key.
    int readKey() override {
      const int key = FakeConsole::readKey();
      if (key == kKeyRedraw) setWindowSize({80, 25});
      return key;
    }
  } growing;
  growing.addKey('3');
  growing.addKey(kKeyRedraw);
  growing.addKey(27);
  growing.setWindowSize({40, 4});
  session.console = &growing;
  menu(options, session, catalog, jobs);
  const std::string tooSmall =
      std::string(FakeConsole::kClear) + "Window too small (40x4): tessix needs\n20x12";
  // Key 3 acts although only the notice is visible: the second notice is drawn after it, and the
  // full screen that follows already shows PCX.
  EXPECT_EQ(growing.transcript(), tooSmall + tooSmall + screen(kPrompt, true, false));
  EXPECT_EQ(session.format, Format::Pcx);
}

TEST_F(MenuRedrawTest, AStatusTextWiderThanTheWindowWrapsInsideItsBox) {
  const std::string dir(100, 'd');
  session.imageDir = dir;
  const std::string transcript = runKeys({'a', 27}, {80, 25});
  const std::string line(73, '-');
  std::string expected = kScreens[0][0];
  expected.replace(expected.find("directory: cars"), 15, "directory: " + dir);
  // The box holds 73 columns. The path does not fit behind "Output:" and moves to a line of its
  // own, where it is cut after 73 characters; the other 27 of the 100 go on the next line with
  // "/sky.bmp". The directory line above is not wrapped.
  expected.replace(expected.find("%STATUS%"), 8,
                   "Output:\n  " + dir.substr(0, 73) + "\n  " + dir.substr(73) + "/sky.bmp");
  // Looks from the last clear onwards, so only the final screen, the one with the status, is
  // compared.
  EXPECT_EQ(transcript.substr(transcript.rfind(FakeConsole::kClear)), expected);
}

TEST_F(MenuRedrawTest, TheQuestionOfOneImageIsDrawnWithTheScreenInAWindow) {
  put("cars/sky.bmp", bytes("old"));
  const std::string compact =
      std::string(FakeConsole::kClear) +
      "Select letter of image to process, ESC\nto Quit or 1 to process All images"
      "\na>sky   b>logo  c>dash"
      "\nMode: OUTPUT  Format: BMP  1>Output All"
      "\n2>Output/Replace  3>BMP/PCX/PNG\nESC>Quit";
  // With a window size the screen is drawn again together with the question, where output to no
  // terminal just adds the question below. The comparison stops after the question, so the screens
  // that follow n are not checked here.
  EXPECT_EQ(runKeys({'a', 'n', 27}, {40, 10}).substr(0, 2 * compact.size() + kOverwriteSky1.size()),
            compact + compact + kOverwriteSky1);
}

// Ties the size named in the notice to the layout: a window of exactly 20x12 must get the real
// screen. If the compact form grows, the stated minimum has to grow with it.
TEST_F(MenuRedrawTest, TheSizeATooSmallWindowAsksForHoldsTheCompactScreen) {
  const std::string asked = runKeys({27}, {40, 4});
  ASSERT_EQ(asked,
            std::string(FakeConsole::kClear) + "Window too small (40x4): tessix needs\n20x12");
  const std::string screen = runKeys({27}, {20, 12}).substr(FakeConsole::kClear.size());
  // 12 rows have 11 line breaks between them, as the last row does not end in one. More would make
  // the terminal scroll.
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 11) << screen;
  EXPECT_NE(screen.find("ESC>Quit"), std::string::npos) << screen;
  for (size_t start = 0, end = 0; start <= screen.size(); start = end + 1) {
    // The last row has no line break, so find gives npos and min turns it into the text's length.
    // The next start then lies past the end and the loop stops after checking that row.
    end = std::min(screen.find('\n', start), screen.size());
    EXPECT_LE(end - start, 20u) << screen;
  }
}

// A check's notes come below its status text, inside the box, and wrap
// with it in a narrow window; the compact screen keeps them too.
TEST_F(MenuRedrawTest, ACheckRunsNotesFollowItsStatusTextInEveryWindow) {
  const std::string status = "Would replace: WHEEL with cars/wheel.bmp - 2 of 117 pixels";
  const std::vector<std::string> notes = {"  note: uses colour index 100, beyond the image's 16"};
  // An empty window size gives the full width of 73. The note keeps its own two blanks after the
  // two of the box, so it stands four columns in.
  EXPECT_EQ(fittedStatusBox(status, {}, notes), "\n  " + std::string(73, '-') + "\n  " + status +
                                                    "\n    note: uses colour index 100, beyond "
                                                    "the image's 16\n  " +
                                                    std::string(73, '-'));
  const std::string line(28, '-');
  // In 30 columns the two blanks of the box leave 28 for text. Status and note wrap separately,
  // and a wrapped note goes on at the box's own indent, without its extra blanks.
  EXPECT_EQ(fittedStatusBox(status, {30, 20}, notes),
            "\n  " + line +
                "\n  Would replace: WHEEL with\n  cars/wheel.bmp - 2 of 117\n  pixels"
                "\n    note: uses colour index\n  100, beyond the image's 16\n  " +
                line);
  catalog = catalogOf(kThree);
  // The compact form has no box indent, so the full 40 columns are used. The note's first row is
  // 37 long; adding " the" would make 41, so the break comes there.
  const std::string compact = fittedScreen(options, session, catalog, status, {40, 12}, "", notes);
  EXPECT_NE(compact.find("\n  note: uses colour index 100, beyond\nthe image's 16"),
            std::string::npos)
      << compact;
}

}  // namespace
}  // namespace tessix

namespace tessix {
namespace {

// The mode line with the game's palette: "Palette: FILE" after the mode
// and format, the line moved left and the file shortened from the left so
// that it stays within the status box's width.
TEST(MenuModeLine, ShowsThePaletteFileWithinTheBoxsWidth) {
  // 52 characters, too long for the mode line in either mode, so both long cases have to shorten
  // it.
  const std::string longPath = "/home/modder/games/velqua/palettes/the-real-game.pal";
  struct Case {
    std::string file;
    Mode mode;
    bool keep;
    std::string line;
  };
  // The line may reach 75 columns, the two blanks of the box and its 73. In output mode the text
  // up to and including "..." takes 44, which leaves the last 31 characters of the path; the -k
  // note takes 19 more, which leaves 12. For game.pal with -k the line is 66 long without its
  // indent, so the usual 25 blanks shrink to 9.
  const Case cases[] = {
      {"", Mode::Output, false, std::string(25, ' ') + "Mode: OUTPUT    Format: BMP"},
      {"game.pal", Mode::Output, false,
       std::string(25, ' ') + "Mode: OUTPUT    Format: BMP   Palette: game.pal"},
      {"game.pal", Mode::Replace, true,
       std::string(9, ' ') + "Mode: REPLACE   Format: BMP   -k: palette kept   Palette: game.pal"},
      {longPath, Mode::Output, false,
       "  Mode: OUTPUT    Format: BMP   Palette: ..." + longPath.substr(longPath.size() - 31)},
      {longPath, Mode::Replace, true,
       "  Mode: REPLACE   Format: BMP   -k: palette kept   Palette: ..." +
           longPath.substr(longPath.size() - 12)},
  };
  BfaCatalog catalog;
  for (const Case& c : cases) {
    Options options;
    options.optKeep = c.keep;
    // Options and session are built anew for each case, so a palette from one case cannot show in
    // the next.
    Session session(options);
    session.mode = c.mode;
    if (!c.file.empty()) {
      // The name goes into the options and the palette into the session. Both are set together, as
      // for a palette that was given and loaded.
      options.paletteFile = c.file;
      session.gamePalette = GamePalette{};
    }
    const std::string text = imagesAndKeysText(options, session, catalog);
    // The line breaks on both sides pin the whole line, so a wrong indent or extra text at its end
    // fails.
    EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << text;
    EXPECT_LE(c.line.size(), kModeLineColumns) << c.line;
    // The small window's form names it too, shortened to what it holds.
    const std::string compact = fittedScreen(options, session, catalog, "status", {30, 20}, "");
    // Compares two truth values, so the compact form must name the palette when there is one and
    // must leave the label out when there is none.
    EXPECT_EQ(compact.find("Palette: ") != std::string::npos, !c.file.empty()) << compact;
  }
}

}  // namespace
}  // namespace tessix
