// The check run (-n) and the messages that say what a file is: on the
// sample archive, after the edits users make with the editors the README
// names, and for every refusal and fatal error of a replace. A check run
// writes nothing, whatever it finds: the folder it runs in is compared
// byte for byte before and after.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

using test::ProgramResult;
using test::TempDir;
using Bytes = std::vector<uint8_t>;

const std::string kSample = std::string(TESSIX_SOURCE_DIR) + "/samples/demo.bfa";

// Every file under `root` and its bytes; folders as empty entries.
std::map<std::string, Bytes> snapshot(const std::string& root) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(entry.path(), root).string();
    files[rel] = entry.is_regular_file() ? test::readFileBytes(entry.path().string()) : Bytes{};
  }
  return files;
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (size_t k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// A 32-bit BMP with an alpha channel, as editors that add one write it: a
// 124-byte header, BI_BITFIELDS, masks for red, green, blue and alpha.
Bytes bmp32WithAlpha(uint32_t width, uint32_t height) {
  const uint32_t pixels = width * height * 4;
  Bytes b(14 + 124 + pixels, 0x40);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 6, 0);
  put32(b, 10, 14 + 124);
  put32(b, 14, 124);
  put32(b, 18, width);
  put32(b, 22, height);
  b[26] = 1;
  b[27] = 0;
  b[28] = 32;
  b[29] = 0;
  put32(b, 30, 3);
  put32(b, 34, pixels);
  for (size_t at = 38; at < 54; ++at) b[at] = 0;
  put32(b, 54, 0x00FF0000);
  put32(b, 58, 0x0000FF00);
  put32(b, 62, 0x000000FF);
  put32(b, 66, 0xFF000000);
  for (size_t at = 70; at < 138; ++at) b[at] = 0;
  return b;
}

// A PNG file's signature and the start of its header chunk: enough for any
// reader to tell what it is.
const Bytes kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                    0,    0,   1,   64,  0,    0,    0,    200,  8, 3, 0, 0,  0,   0,   0,   0};

// The sample archive in a folder of its own, with its images written out
// as BMP (demo/NAME.bmp) and, when asked, as PCX.
class SampleFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFileBytes(dir.file("demo.bfa"), test::readFileBytes(kSample));
    ASSERT_EQ(run({"-a", "demo"}).exitStatus, 0);
    ASSERT_EQ(run({"-ap", "demo"}).exitStatus, 0);
    archive = test::readFileBytes(dir.file("demo.bfa"));
  }

  ProgramResult run(const std::vector<std::string>& args, const std::string& input = "") {
    test::ProgramRun r;
    r.args = args;
    r.input = input;
    r.cwd = dir.path();
    const ProgramResult result = test::runTessix(r);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.err, "");
    return result;
  }

  std::string image(const std::string& name) const { return dir.file("demo/" + name); }

  // Runs `command` (one of the editors) in the folder; false when it failed.
  bool tool(const std::string& program, const std::vector<std::string>& args) {
    test::ProgramRun r;
    r.args = args;
    r.cwd = dir.path();
    const ProgramResult result = test::runProgram(program, r);
    EXPECT_EQ(result.exitStatus, 0) << program << ": " << result.err;
    return result.exitStatus == 0;
  }

  TempDir dir;
  Bytes archive;
};

