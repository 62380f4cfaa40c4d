// Journals beside the archive, as whole runs see them: -u taking runs back
// byte for byte and leaving alone what changed since, the start of a run
// mending what a cut run or a cut taking back left, journals that can't be
// used, and what -l says of them. The journals are written here as a
// replacing run writes them, each image's old bytes kept before it is
// overwritten.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "archive/bfa_catalog.h"
#include "archive/catalog_reading.h"
#include "base/crc32.h"
#include "gen/archive_builder.h"
#include "journal/area_sums.h"
#include "journal/journal_recovery.h"
#include "journal/journal_writer.h"
#include "journal/undo_folder.h"
#include "support/fake_console.h"
#include "support/held_lock.h"
#include "support/memory_file_system.h"
#include "tessix.h"
#include "tessix/undo_scene.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FakeConsole;
using test::MemoryFileSystem;

using namespace test::undo;

// Run N starts N minutes after 2026-03-14 09:26:40 UTC; the tests run with TZ=UTC.
constexpr int64_t kStart = 1773480400;

class UndoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  UndoTest() {
    fs_.addDirectory("d");
    archive_ = fs_.addFile(kArchive, archiveOf(1));
  }

  // A replacing run, journal `number`: for each image in turn its old bytes
  // kept, its bytes from `from` written, its done record; then the run's
  // mark. `cutAt` stops the run inside the image of that position: its
  // record kept and half of its new bytes written, nothing after.
  void replaceRun(uint32_t number, const Bytes& from, const std::vector<int>& images,
                  int cutAt = -1) {
    if (!fs_.isDirectory(kFolder)) fs_.makeDirectory(kFolder);
    auto archive = fs_.open(kArchive, OpenMode::Update);
    auto journal = fs_.open(journalPath(number), OpenMode::CreateNew);
    ASSERT_NE(journal, nullptr);
    JournalWriter w(*journal, lock_);
    ASSERT_TRUE(w.writeHeader({kStart + number * 60, archive_->size()}));
    for (size_t i = 0; i < images.size(); ++i) {
      const int index = images[i];
      const Area a = areaOf(*archive_, index);
      const auto begin = from.begin() + static_cast<int64_t>(a.offset);
      const Bytes now(begin, begin + static_cast<int64_t>(a.length));
      AreaSummer sums({a.palLen, a.rowLen, a.rows});
      sums.add(now);
      ASSERT_TRUE(w.beginImage({static_cast<uint16_t>(index), nameOf(index), a.offset, a.length,
                                a.palLen, a.rowLen, a.rows},
                               sums.sums()));
      ASSERT_EQ(w.copyOldBytes(*archive), OldBytesKept::Kept);
      ASSERT_TRUE(w.endImage());
      const bool cut = static_cast<int>(i) == cutAt;
      std::copy(now.begin(), cut ? now.begin() + static_cast<int64_t>(now.size() / 2) : now.end(),
                archive_->begin() + static_cast<int64_t>(a.offset));
      if (cut) return;
      ASSERT_TRUE(w.writeDone(static_cast<uint16_t>(index), crc32Of(now)));
    }
    ASSERT_TRUE(w.writeRunComplete());
  }

  int run(const std::vector<std::string>& args, const std::string& keys = {}) {
    console_ = std::make_unique<FakeConsole>(keys);
    std::vector<std::string> argv{"tessix"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runTessix(argv, *console_, fs_);
  }
  std::string out() const { return console_->transcript(); }

  MemoryFileSystem fs_;
  test::HeldLock lock_;
  std::shared_ptr<Bytes> archive_;
  std::unique_ptr<FakeConsole> console_;
};

