// The PNG writer and reader together: every colour type and depth comes
// back row for row with its exact palette; the file holds the chunks
// tessix promises; the reader puts interlaced files together; a full disk
// shows as a failed write wherever it strikes.
#include <gtest/gtest.h>

#include "png_files.h"

namespace tessix::test {
namespace {

struct Shape {
  PngColour colour;
  uint8_t depth;
  uint32_t width, height, entries;
};

std::string describe(const Shape& s) {
  return "colour " + std::to_string(static_cast<int>(s.colour)) + ", " + std::to_string(s.depth) +
         " bits, " + std::to_string(s.width) + "x" + std::to_string(s.height) + ", " +
         std::to_string(s.entries) + " entries";
}

// Widths that end inside a byte, single rows and columns, palettes shorter
// than the depth allows, and rows longer than libspng's 8 KiB blocks.
const std::vector<Shape> kShapes{
    {PngColour::Palette, 1, 13, 7, 2},  {PngColour::Palette, 1, 1, 1, 1},
    {PngColour::Palette, 2, 11, 5, 3},  {PngColour::Palette, 4, 9, 6, 11},
    {PngColour::Palette, 4, 8, 3, 16},  {PngColour::Palette, 8, 17, 9, 256},
    {PngColour::Palette, 8, 5, 4, 7},   {PngColour::Grey, 1, 13, 3, 0},
    {PngColour::Grey, 2, 7, 4, 0},      {PngColour::Grey, 4, 5, 5, 0},
    {PngColour::Grey, 8, 6, 7, 0},      {PngColour::Grey, 16, 3, 4, 0},
    {PngColour::GreyAlpha, 8, 4, 3, 0}, {PngColour::Rgb, 8, 7, 5, 0},
    {PngColour::Rgb, 8, 1, 9, 0},       {PngColour::Rgb, 8, 3001, 3, 0},
    {PngColour::Rgb, 16, 3, 2, 0},      {PngColour::RgbAlpha, 8, 6, 4, 0}};

TEST(PngRoundTrip, RowsAndPaletteComeBackAsWritten) {
  for (const Shape& s : kShapes) {
    const RawPng png = patternPng(s.colour, s.depth, s.width, s.height, s.entries);
    const ReadBack back = readWithTessix(writeWithTessix(png));
    ASSERT_FALSE(back.error) << describe(s) << ": " << pngErrorText(*back.error);
    EXPECT_EQ(back.header.width, s.width) << describe(s);
    EXPECT_EQ(back.header.height, s.height) << describe(s);
    EXPECT_EQ(back.header.bitDepth, s.depth) << describe(s);
    EXPECT_EQ(back.header.colour, s.colour) << describe(s);
    EXPECT_FALSE(back.header.interlaced) << describe(s);
    EXPECT_FALSE(back.transparency) << describe(s);
    EXPECT_EQ(back.palette, png.palette) << describe(s);
    EXPECT_EQ(back.rows, png.rows) << describe(s);
  }
}

TEST(PngRoundTrip, ChunksAreHeaderPaletteSoftwareDataEnd) {
  const Bytes palette = writeWithTessix(patternPng(PngColour::Palette, 4, 9, 6, 11), "tessix 1.32");
  EXPECT_EQ(chunkTypes(palette),
            (std::vector<std::string>{"IHDR", "PLTE", "tEXt", "IDAT", "IEND"}));
  const ChunkAt text = chunksOf(palette)[2];
  const std::string body(palette.begin() + static_cast<ptrdiff_t>(text.offset + 8),
                         palette.begin() + static_cast<ptrdiff_t>(text.offset + 8 + text.length));
  EXPECT_EQ(body, std::string("Software\0tessix 1.32", 20));

  const Bytes rgb = writeWithTessix(patternPng(PngColour::Rgb, 8, 7, 5));
  EXPECT_EQ(chunkTypes(rgb), (std::vector<std::string>{"IHDR", "tEXt", "IDAT", "IEND"}));

  // Image data that doesn't fit one chunk goes on in the next ones.
  RawPng noise = patternPng(PngColour::Rgb, 8, 100, 100);
  uint32_t state = 1;
  for (Bytes& row : noise.rows) {
    for (uint8_t& b : row) b = static_cast<uint8_t>((state = state * 1103515245U + 12345U) >> 24);
  }
  std::vector<std::string> types = chunkTypes(writeWithTessix(noise));
  EXPECT_GT(std::count(types.begin(), types.end(), "IDAT"), 1);
  types.erase(std::unique(types.begin(), types.end()), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "tEXt", "IDAT", "IEND"}));
}

// The rows of an interlaced file arrive in seven passes; put together they
// must be the picture, at every depth that packs pixels differently and at
// sizes where some passes are empty.
TEST(PngRoundTrip, InterlacedFilesComeBackWhole) {
  const std::vector<Shape> shapes{
      {PngColour::Palette, 1, 13, 11, 2},  {PngColour::Palette, 2, 9, 9, 4},
      {PngColour::Palette, 4, 10, 17, 16}, {PngColour::Palette, 8, 33, 19, 256},
      {PngColour::Grey, 1, 3, 3, 0},       {PngColour::Grey, 16, 9, 5, 0},
      {PngColour::Rgb, 8, 1, 1, 0},        {PngColour::Rgb, 8, 1, 10, 0},
      {PngColour::Rgb, 8, 10, 1, 0},       {PngColour::Rgb, 8, 5, 5, 0},
      {PngColour::RgbAlpha, 8, 16, 16, 0}};
  for (const Shape& s : shapes) {
    RawPng png = patternPng(s.colour, s.depth, s.width, s.height, s.entries);
    png.header.interlaced = true;
    const ReadBack back = readWithTessix(handMadePng(png));
    ASSERT_FALSE(back.error) << describe(s) << ": " << pngErrorText(*back.error);
    EXPECT_TRUE(back.header.interlaced) << describe(s);
    EXPECT_EQ(back.rows, png.rows) << describe(s);
  }
}

