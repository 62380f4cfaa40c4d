// The built tessix driven by keys on a pipe, each byte one key: every
// script's standard output is checked whole, and every file and archive byte
// it leaves. What a converter writes for an image is taken from the same
// converter run in process on that image alone, so these cases check which
// image goes to which file in which format, and when.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/converter_rig.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

using test::TempDir;

// Status of the first screen, and of later ones that have no result to show: after an unlisted
// key, a mode or format switch, or an overwrite answered with n.
const std::string kPrompt =
    "Select letter of image to process, ESC to Quit or 1 to process All images";
// The text ends in the image's name, so it fits image 1 of threeImages and no other.
const std::string kNoPcx4 = "Sorry No support for PCX 4-bit images, use BMP format instead: LOGO";

// Starts with a newline and ends without one, so the piece that follows must bring its own.
// statusTexts searches for the same 73 dashes and two-space indent; change both together.
std::string box(const std::string& status) {
  const std::string dashes(73, '-');
  return "\n  " + dashes + "\n  " + status + "\n  " + dashes;
}

// A whole screen as a pipe gets it: no clearing sequence.
std::string screen(const std::string& status, bool output = true, bool bmp = true) {
  // The image lines repeat the names, sizes and depths set in threeImages, two to a row, and the
  // spaces after the odd third entry are part of the output. Nothing ends the last line: a
  // script's expected text adds the "\n" printed when the run ends. There is no PNG variant, so a
  // script that stops at PNG can't be described with this.
  return box(status) +
         "\n\n  Output/Replace directory: arch\n"
         "\n  a>SKY           ( 13*9    8 bit)          b>LOGO          ( 16*8    4 bit)"
         "\n  c>DASH          (  5*3   24 bit)          "
         "\n\n                         Mode: " +
         (output ? "OUTPUT    " : "REPLACE   ") + "Format: " + (bmp ? "BMP" : "PCX") +
         "\n\n       1>" + (output ? "Output " : "Replace") +
         " All     2>Output/Replace     3>BMP/PCX/PNG     ESC>Quit";
}

// The seed goes into the drawing alone; names, sizes and depths stay fixed. Archives built from
// seeds 3 and 40 therefore have matching images, and a file output from one can replace the image
// in the other. LOGO is the 4-bit image that PCX output refuses.
gen::GenArchive threeImages(uint32_t seed) {
  gen::GenArchive a;
  a.images.push_back(gen::drawnImage("SKY", 13, 9, 8, 256, seed));
  a.images.push_back(gen::drawnImage("LOGO", 16, 8, 4, 16, seed + 1));
  a.images.push_back(gen::drawnImage("DASH", 5, 3, 24, 0, seed + 2));
  return a;
}

// Indexed by image number, so the order must be that of threeImages.
const char* const kNames[] = {"SKY", "LOGO", "DASH"};

// The archive and what its converters make of each image on their own.
class Oracle {
 public:
  explicit Oracle(std::vector<uint8_t> archive) : archive_(std::move(archive)) {}
  // The file the output converter writes for image i, and the status text
  // the menu shows for it.
  std::pair<std::vector<uint8_t>, std::string> output(int i, bool bmp) const {
    // A new rig is built from the kept archive for every call, so the result for one image does
    // not depend on calls made before it.
    test::ConverterRig rig(archive_, bmp ? Format::Bmp : Format::Pcx, path(i, bmp));
    std::vector<uint8_t> file = rig.output(i);
    // An empty rig status becomes "Output: " and the path; any other status is passed on word for
    // word.
    return {file, rig.status().empty() ? "Output: " + rig.imagePath : rig.status()};
  }
  // The archive after image i is replaced from `file`, and the status text.
  std::pair<std::vector<uint8_t>, std::string> replaced(std::vector<uint8_t> before, int i,
                                                        const std::vector<uint8_t>& file,
                                                        const std::string& filePath) const {
    // The format is fixed to BMP, so `file` has to be a BMP file. The archive comes in by value
    // and the changed bytes go back to the caller, which lets a second replacement start from the
    // result of the first while archive_ stays as built.
    test::ConverterRig rig(std::move(before), Format::Bmp, filePath);
    const std::string status = rig.replace(i, file);
    return {rig.bytes(), status};
  }
  // The path is relative to the directory the program runs in, and i must be 0 to 2.
  static std::string path(int i, bool bmp) {
    return std::string("arch/") + kNames[i] + (bmp ? ".bmp" : ".pcx");
  }
  const std::vector<uint8_t>& archive() const { return archive_; }

