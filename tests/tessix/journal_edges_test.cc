// The undo journal at its edges, whole runs on the disk model: a check of a
// take-back (-n -u) says what -u would do and writes nothing, beside a run
// that holds the archive too; a journal that can't be used is never deleted
// and stops what would write through it; a take-back that leaves an image
// alone keeps its old bytes, says so again, and -f takes it back through a
// run of its own; runs that change nothing keep no journal and push no run
// out; a full disk never stops a plain take-back; only journals whose
// header reads are runs that the eleventh pushes out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/catalog_reading.h"
#include "base/byte_io.h"
#include "base/crc32.h"
#include "gen/archive_builder.h"
#include "journal/journal_format.h"
#include "journal/undo_folder.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"
#include "tessix.h"
#include "tessix/undo_scene.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FakeConsole;
using test::MemoryFileSystem;

using namespace test::undo;

// Where image `index` of the archives of every seed lies.
Area areaOf(int index) {
  return test::undo::areaOf(archiveOf(1), index);
}

// "main() Reading journal: PATH (move it away to go on)" as a run ends with it.
std::string stopsAt(uint32_t number) {
  return "\nError: main() Reading journal: " + journalPath(number) + " (move it away to go on)\n";
}
std::string warnsOf(uint32_t number) {
  return "\nWarning: main() Reading journal: " + journalPath(number) + " (move it away to go on)";
}

class JournalEdges : public ::testing::Test {
 protected:
  JournalEdges() {
    fs_.addDirectory("d");
    archive_ = fs_.addFile(kArchive, archiveOf(1));
    // BMP files of two other sets of pictures, written by tessix itself.
    for (const uint32_t seed : {7u, 9u}) {
      *archive_ = archiveOf(seed);
      EXPECT_EQ(run({"-aOd/p" + std::to_string(seed), "d/a"}), 0) << out();
    }
    *archive_ = archiveOf(1);
    fs_.settle();
  }

