// The BMP row codecs on their own: index rows, bit fields and RLE.
#include <gtest/gtest.h>

#include "bmp/bmp_masks.h"
#include "bmp/bmp_rle.h"
#include "bmp/bmp_rows.h"
#include "support/bmp_file_builder.h"

namespace tessix::test {
namespace {

// Eleven indices leave the last byte partly used at 1, 2 and 4 bits. The first pixel sits in the
// highest bits: at 1 bit, 1011 0001 is 0xB1, and 101 padded with zeros is 0xA0.
TEST(IndexRows, UnpackAndPackAtEveryIndexedDepth) {
  const std::vector<uint8_t> indices = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1};
  struct Case {
    uint32_t bits;
    std::vector<uint8_t> row;
  };
  const std::vector<Case> cases = {
      {1, {0xB1, 0xA0}},
      {2, {0x45, 0x01, 0x44}},
      {4, {0x10, 0x11, 0x00, 0x01, 0x10, 0x10}},
      {8, {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    // Starting from 0xFF shows that packing clears the unused low bits of the last byte instead of
    // leaving what was there.
    std::vector<uint8_t> row(c.row.size(), 0xFF);
    packIndexRow(indices, c.bits, row);
    EXPECT_EQ(row, c.row) << c.bits;
    std::vector<uint8_t> back(indices.size(), 0xFF);
    unpackIndexRow(c.row, c.bits, back);
    EXPECT_EQ(back, indices) << c.bits;
  }
  // Indices of 0 and 1 cannot show a lost high bit, so these use the full 4 bits: 15 and 3 give
  // 0xF3, and 9 with an empty half gives 0x90.
  const std::vector<uint8_t> wide = {15, 3, 9};
  std::vector<uint8_t> packed(2);
  packIndexRow(wide, 4, packed);
  EXPECT_EQ(packed, (std::vector<uint8_t>{0xF3, 0x90}));
  EXPECT_EQ(largestIndex(wide), 15);
}

// Table entries are 4 bytes long and the fourth is not copied: index 1 gives 50, 60, 70 without
// the 80. In 4-byte pixels the last byte is set to 0, which the 0xFF filling of the buffer makes
// visible.
TEST(IndexRows, ColoursComeFromTheTableInBlueGreenRedOrder) {
  const std::vector<uint8_t> table = {10, 20, 30, 40, 50, 60, 70, 80};
  const std::vector<uint8_t> indices = {1, 0};
  std::vector<uint8_t> three(6), four(8, 0xFF);
  colourRowFromIndices(indices, table, 3, three);
  colourRowFromIndices(indices, table, 4, four);
  EXPECT_EQ(three, (std::vector<uint8_t>{50, 60, 70, 10, 20, 30}));
  EXPECT_EQ(four, (std::vector<uint8_t>{50, 60, 70, 0, 10, 20, 30, 0}));
}

// Each mask has to be one run of exactly `width` bits that lies within the pixel and overlaps no
// other. The order of the channels and the position of the runs are free, since remapMaskedRow
// moves them.
TEST(BitFields, MasksOfTheArchivesWidthsOnly) {
  struct Case {
    BmpMasks masks;
    uint32_t width, bits;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{0x7C00, 0x03E0, 0x001F}, 5, 16, true},
      {{0x001F, 0x03E0, 0x7C00}, 5, 16, true},
      {{0x00F8 << 8, 0x07E0, 0x001F}, 5, 16, false},  // 5-6-5
      {{0xF800, 0x07C0, 0x003E}, 5, 16, true},        // 5-5-5 high
      {{0x7C00, 0x7C00, 0x001F}, 5, 16, false},       // overlapping
      {{0x7C00, 0, 0x001F}, 5, 16, false},
      {{0x1F0000, 0x03E0, 0x001F}, 5, 16, false},  // outside 16 bits
      {{0x00FF0000, 0x0000FF00, 0x000000FF}, 8, 32, true},
      {{0x000000FF, 0x0000FF00, 0x00FF0000}, 8, 32, true},
      {{0xFF000000, 0x00FF0000, 0x0000FF00}, 8, 32, true},
      {{0x3FF00000, 0x000FFC00, 0x000003FF}, 8, 32, false},  // 10-10-10
      {{0xFFE00000, 0x001FFC00, 0x000003FF}, 8, 32, false},  // 11-11-10
      {{0x00F0F000, 0x0000FF00, 0x000000FF}, 8, 32, false},  // not one run
  };
  for (const Case& c : cases) {
    EXPECT_EQ(masksHaveWidth(c.masks, c.width, c.bits), c.ok)
        << std::hex << c.masks.red << " " << c.masks.green << " " << c.masks.blue;
  }
}

// The output always has blue lowest, then green, then red. Here 0x8C41 becomes 0x0443: red 1 moves
// up to bit 10, blue 3 down to bit 0, and the set top bit, which no mask covers, is dropped.
TEST(BitFields, ChannelsMoveIntoTheArchivesLayout) {
  // 16-bit, red and blue swapped: r=1, g=2, b=3 in 0bbbbbgggggrrrrr, top bit set.
  const uint16_t swapped = static_cast<uint16_t>(0x8000 | 3 << 10 | 2 << 5 | 1);
  const std::vector<uint8_t> in16 = {static_cast<uint8_t>(swapped),
                                     static_cast<uint8_t>(swapped >> 8)};
  std::vector<uint8_t> out16(2);
  remapMaskedRow(in16, 16, {0x001F, 0x03E0, 0x7C00}, out16);
  const uint16_t want = 1 << 10 | 2 << 5 | 3;
  EXPECT_EQ(out16,
            (std::vector<uint8_t>{static_cast<uint8_t>(want), static_cast<uint8_t>(want >> 8)}));
  // 32-bit red, green, blue, alpha bytes (masks 0xFF, 0xFF00, 0xFF0000).
  const std::vector<uint8_t> in32 = {11, 22, 33, 44, 55, 66, 77, 88};
  std::vector<uint8_t> out32(8);
  // The fourth byte lies outside the masks, so 44 and 88 come out as 0.
  remapMaskedRow(in32, 32, {0x000000FF, 0x0000FF00, 0x00FF0000}, out32);
  EXPECT_EQ(out32, (std::vector<uint8_t>{33, 22, 11, 0, 77, 66, 55, 0}));
}

// Decodes a whole RLE stream, handing it over in blocks of `block` bytes.
struct Decoded {
  std::vector<uint8_t> rows;
  // When set, `rows` holds just the rows finished before the stream ran out.
  bool truncated = false;
};

Decoded decodeAll(const std::vector<uint8_t>& stream, uint32_t width, uint32_t height,
                  uint32_t bits, size_t block) {
  Decoded d;
  // The state lives across rows and blocks, because a delta can end in a later row and a code can
  // be split between two blocks.
  RleState state;
  std::vector<uint8_t> pending;
  size_t fed = 0;
  // Guard bytes on both sides of the row catch writes outside it.
  std::vector<uint8_t> guarded(width + 16, 0xEE);
  // The same buffer serves all rows, so pixels that a row skips must be set to 0 by the decoder,
  // or the guard value or the row before would show through.
  const std::span row = std::span(guarded).subspan(8, width);
  for (uint32_t y = 0; y < height; ++y) {
    for (;;) {
      // The second argument tells the decoder that no more bytes will come. It must then answer
      // RowDone or Truncated: asking for more would keep this loop turning, with nothing left to
      // add.
      const RleStep step = rleDecodeRow(pending, fed == stream.size(), bits, state, row);
      // Consumed bytes go even when the row is not done. What stays is the start of an unfinished
      // code, which the next block completes.
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(step.consumed));
      if (step.status == RleStatus::RowDone) break;
      if (step.status == RleStatus::Truncated) {
        d.truncated = true;
        return d;
      }
      const size_t n = std::min(block, stream.size() - fed);
      pending.insert(pending.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                     stream.begin() + static_cast<std::ptrdiff_t>(fed + n));
      fed += n;
    }
    d.rows.insert(d.rows.end(), row.begin(), row.end());
    for (size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(guarded[k], 0xEE);
      EXPECT_EQ(guarded[8 + width + k], 0xEE);
    }
  }
  return d;
}

std::vector<uint8_t> picture(uint32_t width, uint32_t height, uint32_t colours) {
  std::vector<uint8_t> px(size_t{width} * height);
  // Pixels 0 to 4 are a run of 0 and 15 to 19 a run of 3. The ten between them change from pixel
  // to pixel, starting with 5 * 7 + 5 / 3 = 36, taken modulo the colours.
  for (size_t i = 0; i < px.size(); ++i) {
    // Runs and mixed stretches alike.
    px[i] = static_cast<uint8_t>(((i / 5) % 3 == 0 ? i / 5 : i * 7 + i / 3) % colours);
  }
  return px;
}

TEST(Rle, EncodedRowsDecodeToThemselvesInAnyBlockSize) {
  for (uint32_t bits : {8U, 4U}) {
    for (uint32_t width : {1U, 3U, 13U, 300U}) {
      const std::vector<uint8_t> px = picture(width, 5, bits == 8 ? 256 : 16);
      // The second value is the row length rounded up to a multiple of 4, plus 4: width 13 gives
      // 16 + 4 = 20.
      for (uint32_t coded : {0U, (width + 3) / 4 * 4 + 4}) {
        const std::vector<uint8_t> stream = encodeRle(px, width, 5, bits, coded);
        // Blocks of one byte split each two-byte code, and 7, being odd, makes the splits fall at
        // changing places.
        for (size_t block : {size_t{1}, size_t{7}, size_t{1 << 16}}) {
          const Decoded d = decodeAll(stream, width, 5, bits, block);
          EXPECT_FALSE(d.truncated);
          EXPECT_EQ(d.rows, px) << bits << " " << width << " " << coded << " " << block;
        }
      }
    }
  }
}

// `count` copies of the code bytes `code`, then `tail`.
std::vector<uint8_t> repeated(size_t count, std::vector<uint8_t> code, std::vector<uint8_t> tail) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) out.insert(out.end(), code.begin(), code.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Pixels past the width are dropped, but their codes still have to be read to the end, with the
// pad byte that makes an absolute run's data even, or the next code would start in the wrong
// place.
TEST(Rle, SpecialCodes) {
  struct Case {
    const char* what;
    uint32_t bits, width, height;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> rows;
    bool truncated = false;
  };
  // In the delta case one pixel of 4 is set, then 0, 2, 1, 1 moves one right and one down to
  // column 2 of the second row, where the 9 lands. The 3000 clipped runs add up to 765000 pixels,
  // so a column counter that kept adding would pass 16 bits. A full last row needs no end code,
  // whereas a partly filled one at the stream's end is truncated.
  const std::vector<Case> cases = {
      {"runClippedAtWidth", 8, 3, 2, {9, 7, 0, 0, 2, 5, 1, 6, 0, 1}, {7, 7, 7, 5, 5, 6}},
      {"absoluteClipped", 8, 2, 1, {0, 3, 1, 2, 3, 0, 0, 1}, {1, 2}},
      {"deltaSkipsToIndexZero",
       8,
       3,
       3,
       {1, 4, 0, 2, 1, 1, 1, 9, 0, 0, 3, 8, 0, 1},
       {4, 0, 0, 0, 0, 9, 8, 8, 8}},
      {"earlyEndOfBitmap", 8, 2, 3, {2, 4, 0, 1}, {4, 4, 0, 0, 0, 0}},
      {"codesAfterTheLastRowIgnored", 8, 2, 1, {2, 4, 0, 0, 9, 9, 9}, {4, 4}},
      {"lastRowWithoutEndCodes", 8, 2, 2, {2, 4, 0, 0, 2, 5}, {4, 4, 5, 5}},
      {"lastPadByteMissing", 8, 3, 1, {0, 3, 1, 2, 3}, {1, 2, 3}},
      {"endsInsideARow", 8, 3, 2, {3, 4, 0, 0, 2, 5}, {}, true},
      {"endsBeforeARow", 8, 3, 2, {3, 4, 0, 0}, {}, true},
      {"endsInsideACode", 8, 3, 1, {0, 3, 1}, {}, true},
      {"rle4Alternates", 4, 5, 1, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
      {"rle4Absolute", 4, 5, 1, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {1, 2, 3, 4, 5}},
      // Runs far past the row's end: the row keeps its pixels, the next row
      // starts right after the end-of-line code.
      {"hugeRunsClippedThenNextRow",
       8,
       3,
       2,
       repeated(1, {2, 5}, repeated(3000, {0xFF, 7}, {0, 0, 3, 4, 0, 1})),
       {5, 5, 7, 4, 4, 4}},
      {"rle4RunClippedFromAnOddColumn",
       4,
       5,
       2,
       {3, 0x12, 0xFF, 0x34, 0, 0, 5, 0x56, 0, 1},
       {1, 2, 1, 3, 4, 5, 6, 5, 6, 5}},
      {"rle4AbsoluteClippedMidRow", 4, 3, 1, {1, 0x77, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {7, 1, 2}},
      {"rle8AbsoluteClippedMidRow", 8, 3, 1, {2, 7, 0, 3, 1, 2, 3, 0, 0, 1}, {7, 7, 1}},
      {"runsAfterADeltaPastTheRowEnd",
       8,
       2,
       2,
       repeated(1, {0, 2, 0xFF, 0}, repeated(500, {0xFF, 3}, {0, 0, 2, 6})),
       {0, 0, 6, 6}},
      {"rowOfRunsPastItsEndWithoutEndCodes", 8, 2, 1, repeated(4000, {0xFF, 9}, {}), {9, 9}},
  };
  for (const Case& c : cases) {
    for (const size_t block : {size_t{1}, size_t{3}, size_t{1} << 16}) {
      const Decoded d = decodeAll(c.stream, c.width, c.height, c.bits, block);
      EXPECT_EQ(d.truncated, c.truncated) << c.what << ", block " << block;
      // Truncated cases list no rows, though decodeAll may return some: endsInsideARow still
      // finishes its first row of 4, 4, 4.
      if (!c.truncated) {
        EXPECT_EQ(d.rows, c.rows) << c.what << ", block " << block;
      }
    }
  }
}

}  // namespace
}  // namespace tessix::test