TEST_F(UndoTest, OneRunOfThreeImagesIsTakenBackByteForByteNewestFirst) {
  const Bytes before = *archive_;
  const Bytes after = archiveOf(7);
  replaceRun(1, after, {0, 1, 2});
  ASSERT_EQ(*archive_, after);

  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out(), std::string("\nTaken back: LOGO (replaced 2026-03-14 09:27:40)") +
                       "\nTaken back: DASH (replaced 2026-03-14 09:27:40)" +
                       "\nTaken back: SKY (replaced 2026-03-14 09:27:40)\n");
  EXPECT_EQ(*archive_, before);
  // The last journal gone, the folder goes too.
  EXPECT_FALSE(fs_.exists(kFolder));

  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out(), "\nNothing to take back for d/a.bfa\n");
  EXPECT_EQ(*archive_, before);
}

TEST_F(UndoTest, AnImageReplacedTwiceInARunGoesBackToItsBytesFromBefore) {
  const Bytes before = *archive_;
  replaceRun(1, archiveOf(7), {1, 0, 1});
  ASSERT_NE(*archive_, before);
  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out(), std::string("\nTaken back: DASH (replaced 2026-03-14 09:27:40)") +
                       "\nTaken back: SKY (replaced 2026-03-14 09:27:40)\n");
  EXPECT_EQ(*archive_, before);
}

TEST_F(UndoTest, RepeatedTakingBackGivesBackEachEarlierArchiveInTurn) {
  std::vector<Bytes> states{*archive_};
  const std::vector<std::vector<int>> runs{{0, 2}, {1}, {2, 0, 1}};
  for (uint32_t i = 0; i < runs.size(); ++i) {
    replaceRun(i + 1, archiveOf(10 * (i + 2)), runs[i]);
    states.push_back(*archive_);
  }
  EXPECT_EQ(run({"-l", "-u", "d/a"}), 0);
  EXPECT_EQ(out(), std::string("\n2026-03-14 09:29:40  LOGO  SKY  DASH") +
                       "\n2026-03-14 09:28:40  DASH" + "\n2026-03-14 09:27:40  SKY  LOGO\n");
  EXPECT_EQ(run({"-l", "d/a"}), 0);
  EXPECT_NE(out().find("\nUndo: 3 runs can be taken back with -u (d/a.bfa.undo)\n"),
            std::string::npos)
      << out();

  for (size_t i = runs.size(); i-- > 0;) {
    EXPECT_EQ(run({"-u", "d/a"}), 0) << out();
    EXPECT_EQ(*archive_, states[i]) << "after taking back run " << i + 1;
  }
  EXPECT_EQ(out(), std::string("\nTaken back: LOGO (replaced 2026-03-14 09:27:40)") +
                       "\nTaken back: SKY (replaced 2026-03-14 09:27:40)\n");
  EXPECT_FALSE(fs_.exists(kFolder));
}

TEST_F(UndoTest, AnImageChangedSinceIsLeftAloneWithStatusThree) {
  const Bytes before = *archive_;
  replaceRun(1, archiveOf(7), {0, 1, 2});
  // Another tool changes DASH's pixels afterwards.
  const Area dash = areaOf(*archive_, 1);
  (*archive_)[dash.offset + dash.length - 1] ^= 0x5a;
  const Bytes dashNow = *archive_;

  EXPECT_EQ(run({"-u", "d/a"}), 3);
  EXPECT_EQ(out(), std::string("\nTaken back: LOGO (replaced 2026-03-14 09:27:40)") +
                       "\nNOT taken back: DASH - its bytes changed since that run" +
                       "\nTaken back: SKY (replaced 2026-03-14 09:27:40)\n");
  EXPECT_EQ(*archive_, withImage(before, dashNow, 1));
  EXPECT_TRUE(fs_.exists(journalPath(1))) << "DASH's old bytes stay in the journal";
}

