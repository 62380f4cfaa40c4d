// The one reader and writer of an image's stored bytes: rows in either
// order and in blocks of any size, the palette, nothing written outside the
// image's area, and signals held from the writer's start to its commit.
#include "archive/stored_rows.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

// An archive of 100 bytes i, whose image area has a palette of 2 entries
// at 10 and 5 rows of 3 bytes at 18.
constexpr ImageArea kArea{10, 8, 18, 15};
constexpr uint32_t kRowLen = 3;

// Each byte holds its own offset, so a byte that turns up elsewhere shows where it came from. 100
// stays under 256, so no value repeats.
std::vector<uint8_t> numbered() {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// Stored row r as the archive above holds it.
std::vector<uint8_t> storedRow(uint32_t r) {
  // Row 2, for example, starts at 18 + 2 * 3 = 24 and holds 24, 25, 26.
  const auto at = static_cast<uint8_t>(kArea.pixOff + r * kRowLen);
  return {at, static_cast<uint8_t>(at + 1), static_cast<uint8_t>(at + 2)};
}

bool signalsHeld() {
  sigset_t now;
  // With a null new set, sigprocmask changes nothing and only reports the calling thread's mask;
  // SIG_BLOCK is ignored here.
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, SIGINT) == 1 && sigismember(&now, SIGTERM) == 1;
}

struct OrderCase {
  RowOrder order;
  size_t blockBytes;  // 1: a row a block; 6: two; 7: two, a byte spare; 99: all
};

class StoredRowsOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(StoredRowsOrder, ReaderGivesEveryRowOnceInItsOrder) {
  MemoryStream archive(numbered());
  StoredImageReader reader(archive, kArea, kRowLen, GetParam().order, GetParam().blockBytes);
  for (uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(reader.left(), 5 - k);
    const std::span<const uint8_t> row = reader.next();
    // Bottom-up takes stored rows 0 to 4 as they lie; top-down starts from the last. For k = 1
    // that is row 1 at offset 21, or row 3 at offset 27.
    const uint32_t stored = GetParam().order == RowOrder::BottomUp ? k : 4 - k;
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.end()), storedRow(stored)) << "row " << k;
  }
  EXPECT_TRUE(reader.next().empty());
}

TEST_P(StoredRowsOrder, WriterPutsRowsWhereTheReaderTakesThem) {
  MemoryStream archive(numbered());
  {
    // The inner scope ends the writer before the archive's bytes are compared.
    StoredImageWriter writer(archive, kArea, kRowLen, GetParam().order, GetParam().blockBytes);
    EXPECT_TRUE(signalsHeld()) << "from the writer's start";
    for (uint32_t k = 0; k < 5; ++k) {
      const std::span<uint8_t> row = writer.nextRow();
      ASSERT_EQ(row.size(), kRowLen);
      // 200 to 204 lie outside the archive's own 0 to 99, so a row that was never stored can't
      // pass for a written one.
      for (uint8_t& b : row) b = static_cast<uint8_t>(200 + k);
    }
    EXPECT_TRUE(writer.nextRow().empty()) << "a sixth row";
    EXPECT_TRUE(signalsHeld()) << "until the commit";
    EXPECT_TRUE(writer.commit());
    EXPECT_FALSE(signalsHeld()) << "after the commit";
  }
  // Starting from the untouched archive makes the comparison cover all 100 bytes: a write outside
  // offsets 18 to 32 fails it too.
  std::vector<uint8_t> expected = numbered();
  for (uint32_t k = 0; k < 5; ++k) {
    const uint32_t stored = GetParam().order == RowOrder::BottomUp ? k : 4 - k;
    for (uint32_t b = 0; b < kRowLen; ++b)
      expected[kArea.pixOff + stored * kRowLen + b] = static_cast<uint8_t>(200 + k);
  }
  EXPECT_EQ(archive.bytes(), expected);
}