  int run(const std::vector<std::string>& args) {
    console_ = std::make_unique<FakeConsole>();
    std::vector<std::string> argv{"tessix"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = runTessix(argv, *console_, fs_);
    fs_.settle();
    return status;
  }
  std::string out() const { return console_->transcript(); }

  // The start time of each run kept, as -l -u shows them, newest first.
  std::vector<std::string> runTimes() {
    std::vector<std::string> times;
    EXPECT_EQ(run({"-l", "-u", "d/a"}), 0);
    for (size_t at = out().find('\n'); at + 20 <= out().size(); at = out().find('\n', at + 1)) {
      if (out()[at + 1] != 'N' && out()[at + 1] != 'W') times.push_back(out().substr(at + 1, 19));
    }
    return times;
  }

  // A cut replace run: the power fails in the middle of its second image's
  // write (the first operation after which the journal holds an image
  // whose replace was cut, the archive part old, part new).
  void cutReplaceRun(const std::string& files) {
    const Bytes before = *archive_;
    for (size_t at = 1;; ++at) {
      ASSERT_LT(at, 1000u);
      fs_.cutPowerAfter(at, test::PowerCut::DropUnsynced);
      FakeConsole cut;
      runTessix({"tessix", "-aR" + files, "d/a"}, cut, fs_);
      ASSERT_TRUE(fs_.powerWasCut());
      fs_.powerOn();
      if (run({"-l", "d/a"}) == 0 &&
          out().find("Undo: a replace of DASH was cut short") != std::string::npos) {
        const Area dash = areaOf(1);
        // Half of DASH's new bytes on the disk, as a cut write leaves them.
        const Bytes fresh = archiveOf(files == "d/p7" ? 7 : 9);
        std::copy_n(fresh.begin() + static_cast<int64_t>(dash.offset), dash.length / 2,
                    archive_->begin() + static_cast<int64_t>(dash.offset));
        fs_.settle();
        return;
      }
      // Not yet there: start again from the archive of before.
      std::vector<std::string> entries = fs_.list(kFolder);
      for (const std::string& name : entries) fs_.removeFile(kFolder + "/" + name);
      fs_.removeDirectory(kFolder);
      *archive_ = before;
      fs_.settle();
    }
  }

  MemoryFileSystem fs_;
  std::shared_ptr<Bytes> archive_;
  std::unique_ptr<FakeConsole> console_;
};

TEST_F(JournalEdges, ACheckOfATakeBackTellsWhatItWouldDoAndWritesNothing) {
  ASSERT_EQ(run({"-aRd/p7", "d/a"}), 0) << out();
  const std::string when = runTimes().at(0);
  const Bytes replaced = *archive_;
  const Bytes journal = *fs_.file(journalPath(1));
  {
    // Beside another run that holds the archive: a check takes no lock.
    auto holder = fs_.open(kArchive, OpenMode::Update);
    ASSERT_EQ(holder->lock(), LockResult::Taken);
    const size_t opensBefore = fs_.opens().size();
    EXPECT_EQ(run({"-nu", "d/a"}), 0);
    EXPECT_EQ(out(), "\nWould take back: LOGO (replaced " + when + ")" +
                         "\nWould take back: DASH (replaced " + when + ")" +
                         "\nWould take back: SKY (replaced " + when + ")\n");
    for (size_t i = opensBefore; i < fs_.opens().size(); ++i) {
      EXPECT_TRUE(fs_.opens()[i][0] == 'r' || fs_.opens()[i][0] == 'R') << fs_.opens()[i];
    }
    EXPECT_EQ(*archive_, replaced);
    EXPECT_EQ(*fs_.file(journalPath(1)), journal);
  }
  // The next run of any kind takes nothing back.
  EXPECT_EQ(run({"-aOd/out", "d/a"}), 0);
  EXPECT_EQ(out().find("Taken back"), std::string::npos) << out();
  EXPECT_EQ(*archive_, replaced);

  // An image changed since: -u would leave it (status 3), -u -f would not.
  const Area dash = areaOf(1);
  (*archive_)[dash.offset + dash.length - 1] ^= 0x5a;
  fs_.settle();
  EXPECT_EQ(run({"-nu", "d/a"}), 3);
  EXPECT_EQ(out(), "\nWould take back: LOGO (replaced " + when + ")" +
                       "\nWould NOT take back: DASH - its bytes changed since that run" +
                       "\nWould take back: SKY (replaced " + when + ")\n");
  EXPECT_EQ(run({"-n", "-uf", "d/a"}), 0);
  EXPECT_EQ(out().find("NOT"), std::string::npos) << out();
  EXPECT_EQ(*fs_.file(journalPath(1)), journal);

  EXPECT_EQ(run({"-u", "d/a"}), 3);
  EXPECT_EQ(run({"-nu", "d/a"}), 3);
  EXPECT_EQ(out(), "\nWould NOT take back: DASH - its bytes changed since that run\n");
  EXPECT_EQ(run({"-uf", "d/a"}), 0) << out();
  EXPECT_EQ(run({"-u", "d/a"}), 0) << out();
  EXPECT_EQ(run({"-nu", "d/a"}), 0);
  EXPECT_EQ(out(), "\nNothing to take back for d/a.bfa\n");
}

TEST_F(JournalEdges, ACheckOfATakeBackLeavesACutReplaceToTheNextRealRun) {
  cutReplaceRun("d/p7");
  const Bytes cut = *archive_;
  const Bytes journal = *fs_.file(journalPath(1));
  EXPECT_EQ(run({"-nu", "d/a"}), 0);
  EXPECT_EQ(out().rfind("\nUndo: a replace of DASH was cut short; the next run without -l puts its "
                        "old bytes back\nWould take back: SKY (replaced ",
                        0),
            0u)
      << out();
  EXPECT_EQ(*archive_, cut);
  EXPECT_EQ(*fs_.file(journalPath(1)), journal);
  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out().rfind("\nRestored: DASH from d/a.bfa.undo (a replace of it was cut short)"
                        "\nTaken back: SKY (replaced ",
                        0),
            0u)
      << out();
  EXPECT_EQ(*archive_, archiveOf(1));
}

