// The whole run with -k on the sample archive, in memory: a picture
// exported, painted with one of its palette's colours and saved as a
// true-colour file goes back with its palette entries and every unpainted
// pixel's byte as they were; the check run tells the count first.
#include <gtest/gtest.h>

#include <string>

#include "gen/archive_builder.h"
#include "replace/keep_palette_images.h"
#include "support/memory_file_system.h"
#include "tessix.h"

namespace tessix {
namespace {

using test::keep::Picture;
using test::keep::pictureOfBmp;
using test::keep::trueColourBmp;

class TextConsole : public Console {
 public:
  void write(std::string_view text) override { out.append(text); }
  void flush() override {}
  void clearScreen() override {}
  int readKey() override { return kKeyEndOfInput; }
  std::string out;
};

std::string run(test::MemoryFileSystem& fs, const std::vector<std::string>& argv, int status) {
  TextConsole console;
  EXPECT_EQ(runTessix(argv, console, fs), status) << console.out;
  return console.out;
}

TEST(KeepPaletteRun, AnEditedTrueColourFileGoesBackUnderTheGamesPalette) {
  test::MemoryFileSystem fs;
  const std::vector<uint8_t> original = gen::buildArchive(gen::demoArchive());
  fs.addFile("demo.bfa", original);
  run(fs, {"tessix", "-a", "demo"}, 0);
  // SKYLINE (320*200, 8-bit): a 30*20 rectangle in the colour of pixel
  // (0, 0), saved as a 24-bit file.
  Picture p = pictureOfBmp(*fs.file("demo/SKYLINE.bmp"));
  const uint8_t paint = p.indices[0];
  size_t painted = 0;
  for (uint32_t y = 40; y < 60; ++y) {
    for (uint32_t x = 100; x < 130; ++x) {
      uint8_t& index = p.indices[y * p.width + x];
      if (p.colour(x, y) != p.colour(0, 0)) ++painted;
      index = paint;
    }
  }
  ASSERT_GT(painted, 0U);
  fs.addFile("demo/SKYLINE.bmp", trueColourBmp(p, 24));

  // Without -k the true-colour file is refused, and the batch says so.
  EXPECT_EQ(run(fs, {"tessix", "-ar", "demo"}, 3).find("Replaced: SKYLINE"), std::string::npos);
  fs.addFile("demo.bfa", original);
  const std::string check = run(fs, {"tessix", "-aknr", "demo"}, 0);
  EXPECT_NE(check.find("\nWould replace: SKYLINE with demo/SKYLINE.bmp - " +
                       std::to_string(painted) + " of 64000 pixels change, the palette stays\n"),
            std::string::npos)
      << check;
  EXPECT_EQ(*fs.file("demo.bfa"), original);

  EXPECT_NE(
      run(fs, {"tessix", "-akr", "demo"}, 0).find("\nReplaced: SKYLINE with demo/SKYLINE.bmp\n"),
      std::string::npos);
  const std::vector<uint8_t>& now = *fs.file("demo.bfa");
  ASSERT_EQ(now.size(), original.size());
  size_t differ = 0;
  for (size_t i = 0; i < now.size(); ++i) differ += now[i] != original[i] ? 1U : 0U;
  EXPECT_EQ(differ, painted) << "only the painted pixels' bytes change";
  // A replace by colour keeps the old bytes like any other: -u takes it back.
  EXPECT_NE(run(fs, {"tessix", "-u", "demo"}, 0).find("\nTaken back: SKYLINE (replaced "),
            std::string::npos);
  EXPECT_EQ(*fs.file("demo.bfa"), original);
}

}  // namespace
}  // namespace tessix
