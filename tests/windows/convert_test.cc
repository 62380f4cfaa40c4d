// tessix.exe converting images as a Windows user runs it, keys piped in one
// byte each: the files it writes hold exactly what the converters make of
// each image in process, replacing from them puts every image byte back,
// and the paths are built by the Windows rules. Paths are short, relative
// to the test's folder, so that every status text stays whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/converter_rig.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "windows_test_util.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenArchive;

const std::string kNoPcx4 = "Sorry No support for PCX 4-bit images, use BMP format instead: logo";

// sky 8-bit, logo 4-bit, dash 24-bit; each image's picture follows its seed.
GenArchive threeImages(uint32_t skySeed, uint32_t logoSeed, uint32_t dashSeed) {
  GenArchive archive;
  archive.images.push_back(drawnImage("sky", 13, 9, 8, 256, skySeed));
  archive.images.push_back(drawnImage("logo", 16, 8, 4, 16, logoSeed));
  archive.images.push_back(drawnImage("dash", 5, 3, 24, 0, dashSeed));
  return archive;
}

// What the converters make of an archive's images, run in process.
class Converted {
 public:
  explicit Converted(const GenArchive& archive) : bytes_(gen::buildArchive(archive)) {}
  std::vector<uint8_t> file(int index, bool bmp) const {
    return file(index, bmp ? Format::Bmp : Format::Pcx);
  }
  std::vector<uint8_t> file(int index, Format format) const {
    ConverterRig rig(bytes_, format, "");
    return rig.output(index);
  }
  const std::vector<uint8_t>& archive() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

ProgramResult run(const TempDir& dir, std::vector<std::string> args, std::string keys = "") {
  ProgramRun r;
  r.args = std::move(args);
  r.input = std::move(keys);
  r.cwd = dir.path();
  return runTessix(r);
}

// A status line as the menu's box shows it on a pipe.
std::string boxed(const std::string& status) {
  return "\r\n  " + status + "\r\n  ---";
}

bool shows(const ProgramResult& r, const std::string& text) {
  return r.out.find(text) != std::string::npos;
}

std::vector<std::string> filesIn(const std::string& dir) {
  auto fs = makeHostFileSystem();
  std::vector<std::string> names = fs->list(dir);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsConvert, BmpOutputAndReplaceWithPipedKeys) {
  TempDir dir;
  const GenArchive source = threeImages(10, 11, 12);
  const Converted converted(source);
  writeArchive(winPath(dir, "src.bfa"), source);
  writeArchive(winPath(dir, "dst.bfa"), threeImages(20, 21, 22));

  // B counts as b at the menu; ESC ends it.
  const ProgramResult out = run(dir, {"-Oimg", "src"}, "aBc\x1b");
  ASSERT_EQ(out.exitStatus, 0) << out.out;
  const char* const names[] = {"sky", "logo", "dash"};
  for (int i = 0; i < 3; ++i) {
    const std::string file = std::string("img\\") + names[i] + ".bmp";
    EXPECT_EQ(readFileBytes(winPath(dir, file)), converted.file(i, true)) << file;
    EXPECT_TRUE(shows(out, boxed("Output: " + file))) << file;
  }

  const ProgramResult back = run(dir, {"-Rimg", "dst"}, "abc\x1b");
  ASSERT_EQ(back.exitStatus, 0) << back.out;
  for (const char* name : names) {
    EXPECT_TRUE(
        shows(back, boxed(std::string("Replaced: ") + name + " with img\\" + name + ".bmp")))
        << name;
  }
  EXPECT_EQ(readFileBytes(winPath(dir, "dst.bfa")), converted.archive());
}

TEST(WindowsConvert, PcxOutputAndReplaceWithPipedKeys) {
  TempDir dir;
  const GenArchive source = threeImages(30, 31, 32);
  const Converted converted(source);
  writeArchive(winPath(dir, "src.bfa"), source);
  // The same 4-bit logo: PCX can't carry it, so it is never replaced.
  writeArchive(winPath(dir, "dst.bfa"), threeImages(40, 31, 42));

  const ProgramResult out = run(dir, {"-p", "-Oimg", "src"}, "bac\x1b");
  ASSERT_EQ(out.exitStatus, 0) << out.out;
  EXPECT_TRUE(shows(out, boxed(kNoPcx4)));
  EXPECT_EQ(filesIn(winPath(dir, "img")), (std::vector<std::string>{"dash.pcx", "sky.pcx"}));
  EXPECT_EQ(readFileBytes(winPath(dir, "img\\sky.pcx")), converted.file(0, false));
  EXPECT_EQ(readFileBytes(winPath(dir, "img\\dash.pcx")), converted.file(2, false));
  EXPECT_TRUE(shows(out, boxed("Output: img\\dash.pcx")));

  // The key 3 switches to PCX; the image files are those in img.
  const ProgramResult back = run(dir, {"-Rimg", "dst"}, "3ac\x1b");
  ASSERT_EQ(back.exitStatus, 0) << back.out;
  EXPECT_TRUE(shows(back, boxed("Replaced: sky with img\\sky.pcx")));
  EXPECT_TRUE(shows(back, boxed("Replaced: dash with img\\dash.pcx")));
  EXPECT_EQ(readFileBytes(winPath(dir, "dst.bfa")), converted.archive());
}

// PNG through libspng compiled into tessix.exe: the files are the ones the
// converter makes in process, and they put every image back.
TEST(WindowsConvert, PngOutputAndReplaceRoundTrip) {
  TempDir dir;
  const GenArchive source = threeImages(50, 51, 52);
  const Converted converted(source);
  writeArchive(winPath(dir, "src.bfa"), source);
  writeArchive(winPath(dir, "dst.bfa"), threeImages(60, 61, 62));

  const ProgramResult out = run(dir, {"-ag", "-Oimg", "src"});
  ASSERT_EQ(out.exitStatus, 0) << out.out;
  EXPECT_EQ(out.out,
            crlf("\nOutput: img\\sky.png\nOutput: img\\logo.png\nOutput: img\\dash.png\n"));
  const char* const names[] = {"sky", "logo", "dash"};
  for (int i = 0; i < 3; ++i) {
    const std::string file = std::string("img\\") + names[i] + ".png";
    EXPECT_EQ(readFileBytes(winPath(dir, file)), converted.file(i, Format::Png)) << file;
  }

  // Key 3 twice: BMP, PCX, PNG.
  const ProgramResult back = run(dir, {"-Rimg", "dst"}, "33abc\x1b");
  ASSERT_EQ(back.exitStatus, 0) << back.out;
  for (const char* name : names) {
    EXPECT_TRUE(
        shows(back, boxed(std::string("Replaced: ") + name + " with img\\" + name + ".png")))
        << name;
  }
  EXPECT_EQ(readFileBytes(winPath(dir, "dst.bfa")), converted.archive());
}

TEST(WindowsConvert, BatchPathsJoinWithOneBackslash) {
  TempDir dir;
  const GenArchive source = threeImages(1, 2, 3);
  writeArchive(winPath(dir, "cars.bfa"), source);
  const ProgramResult r = run(dir, {"-a", "-Oout\\\\\\", "cars"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, crlf("\nOutput: out\\sky.bmp\nOutput: out\\logo.bmp\nOutput: out\\dash.bmp\n"));
  EXPECT_EQ(filesIn(winPath(dir, "out")),
            (std::vector<std::string>{"dash.bmp", "logo.bmp", "sky.bmp"}));

  // The default directory carries the archive's own path.
  const ProgramResult def = run(dir, {"/ap", ".\\cars.bfa"});
  EXPECT_EQ(def.exitStatus, 0);
  EXPECT_EQ(def.out,
            crlf("\nOutput: .\\cars\\sky.pcx\n" + kNoPcx4 + "\nOutput: .\\cars\\dash.pcx\n"));
}

TEST(WindowsConvert, DriveRootIsTheDriveItself) {
  TempDir dir;
  writeArchive(winPath(dir, "cars.bfa"), threeImages(1, 2, 3));
  const std::vector<uint8_t> before = readFileBytes(winPath(dir, "cars.bfa"));
  // c:\ is stripped to c: (which exists); the files are then c:\NAME.bmp.
  const ProgramResult r = run(dir, {"-aRc:\\", "cars"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, crlf("\nNOT replaced: sky - Can't open file: c:\\sky.bmp"
                        "\nNOT replaced: logo - Can't open file: c:\\logo.bmp"
                        "\nNOT replaced: dash - Can't open file: c:\\dash.bmp\n"));
  EXPECT_EQ(readFileBytes(winPath(dir, "cars.bfa")), before);
}

TEST(WindowsConvert, OverwriteQuestionTakesPipedAnswers) {
  TempDir dir;
  const GenArchive source = threeImages(5, 6, 7);
  const Converted converted(source);
  writeArchive(winPath(dir, "cars.bfa"), source);
  auto fs = makeHostFileSystem();
  ASSERT_TRUE(fs->makeDirectory(winPath(dir, "out")));
  const std::vector<uint8_t> old{'o', 'l', 'd'};
  writeFileBytes(winPath(dir, "out\\sky.bmp"), old);

  const ProgramResult kept = run(dir, {"-Oout", "cars"}, "axn\x1b");
  EXPECT_EQ(kept.exitStatus, 0);
  EXPECT_TRUE(shows(kept, "\r\n  Overwrite file: out\\sky.bmp [y/n]?"));
  EXPECT_EQ(readFileBytes(winPath(dir, "out\\sky.bmp")), old);

  const ProgramResult written = run(dir, {"-Oout", "cars"}, "aY\x1b");
  EXPECT_EQ(written.exitStatus, 0);
  EXPECT_EQ(readFileBytes(winPath(dir, "out\\sky.bmp")), converted.file(0, true));
}

TEST(WindowsConvert, CaseAndDeviceNamesGetFilesOfTheirOwn) {
  TempDir dir;
  GenArchive archive;
  uint32_t seed = 50;
  for (const char* name : {"car", "CAR", "CON", "nul.x", "Aux"}) {
    archive.images.push_back(drawnImage(name, 3, 2, 24, 0, seed++));
  }
  const Converted converted(archive);
  writeArchive(winPath(dir, "names.bfa"), archive);
  const ProgramResult r = run(dir, {"-a", "names"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, crlf("\nOutput: names\\car.bmp\nOutput: names\\CAR1.bmp\nOutput: names\\CON_.bmp"
                        "\nOutput: names\\nul_.x.bmp\nOutput: names\\Aux_.bmp\n"));
  const std::vector<std::string> files{"car.bmp", "CAR1.bmp", "CON_.bmp", "nul_.x.bmp", "Aux_.bmp"};
  std::vector<std::string> sorted = files;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(filesIn(winPath(dir, "names")), sorted);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(readFileBytes(winPath(dir, "names\\" + files[i])),
              converted.file(static_cast<int>(i), true))
        << files[i];
  }
}

}  // namespace
}  // namespace tessix::test