TEST_F(SampleFolder, UntouchedFilesAreUnchangedAndTheCheckExitsZero) {
  const auto before = snapshot(dir.path());
  const ProgramResult r = run({"-anr", "demo"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out,
            "\nUnchanged: SKYLINE - demo/SKYLINE.bmp holds the archive's bytes"
            "\nUnchanged: LOGO - demo/LOGO.bmp holds the archive's bytes"
            "\nUnchanged: DASHBOAR - demo/DASHBOAR.bmp holds the archive's bytes"
            "\nUnchanged: WHEEL - demo/WHEEL.bmp holds the archive's bytes"
            "\nUnchanged: WHEEL1 - demo/WHEEL1.bmp holds the archive's bytes"
            "\nUnchanged: MIRRORLE - demo/MIRRORLE.bmp holds the archive's bytes\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(SampleFolder, EditorsEditsAreToldWithWhatToLookAt) {
  const std::string convert = test::imageMagickConvert();
  const std::string python = test::pythonWithPillow();
  if (convert.empty() || python.empty()) GTEST_SKIP() << "needs ImageMagick and Pillow";
  // ImageMagick: a dot drawn on the 8-bit sky, saved as 8-bit again: the
  // palette comes back in another order. A dot drawn on the 24-bit
  // dashboard adds an alpha channel; one pixel there made see-through. A
  // dot on the mirror adds an alpha channel too, opaque everywhere.
  ASSERT_TRUE(tool(convert, {"demo/SKYLINE.bmp", "-fill", "red", "-draw", "point 5,5", "-alpha",
                             "off", "-type", "Palette", "demo/SKYLINE.bmp"}));
  ASSERT_TRUE(
      tool(convert, {"demo/DASHBOAR.bmp", "-fill", "red", "-draw", "point 3,3", "-alpha", "set",
                     "-fill", "none", "-draw", "color 7,5 point", "demo/DASHBOAR.bmp"}));
  ASSERT_TRUE(tool(
      convert, {"demo/MIRRORLE.bmp", "-fill", "red", "-draw", "point 1,1", "demo/MIRRORLE.bmp"}));
  // Pillow: two pixels of the 16-colour wheel painted with index 100.
  ASSERT_TRUE(tool(python, {"-c",
                            "from PIL import Image\n"
                            "im = Image.open('demo/WHEEL.bmp')\n"
                            "im.putpixel((2, 1), 100)\n"
                            "im.putpixel((3, 1), 100)\n"
                            "im.save('demo/WHEEL.bmp')\n"}));
  const auto before = snapshot(dir.path());
  for (const char* args : {"-anr", "-narRdemo"}) {
    const ProgramResult r = run({args, "demo"});
    EXPECT_EQ(r.exitStatus, 3) << args;
    EXPECT_EQ(r.out,
              "\nWould replace: SKYLINE with demo/SKYLINE.bmp - 64000 of 64000 pixels and 256 of "
              "256 palette entries change"
              "\n  note: the palette's colours moved: 63999 pixels show the same colour under "
              "another index (-k keeps the game's palette)"
              "\nUnchanged: LOGO - demo/LOGO.bmp holds the archive's bytes"
              "\nNOT replaced: DASHBOAR - demo/DASHBOAR.bmp has 1 see-through pixels (first at "
              "x=7, y=5): remove the alpha channel (GIMP: Layer > Transparency > Remove Alpha "
              "Channel; ImageMagick: -alpha off)"
              "\nWould replace: WHEEL with demo/WHEEL.bmp - 2 of 117 pixels and 0 of 16 palette "
              "entries change"
              "\n  note: uses colour index 100, beyond the image's 16 palette entries (the game's "
              "own palette decides that colour)"
              "\nUnchanged: WHEEL1 - demo/WHEEL1.bmp holds the archive's bytes"
              "\nWould replace: MIRRORLE with demo/MIRRORLE.bmp - 1 of 35 pixels and 0 of 0 "
              "palette entries change\n")
        << args;
    EXPECT_EQ(snapshot(dir.path()), before) << args;
  }
  // The setting the refusal gives mends the alpha case; the cleared pixel
  // comes back black.
  ASSERT_TRUE(tool(convert, {"demo/DASHBOAR.bmp", "-alpha", "off", "demo/DASHBOAR.bmp"}));
  const ProgramResult mended = run({"-anr", "demo"});
  EXPECT_NE(mended.out.find("\nWould replace: DASHBOAR with demo/DASHBOAR.bmp - 2 of 19200 pixels"
                            " and 0 of 0 palette entries change\n"),
            std::string::npos)
      << mended.out;
  EXPECT_EQ(mended.exitStatus, 0);
  // The real replace then does what the check said, and a check after it
  // finds the archive holding the files.
  const ProgramResult real = run({"-ar", "demo"});
  EXPECT_EQ(real.exitStatus, 0) << real.out;
  EXPECT_NE(real.out.find("\nReplaced: DASHBOAR with demo/DASHBOAR.bmp\n"), std::string::npos);
  EXPECT_EQ(run({"-anr", "demo"}).out.find("Would replace"), std::string::npos);
}

TEST_F(SampleFolder, APngUnderABmpNameAndAGoodFileAreBothReportedAndNothingIsWritten) {
  test::writeFileBytes(image("LOGO.bmp"), kPng);
  Bytes mirror = test::readFileBytes(image("MIRRORLE.bmp"));
  mirror[mirror[10] + 256U * mirror[11]] ^= 0xFF;  // the bottom row's first blue byte
  test::writeFileBytes(image("MIRRORLE.bmp"), mirror);
  const auto before = snapshot(dir.path());

  const ProgramResult check = run({"-anr", "demo"});
  EXPECT_EQ(check.exitStatus, 3);
  EXPECT_EQ(check.out,
            "\nUnchanged: SKYLINE - demo/SKYLINE.bmp holds the archive's bytes"
            "\nNOT replaced: LOGO - demo/LOGO.bmp is not a BMP file (it holds a PNG image)"
            "\nUnchanged: DASHBOAR - demo/DASHBOAR.bmp holds the archive's bytes"
            "\nUnchanged: WHEEL - demo/WHEEL.bmp holds the archive's bytes"
            "\nUnchanged: WHEEL1 - demo/WHEEL1.bmp holds the archive's bytes"
            "\nWould replace: MIRRORLE with demo/MIRRORLE.bmp - 1 of 35 pixels and 0 of 0 "
            "palette entries change\n");
  EXPECT_EQ(snapshot(dir.path()), before) << "a check run writes nothing, makes nothing";

  // The real run ends at the file, with the archive untouched.
  const ProgramResult real = run({"-ar", "demo"});
  EXPECT_EQ(real.exitStatus, 1);
  EXPECT_TRUE(real.out.ends_with(
      "\nError: bmpReplace() Invalid BMP file: demo/LOGO.bmp (it holds a PNG image)\n"))
      << real.out;
  EXPECT_EQ(test::readFileBytes(dir.file("demo.bfa")), archive);
}

// One refusal or fatal error of a replace: what is put where, and what the
// real run and the check run say about it.
struct FileCase {
  const char* what;
  std::string file;                  // under demo/
  std::function<Bytes(Bytes)> make;  // from the file as written out
  bool pcx;
  std::string realLine;  // "Error: ..." for a fatal one
  int realExit;
  std::string checkLine;
  int checkExit;
};

TEST_F(SampleFolder, EachRefusalAndFatalErrorNamesWhatTheFileIs) {
  const auto png = [](const Bytes&) { return kPng; };
  const auto text = [](const Bytes&) {
    const std::string html = "<!DOCTYPE html><p>not a picture</p>\n";
    return Bytes(html.begin(), html.end());
  };
  const auto cut = [](Bytes b) {
    b.resize(b.size() - 100);
    return b;
  };
  const std::vector<FileCase> cases = {
      {"32-bit with alpha for 24-bit", "DASHBOAR.bmp",
       [](const Bytes&) { return bmp32WithAlpha(160, 120); }, false,
       "NOT replaced: DASHBOAR - demo/DASHBOAR.bmp has 19200 see-through pixels (first at x=0, "
       "y=0): remove the alpha channel (GIMP: Layer > Transparency > Remove Alpha Channel; "
       "ImageMagick: -alpha off)",
       3, "", 3},
      {"another size", "SKYLINE.bmp",
       [](Bytes b) {
         put32(b, 18, 321);
         return b;
       },
       false,
       "NOT replaced: SKYLINE - demo/SKYLINE.bmp must be 320*200 8-bit (it is 321*200 8-bit); make "
       "it 320*200 pixels (GIMP: Image > Canvas Size)",
       3, "", 3},
      {"PCX of 2 planes for 24-bit", "DASHBOAR.pcx",
       [](Bytes b) {
         b[65] = 2;
         return b;
       },
       true,
       "NOT replaced: DASHBOAR - demo/DASHBOAR.pcx must be 160*120 24-bit (it is 160*120, 2 "
       "planes of 8 bits); save it as a 24-bit PCX (3 planes of 8 bits)",
       3, "", 3},
      {"PNG under a PCX name", "SKYLINE.pcx", png, true,
       "NOT replaced: SKYLINE - demo/SKYLINE.pcx is not a PCX file (it holds a PNG image)", 3, "",
       3},
      {"4-bit image in PCX", "LOGO.pcx", [](Bytes b) { return b; }, true,
       "Sorry No support for PCX 4-bit images, use BMP format instead: LOGO", 0, "", 0},
      {"PNG under a BMP name", "SKYLINE.bmp", png, false,
       "Error: bmpReplace() Invalid BMP file: demo/SKYLINE.bmp (it holds a PNG image)", 1,
       "NOT replaced: SKYLINE - demo/SKYLINE.bmp is not a BMP file (it holds a PNG image)", 3},
      {"JPEG under a BMP name", "SKYLINE.bmp",
       [](const Bytes&) {
         return Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                      0,    1,    1,    0,    0, 1,  0,   1,   0,   0};
       },
       false, "Error: bmpReplace() Invalid BMP file: demo/SKYLINE.bmp (it holds a JPEG image)", 1,
       "NOT replaced: SKYLINE - demo/SKYLINE.bmp is not a BMP file (it holds a JPEG image)", 3},
      {"text under a BMP name", "SKYLINE.bmp", text, false,
       "Error: bmpReplace() Invalid BMP file: demo/SKYLINE.bmp (its first bytes are 3C 21 44 4F)",
       1,
       "NOT replaced: SKYLINE - demo/SKYLINE.bmp is not a BMP file (its first bytes are 3C 21 44 "
       "4F)",
       3},
      {"BMP cut short", "SKYLINE.bmp", cut, false,
       "Error: bmpReplace() Reading bytesPerLine(320) from file: demo/SKYLINE.bmp", 1,
       "NOT replaced: SKYLINE - demo/SKYLINE.bmp ends before its last pixel row", 3},
      {"BMP headers cut short", "SKYLINE.bmp",
       [](Bytes b) { return Bytes(b.begin(), b.begin() + 30); }, false,
       "Error: bmpReplace() Reading BMP Info Header from file: demo/SKYLINE.bmp", 1,
       "NOT replaced: SKYLINE - demo/SKYLINE.bmp ends inside its BMP headers", 3},
      {"PCX cut short", "DASHBOAR.pcx", [](Bytes b) { return Bytes(b.begin(), b.begin() + 400); },
       true, "Error: pcxReplace() Reading PCX data from file: demo/DASHBOAR.pcx", 1,
       "NOT replaced: DASHBOAR - demo/DASHBOAR.pcx ends before its last scan line", 3},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = image(c.file);
    const Bytes good = test::readFileBytes(path);
    test::writeFileBytes(path, c.make(good));
    const auto before = snapshot(dir.path());
    const ProgramResult check = run({c.pcx ? "-anrp" : "-anr", "demo"});
    const std::string checkLine = c.checkLine.empty() ? c.realLine : c.checkLine;
    EXPECT_NE(check.out.find("\n" + checkLine + "\n"), std::string::npos) << check.out;
    EXPECT_EQ(check.exitStatus, c.checkExit) << check.out;
    EXPECT_EQ(check.out.find("Error:"), std::string::npos) << check.out;
    EXPECT_EQ(snapshot(dir.path()), before);

    const ProgramResult real = run({c.pcx ? "-arp" : "-ar", "demo"});
    if (c.realExit == 1) {
      EXPECT_TRUE(real.out.ends_with("\n" + c.realLine + "\n")) << real.out;
    } else {
      EXPECT_NE(real.out.find("\n" + c.realLine + "\n"), std::string::npos) << real.out;
    }
    EXPECT_EQ(real.exitStatus, c.realExit) << real.out;
    EXPECT_EQ(test::readFileBytes(dir.file("demo.bfa")), archive) << real.out;
    test::writeFileBytes(path, good);
  }
}

TEST_F(SampleFolder, FatalErrorsOfTheRunItselfTellTheirReason) {
  test::writeFileBytes(dir.file("notes.bfa"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l'});
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"nosuch"}, "main() Opening file: nosuch.bfa (No such file or directory)"},
      {{"-anr", "nosuch"}, "main() Opening Directory: nosuch (No such file or directory)"},
      {{"-anRdemo", "nosuch"}, "main() Opening file: nosuch.bfa (No such file or directory)"},
      {{"-l", "notes"},
       "bfaGetData() Too many images in BFA file: 25960 (at most 25): is notes.bfa a BFA archive?"},
      {{"-anr", "notes"}, "main() Opening Directory: notes (No such file or directory)"},
      {{"-anRdemo", "notes"},
       "bfaGetData() Too many images in BFA file: 25960 (at most 25): is notes.bfa a BFA archive?"},
      {{"-Onew/sub", "demo"},
       "menu() Making Output Directory: new/sub (No such file or directory)"},
  };
  for (const auto& [args, message] : cases) {
    const ProgramResult r = run(args, "1");
    EXPECT_EQ(r.exitStatus, 1) << args.front();
    EXPECT_TRUE(r.out.ends_with("\nError: " + message + "\n")) << r.out;
  }
  EXPECT_FALSE(test::fileExists(dir.file("new")));
}