 private:
  std::vector<uint8_t> archive_;
};

// These bytes start neither a BMP nor a PCX file, so a file that was kept can't be taken for one
// that was written.
const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

// A key script and everything it must leave behind. In `expectedOut`, @0,
// @1, @2 stand for the status text image 0, 1, 2 leaves after BMP output,
// and #0, #2 after PCX output.
struct PipeCase {
  const char* what;
  std::vector<std::string> args;  // before the archive name
  std::string keys;
  std::vector<std::string> existing;  // image files there before, holding "old"
  std::string expectedOut;
  // The whole map is compared with what lies under arch, so files that must survive are listed
  // too, as "old". The image number is read at index 4, which fixes the spelling: three letters, a
  // space, one digit.
  std::map<std::string, std::string> files;  // path -> "old", "bmp N" or "pcx N"
};

// GoogleTest finds this through the namespace of PipeCase, so it must stay beside the struct.
// Failures then show the case's title in place of a dump of its bytes.
void PrintTo(const PipeCase& c, std::ostream* os) {
  *os << c.what;
}

class MenuPipe : public ::testing::TestWithParam<PipeCase> {};

// Turns a marker into the status text the oracle computes: "@2" gives output(2, true).second and
// "#0" gives output(0, false).second. A marker sign at the end of the text or before another
// character is copied as it is.
std::string expand(const std::string& text, const Oracle& oracle) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == '@' || text[i] == '#') && i + 1 < text.size() && text[i + 1] >= '0' &&
        text[i + 1] <= '2') {
      out += oracle.output(text[i + 1] - '0', text[i] == '@').second;
      // Steps over the digit, which would otherwise be copied after the status text.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST_P(MenuPipe, ScreenFilesAndArchive) {
  const PipeCase& c = GetParam();
  TempDir dir;
  const Oracle oracle(gen::buildArchive(threeImages(3)));
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), oracle.archive()));
  // The arch folder is there beforehand just in cases that list existing files. In the others the
  // program has to make it before it can write an image.
  for (const std::string& f : c.existing) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(f)).parent_path());
    test::writeFileBytes(dir.file(f), kOld);
  }

  test::ProgramRun run;
  run.args = c.args;
  // The name is given without its extension and the file on disk is arch.bfa; arch is also the
  // folder the images go to.
  run.args.push_back("arch");
  run.input = c.keys;
  // Running inside the temporary directory keeps the printed paths short and fixed, such as
  // arch/SKY.bmp, so they can be compared with Oracle::path and the literal texts.
  run.cwd = dir.path();
  // A program still waiting for a key after its input has ended fails here and does not hang the
  // suite.
  run.timeoutSeconds = 30;
  const test::ProgramResult result = test::runTessix(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expand(c.expectedOut, oracle));

  std::map<std::string, std::vector<uint8_t>> want;
  for (const auto& [path, what] : c.files) {
    if (what == "old") {
      want[path] = kOld;
    } else {
      // For example "pcx 2" gives output(2, false), the PCX file of DASH; a first letter b chooses
      // BMP.
      want[path] = oracle.output(what[4] - '0', what[0] == 'b').first;
    }
  }
  std::map<std::string, std::vector<uint8_t>> got;
  // Scripts that write nothing may leave no arch folder, and the directory iterator throws on a
  // missing one. `got` then stays empty, which is what such cases expect.
  if (std::filesystem::exists(dir.file("arch"))) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("arch"))) {
      if (entry.is_regular_file()) {
        // Keys are made relative to the temporary directory so that they match the paths in
        // PipeCase::files.
        got[std::filesystem::relative(entry.path(), dir.path()).string()] =
            test::readFileBytes(entry.path());
      }
    }
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(test::readFileBytes(dir.file("arch.bfa")), oracle.archive())
      << "output never changes the archive";
}

// The question for a single image offers y and n; the one in a pass over all images adds a, write
// the rest without asking, and q, end the pass. No newline follows a question, since the next
// piece of output starts with one.
const std::string kAsk0 = "\n  Overwrite file: arch/SKY.bmp [y/n]?";
const std::string kAskAll0 = "\n  Overwrite file: arch/SKY.bmp [y/n/a/q]?";
const std::string kAskAll2 = "\n  Overwrite file: arch/DASH.bmp [y/n/a/q]?";

