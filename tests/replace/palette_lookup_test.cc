// Replacing by colour: which index a pixel of a colour gets among entries
// that hold a colour twice or not at all, the stored indices past the
// palette, the first pixel that has no index and its nearest entry, and
// the stored rows' packing.
#include "replace/palette_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/packed_indices.h"

namespace tessix {
namespace {

constexpr uint32_t kRed = rgbKey(200, 10, 20);
constexpr uint32_t kBlue = rgbKey(15, 30, 220);
constexpr uint32_t kGreen = rgbKey(5, 180, 40);
constexpr uint32_t kBlack = 0;

// Stored palette entries (red, green, blue, fourth byte) of these colours.
std::vector<uint8_t> storedPalette(const std::vector<uint32_t>& colours) {
  std::vector<uint8_t> pal;
  for (uint32_t c : colours) {
    pal.insert(pal.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c), 0x5A});
  }
  return pal;
}

TEST(PaletteLookup, PicksAnIndexByColourTheStoredIndexAndWhatLiesPastTheEntries) {
  // 8 bits, three entries: red twice (0 and 2), blue at 1.
  const std::vector<uint8_t> pal = storedPalette({kRed, kBlue, kRed});
  const PaletteLookup lookup(pal, 8);
  struct Case {
    uint32_t colour;
    uint32_t current;
    uint32_t want;
  };
  const Case cases[] = {
      {kRed, 2, 2},           // the stored index has the colour: it stays
      {kRed, 0, 0},           //
      {kRed, 1, 0},           // blue before: the lowest red
      {kRed, 7, 0},           // past the entries, red is not what was written out
      {kBlue, 2, 1},          //
      {kBlack, 7, 7},         // past the entries and written out black: it stays
      {kBlack, 255, 255},     //
      {kBlack, 1, kNoEntry},  // no entry is black
      {kGreen, 0, kNoEntry},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup.indexFor(c.colour, c.current), c.want)
        << "colour " << std::hex << c.colour << std::dec << " stored " << c.current;
  }
  EXPECT_EQ(lookup.entries(), 3U);
}

TEST(PaletteLookup, OnlyEntriesTheImagesDepthReachesCount) {
  // A 4-bit image with 20 entries: 16 and beyond can't be stored.
  std::vector<uint32_t> colours(20, kBlue);
  colours[17] = kGreen;
  colours[3] = kBlack;
  const std::vector<uint8_t> pal = storedPalette(colours);
  const PaletteLookup lookup(pal, 4);
  EXPECT_EQ(lookup.entries(), 16U);
  EXPECT_EQ(lookup.reach(), 16U);
  EXPECT_EQ(lookup.lowest(kGreen), kNoEntry);
  EXPECT_EQ(lookup.lowest(kBlack), 3U);
  // A 1-bit image with one entry: index 1 lies past it.
  const PaletteLookup one(storedPalette({kRed}), 1);
  EXPECT_EQ(one.indexFor(kBlack, 1), 1U);
  EXPECT_EQ(one.indexFor(kRed, 1), 0U);
}

TEST(PaletteLookup, NearestIsTheLeastSquaredDistanceTheLowestIndexOnATie) {
  const PaletteLookup lookup(
      storedPalette({rgbKey(0, 0, 0), rgbKey(10, 0, 0), rgbKey(0, 10, 0), rgbKey(100, 100, 100)}),
      8);
  EXPECT_EQ(lookup.nearest(rgbKey(9, 1, 0)), 1U);
  EXPECT_EQ(lookup.nearest(rgbKey(6, 6, 0)), 1U);  // 1 and 2 tie: 1
  EXPECT_EQ(lookup.nearest(rgbKey(5, 0, 0)), 0U);  // 0 and 1 tie: 0
  EXPECT_EQ(lookup.nearest(rgbKey(255, 255, 255)), 3U);
}