TEST_F(SampleFolder, TheMenuChecksToo) {
  const std::string python = test::pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "needs Pillow";
  ASSERT_TRUE(tool(python, {"-c",
                            "from PIL import Image\n"
                            "im = Image.open('demo/WHEEL.bmp')\n"
                            "im.putpixel((2, 1), 100)\n"
                            "im.save('demo/WHEEL.bmp')\n"}));
  const auto before = snapshot(dir.path());
  // 2 would switch to output; in a check run it does nothing.
  const ProgramResult r = run({"-nr", "demo"}, "2d2b\x1b");
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  const std::string line(73, '-');
  EXPECT_NE(r.out.find("\n  " + line +
                       "\n  Would replace: WHEEL with demo/WHEEL.bmp - 1 of 117 pixels and 0 of 16 "
                       "palette entries change"
                       "\n    note: uses colour index 100, beyond the image's 16 palette entries "
                       "(the game's own palette decides that colour)"
                       "\n  " +
                       line + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n  Unchanged: LOGO - demo/LOGO.bmp holds the archive's bytes\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Mode: CHECK"), std::string::npos);
  EXPECT_EQ(r.out.find("Mode: OUTPUT"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Mode: REPLACE"), std::string::npos) << r.out;
  EXPECT_EQ(snapshot(dir.path()), before);

  // A refusal in the menu's check makes its exit status 3.
  test::writeFileBytes(image("LOGO.bmp"), kPng);
  const ProgramResult refused = run({"-nr", "demo"}, "b\x1b");
  EXPECT_EQ(refused.exitStatus, 3) << refused.out;
  EXPECT_NE(refused.out.find("\n  NOT replaced: LOGO - demo/LOGO.bmp is not a BMP file (it holds a "
                             "PNG image)\n"),
            std::string::npos)
      << refused.out;
}

}  // namespace
}  // namespace tessix