TEST(PngRoundTrip, ReaderSaysWhereEachRowBelongs) {
  RawPng png = patternPng(PngColour::Grey, 8, 5, 6);
  png.header.interlaced = true;
  const Bytes file = handMadePng(png);
  MemoryStream in(file);
  PngReader reader(in);
  ASSERT_FALSE(reader.open());
  std::vector<std::pair<int, uint32_t>> places;
  Bytes row(reader.rowBytes());
  while (!reader.done()) {
    places.emplace_back(reader.nextPlace().pass, reader.nextPlace().y);
    ASSERT_FALSE(reader.nextRow(row));
  }
  // 5 columns: pass 1 (from column 4) has one; 6 rows: pass 2 (from row 4) has one.
  const std::vector<std::pair<int, uint32_t>> want{{0, 0}, {1, 0}, {2, 4}, {3, 0}, {3, 4}, {4, 2},
                                                   {5, 0}, {5, 2}, {5, 4}, {6, 1}, {6, 3}, {6, 5}};
  EXPECT_EQ(places, want);
  EXPECT_EQ(pngRowsToRead(png.header), want.size());
  EXPECT_FALSE(reader.finish());
}

TEST(PngAdam7, PassSizesAndFirstPassOfEachRow) {
  // An 8x8 block holds one pixel of pass 0, one of 1, two of 2, four of 3...
  const std::vector<std::pair<uint32_t, uint32_t>> passSizes8{{1, 1}, {1, 1}, {2, 1}, {2, 2},
                                                              {4, 2}, {4, 4}, {8, 4}};
  for (int p = 0; p < PNG_PASSES; ++p) {
    EXPECT_EQ(pngPassWidth(p, 8), passSizes8[static_cast<size_t>(p)].first) << p;
    EXPECT_EQ(pngPassHeight(p, 8), passSizes8[static_cast<size_t>(p)].second) << p;
  }
  EXPECT_EQ(pngPassWidth(1, 4), 0U);
  EXPECT_EQ(pngPassWidth(1, 5), 1U);
  EXPECT_EQ(pngPassHeight(6, 1), 0U);
  // Rows of an 8x8 image start in passes 0, 6, 4, 6, 2, 6, 4, 6.
  const std::vector<int> first8{0, 6, 4, 6, 2, 6, 4, 6};
  for (uint32_t y = 0; y < 8; ++y) EXPECT_EQ(pngFirstPassOfRow(y, 8, 8), first8[y]) << y;
  // One column wide: passes 1, 3 and 5 are empty, so row 4 starts in pass 2
  // and row 2 in pass 4, as before; in a 1x5 image row 4 starts in pass 2.
  EXPECT_EQ(pngFirstPassOfRow(4, 1, 5), 2);
  EXPECT_EQ(pngFirstPassOfRow(0, 1, 1), 0);
  EXPECT_EQ(pngRowsToRead({1, 1, 8, PngColour::Rgb, true}), 1U);
  EXPECT_EQ(pngRowsToRead({3, 7, 8, PngColour::Rgb, false}), 7U);
}

// A disk that fills up at any point of the file: the call that meets it
// says so, nothing claims success, and nothing is written past it.
TEST(PngWriter, FullDiskIsAFailedWriteWhereverItStrikes) {
  const RawPng png = patternPng(PngColour::Rgb, 8, 3001, 3);
  const Bytes whole = writeWithTessix(png);
  const std::vector<size_t> budgets{
      0, 7, 20, 40, 60, whole.size() / 2, whole.size() - 13, whole.size() - 1};
  for (const size_t budget : budgets) {
    MemoryStream out;
    out.failWritesAfter(budget);
    PngWriter writer(out);
    std::optional<PngError> error = writer.start({png.header, png.palette, "tessix 1.32"});
    for (size_t y = 0; !error && y < png.rows.size(); ++y) error = writer.writeRow(png.rows[y]);
    if (!error) error = writer.finish();
    ASSERT_TRUE(error) << budget;
    EXPECT_EQ(error->problem, PngProblem::WriteFailed) << budget;
    EXPECT_LE(out.bytes().size(), budget);
  }
}

TEST(PngWriter, RefusesPalettesTheDepthCantHold) {
  const std::vector<std::pair<uint8_t, size_t>> cases{{1, 0}, {1, 3}, {4, 17}, {8, 257}};
  for (const auto& [depth, entries] : cases) {
    MemoryStream out;
    PngWriter writer(out);
    PngImage image{{4, 4, depth, PngColour::Palette, false}, Bytes(entries * 3, 9), "tessix 1.32"};
    const std::optional<PngError> error = writer.start(image);
    ASSERT_TRUE(error) << int{depth} << " bits, " << entries;
    EXPECT_EQ(error->problem, PngProblem::Refused);
  }
}

}  // namespace
}  // namespace tessix::test
