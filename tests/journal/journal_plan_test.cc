// What a journal asks for, from its summary and the archive's bytes now:
// which records go back after a cut and which are left as found, when a
// journal is marked complete, forgotten or left alone, which images a
// taking back takes or leaves, and what a cut image's parts say.
#include "journal/journal_plan.h"

#include <gtest/gtest.h>

#include <map>

namespace tessix {
namespace {

// Leaving out `newCrc` makes a record with no done record: `done` is false and the new sum 0. The
// offset depends on the index alone, so two records with one index cover the same area, as when an
// image is replaced twice: index 2 lies at 2100 each time.
JournalImage record(uint16_t index, uint32_t oldCrc, std::optional<uint32_t> newCrc) {
  JournalImage image;
  image.index = index;
  image.offset = 100 + 1000 * uint64_t{index};
  image.length = 10;
  image.oldCrc = oldCrc;
  image.done = newCrc.has_value();
  image.newCrc = newCrc.value_or(0);
  return image;
}

// Keeps the mark in step with the records: a complete run gets mark 1, counting every record, a
// cut one gets number 0 and count 0. The count is read from `s.images`, since `images` has been
// moved from by then.
JournalSummary summaryOf(std::vector<JournalImage> images, bool complete) {
  JournalSummary s;
  s.images = std::move(images);
  s.runComplete = complete;
  s.mark.runComplete = complete;
  s.mark.seq = complete ? 1 : 0;
  s.mark.imageRecords = complete ? static_cast<uint32_t>(s.images.size()) : 0;
  return s;
}

// The archive now: each image's area, by index, against its cut record.
AreaNowOf areasNow(std::map<uint16_t, AreaNow> now) {
  // The map is captured by value, because the function returned outlives the argument. An image
  // not listed counts as Old, so a case names only the areas that differ.
  return [now](const JournalImage& image) {
    auto it = now.find(image.index);
    return it == now.end() ? AreaNow::Old : it->second;
  };
}

// The archive now: each image's sum, by index.
AreaCrcNow archiveWith(std::map<uint16_t, uint32_t> crcs) {
  // An image not listed has no sum at all, which is not the same as a sum of 0.
  return [crcs](const JournalImage& image) -> std::optional<uint32_t> {
    auto it = crcs.find(image.index);
    if (it == crcs.end()) return std::nullopt;
    return it->second;
  };
}

// `notRestored` and `takenBack` are bit sets by image index, not record positions: image 2 is `1u
// << 2`.
JournalMark completeMark(uint32_t records, uint32_t notRestored = 0, uint32_t takenBack = 0) {
  JournalMark m;
  m.runComplete = true;
  m.imageRecords = records;
  m.notRestored = notRestored;
  m.takenBack = takenBack;
  return m;
}

TEST(JournalPlan, ACutRunGetsBackWhatItKnowsAndLeavesWhatChangedSince) {
  struct Case {
    const char* what;
    JournalSummary summary;
    std::map<uint16_t, AreaNow> now;
    // Positions in `summary.images`, not image indices. Where record 1 belongs to image 2, the
    // list says 1 while the mark's bit is `1u << 2`.
    std::vector<size_t> putBack, notRestored;
    std::optional<JournalMark> mark;
    bool forget;
  };
  JournalSummary cutHeader;
  cutHeader.headerCutShort = true;
  // Image 0 is done and image 1 is not, so image 1's area decides: Known puts record 1 back, Old
  // needs no write, Changed leaves it and sets bit 1. The mark counts both records each time, done
  // or not.
  const JournalSummary doneAndCut = summaryOf({record(0, 1, 2), record(1, 3, std::nullopt)}, false);
  // A cut journal is forgotten only when no record is done and nothing was left as found;
  // otherwise it gets a complete mark. In the newest-record case image 0's newest record is done,
  // so its Changed area does not matter, and only record 3, the newest of image 2, goes back.
  const std::vector<Case> cases{
      {"cut in the archive write",
       doneAndCut,
       {{1, AreaNow::Known}},
       {1},
       {},
       completeMark(2),
       false},
      {"cut before the archive was touched",
       doneAndCut,
       {{1, AreaNow::Old}},
       {},
       {},
       completeMark(2),
       false},
      {"nothing done: the journal goes",
       summaryOf({record(1, 3, std::nullopt)}, false),
       {{1, AreaNow::Known}},
       {0},
       {},
       std::nullopt,
       true},
      {"replaced twice, the second cut: back to the first's bytes",
       summaryOf({record(0, 1, 2), record(0, 2, std::nullopt)}, false),
       {{0, AreaNow::Known}},
       {1},
       {},
       completeMark(2),
       false},
      {"bytes the journal does not know are left, the journal kept",
       doneAndCut,
       {{1, AreaNow::Changed}},
       {},
       {1},
       completeMark(2, 1u << 1),
       false},
      {"left even when nothing was done",
       summaryOf({record(2, 3, std::nullopt), record(2, 4, std::nullopt)}, false),
       {{2, AreaNow::Changed}},
       {},
       {1},
       completeMark(2, 1u << 2),
       false},
      {"an image is judged by its newest record: the older was put back before it",
       summaryOf({record(0, 1, std::nullopt), record(0, 1, 2), record(2, 5, std::nullopt),
                  record(2, 5, std::nullopt)},
                 false),
       {{0, AreaNow::Changed}, {2, AreaNow::Known}},
       {3},
       {},
       completeMark(4),
       false},
      {"complete: nothing to do",
       summaryOf({record(0, 1, 2)}, true),
       {},
       {},
       {},
       std::nullopt,
       false},
      {"complete with no replace done",
       summaryOf({record(0, 1, std::nullopt)}, true),
       {},
       {},
       {},
       std::nullopt,
       true},
      {"cut before its start was whole", cutHeader, {}, {}, {}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    const RecoveryPlan plan = planRecovery(c.summary, areasNow(c.now));
    EXPECT_EQ(plan.putBack, c.putBack) << c.what;
    EXPECT_EQ(plan.notRestored, c.notRestored) << c.what;
    // Compares the optionals, so a mark where none is wanted fails as much as a wrong one.
    EXPECT_EQ(plan.mark, c.mark) << c.what;
    EXPECT_EQ(plan.forget, c.forget) << c.what;
    EXPECT_FALSE(plan.finishesTakingBack) << c.what;
  }
}

TEST(JournalPlan, ATakingBackCutShortIsFinishedAndKeepsWhatItLeft) {
  // SKY (0) replaced twice, DASH (1) once, LOGO (2) once.
  JournalSummary s =
      summaryOf({record(0, 1, 2), record(1, 3, 4), record(0, 2, 5), record(2, 6, 7)}, true);
  // Bits 0 and 1 name SKY and DASH as being taken back; LOGO's bit 2 stays clear.
  s.mark.taking = (1u << 0) | (1u << 1);
  s.takingBack = true;
  // Every area reads as Old here, yet records 0 and 1 are still put back: finishing a taking back
  // does not hang on what the areas hold.
  RecoveryPlan plan = planRecovery(s, areasNow({}));
  EXPECT_TRUE(plan.finishesTakingBack);
  // SKY's second record is passed over: its old bytes (sum 2) are what the first replace wrote,
  // not those from before the run (sum 1).
  EXPECT_EQ(plan.putBack, (std::vector<size_t>{0, 1})) << "each image's first record, SKY first";
  ASSERT_TRUE(plan.mark) << "LOGO is left: the journal stays";
  EXPECT_EQ(plan.mark->takenBack, (1u << 0) | (1u << 1));
  EXPECT_EQ(plan.mark->taking, 0u);
  EXPECT_FALSE(plan.forget);

  // With LOGO taken back before, nothing is left: the journal goes.
  s.mark.takenBack = 1u << 2;
  // Taking 0b011 and taken back 0b100 together cover all three images.
  plan = planRecovery(s, areasNow({}));
  EXPECT_TRUE(plan.forget);
  EXPECT_FALSE(plan.mark);

  // A complete journal with every image back is forgotten too.
  JournalSummary back = summaryOf({record(0, 1, 2)}, true);
  back.mark.takenBack = 1;
  EXPECT_TRUE(planRecovery(back, areasNow({})).forget);
}

TEST(JournalPlan, TakingBackLeavesImagesChangedSinceAlone) {
  // SKY (0) replaced twice, DASH (1) once, LOGO (2) put back after a failure.
  JournalSummary s = summaryOf(
      {record(0, 10, 11), record(1, 20, 21), record(0, 11, 12), record(2, 30, std::nullopt)}, true);
  // SKY's 12 is the new sum of its newest record, DASH's 99 is not its 21, and LOGO has no done
  // record, so it is not listed.
  const std::vector<UndoImage> plan = planUndo(s, archiveWith({{0, 12}, {1, 99}, {2, 30}}));
  ASSERT_EQ(plan.size(), 2u) << "only images the run replaced";
  EXPECT_EQ(plan[0].index, 0) << "the one replaced last comes first";
  EXPECT_EQ(plan[0].firstRecord, 0u) << "its bytes from before the run";
  EXPECT_EQ(plan[0].newestRecord, 2u);
  EXPECT_FALSE(plan[0].changedSince);
  EXPECT_EQ(plan[1].index, 1);
  EXPECT_TRUE(plan[1].changedSince) << "its bytes are not what the run wrote";
  EXPECT_EQ(takenBackIndices(plan), (std::vector<uint16_t>{0}));
  // With `true`, DASH is named too although it changed since.
  EXPECT_EQ(takenBackIndices(plan, true), (std::vector<uint16_t>{0, 1}));

  // SKY taken back before; LOGO left as found by recovery: taken back when
  // its area holds its old bytes again, left alone when it does not.
  s.mark.takenBack = 1u << 0;
  // This bit brings LOGO into the plan without a done record, and it is judged by its old sum, 30,
  // not a new one.
  s.mark.notRestored = 1u << 2;
  const std::vector<UndoImage> rest = planUndo(s, archiveWith({{0, 12}, {1, 21}, {2, 30}}));
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].index, 2);
  EXPECT_FALSE(rest[0].changedSince);
  EXPECT_EQ(rest[1].index, 1);
  EXPECT_FALSE(rest[1].changedSince);
  // LOGO's record 3 is newer than DASH's record 1, so `[0]` is LOGO, and 77 is not its 30.
  EXPECT_TRUE(planUndo(s, archiveWith({{1, 21}, {2, 77}}))[0].changedSince);
}

TEST(JournalPlan, ACutImageIsKnownWhenEachPartIsOldOrNewButOne) {
  // The palette's sum, then one for each row. No part's sum is the same in `old` and `fresh`, so
  // each can be told apart.
  const AreaSums old{1, {10, 11, 12, 13}};
  const AreaSums fresh{2, {20, 21, 22, 23}};
  struct Case {
    const char* what;
    std::optional<AreaSums> now;
    AreaNow want;
  };
  // One part may be neither old nor new, as a write stopped inside it leaves it: in {20, 99, 12,
  // 13} only row 1 is. With two such parts the area is Changed. An unreadable area counts as
  // Known, so recovery puts its old bytes back.
  const std::vector<Case> cases{
      {"untouched", old, AreaNow::Old},
      {"all new", fresh, AreaNow::Known},
      {"palette and two rows written", AreaSums{2, {20, 21, 12, 13}}, AreaNow::Known},
      {"cut inside a row", AreaSums{2, {20, 99, 12, 13}}, AreaNow::Known},
      {"cut inside the palette", AreaSums{99, {10, 11, 12, 13}}, AreaNow::Known},
      {"another picture", AreaSums{5, {50, 51, 52, 53}}, AreaNow::Changed},
      {"two rows neither", AreaSums{2, {20, 98, 99, 13}}, AreaNow::Changed},
      {"can't be read", std::nullopt, AreaNow::Known},
  };
  for (const Case& c : cases) EXPECT_EQ(areaNowFrom(c.now, old, fresh), c.want) << c.what;
}

TEST(JournalPlan, ListingNamesTheReplacesACutRunLeft) {
  const JournalSummary cut = summaryOf({record(0, 1, 2), record(1, 3, std::nullopt)}, false);
  EXPECT_EQ(cutShortRecords(cut), (std::vector<size_t>{1}));
  // In a complete run a record without a done record is not a cut replace, so it is not listed.
  EXPECT_TRUE(cutShortRecords(summaryOf({record(1, 3, std::nullopt)}, true)).empty());
  // By each image's newest record.
  EXPECT_EQ(cutShortRecords(summaryOf({record(0, 1, std::nullopt), record(0, 1, 2),
                                       record(2, 3, std::nullopt), record(2, 3, std::nullopt)},
                                      false)),
            (std::vector<size_t>{3}));
}

}  // namespace
}  // namespace tessix