// With -j each image of a run's start, of -u and of -n -u is a JSON line
// of its kind, the runs kept one a line; the rest goes to standard error.
TEST_F(JournalEdges, JsonLinesTellWhatTheJournalsImagesBecame) {
  using Json = nlohmann::ordered_json;
  const auto objects = [&] {
    std::vector<Json> parsed;
    std::istringstream lines(out());
    for (std::string line; std::getline(lines, line);) parsed.push_back(Json::parse(line));
    return parsed;
  };
  const auto image = [](const std::string& name, const std::string& kind, const std::string& text) {
    return Json{{"image", name},
                {"path", nullptr},
                {"outcome", kind},
                {"notes", Json::array()},
                {"text", text}};
  };
  cutReplaceRun("d/p7");

  EXPECT_EQ(run({"-lj", "d/a"}), 0);
  EXPECT_EQ(objects().back(), Json({{"archive", "d/a.bfa"},
                                    {"images", 3},
                                    {"bytes", archive_->size()},
                                    {"undo_runs", 1},
                                    {"cut_short", true}}));
  EXPECT_NE(console_->errors().find("Undo: a replace of DASH was cut short"), std::string::npos)
      << console_->errors();

  EXPECT_EQ(run({"-nuj", "d/a"}), 0);
  std::vector<Json> got = objects();
  ASSERT_EQ(got.size(), 1u) << out();
  EXPECT_EQ(got[0]["outcome"], "would_take_back");
  EXPECT_EQ(got[0]["image"], "SKY");
  EXPECT_EQ(console_->errors().rfind("Undo: a replace of DASH was cut short", 0), 0u)
      << console_->errors();

  EXPECT_EQ(run({"-uj", "d/a"}), 0);
  got = objects();
  ASSERT_EQ(got.size(), 2u) << out();
  EXPECT_EQ(got[0], image("DASH", "restored",
                          "Restored: DASH from d/a.bfa.undo (a replace of it was cut short)"));
  EXPECT_EQ(got[1]["outcome"], "taken_back");
  EXPECT_EQ(got[1]["image"], "SKY");

  // A run whose DASH another tool changed since.
  ASSERT_EQ(run({"-aRd/p9", "d/a"}), 0);
  const std::string time = runTimes().at(0);
  std::string isoTime = time;
  isoTime[10] = 'T';
  const Area dash = areaOf(1);
  (*archive_)[dash.offset + dash.length - 1] ^= 0x5a;
  fs_.settle();
  EXPECT_EQ(run({"-uj", "d/a"}), 3);
  got = objects();
  ASSERT_EQ(got.size(), 3u) << out();
  EXPECT_EQ(got[0], image("LOGO", "taken_back", "Taken back: LOGO (replaced " + time + ")"));
  EXPECT_EQ(got[1], image("DASH", "not_taken_back",
                          "NOT taken back: DASH - its bytes changed since that run"));
  EXPECT_EQ(got[2], image("SKY", "taken_back", "Taken back: SKY (replaced " + time + ")"));
  EXPECT_EQ(run({"-luj", "d/a"}), 0);
  const uint32_t number = objects().at(0)["run"];
  EXPECT_EQ(out(), Json({{"run", number},
                         {"time", isoTime},
                         {"images", {"DASH"}},
                         {"not_taken_back", {"DASH"}},
                         {"not_restored", Json::array()}})
                           .dump() +
                       "\n");
  EXPECT_EQ(console_->errors(), "");
}