TEST(PaletteLookup, TheFirstPixelWithoutAnIndexIsTheTopRowsLeftmostWhateverTheRowOrder) {
  const std::vector<uint8_t> pal = storedPalette({kRed, kBlue, rgbKey(60, 60, 60)});
  const PaletteLookup lookup(pal, 8);
  const std::vector<uint8_t> current(4, 0);
  std::vector<uint8_t> out(4);
  // Rows of a bottom-up file: picture row 2 first, then 1, then 0.
  const std::vector<std::vector<uint32_t>> rows = {
      {kRed, kGreen, kRed, kRed},                 // y=2: a miss at x=1
      {kBlue, kBlue, kBlue, rgbKey(70, 50, 60)},  // y=1: a miss at x=3
      {kRed, kBlue, kRed, kBlue},                 // y=0: none
  };
  KeepTally tally;
  for (uint32_t y = 3; y-- > 0;) keepColourRow(lookup, rows[2 - y], current, out, y, tally);
  EXPECT_EQ(tally.misses, 2U);
  EXPECT_EQ(tally.firstX, 3U);
  EXPECT_EQ(tally.firstY, 1U);
  EXPECT_EQ(tally.changed, 3U + 2U);  // blue over red; the misses keep theirs
  EXPECT_EQ(keepMissText("dir/PIC.bmp", tally, lookup),
            "dir/PIC.bmp has 2 pixels in colours the image's palette does not hold (first at "
            "x=3, y=1: 70,50,60; nearest in the palette: index 2, 60,60,60); paint them in colours "
            "the palette holds");
  KeepTally one;
  keepColourRow(lookup, rows[0], current, out, 0, one);
  EXPECT_EQ(keepMissText("P.bmp", one, lookup),
            "P.bmp has 1 pixel in colours the image's palette does not hold (first at x=1, y=0: "
            "5,180,40; nearest in the palette: index 2, 60,60,60); paint it in colours the "
            "palette holds");
}

// The table for files of indices gives, pixel for pixel, what the colours
// behind the indices give, over palettes with colours held twice, entries
// past the reach and stored indices past the entries.
TEST(PaletteLookup, AFilesIndicesGiveWhatTheirColoursGive) {
  std::mt19937 random(7);
  const uint32_t shades[] = {kRed, kBlue, kGreen, kBlack, rgbKey(1, 2, 3), rgbKey(90, 90, 90)};
  auto shade = [&] { return shades[random() % 6]; };
  for (const uint32_t bits : {1U, 4U, 8U}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<uint32_t> colours(random() % 20);
      for (uint32_t& c : colours) c = shade();
      const std::vector<uint8_t> pal = storedPalette(colours);
      const PaletteLookup lookup(pal, bits);
      std::vector<uint32_t> fileColours(1 + random() % 256);
      for (uint32_t& c : fileColours) c = shade();
      const IndexedKeepTable table(lookup, fileColours);
      std::vector<uint8_t> fileIndices(64);
      std::vector<uint8_t> current(64);
      std::vector<uint32_t> pixelColours(64);
      for (size_t x = 0; x < 64; ++x) {
        fileIndices[x] = static_cast<uint8_t>(random() % fileColours.size());
        current[x] = static_cast<uint8_t>(random() % lookup.reach());
        pixelColours[x] = fileColours[fileIndices[x]];
      }
      std::vector<uint8_t> byIndex(64);
      std::vector<uint8_t> byColour(64);
      KeepTally a;
      KeepTally b;
      keepIndexedRow(table, fileIndices, current, byIndex, 5, a);
      keepColourRow(lookup, pixelColours, current, byColour, 5, b);
      ASSERT_EQ(byIndex, byColour) << bits << "-bit, round " << round;
      EXPECT_EQ(a.changed, b.changed);
      EXPECT_EQ(a.misses, b.misses);
      EXPECT_EQ(a.firstX, b.firstX);
      EXPECT_EQ(a.firstColour, b.firstColour);
      if (a.misses != 0) {
        EXPECT_TRUE(table.mayMiss());
      }
    }
  }
}