TEST_F(UndoTest, TakingBackIgnoresTheImageOptionsAndLooksAtNoImageFolder) {
  const Bytes before = *archive_;
  replaceRun(1, archiveOf(7), {2});
  EXPECT_EQ(run({"-apr", "-Rnowhere", "-u", "d/a"}), 0);
  EXPECT_EQ(out(), "\nTaken back: LOGO (replaced 2026-03-14 09:27:40)\n");
  EXPECT_EQ(*archive_, before);
  EXPECT_EQ(fs_.madeDirectories(), std::vector<std::string>{kFolder});
  EXPECT_FALSE(fs_.exists("nowhere"));
  EXPECT_FALSE(fs_.exists("d/a"));

  // A directory letter with nothing after it is still the usage screen, a
  // mistake.
  for (const char* bad : {"-R", "-O", "-uR"}) {
    EXPECT_EQ(run({bad, "-u", "d/a"}), 2);
    EXPECT_NE(out().find("\nUsage: tessix"), std::string::npos) << bad;
  }
}

// A journal that can't be used (damaged, of another version, planted with
// areas that are not the archive's images) stops what would write through
// it, and is a warning to the rest; nothing is written to the archive.
TEST_F(UndoTest, AJournalThatCantBeUsedIsRefusedWithoutTouchingTheArchive) {
  const Bytes after = archiveOf(7);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  };
  const std::vector<Case> cases{
      {"a byte of the old bytes changed", [](Bytes& j) { j[j.size() - 30] ^= 1; }},
      {"another version", [](Bytes& j) { j[JOURNAL_MAGIC_LEN] = 9; }},
      {"an area outside the images",
       [](Bytes& j) {
         // The first record's offset one byte on, its head's sum made again.
         const size_t head = JOURNAL_START;
         ++j[head + JOURNAL_TAG_LEN + 2 + JOURNAL_NAME_LEN];
         const uint32_t crc =
             crc32Of(std::span(j).subspan(head, JOURNAL_IMAGE_HEAD_LEN - JOURNAL_CRC_LEN));
         for (size_t b = 0; b < 4; ++b) {
           j[head + JOURNAL_IMAGE_HEAD_LEN - 4 + b] = static_cast<uint8_t>(crc >> (8 * b));
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *archive_ = archiveOf(1);
    fs_.removeFile(journalPath(1));
    fs_.removeFile(journalPath(2));
    replaceRun(1, after, {0, 1});
    replaceRun(2, archiveOf(9), {0, 2}, 1);  // cut inside LOGO
    c.spoil(*fs_.file(journalPath(2)));
    const Bytes archived = *archive_;
    const Bytes journal = *fs_.file(journalPath(2));
    const std::string line =
        "main() Reading journal: d/a.bfa.undo/00000002 (move it away to go on)";

    EXPECT_EQ(run({"-u", "d/a"}), 1);
    EXPECT_EQ(out(), "\nError: " + line + "\n");
    fs_.addDirectory("d/a");
    EXPECT_EQ(run({"-ar", "d/a"}), 1);
    EXPECT_EQ(out(), "\nError: " + line + "\n");
    EXPECT_EQ(*archive_, archived);
    EXPECT_EQ(*fs_.file(journalPath(2)), journal);

    // The list and an output run warn first and go on.
    EXPECT_EQ(run({"-l", "d/a"}), 0);
    EXPECT_EQ(out().rfind("\nWarning: " + line + "\n  SKY", 0), 0) << out();
    const std::string dir = "out" + std::to_string(&c - cases.data());
    EXPECT_EQ(run({"-aO" + dir, "d/a"}), 0);
    EXPECT_EQ(out().rfind("\nWarning: " + line + "\nOutput: " + dir + "/SKY.bmp", 0), 0) << out();
    EXPECT_EQ(*archive_, archived);
  }
}

// An undo folder that is a link, or no folder: no journal is looked for where
// it leads. -u stops at it, the list and an output run warn of it, and the
// journals where a link leads stay as they are, as does the archive.
TEST_F(UndoTest, AnUndoFolderThatCantBeUsedStopsTakingBackAndIsWarnedOf) {
  replaceRun(1, archiveOf(7), {0});
  fs_.moveDirectory(kFolder, "d/elsewhere");
  const Bytes journal = *fs_.file("d/elsewhere/00000001");
  const Bytes archived = *archive_;
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a link", [&] { fs_.addLink(kFolder, "d/elsewhere"); }, "it is a symbolic link"},
      {"a file", [&] { fs_.addFile(kFolder, journal); }, "it is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::string line = std::string("main() Opening folder: d/a.bfa.undo (") + c.reason + ")";
    EXPECT_EQ(run({"-u", "d/a"}), 1);
    EXPECT_EQ(out(), "\nError: " + line + "\n");
    EXPECT_EQ(run({"-l", "-u", "d/a"}), 0);
    EXPECT_EQ(out(), "\nWarning: " + line + "\n");
    EXPECT_EQ(run({"-l", "d/a"}), 0);
    EXPECT_EQ(out().rfind("\nWarning: " + line + "\n  SKY", 0), 0) << out();
    const std::string dir = "d/out" + std::to_string(&c - cases);
    EXPECT_EQ(run({"-aO" + dir, "d/a"}), 0);
    EXPECT_EQ(out().rfind("\nWarning: " + line + "\nOutput: " + dir + "/SKY.bmp", 0), 0) << out();
    EXPECT_EQ(*archive_, archived);
    EXPECT_EQ(*fs_.file("d/elsewhere/00000001"), journal);
    fs_.removeFile(kFolder);
  }
}

TEST_F(UndoTest, TheStartOfARunPutsBackTheImageACutReplaceLeftHalfWritten) {
  const Bytes before = *archive_;
  const Bytes after = archiveOf(7);
  ASSERT_EQ(run({"-l", "d/a"}), 0);
  const std::string list = out().substr(0, out().size() - 1);
  replaceRun(1, after, {0, 1, 2}, 2);  // cut inside LOGO

  // The list reports it and leaves it.
  const Bytes cut = *archive_;
  EXPECT_EQ(run({"-l", "d/a"}), 0);
  EXPECT_EQ(out(), list +
                       "\nUndo: a replace of LOGO was cut short; the next run without -l puts "
                       "its old bytes back" +
                       "\nUndo: 1 run can be taken back with -u (d/a.bfa.undo)\n");
  EXPECT_EQ(*archive_, cut);

  // An output run mends it first; the finished images stay replaced.
  EXPECT_EQ(run({"-aOout", "d/a"}), 0);
  EXPECT_EQ(out().rfind("\nRestored: LOGO from d/a.bfa.undo (a replace of it was cut short)"
                        "\nOutput: out/SKY.bmp",
                        0),
            0)
      << out();
  EXPECT_EQ(*archive_, withImage(withImage(before, after, 0), after, 1));
  EXPECT_EQ(run({"-l", "d/a"}), 0);
  EXPECT_EQ(out().find("cut short"), std::string::npos);

  // Once mended, the cut run is a run like the others.
  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out(), std::string("\nTaken back: DASH (replaced 2026-03-14 09:27:40)") +
                       "\nTaken back: SKY (replaced 2026-03-14 09:27:40)\n");
  EXPECT_EQ(*archive_, before);
}

// A check run neither mends a cut replace nor writes the journal: it says,
// after its lines, what the next real run will put back.
TEST_F(UndoTest, ACheckRunLeavesACutReplaceForTheNextRealRun) {
  replaceRun(1, archiveOf(7), {0, 1, 2}, 2);  // cut inside LOGO
  const Bytes cut = *archive_;
  const Bytes journal = *fs_.file(journalPath(1));
  fs_.addDirectory("img");
  // No file in img: nothing for the user to mend, the status is 0.
  EXPECT_EQ(run({"-anRimg", "d/a"}), 0);
  EXPECT_EQ(out().rfind("\nUndo: a replace of LOGO was cut short; the next run without -l puts "
                        "its old bytes back\n"),
            out().size() - 88)
      << out();
  EXPECT_EQ(out().find("Restored:"), std::string::npos) << out();
  EXPECT_EQ(*archive_, cut);
  EXPECT_EQ(*fs_.file(journalPath(1)), journal);
  EXPECT_FALSE(fs_.exists(journalPath(2)));
}

TEST_F(UndoTest, TheMenuShowsWhatWasMendedAsItsFirstStatusText) {
  const Bytes before = *archive_;
  replaceRun(1, archiveOf(7), {2}, 0);
  EXPECT_EQ(run({"d/a"}), 0);
  const std::string first = out().substr(0, out().find("Output/Replace directory"));
  EXPECT_NE(first.find("\n  Restored: LOGO from d/a.bfa.undo (a replace of it was cut short)\n"),
            std::string::npos)
      << first;
  EXPECT_EQ(*archive_, before);
  // Nothing of that run was done: it is forgotten.
  EXPECT_FALSE(fs_.exists(kFolder));
}

TEST_F(UndoTest, ATakingBackCutHalfWayIsFinishedByTheNextRun) {
  const Bytes before = *archive_;
  const Bytes after = archiveOf(7);
  replaceRun(1, after, {0, 1, 2});
  // -u cut after its mark and the first image put back, inside the second.
  {
    auto journal = fs_.open(journalPath(1), OpenMode::UpdateNoLink);
    const JournalReading r = readJournal(*journal);
    ASSERT_TRUE(r.summary);
    JournalWriter w(*journal, lock_);
    ASSERT_TRUE(w.resume(*r.summary));
    const std::vector<uint16_t> all{2, 1, 0};
    ASSERT_TRUE(w.writeTakingBack(all));
  }
  Bytes half = withImage(*archive_, before, 2);
  const Area dash = areaOf(half, 1);
  std::copy_n(before.begin() + static_cast<int64_t>(dash.offset), dash.length / 2,
              half.begin() + static_cast<int64_t>(dash.offset));
  *archive_ = half;

  EXPECT_EQ(run({"-l", "d/a"}), 0);
  EXPECT_EQ(out().find("Undo:"), std::string::npos) << out();

  // Any run that opens the archive for update finishes it; a -u does only that.
  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out(), std::string("\nTaken back: LOGO (replaced 2026-03-14 09:27:40)") +
                       "\nTaken back: DASH (replaced 2026-03-14 09:27:40)" +
                       "\nTaken back: SKY (replaced 2026-03-14 09:27:40)\n");
  EXPECT_EQ(*archive_, before);
  EXPECT_FALSE(fs_.exists(kFolder));
}