// Keys after an \x escape sit in a separate literal when they are hex digits: "\x1ba" would be
// read as one escape. In a pass, a file kept with n repeats the last status: after "Yyn" the text
// of LOGO appears twice, and after "nq" the first line is empty because nothing was written yet. Y
// is accepted by the single question but ignored in a pass. In "aq\x1baY\x1b" the q, ESC and
// second a are all swallowed by the question, Y answers it, and the last ESC quits.
INSTANTIATE_TEST_SUITE_P(
    Scripts, MenuPipe,
    ::testing::Values(
        PipeCase{"ESC quits", {}, "\x1b", {}, screen(kPrompt) + "\n", {}},
        PipeCase{"end of input quits", {}, "", {}, screen(kPrompt) + "\n", {}},
        PipeCase{"a letter writes its image",
                 {},
                 "a\x1b",
                 {},
                 screen(kPrompt) + screen("@0") + "\n",
                 {{"arch/SKY.bmp", "bmp 0"}}},
        PipeCase{"A is a",
                 {},
                 "A",
                 {},
                 screen(kPrompt) + screen("@0") + "\n",
                 {{"arch/SKY.bmp", "bmp 0"}}},
        PipeCase{"unlisted keys, then two images",
                 {},
                 "dz9 \rc\x7f"
                 "b\x1b",
                 {},
                 screen(kPrompt) + screen(kPrompt) + screen(kPrompt) + screen(kPrompt) +
                     screen(kPrompt) + screen(kPrompt) + screen("@2") + screen(kPrompt) +
                     screen("@1") + "\n",
                 {{"arch/DASH.bmp", "bmp 2"}, {"arch/LOGO.bmp", "bmp 1"}}},
        PipeCase{
            "1 writes all and ends",
            {},
            "1\x1b",
            {},
            screen(kPrompt) + "\n" + "\n@0\n@1\n@2" + "\n",
            {{"arch/SKY.bmp", "bmp 0"}, {"arch/LOGO.bmp", "bmp 1"}, {"arch/DASH.bmp", "bmp 2"}}},
        PipeCase{"3 then 1: PCX, the 4-bit image refused",
                 {},
                 "31",
                 {},
                 screen(kPrompt) + screen(kPrompt, true, false) + "\n" + "\n#0\n" + kNoPcx4 +
                     "\n#2" + "\n",
                 {{"arch/SKY.pcx", "pcx 0"}, {"arch/DASH.pcx", "pcx 2"}}},
        PipeCase{"-p and a chosen 4-bit image: nothing made",
                 {"-p"},
                 "b\x1b",
                 {},
                 screen(kPrompt, true, false) + screen(kNoPcx4, true, false) + "\n",
                 {}},
        PipeCase{"2: replace mode, no files there",
                 {},
                 "2a\x1b",
                 {},
                 screen(kPrompt) + screen(kPrompt, false) +
                     screen("NOT replaced: SKY - Can't open file: arch/SKY.bmp", false) + "\n",
                 {}},
        PipeCase{"one image, existing file, n keeps it",
                 {},
                 "an\x1b",
                 {"arch/SKY.bmp"},
                 screen(kPrompt) + kAsk0 + screen(kPrompt) + "\n",
                 {{"arch/SKY.bmp", "old"}}},
        PipeCase{"one image, keys ignored until Y",
                 {},
                 "aq\x1b"
                 "aY\x1b",
                 {"arch/SKY.bmp"},
                 screen(kPrompt) + kAsk0 + screen("@0") + "\n",
                 {{"arch/SKY.bmp", "bmp 0"}}},
        PipeCase{"one image, end of input at the question is n, then ESC",
                 {},
                 "a",
                 {"arch/SKY.bmp"},
                 screen(kPrompt) + kAsk0 + screen(kPrompt) + "\n",
                 {{"arch/SKY.bmp", "old"}}},
        PipeCase{"-a: questions only for existing files, Y ignored, then y and n",
                 {"-a"},
                 "Yyn",
                 {"arch/SKY.bmp", "arch/DASH.bmp"},
                 kAskAll0 + "\n@0\n@1" + kAskAll2 + "\n@1" + "\n",
                 {{"arch/SKY.bmp", "bmp 0"}, {"arch/LOGO.bmp", "bmp 1"}, {"arch/DASH.bmp", "old"}}},
        PipeCase{
            "-a: a writes the rest without asking",
            {"-a"},
            "a",
            {"arch/SKY.bmp", "arch/DASH.bmp"},
            kAskAll0 + "\n@0\n@1\n@2" + "\n",
            {{"arch/SKY.bmp", "bmp 0"}, {"arch/LOGO.bmp", "bmp 1"}, {"arch/DASH.bmp", "bmp 2"}}},
        PipeCase{"-a: q ends the pass",
                 {"-a"},
                 "nq",
                 {"arch/SKY.bmp", "arch/DASH.bmp"},
                 kAskAll0 + "\n" + "\n@1" + kAskAll2 + "\n@1" + "\n",
                 {{"arch/SKY.bmp", "old"}, {"arch/LOGO.bmp", "bmp 1"}, {"arch/DASH.bmp", "old"}}},
        PipeCase{"-a: end of input at the question is q",
                 {"-a"},
                 "",
                 {"arch/SKY.bmp"},
                 kAskAll0 + "\n" + "\n",
                 {{"arch/SKY.bmp", "old"}}}));

