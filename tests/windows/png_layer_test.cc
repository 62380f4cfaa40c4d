// The PNG layer in the Windows build (libspng compiled from its sources,
// static zlib): a picture written to a file on disk and read back, and an
// interlaced file put together, row for row.
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "png/png_files.h"
#include "support/temp_dir.h"
#include "windows_test_util.h"

namespace tessix::test {
namespace {

TEST(WindowsPng, FileRoundTripKeepsRowsAndPalette) {
  TempDir dir;
  auto fs = makeHostFileSystem();
  for (const RawPng& png :
       {patternPng(PngColour::Palette, 4, 9, 6, 11), patternPng(PngColour::Rgb, 8, 7, 5)}) {
    const std::string path = winPath(dir, "round.png");
    {
      auto file = fs->open(path, OpenMode::WriteTruncate);
      ASSERT_TRUE(file);
      const Bytes bytes = writeWithTessix(png);
      ASSERT_TRUE(file->writeAll(bytes));
      ASSERT_TRUE(file->close());
    }
    auto file = fs->open(path, OpenMode::Read);
    ASSERT_TRUE(file);
    PngReader reader(*file);
    ASSERT_FALSE(reader.open());
    EXPECT_EQ(Bytes(reader.palette().begin(), reader.palette().end()), png.palette);
    std::vector<Bytes> rows;
    Bytes row(reader.rowBytes());
    while (!reader.done()) {
      ASSERT_FALSE(reader.nextRow(row));
      rows.push_back(row);
    }
    EXPECT_FALSE(reader.finish());
    EXPECT_EQ(rows, png.rows);
  }
}

TEST(WindowsPng, InterlacedFileComesBackWhole) {
  RawPng png = patternPng(PngColour::Palette, 2, 11, 9, 4);
  png.header.interlaced = true;
  const ReadBack back = readWithTessix(handMadePng(png));
  ASSERT_FALSE(back.error) << pngErrorText(*back.error);
  EXPECT_EQ(back.rows, png.rows);
}

}  // namespace
}  // namespace tessix::test