// A taking back cut short on an archive whose length changed since is not
// the journal's to finish, nor to begin again.
TEST_F(UndoTest, ATakingBackCutShortOnAnArchiveChangedSinceIsLeftAlone) {
  replaceRun(1, archiveOf(7), {0, 1});
  {
    auto journal = fs_.open(journalPath(1), OpenMode::UpdateNoLink);
    const JournalReading r = readJournal(*journal);
    ASSERT_TRUE(r.summary);
    JournalWriter w(*journal, lock_);
    ASSERT_TRUE(w.resume(*r.summary));
    const std::vector<uint16_t> both{1, 0};
    ASSERT_TRUE(w.writeTakingBack(both));
  }
  archive_->push_back(0);
  const Bytes changed = *archive_;
  EXPECT_EQ(run({"-u", "d/a"}), 1);
  EXPECT_EQ(out(),
            "\nError: main() Reading journal: d/a.bfa.undo/00000001 (move it away to go on)\n");
  EXPECT_EQ(*archive_, changed);
  EXPECT_TRUE(fs_.exists(journalPath(1)));
}

TEST_F(UndoTest, TenKeptRunsAreTakenBackOneByOneAndThenThereIsNothing) {
  std::vector<Bytes> states{*archive_};
  for (uint32_t i = 1; i <= JOURNALS_KEPT; ++i) {
    replaceRun(i, archiveOf(3 * i + 5), {static_cast<int>(i % 3)});
    states.push_back(*archive_);
  }
  EXPECT_EQ(run({"-l", "d/a"}), 0);
  EXPECT_NE(out().find("\nUndo: 10 runs can be taken back with -u (d/a.bfa.undo)\n"),
            std::string::npos);
  for (size_t i = JOURNALS_KEPT; i-- > 0;) {
    EXPECT_EQ(run({"-u", "d/a"}), 0);
    EXPECT_EQ(*archive_, states[i]);
  }
  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out(), "\nNothing to take back for d/a.bfa\n");
  EXPECT_EQ(run({"-l", "-u", "d/a"}), 0);
  EXPECT_EQ(out(), "\nNothing to take back for d/a.bfa\n");
}