// Replace runs: the archive must hold exactly what the converter makes of
// each replacement file, and nothing else may change.
TEST(MenuPipeReplace, ReplacesFromTheChosenFilesAndLeavesTheRest) {
  TempDir dir;
  const Oracle oracle(gen::buildArchive(threeImages(3)));
  // Same image shapes, other drawings: the donor's output fits the archive's images but differs
  // from what they hold.
  const Oracle donor(gen::buildArchive(threeImages(40)));
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), oracle.archive()));
  std::filesystem::create_directory(dir.file("arch"));
  const std::vector<uint8_t> sky = donor.output(0, true).first;
  const std::vector<uint8_t> dash = donor.output(2, true).first;
  test::writeFileBytes(dir.file("arch/SKY.bmp"), sky);
  test::writeFileBytes(dir.file("arch/dash.BMP"), dash);  // found in spite of its letter case

  test::ProgramRun run;
  run.args = {"-r", "arch"};
  // LOGO comes first and has no file, which shows that a failed replacement leaves the menu
  // running for the two that follow.
  run.input = "bac\x1b";
  run.cwd = dir.path();
  const test::ProgramResult result = test::runTessix(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);

  // The two replacements are chained in the order of the keys, SKY and then DASH, with the second
  // starting from the archive the first one left, as the program's own run does.
  auto [afterSky, skyStatus] = oracle.replaced(oracle.archive(), 0, sky, "arch/SKY.bmp");
  auto [afterDash, dashStatus] = oracle.replaced(afterSky, 2, dash, "arch/dash.BMP");
  EXPECT_EQ(dashStatus, "Replaced: DASH with arch/dash.BMP")
      << "the status names the file really read";
  // Guards the test itself: if the donor's images equalled the originals, the final comparison
  // would hold even with nothing replaced.
  EXPECT_NE(afterDash, oracle.archive());
  EXPECT_EQ(result.out, screen(kPrompt, false) +
                            screen("NOT replaced: LOGO - Can't open file: arch/LOGO.bmp", false) +
                            screen(skyStatus, false) + screen(dashStatus, false) + "\n");
  EXPECT_EQ(test::readFileBytes(dir.file("arch.bfa")), afterDash);
}

