// The undo folder's names: beside the archive as opened, journals by
// sequence number, other entries ignored, ten runs kept.
#include "journal/undo_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessix {
namespace {

TEST(UndoFolder, SitsBesideTheArchiveAsOpened) {
  EXPECT_EQ(undoFolderOf("maincar7.bfa"), "maincar7.bfa.undo");
  EXPECT_EQ(undoFolderOf("C:\\GAMES\\MAINCAR7.BFA"), "C:\\GAMES\\MAINCAR7.BFA.undo");
}

TEST(UndoFolder, JournalsAreNumberedAndOnlyTheirNamesCount) {
  EXPECT_EQ(journalFileName(1), "00000001");
  EXPECT_EQ(journalFileName(JOURNAL_NUMBER_MAX), "99999999");
  EXPECT_THROW(journalFileName(0), std::out_of_range);
  // Every string here breaks one condition: empty, seven digits, nine digits, a letter, number
  // zero, a minus sign, a suffix. Zero has the right length but is no journal number, matching the
  // throw above.
  for (const char* other :
       {"", "0000001", "000000001", "0000000x", "00000000", "-0000001", "00000001.tmp"}) {
    EXPECT_EQ(journalNumberOf(other), std::nullopt) << other;
  }
  EXPECT_EQ(journalNumberOf("00000042"), 42u);
  // The seven-digit "0000004" is dropped like the notes, and 12, 3, 100 come back in ascending
  // order.
  const std::vector<std::string> names{"00000012", "notes.txt", "00000003", "00000100", "0000004"};
  EXPECT_EQ(journalNumbers(names), (std::vector<uint32_t>{3, 12, 100}));
  EXPECT_EQ(nextJournalNumber({}), 1u);
  EXPECT_EQ(nextJournalNumber({3, 100, 12}), 101u) << "after the newest, gaps or not";
  // 99999999 is the last number that fits eight digits, so there is no next one, not a wrap to 1.
  EXPECT_EQ(nextJournalNumber({JOURNAL_NUMBER_MAX}), std::nullopt);
}

TEST(UndoFolder, TenRunsAreKeptTheOldestGo) {
  std::vector<uint32_t> eleven;
  for (uint32_t n = 1; n <= 11; ++n) eleven.push_back(n);
  EXPECT_EQ(journalsBeyond(eleven), (std::vector<uint32_t>{1}));
  // With room for one run, 30 stays; the rest are listed oldest first, whatever the input order.
  EXPECT_EQ(journalsBeyond({9, 2, 30}, 1), (std::vector<uint32_t>{2, 9}));
  EXPECT_TRUE(journalsBeyond({1, 2, 3}).empty());
}

}  // namespace
}  // namespace tessix