// Replaces as the program makes them, from files it wrote itself: BMP and
// PCX, 8 and 24 bit, taken back to the byte; eleven runs keep ten.
TEST_F(UndoTest, RealReplaceRunsAreTakenBackAndTenAreKept) {
  const Bytes before = *archive_;
  *archive_ = archiveOf(7);
  ASSERT_EQ(run({"-aOd/bmp", "d/a"}), 0) << out();
  ASSERT_EQ(run({"-apOd/pcx", "d/a"}), 0) << out();
  ASSERT_FALSE(fs_.exists(kFolder)) << "output runs keep nothing";
  *archive_ = before;

  ASSERT_EQ(run({"-aRd/bmp", "d/a"}), 0) << out();
  const Bytes replaced = *archive_;
  ASSERT_NE(replaced, before);
  EXPECT_EQ(run({"-l", "-u", "d/a"}), 0);
  EXPECT_EQ(out().find("  SKY  DASH  LOGO\n"), 20u) << out();
  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out().rfind("\nTaken back: LOGO (replaced "), 0u) << out();
  EXPECT_EQ(*archive_, before);
  EXPECT_FALSE(fs_.exists(kFolder));

  // Runs from other pictures in turn, so that each changes every image: a
  // run that changes nothing is no run.
  *archive_ = archiveOf(9);
  ASSERT_EQ(run({"-aOd/other", "d/a"}), 0) << out();
  *archive_ = before;
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(run({i % 2 == 0 ? "-apRd/pcx" : "-aRd/bmp", "d/a"}), 0) << out();
    ASSERT_EQ(run({"-aRd/other", "d/a"}), 0) << out();
    // The eleventh run pushes the oldest out, and says so last.
    const size_t said = out().find("\nUndo: the run of ");
    EXPECT_EQ(said != std::string::npos, i >= 5) << out();
    if (said != std::string::npos) {
      EXPECT_TRUE(out().ends_with(" is no longer kept (ten runs are)\n")) << out();
      EXPECT_EQ(out().find("\n", said + 1), out().size() - 1) << out();
    }
  }
  UndoFolder folder(fs_, kArchive);
  EXPECT_EQ(keptJournals(folder).numbers.size(), JOURNALS_KEPT);
  EXPECT_EQ(run({"-l", "d/a"}), 0);
  EXPECT_NE(out().find("\nUndo: 10 runs can be taken back with -u (d/a.bfa.undo)\n"),
            std::string::npos)
      << out();
  for (size_t i = 0; i < JOURNALS_KEPT; ++i) {
    EXPECT_EQ(run({"-u", "d/a"}), 0) << out();
  }
  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out(), "\nNothing to take back for d/a.bfa\n");
  EXPECT_FALSE(fs_.exists(kFolder));
}