// A journal that can't be used: one cut short (or of another version, which
// can't say) stops every run that would write through it, a complete one
// only -u; the list and output runs warn and go on; none is ever deleted.
TEST_F(JournalEdges, AJournalThatCantBeUsedIsNeverDeleted) {
  struct Case {
    const char* what;
    std::function<void()> make;
    bool cut;  // it stops a replace run too
  };
  const Case cases[] = {
      {"a cut replace, the archive a byte longer since",
       [this] {
         cutReplaceRun("d/p7");
         archive_->push_back(0);
       },
       true},
      {"a complete run, the archive a byte longer since",
       [this] {
         ASSERT_EQ(run({"-aRd/p7", "d/a"}), 0);
         archive_->push_back(0);
       },
       false},
      {"a journal of the version before",
       [this] {
         ASSERT_EQ(run({"-aRd/p7", "d/a"}), 0);
         Bytes& j = *fs_.file(journalPath(1));
         j[JOURNAL_MAGIC_LEN] = 1;
         ByteWriter(j).u32(36, crc32Of(std::span(j).first(36)));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs_.removeFile(journalPath(1));
    fs_.removeFile(journalPath(2));
    fs_.removeDirectory(kFolder);
    *archive_ = archiveOf(1);
    c.make();
    fs_.settle();
    const Bytes archived = *archive_;
    const Bytes journal = *fs_.file(journalPath(1));

    for (const char* undo : {"-u", "-nu", "-uf"}) {
      EXPECT_EQ(run({undo, "d/a"}), 1) << undo;
      EXPECT_EQ(out(), stopsAt(1)) << undo;
    }
    EXPECT_EQ(run({"-l", "d/a"}), 0);
    EXPECT_EQ(out().rfind(warnsOf(1) + "\n  SKY", 0), 0u) << out();
    EXPECT_EQ(run({"-l", "-u", "d/a"}), 0);
    EXPECT_EQ(out(), warnsOf(1) + "\n");
    const std::string dir = "d/out" + std::to_string(&c - cases);
    EXPECT_EQ(run({"-aO" + dir, "d/a"}), 0);
    EXPECT_EQ(out().rfind(warnsOf(1) + "\nOutput: " + dir + "/SKY.bmp", 0), 0u) << out();
    EXPECT_EQ(*archive_, archived);
    if (c.cut) {
      EXPECT_EQ(run({"-aRd/p9", "d/a"}), 1);
      EXPECT_EQ(out(), stopsAt(1));
      EXPECT_EQ(*archive_, archived);
    } else {
      // A run of its own goes on beside it, in a journal of its own.
      EXPECT_EQ(run({"-aRd/p9", "d/a"}), 0);
      EXPECT_EQ(out().rfind(warnsOf(1) + "\nReplaced: SKY with d/p9/SKY.bmp", 0), 0u) << out();
      EXPECT_TRUE(fs_.exists(journalPath(2)));
    }
    EXPECT_EQ(*fs_.file(journalPath(1)), journal) << "the journal stays as it was";
  }
}

TEST_F(JournalEdges, ARefusedTakeBackKeepsItsOldBytesAndForceTakesItBack) {
  const Bytes before = *archive_;
  ASSERT_EQ(run({"-aRd/p7", "d/a"}), 0);
  const Bytes first = *archive_;
  ASSERT_EQ(run({"-aRd/p9", "d/a"}), 0);
  const std::vector<std::string> times = runTimes();
  ASSERT_EQ(times.size(), 2u);
  // Another tool changes DASH's pixels afterwards.
  const Area dash = areaOf(1);
  (*archive_)[dash.offset + dash.length - 1] ^= 0x5a;
  fs_.settle();
  const Bytes dashNow = *archive_;
  const Bytes older = *fs_.file(journalPath(1));

  EXPECT_EQ(run({"-u", "d/a"}), 3);
  EXPECT_EQ(out(), "\nTaken back: LOGO (replaced " + times[0] + ")" +
                       "\nNOT taken back: DASH - its bytes changed since that run" +
                       "\nTaken back: SKY (replaced " + times[0] + ")\n");
  const Bytes left = withImage(first, dashNow, 1);
  EXPECT_EQ(*archive_, left);
  ASSERT_TRUE(fs_.exists(journalPath(2))) << "DASH's old bytes stay, with the run";
  EXPECT_EQ(run({"-l", "-u", "d/a"}), 0);
  EXPECT_EQ(out(), "\n" + times[0] + "  DASH (DASH not taken back: changed since)" + "\n" +
                       times[1] + "  SKY  DASH  LOGO\n");

  // Again: the same refusal, and nothing further back is touched.
  EXPECT_EQ(run({"-u", "d/a"}), 3);
  EXPECT_EQ(out(), "\nNOT taken back: DASH - its bytes changed since that run\n");
  EXPECT_EQ(*archive_, left);
  EXPECT_EQ(*fs_.file(journalPath(1)), older);

  // Forced: DASH's bytes of now are kept first, as a run of their own.
  EXPECT_EQ(run({"-uf", "d/a"}), 0);
  EXPECT_EQ(out(), "\nTaken back: DASH (replaced " + times[0] + ")\n");
  EXPECT_EQ(*archive_, first);
  EXPECT_FALSE(fs_.exists(journalPath(2)));
  const std::vector<std::string> afterForce = runTimes();
  ASSERT_EQ(afterForce.size(), 2u);
  EXPECT_EQ(run({"-l", "-u", "d/a"}), 0);
  EXPECT_EQ(out(), "\n" + afterForce[0] + "  DASH\n" + times[1] + "  SKY  DASH  LOGO\n");
  // A plain -u takes the force back, then the run before.
  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(out(), "\nTaken back: DASH (replaced " + afterForce[0] + ")\n");
  EXPECT_EQ(*archive_, left);
  EXPECT_EQ(run({"-uf", "d/a"}), 0);
  EXPECT_EQ(*archive_, before);
}

TEST_F(JournalEdges, RunsThatChangeNothingKeepNoJournalAndPushNoRunOut) {
  const Bytes before = *archive_;
  // DASH's file holds what the archive holds: only SKY and LOGO are kept.
  ASSERT_EQ(run({"-aOd/p1", "d/a"}), 0);
  fs_.addFile("d/p7/DASH.bmp", *fs_.file("d/p1/DASH.bmp"));
  ASSERT_EQ(run({"-aRd/p7", "d/a"}), 0);
  EXPECT_EQ(out(),
            "\nReplaced: SKY with d/p7/SKY.bmp"
            "\nUnchanged: DASH - d/p7/DASH.bmp holds the archive's bytes"
            "\nReplaced: LOGO with d/p7/LOGO.bmp\n");
  const size_t journals = fs_.list(kFolder).size();
  ASSERT_EQ(journals, 1u);
  EXPECT_EQ(run({"-l", "-u", "d/a"}), 0);
  EXPECT_TRUE(out().ends_with("  SKY  LOGO\n")) << out();
  const Bytes replaced = *archive_;
  const Bytes journal = *fs_.file(journalPath(1));

  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(run({"-aRd/p7", "d/a"}), 0);
    EXPECT_EQ(out(),
              "\nUnchanged: SKY - d/p7/SKY.bmp holds the archive's bytes"
              "\nUnchanged: DASH - d/p7/DASH.bmp holds the archive's bytes"
              "\nUnchanged: LOGO - d/p7/LOGO.bmp holds the archive's bytes\n");
  }
  EXPECT_EQ(fs_.list(kFolder), std::vector<std::string>{"00000001"});
  EXPECT_EQ(*fs_.file(journalPath(1)), journal);
  EXPECT_EQ(*archive_, replaced);
  EXPECT_EQ(run({"-u", "d/a"}), 0);
  EXPECT_EQ(*archive_, before);
  EXPECT_FALSE(fs_.exists(kFolder));
}

TEST_F(JournalEdges, AFullDiskNeverStopsAPlainTakeBack) {
  const Bytes before = *archive_;
  ASSERT_EQ(run({"-aRd/p7", "d/a"}), 0);
  fs_.setSpaceLeft(0);
  EXPECT_EQ(run({"-u", "d/a"}), 0) << out();
  EXPECT_EQ(*archive_, before);
  EXPECT_FALSE(fs_.exists(kFolder));

  // A cut replace is mended, and taken back, on a full disk too.
  fs_.setSpaceLeft(UINT64_MAX / 2);
  cutReplaceRun("d/p7");
  fs_.setSpaceLeft(0);
  EXPECT_EQ(run({"-u", "d/a"}), 0) << out();
  EXPECT_EQ(out().rfind("\nRestored: DASH from d/a.bfa.undo (a replace of it was cut short)", 0),
            0u)
      << out();
  EXPECT_EQ(*archive_, before);

  // -f needs room for the bytes it keeps: without, it takes back what a
  // plain -u would and leaves the image changed since, as it is.
  fs_.setSpaceLeft(UINT64_MAX / 2);
  ASSERT_EQ(run({"-aRd/p7", "d/a"}), 0);
  const Area dash = areaOf(1);
  (*archive_)[dash.offset + dash.length - 1] ^= 0x5a;
  fs_.settle();
  const Bytes dashNow = *archive_;
  fs_.setSpaceLeft(0);
  EXPECT_EQ(run({"-uf", "d/a"}), 3);
  EXPECT_NE(
      out().find("\nNOT taken back: DASH - can't keep the bytes it holds now in d/a.bfa.undo: "
                 "No space left on device\n"),
      std::string::npos)
      << out();
  EXPECT_EQ(*archive_, withImage(before, dashNow, 1));
  EXPECT_EQ(fs_.list(kFolder), std::vector<std::string>{"00000001"}) << "no journal of the force";
}

// The runs kept are the journals this tessix reads: one of another version
// is no run, is never pushed out, and stops what would write once it is the
// newest.
TEST_F(JournalEdges, AJournalOfAnotherVersionIsNeverPushedOut) {
  ASSERT_EQ(run({"-aRd/p9", "d/a"}), 0);
  ASSERT_EQ(run({"-aRd/p7", "d/a"}), 0);
  {
    Bytes& j = *fs_.file(journalPath(1));
    j[JOURNAL_MAGIC_LEN] = 1;
    ByteWriter(j).u32(36, crc32Of(std::span(j).first(36)));
    fs_.settle();
  }
  const Bytes old = *fs_.file(journalPath(1));
  size_t pushedOut = 0;
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(run({i % 2 == 0 ? "-aRd/p9" : "-aRd/p7", "d/a"}), 0) << out();
    for (size_t at = out().find("\nUndo: the run of "); at != std::string::npos;
         at = out().find("\nUndo: the run of ", at + 1)) {
      ++pushedOut;
    }
  }
  // Twelve runs of this version came: the two oldest went, said so, and the
  // old journal stays.
  EXPECT_EQ(pushedOut, 2u);
  std::vector<std::string> names = fs_.list(kFolder);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"00000001", "00000004", "00000005", "00000006",
                                             "00000007", "00000008", "00000009", "00000010",
                                             "00000011", "00000012", "00000013"}));
  EXPECT_EQ(*fs_.file(journalPath(1)), old);
  for (size_t i = 0; i < JOURNALS_KEPT; ++i) EXPECT_EQ(run({"-u", "d/a"}), 0) << out();
  EXPECT_EQ(run({"-u", "d/a"}), 1);
  EXPECT_EQ(out(), stopsAt(1));
  EXPECT_EQ(run({"-aRd/p7", "d/a"}), 1);
  EXPECT_EQ(out(), stopsAt(1));
  EXPECT_EQ(*fs_.file(journalPath(1)), old);
}

}  // namespace
}  // namespace tessix