// The sum of the new bytes, as the journal's done record keeps it: the
// whole area as the write leaves it, the palette entries not written too,
// whatever the order and blocks the rows went in.
TEST_P(StoredRowsOrder, WriterSumsTheWholeAreaAsItLeavesIt) {
  // With one entry, only offsets 10 to 13 are new; 14 to 17 keep their old values and still count
  // in the sum.
  for (const size_t entries : {size_t{0}, size_t{1}, size_t{2}}) {
    SCOPED_TRACE(std::to_string(entries) + " palette entries written");
    MemoryStream archive(numbered());
    StoredImageWriter writer(archive, kArea, kRowLen, GetParam().order, GetParam().blockBytes);
    const std::vector<uint8_t> palette(4 * entries, 0xEE);
    if (entries > 0) {
      ASSERT_TRUE(writer.writePalette(palette));
    }
    for (uint32_t k = 0; k < 5; ++k) {
      const std::span<uint8_t> row = writer.nextRow();
      ASSERT_EQ(row.size(), kRowLen);
      // Values run from 150 to 180 and none repeats, so rows or bytes summed in the wrong place
      // would give another CRC.
      for (uint32_t b = 0; b < kRowLen; ++b) row[b] = static_cast<uint8_t>(150 + 7 * k + b);
    }
    ASSERT_TRUE(writer.commit());
    // The palette ends at 18, where the rows begin, so one span from offset 10 covers both.
    const std::span<const uint8_t> area =
        std::span<const uint8_t>(archive.bytes()).subspan(kArea.palOff, kArea.end() - kArea.palOff);
    EXPECT_EQ(writer.newCrc(), crc32Of(area));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, StoredRowsOrder,
    testing::Values(OrderCase{RowOrder::BottomUp, 1}, OrderCase{RowOrder::BottomUp, 6},
                    OrderCase{RowOrder::BottomUp, 7}, OrderCase{RowOrder::BottomUp, 99},
                    OrderCase{RowOrder::TopDown, 1}, OrderCase{RowOrder::TopDown, 6},
                    OrderCase{RowOrder::TopDown, 7}, OrderCase{RowOrder::TopDown, 99}),
    [](const testing::TestParamInfo<OrderCase>& p) {
      // GoogleTest needs names that are unique and free of punctuation, so order and block size
      // are simply joined, as in BottomUp6.
      return std::string(p.param.order == RowOrder::BottomUp ? "BottomUp" : "TopDown") +
             std::to_string(p.param.blockBytes);
    });

TEST(StoredRows, BottomUpBlocksComeWholeInTheArchivesOrder) {
  MemoryStream archive(numbered());
  // Blocks of 6 bytes split the five rows into 0 and 1, 2 and 3, and 4 alone.
  StoredImageReader reader(archive, kArea, kRowLen, RowOrder::BottomUp, 6);
  EXPECT_EQ(reader.next().size(), kRowLen);  // row 0; row 1 is left in the block
  // What is left of the block already begun comes first, so next and nextRows can be mixed without
  // losing or repeating a row.
  const std::span<const uint8_t> rest = reader.nextRows();
  EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.end()), storedRow(1));
  const std::span<const uint8_t> two = reader.nextRows();
  std::vector<uint8_t> rows23 = storedRow(2);
  for (uint8_t b : storedRow(3)) rows23.push_back(b);
  EXPECT_EQ(std::vector<uint8_t>(two.begin(), two.end()), rows23);
  EXPECT_EQ(reader.nextRows().size(), kRowLen);
  EXPECT_TRUE(reader.nextRows().empty());
  // An empty span from nextRows therefore doesn't prove the rows are used up: here all five are
  // still to come.
  StoredImageReader topDown(archive, kArea, kRowLen, RowOrder::TopDown);
  EXPECT_TRUE(topDown.nextRows().empty()) << "blocks come only in the archive's order";
}

