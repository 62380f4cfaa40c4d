// What a journal asks for, from its summary and the archive's bytes now:
// which records go back after a cut, when a journal is marked complete,
// forgotten or left alone, and which images a taking back takes or leaves.
#include "archive/journal_plan.h"

#include <gtest/gtest.h>

#include <map>

namespace tessix {
namespace {

constexpr uint64_t kLength = 5000;

// Without newCrc the record stands for a replace that never got its done record: done is false and
// newCrc 0. Areas start 1000 bytes apart and are 10 long, so image 1 has bytes 1100 to 1109.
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

JournalSummary summaryOf(std::vector<JournalImage> images, bool complete) {
  JournalSummary s;
  s.header.archiveLength = kLength;
  s.images = std::move(images);
  s.runComplete = complete;
  return s;
}

// The archive now: each image's sum, by index.
AreaCrcNow archiveWith(std::map<uint16_t, uint32_t> crcs) {
  // An index missing from the map gives nullopt, as for an area that can't be read. The map is
  // captured by value because the returned function outlives the parameter.
  return [crcs](const JournalImage& image) -> std::optional<uint32_t> {
    auto it = crcs.find(image.index);
    if (it == crcs.end()) return std::nullopt;
    return it->second;
  };
}

TEST(JournalPlan, ACutRunGetsBackWhatWasCutAndKeepsWhatWasDone) {
  struct Case {
    const char* what;
    JournalSummary summary;
    uint64_t archiveLength;
    std::map<uint16_t, uint32_t> now;
    // Positions in summary.images, not image indices: a lone record of image 1 is put back as 0.
    std::vector<size_t> putBack;
    bool markComplete, forget, stale;
  };
  // Its archive length is never filled in, so the cut header has to decide the case before lengths
  // are compared: the row expects forget, not stale.
  JournalSummary cutHeader;
  cutHeader.headerCutShort = true;
  // Image 0 went from sum 1 to 2 to 5. Its first record holds the bytes from before the run;
  // putting back record 2 instead would stop at sum 2.
  JournalSummary undoing = summaryOf({record(0, 1, 2), record(1, 3, 4), record(0, 2, 5)}, true);
  undoing.takingBack = true;
  undoing.takeBack = {0, 1};
  // In a cut run whose archive kept its length, a record that is not done goes back unless the
  // area still has its oldCrc: in the first row 99 is not 3, so record 1 returns. The journal is
  // then marked complete if some replace was done, and forgotten if none was, as nothing is left
  // to take back. A complete run with a done replace asks for nothing, even where the sum is now
  // 42 and not 2.
  const std::vector<Case> cases{
      {"cut in the archive write",
       summaryOf({record(0, 1, 2), record(1, 3, std::nullopt)}, false),
       kLength,
       {{0, 2}, {1, 99}},
       {1},
       true,
       false,
       false},
      {"cut before the archive was touched",
       summaryOf({record(0, 1, 2), record(1, 3, std::nullopt)}, false),
       kLength,
       {{0, 2}, {1, 3}},
       {},
       true,
       false,
       false},
      {"an area that can't be read goes back",
       summaryOf({record(1, 3, std::nullopt)}, false),
       kLength,
       {},
       {0},
       false,
       true,
       false},
      {"nothing done: the journal goes",
       summaryOf({record(1, 3, std::nullopt)}, false),
       kLength,
       {{1, 3}},
       {},
       false,
       true,
       false},
      {"replaced twice, the second cut: back to the first's bytes",
       summaryOf({record(0, 1, 2), record(0, 2, std::nullopt)}, false),
       kLength,
       {{0, 77}},
       {1},
       true,
       false,
       false},
      {"the archive's length changed: left alone",
       summaryOf({record(1, 3, std::nullopt)}, false),
       kLength + 1,
       {{1, 99}},
       {},
       false,
       false,
       true},
      {"complete: nothing to do",
       summaryOf({record(0, 1, 2)}, true),
       kLength,
       {{0, 42}},
       {},
       false,
       false,
       false},
      {"complete with no replace done",
       summaryOf({record(0, 1, std::nullopt)}, true),
       kLength,
       {{0, 1}},
       {},
       false,
       true,
       false},
      {"cut before its header was whole", cutHeader, kLength, {}, {}, false, true, false},
      {"a taking back cut short is finished from each image's first record",
       undoing,
       kLength,
       {{0, 5}, {1, 3}},
       {0, 1},
       false,
       true,
       false},
  };
  for (const Case& c : cases) {
    const RecoveryPlan plan = planRecovery(c.summary, c.archiveLength, archiveWith(c.now));
    EXPECT_EQ(plan.putBack, c.putBack) << c.what;
    EXPECT_EQ(plan.markComplete, c.markComplete) << c.what;
    EXPECT_EQ(plan.forget, c.forget) << c.what;
    EXPECT_EQ(plan.stale, c.stale) << c.what;
  }
}

TEST(JournalPlan, TakingBackLeavesImagesChangedSinceAlone) {
  // SKY (0) replaced twice, DASH (1) once, LOGO (2) put back after a failure.
  const JournalSummary s = summaryOf(
      {record(0, 10, 11), record(1, 20, 21), record(0, 11, 12), record(2, 30, std::nullopt)}, true);
  // The sum now is held against newCrc of the image's newest done record: 12 fits for SKY, 99 is
  // not DASH's 21. LOGO has no done record and stays out of the plan.
  const std::vector<UndoImage> plan = planUndo(s, archiveWith({{0, 12}, {1, 99}, {2, 30}}));
  ASSERT_EQ(plan.size(), 2u) << "only images the run replaced";
  EXPECT_EQ(plan[0].index, 0) << "the one replaced last comes first";
  EXPECT_EQ(plan[0].firstRecord, 0u) << "its bytes from before the run";
  EXPECT_EQ(plan[0].newestRecord, 2u);
  EXPECT_FALSE(plan[0].changedSince);
  EXPECT_EQ(plan[1].index, 1);
  EXPECT_TRUE(plan[1].changedSince) << "its bytes are not what the run wrote";
  // planUndo still lists DASH, flagged; it is takenBackIndices that leaves it out.
  EXPECT_EQ(takenBackIndices(plan), (std::vector<uint16_t>{0}));
}

TEST(JournalPlan, ListingNamesTheReplacesACutRunLeft) {
  const JournalSummary cut = summaryOf({record(0, 1, 2), record(1, 3, std::nullopt)}, false);
  EXPECT_EQ(cutShortRecords(cut), (std::vector<size_t>{1}));
  // The same record in a complete run is no longer a cut replace, so nothing is listed.
  EXPECT_TRUE(cutShortRecords(summaryOf({record(1, 3, std::nullopt)}, true)).empty());
}

}  // namespace
}  // namespace tessix