TEST(MenuPipeReplace, BatchReplaceReportsEveryImage) {
  TempDir dir;
  const Oracle oracle(gen::buildArchive(threeImages(3)));
  const Oracle donor(gen::buildArchive(threeImages(40)));
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), oracle.archive()));
  std::filesystem::create_directory(dir.file("arch"));
  std::filesystem::create_directory(dir.file("arch/SKY.bmp"));  // a folder is no file
  const std::vector<uint8_t> logo = donor.output(1, true).first;
  test::writeFileBytes(dir.file("arch/LOGO.bmp"), logo);

  test::ProgramRun run;
  // Both options go in one argument, and no keys are supplied: a replace pass asks no questions
  // and ends by itself.
  run.args = {"-ar", "arch"};
  run.cwd = dir.path();
  const test::ProgramResult result = test::runTessix(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  // SKY and DASH have no usable file, so the expected archive is the original with LOGO alone
  // replaced.
  auto [after, logoStatus] = oracle.replaced(oracle.archive(), 1, logo, "arch/LOGO.bmp");
  // A pass prints bare status lines without screens or boxes, each begun by a newline, with one
  // more at the end of the run. Failures in the first and last image still leave exit status 0.
  EXPECT_EQ(result.out, "\nNOT replaced: SKY - Can't open file: arch/SKY.bmp\n" + logoStatus +
                            "\nNOT replaced: DASH - Can't open file: arch/DASH.bmp\n");
  EXPECT_EQ(test::readFileBytes(dir.file("arch.bfa")), after);
}

// The status texts of the screens in a transcript, in order.
std::vector<std::string> statusTexts(const std::string& out) {
  // This is the opening rule of box() together with the newline and indent that lead to the
  // status, so a match ends exactly where the text begins.
  const std::string rule = "\n  " + std::string(73, '-') + "\n  ";
  std::vector<std::string> texts;
  for (size_t at = out.find(rule); at != std::string::npos; at = out.find(rule, at + 1)) {
    const size_t start = at + rule.size();
    const size_t end = out.find('\n', start);
    texts.push_back(out.substr(start, end - start));
    at = end;  // skip the closing rule of this box
  }
  return texts;
}

TEST(MenuPipeRoundTrip, OutputThenReplaceInOneRunLeavesTheArchiveAsItWas) {
  TempDir dir;
  const std::vector<uint8_t> demo = gen::buildArchive(gen::demoArchive());
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), demo));
  test::ProgramRun run;
  run.args = {"demo"};
  // BMP out a, c, f; PCX out d; replace d from PCX; on through PNG back to
  // BMP and replace a, c, f.
  run.input = "acf3d2d33acf\x1b";
  run.cwd = dir.path();
  const test::ProgramResult result = test::runTessix(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  // Thirteen texts: the first screen and one for each key before ESC. The keys 3 and 2 bring the
  // prompt back, so the two prompts in a row come from "33", which passes through PNG.
  EXPECT_EQ(statusTexts(result.out),
            (std::vector<std::string>{
                kPrompt, "Output: demo/SKYLINE.bmp", "Output: demo/DASHBOAR.bmp",
                "Output: demo/MIRRORLE.bmp", kPrompt, "Output: demo/WHEEL.pcx", kPrompt,
                "Unchanged: WHEEL - demo/WHEEL.pcx holds the archive's bytes", kPrompt, kPrompt,
                "Unchanged: SKYLINE - demo/SKYLINE.bmp holds the archive's bytes",
                "Unchanged: DASHBOAR - demo/DASHBOAR.bmp holds the archive's bytes",
                "Unchanged: MIRRORLE - demo/MIRRORLE.bmp holds the archive's bytes"}));
  EXPECT_EQ(test::readFileBytes(dir.file("demo.bfa")), demo);
  // Replacements that find identical bytes change nothing, so no undo folder may appear beside the
  // archive either.
  EXPECT_FALSE(test::fileExists(dir.file("demo.bfa.undo")));
}

TEST(MenuPipeReplace, FifoInPlaceOfTheFileIsReportedAndNothingWaits) {
  TempDir dir;
  const std::vector<uint8_t> archive = gen::buildArchive(threeImages(3));
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), archive));
  std::filesystem::create_directory(dir.file("arch"));
  // A plain open for reading blocks on a FIFO until a writer comes, and none does here. The
  // program has to report the entry as a file it can't open.
  ASSERT_EQ(mkfifo(dir.file("arch/SKY.bmp").c_str(), 0600), 0);
  test::ProgramRun run;
  run.args = {"-ar", "arch"};
  run.cwd = dir.path();
  run.timeoutSeconds = 10;
  const test::ProgramResult result = test::runTessix(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  // SKY's line is the one under test, so the rest is left unchecked. The other two images have no
  // files, which is why the archive must stay as it was.
  EXPECT_TRUE(result.out.starts_with("\nNOT replaced: SKY - Can't open file: arch/SKY.bmp\n"))
      << result.out;
  EXPECT_EQ(test::readFileBytes(dir.file("arch.bfa")), archive);
}