TEST(StoredRows, PaletteEntriesStayInsideThePalette) {
  MemoryStream archive(numbered());
  // The buffer is 4 bytes longer than the palette. The read still succeeds and leaves those bytes
  // at 0xEE.
  std::vector<uint8_t> pal(kArea.palLen + 4, 0xEE);
  ASSERT_TRUE(readStoredPalette(archive, kArea, pal));
  EXPECT_EQ(pal, (std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 17, 0xEE, 0xEE, 0xEE, 0xEE}));
  {
    StoredImageWriter writer(archive, kArea, kRowLen, RowOrder::TopDown);
    EXPECT_FALSE(writer.writePalette(std::vector<uint8_t>(12, 1))) << "three entries into two";
    EXPECT_FALSE(writer.writePalette(std::vector<uint8_t>(3, 1))) << "part of an entry";
    EXPECT_TRUE(writer.writePalette({}));
    // The refused calls before this one stored nothing and didn't move the place of writing: this
    // entry lands at offset 10.
    EXPECT_TRUE(writer.writePalette(std::vector<uint8_t>{1, 2, 3, 4}));
  }
  std::vector<uint8_t> expected = numbered();
  for (uint8_t k = 0; k < 4; ++k) expected[kArea.palOff + k] = static_cast<uint8_t>(k + 1);
  EXPECT_EQ(archive.bytes(), expected) << "the first entry only; the writer ended without rows";
}

TEST(StoredRows, FailedWritesAndReadsAreReported) {
  {
    MemoryStream archive(numbered());
    archive.failWritesAfter(4);
    StoredImageWriter writer(archive, kArea, kRowLen, RowOrder::BottomUp, 6);
    EXPECT_FALSE(writer.writePalette(std::vector<uint8_t>(8, 1)));
  }
  {
    MemoryStream archive(numbered());
    archive.failWritesAfter(4);
    StoredImageWriter writer(archive, kArea, kRowLen, RowOrder::BottomUp, 6);
    // Two rows fill the 6-byte block in memory, so both calls succeed. The failure only shows when
    // a third row needs the block written out.
    EXPECT_EQ(writer.nextRow().size(), kRowLen);
    EXPECT_EQ(writer.nextRow().size(), kRowLen);
    EXPECT_TRUE(writer.nextRow().empty()) << "the first block was not taken";
  }
  // A failed write already shows in writeHeldRows, while a failed flush passes there and is
  // reported by commit alone. That is why failFlush is also the expected result below.
  for (const bool failFlush : {false, true}) {
    MemoryStream archive(numbered());
    if (failFlush) {
      archive.failFlush();
    } else {
      archive.failWritesAfter(2);
    }
    StoredImageWriter writer(archive, kArea, kRowLen, RowOrder::TopDown);
    for (int k = 0; k < 5; ++k) writer.nextRow();
    EXPECT_EQ(writer.writeHeldRows(), failFlush) << failFlush;
    EXPECT_FALSE(writer.commit()) << failFlush;
    // The writer is still in scope, so it is commit that releases the signals, not the destructor.
    EXPECT_FALSE(signalsHeld()) << "a failed commit still ends the write";
  }
  std::vector<uint8_t> cut = numbered();
  // 25 bytes remain: rows 0 and 1 whole, at 18 to 23, and one byte of row 2. Blocks of 3 read a
  // row at a time, so the cut touches only the third read.
  cut.resize(kArea.pixOff + 7);
  MemoryStream archive(cut);
  StoredImageReader reader(archive, kArea, kRowLen, RowOrder::BottomUp, 3);
  EXPECT_EQ(reader.next().size(), kRowLen);
  EXPECT_EQ(reader.next().size(), kRowLen);
  EXPECT_TRUE(reader.next().empty()) << "the archive ends inside row 2";
  std::vector<uint8_t> pal(kArea.palLen);
  // Only 3 of the palette's 8 bytes remain, and a partial palette counts as a failure.
  cut.resize(kArea.palOff + 3);
  MemoryStream palCut(cut);
  EXPECT_FALSE(readStoredPalette(palCut, kArea, pal));
}

}  // namespace
}  // namespace tessix