// A power cut at any operation of a -u (all unsynced data lost, all kept,
// or the last write torn): the next -u finishes that taking back, and the
// archive is the one of before the run, byte for byte.
TEST_F(UndoTest, ATakingBackCutByThePowerAnywhereIsFinishedByTheNextRun) {
  const Bytes before = *archive_;
  *archive_ = archiveOf(7);
  ASSERT_EQ(run({"-aOd/bmp", "d/a"}), 0);
  *archive_ = before;
  ASSERT_EQ(run({"-aRd/bmp", "d/a"}), 0);
  const Bytes replaced = *archive_;
  const Bytes journal = *fs_.file(journalPath(1));
  fs_.settle();

  size_t cuts = 0;
  for (const test::PowerCut how :
       {test::PowerCut::DropUnsynced, test::PowerCut::KeepAll, test::PowerCut::TearLastWrite}) {
    for (size_t at = 1;; ++at) {
      MemoryFileSystem fs;
      fs.addDirectory("d");
      fs.addDirectory(kFolder);
      auto archive = fs.addFile(kArchive, replaced);
      fs.addFile(journalPath(1), journal);
      fs.cutPowerAfter(at, how);
      FakeConsole cut;
      runTessix({"tessix", "-u", "d/a"}, cut, fs);
      if (!fs.powerWasCut()) break;
      ++cuts;
      fs.powerOn();
      FakeConsole next;
      EXPECT_EQ(runTessix({"tessix", "-u", "d/a"}, next, fs), 0) << next.transcript();
      EXPECT_EQ(*fs.file(kArchive), before) << "cut after operation " << at;
      EXPECT_FALSE(fs.exists(kFolder)) << "cut after operation " << at;
    }
  }
  EXPECT_GT(cuts, 9u);
}

