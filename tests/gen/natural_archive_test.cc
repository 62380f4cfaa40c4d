#include "gen/natural_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/temp_dir.h"

namespace tessix::gen {
namespace {

using test::readFileBytes;
using test::TempDir;

// The same archive built in memory by the byte-by-byte builder.
std::vector<uint8_t> builtInMemory(const NaturalArchiveSpec& spec) {
  GenArchive archive;
  for (int i = 0; i < spec.images; ++i) {
    const NaturalPicture picture = naturalPicture(spec, i);
    GenImage img;
    img.name = naturalImageName(i);
    img.xSize = spec.xSize;
    img.ySize = spec.ySize;
    img.bitsPerPixel = spec.bitsPerPixel;
    img.palette = picture.palette();
    img.palEntries = static_cast<uint16_t>(img.palette.size() / 4);
    std::vector<uint8_t> row(picture.rowBytes());
    for (uint32_t s = 0; s < spec.ySize; ++s) {
      picture.storedRow(s, row);
      img.pixels.insert(img.pixels.end(), row.begin(), row.end());
    }
    archive.images.push_back(img);
  }
  return buildArchive(archive);
}

TEST(NaturalArchive, StreamedArchiveIsTheBuildersArchive) {
  for (const uint8_t depth : {uint8_t{8}, uint8_t{24}}) {
    SCOPED_TRACE(depth);
    NaturalArchiveSpec spec;
    spec.bitsPerPixel = depth;
    spec.images = 3;
    spec.xSize = 37;
    spec.ySize = 11;
    TempDir dir;
    ASSERT_EQ(writeNaturalArchive(dir.file("a.bfa"), spec), "");
    EXPECT_EQ(readFileBytes(dir.file("a.bfa")), builtInMemory(spec));
  }
}

TEST(NaturalArchive, RefusesWhatARecordCannotHold) {
  TempDir dir;
  NaturalArchiveSpec spec;
  spec.bitsPerPixel = 24;
  spec.xSize = 30000;  // a row of 90000 bytes doesn't fit lineLen
  spec.ySize = 1;
  EXPECT_NE(writeNaturalArchive(dir.file("a.bfa"), spec), "");
  spec.bitsPerPixel = 16;
  spec.xSize = 4;
  EXPECT_NE(writeNaturalArchive(dir.file("a.bfa"), spec), "");
}

// Twins hold the top row first and each pixel as a PCX reader shows it.
TEST(NaturalArchive, TwinsShowThePicturesPixels) {
  for (const uint8_t depth : {uint8_t{8}, uint8_t{24}}) {
    SCOPED_TRACE(depth);
    NaturalArchiveSpec spec;
    spec.bitsPerPixel = depth;
    spec.images = 2;
    spec.xSize = 5;
    spec.ySize = 3;
    TempDir dir;
    ASSERT_EQ(writeNaturalTwins(dir.path(), spec), "");
    for (int i = 0; i < spec.images; ++i) {
      const NaturalPicture picture = naturalPicture(spec, i);
      const std::vector<uint8_t> pal = picture.palette();
      std::vector<uint8_t> expected = {'P', '6', '\n', '5', ' ', '3', '\n', '2', '5', '5', '\n'};
      std::vector<uint8_t> row(picture.rowBytes());
      for (uint32_t s = spec.ySize; s-- > 0;) {
        picture.storedRow(s, row);
        for (uint32_t x = 0; x < spec.xSize; ++x) {
          for (uint32_t k = 0; k < 3; ++k) {
            expected.push_back(depth == 8 ? pal[size_t{row[x]} * 4 + k] : row[size_t{x} * 3 + k]);
          }
        }
      }
      EXPECT_EQ(readFileBytes(dir.file(naturalImageName(i) + ".ppm")), expected);
    }
  }
}

// The benchmarks rely on the content: a mix of runs and literal stretches
// over the whole byte range, the same rows at the top of a taller picture,
// and a palette of distinct colours.
TEST(NaturalPicture, ContentMixesRunsAndLiterals) {
  const NaturalPicture picture(2048, 256, 8, 7);
  std::vector<uint8_t> row(picture.rowBytes());
  uint64_t equalNeighbours = 0, bytes = 0, high = 0;
  for (uint32_t y = 0; y < picture.ySize(); ++y) {
    picture.pictureRow(y, row);
    for (size_t x = 0; x < row.size(); ++x) {
      if (x > 0 && row[x] == row[x - 1]) ++equalNeighbours;
      if (row[x] >= 192) ++high;
      ++bytes;
    }
  }
  EXPECT_GT(equalNeighbours, bytes / 4);
  EXPECT_LT(equalNeighbours, bytes * 9 / 10);
  EXPECT_GT(high, bytes / 50);

  const NaturalPicture taller(2048, 512, 8, 7);
  std::vector<uint8_t> other(row.size());
  for (const uint32_t y : {0U, 100U, 255U}) {
    picture.pictureRow(y, row);
    taller.pictureRow(y, other);
    EXPECT_EQ(row, other);
  }

  const std::vector<uint8_t> pal = picture.palette();
  ASSERT_EQ(pal.size(), 1024U);
  for (size_t e = 0; e < 256; ++e) {
    EXPECT_EQ(pal[e * 4], e);  // red alone tells the entries apart
    EXPECT_EQ(pal[e * 4 + 3], 0);
  }
}

}  // namespace
}  // namespace tessix::gen