TEST(MenuPipeFatal, FifoInPlaceOfAnOutputFileCannotBeOpened) {
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), gen::buildArchive(threeImages(3))));
  std::filesystem::create_directory(dir.file("arch"));
  ASSERT_EQ(mkfifo(dir.file("arch/SKY.bmp").c_str(), 0600), 0);
  test::ProgramRun run;
  run.args = {"-a", "arch"};
  // The FIFO counts as an existing file, so the overwrite question comes first and needs its y.
  run.input = "y";
  run.cwd = dir.path();
  run.timeoutSeconds = 10;
  const test::ProgramResult result = test::runTessix(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 1);
  // The system's text here is that of ENXIO, which a non-blocking open for writing gives on a FIFO
  // without a reader; a blocking open would wait until the timeout. The error message goes to
  // standard output, after the question.
  EXPECT_EQ(result.out,
            "\n  Overwrite file: arch/SKY.bmp [y/n/a/q]?\nError: menu() Opening Output file: "
            "arch/SKY.bmp (No such device or address)\n");
}

TEST(MenuPipeFatal, OutputDirectoryThatCannotBeMade) {
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), gen::buildArchive(threeImages(3))));
  test::ProgramRun run;
  // The parent folder "missing" does not exist either, and the program makes one level, not a
  // chain, hence "No such file or directory".
  run.args = {"-Omissing/inner", "arch"};
  run.input = "a";
  run.cwd = dir.path();
  const test::ProgramResult result = test::runTessix(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 1);
  // Just the end is compared, because screen() has the directory arch built into its text and this
  // run shows another.
  EXPECT_TRUE(result.out.ends_with(
      "\nError: menu() Making Output Directory: missing/inner (No such file or directory)\n"))
      << result.out;
  EXPECT_FALSE(test::fileExists(dir.file("missing")));
}

TEST(MenuPipeFatal, OutputFileThatCannotBeOpened) {
  TempDir dir;
  const Oracle oracle(gen::buildArchive(threeImages(3)));
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), oracle.archive()));
  // Makes arch as well. A folder in the place of LOGO's file exists, so it raises the question,
  // but can't be opened for writing.
  std::filesystem::create_directories(dir.file("arch/LOGO.bmp"));
  test::ProgramRun run;
  run.args = {"-a", "arch"};
  run.input = "y";
  run.cwd = dir.path();
  const test::ProgramResult result = test::runTessix(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 1);
  // SKY has no file yet and is written without a question, so the single y answers the one for
  // LOGO. DASH is never reached.
  EXPECT_EQ(result.out,
            "\n" + oracle.output(0, true).second +
                "\n  Overwrite file: arch/LOGO.bmp [y/n/a/q]?"
                "\nError: menu() Opening Output file: arch/LOGO.bmp (Is a directory)\n");
  // The error ends the run but leaves the image written before it complete.
  EXPECT_EQ(test::readFileBytes(dir.file("arch/SKY.bmp")), oracle.output(0, true).first);
}

TEST(MenuPipeFatal, FullDiskEndsTheRunWithoutReportingTheFileAsOutput) {
  const Oracle oracle(gen::buildArchive(threeImages(3)));
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), oracle.archive()));
  std::filesystem::create_directory(dir.file("arch"));
  // Writes to a device like /dev/full fail for lack of space, which imitates a full disk without
  // filling one.
  if (!test::makeFullDevice(dir.file("arch/SKY.bmp")))
    GTEST_SKIP() << "no twin of /dev/full can be made here (it takes root)";
  test::ProgramRun run;
  run.args = {"arch"};
  // The device node already exists at the output path, so a is followed by the overwrite question
  // and y answers it.
  run.input = "ay";
  run.cwd = dir.path();
  const test::ProgramResult result = test::runTessix(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 1);
  // The success text must not appear anywhere in the output, so the program may announce a file
  // only once closing it has succeeded.
  EXPECT_EQ(result.out.find("Output: arch/SKY.bmp"), std::string::npos) << result.out;
  // The small file fits the stream's buffer: the failure shows when it is closed.
  EXPECT_TRUE(result.out.ends_with(
      "[y/n]?\nError: menu() Closing Output file: arch/SKY.bmp (No space left on device)\n"))
      << result.out;
}

}  // namespace
}  // namespace tessix