// A power cut at any operation of a replace run: the next run that opens
// the archive mends it, so that each image is wholly old or wholly new, and
// a -u after gives the archive of before.
TEST_F(UndoTest, AReplaceCutByThePowerAnywhereIsMendedAndCanBeTakenBack) {
  const Bytes before = *archive_;
  const Bytes after = archiveOf(7);
  *archive_ = after;
  ASSERT_EQ(run({"-aOd/bmp", "d/a"}), 0);
  const auto bmp = [&](const char* name) { return *fs_.file(std::string("d/bmp/") + name); };
  const Bytes sky = bmp("SKY.bmp"), dash = bmp("DASH.bmp"), logo = bmp("LOGO.bmp");

  size_t cuts = 0;
  for (const test::PowerCut how :
       {test::PowerCut::DropUnsynced, test::PowerCut::KeepAll, test::PowerCut::TearLastWrite}) {
    for (size_t at = 1;; ++at) {
      MemoryFileSystem fs;
      fs.addDirectory("d");
      fs.addDirectory("d/bmp");
      auto archive = fs.addFile(kArchive, before);
      fs.addFile("d/bmp/SKY.bmp", sky);
      fs.addFile("d/bmp/DASH.bmp", dash);
      fs.addFile("d/bmp/LOGO.bmp", logo);
      fs.cutPowerAfter(at, how);
      FakeConsole cut;
      runTessix({"tessix", "-aRd/bmp", "d/a"}, cut, fs);
      if (!fs.powerWasCut()) break;
      ++cuts;
      fs.powerOn();
      FakeConsole next;
      EXPECT_EQ(runTessix({"tessix", "-aOd/out", "d/a"}, next, fs), 0) << next.transcript();
      for (int index = 0; index < 3; ++index) {
        const Bytes now = *fs.file(kArchive);
        EXPECT_TRUE(now == withImage(now, before, index) || now == withImage(now, after, index))
            << nameOf(index) << " mixed after a cut after operation " << at;
      }
      FakeConsole undo;
      EXPECT_EQ(runTessix({"tessix", "-u", "d/a"}, undo, fs), 0) << undo.transcript();
      EXPECT_EQ(*fs.file(kArchive), before) << "cut after operation " << at;
    }
  }
  EXPECT_GT(cuts, 9u);
}

}  // namespace
}  // namespace tessix