// A palette of 256 distinct colours: a file table in its order is copied
// through, one in another order decides alone; either way each pixel gets
// what its colour gives.
TEST(PaletteLookup, TablesThatNeedNoStoredIndexGiveWhatTheColoursGive) {
  std::vector<uint32_t> colours(256);
  for (uint32_t i = 0; i < 256; ++i) colours[i] = rgbKey(i, 255 - i, (i * 7) & 0xFF);
  const std::vector<uint8_t> pal = storedPalette(colours);
  const PaletteLookup lookup(pal, 8);
  std::vector<uint32_t> backwards(colours.rbegin(), colours.rend());
  std::vector<uint32_t> withBlack = colours;
  withBlack[9] = kBlack;  // not in the palette
  std::vector<uint32_t> withTwice = colours;
  withTwice[3] = colours[4];
  std::vector<uint8_t> fileIndices(256);
  std::vector<uint8_t> current(256);
  for (uint32_t x = 0; x < 256; ++x) {
    fileIndices[x] = static_cast<uint8_t>(x);
    current[x] = static_cast<uint8_t>((x * 37) & 0xFF);
  }
  struct Case {
    const std::vector<uint32_t>& table;
    bool identity;
    bool independent;
  };
  const std::vector<uint8_t> none;
  for (const Case& c :
       {Case{colours, true, true}, Case{backwards, false, true}, Case{withBlack, false, true}}) {
    const IndexedKeepTable table(lookup, c.table);
    EXPECT_EQ(table.identity(), c.identity);
    EXPECT_EQ(table.independent(), c.independent);
    std::vector<uint32_t> pixelColours(256);
    for (uint32_t x = 0; x < 256; ++x) pixelColours[x] = c.table[fileIndices[x]];
    std::vector<uint8_t> byIndex(256);
    std::vector<uint8_t> byColour(256);
    KeepTally a;
    KeepTally b;
    keepIndexedRow(table, fileIndices, current, byIndex, 0, a);
    keepColourRow(lookup, pixelColours, current, byColour, 0, b);
    EXPECT_EQ(byIndex, byColour);
    EXPECT_EQ(a.changed, b.changed);
    EXPECT_EQ(a.misses, b.misses);
    // Without the stored row, the same indices.
    std::vector<uint8_t> blind(256);
    KeepTally c2;
    keepIndexedRow(table, fileIndices, none, blind, 0, c2);
    EXPECT_EQ(c2.misses, a.misses);
    for (uint32_t x = 0; x < 256; ++x) {
      if (c.table[x] != kBlack) {
        EXPECT_EQ(blind[x], byIndex[x]) << x;
      }
    }
  }
  // A colour held twice in the file's table is no reason to look at the
  // stored index; held twice in the palette it is.
  EXPECT_TRUE(IndexedKeepTable(lookup, withTwice).independent());
  std::vector<uint32_t> twicePalette = colours;
  twicePalette[200] = colours[100];
  const std::vector<uint8_t> pal2 = storedPalette(twicePalette);
  EXPECT_FALSE(IndexedKeepTable(PaletteLookup(pal2, 8), colours).independent());
  // Fewer entries than the depth reaches: black decides only with the
  // stored index.
  const std::vector<uint8_t> pal3 = storedPalette({kRed, kBlue});
  EXPECT_FALSE(
      IndexedKeepTable(PaletteLookup(pal3, 8), std::vector<uint32_t>{kBlack}).independent());
  EXPECT_TRUE(IndexedKeepTable(PaletteLookup(pal3, 8), std::vector<uint32_t>{kBlue}).independent());
}

TEST(PaletteLookup, StoredRowsPackBackWithTheirPadBitsKept) {
  // Five 4-bit pixels and a pad half-byte of 0xD; three 1-bit pixels and
  // five pad bits.
  const std::vector<uint8_t> row4 = {0x12, 0x34, 0x5D};
  std::vector<uint8_t> indices(5);
  unpackIndexRow(row4, 4, indices);
  EXPECT_EQ(indices, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  std::vector<uint8_t> packed = row4;
  packIndexRowKeepingPad(std::vector<uint8_t>{15, 0, 9, 4, 6}, 4, packed);
  EXPECT_EQ(packed, (std::vector<uint8_t>{0xF0, 0x94, 0x6D}));
  std::vector<uint8_t> row1 = {0b10110101};
  packIndexRowKeepingPad(std::vector<uint8_t>{0, 1, 0}, 1, row1);
  EXPECT_EQ(row1, (std::vector<uint8_t>{0b01010101}));
}

}  // namespace
}  // namespace tessix
