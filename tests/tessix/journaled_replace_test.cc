// Replaces through the undo journal, the whole run on the disk model: a
// power cut after any operation of a batch replace (unsynced data dropped,
// kept, or the last write torn) leaves what the journal mends to each image
// wholly old or wholly new, every image reported replaced new; a journal
// that can't take the old bytes refuses the replace with the archive
// untouched; a write that fails half-way puts the image's old bytes back;
// one run at a time holds the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "gen/archive_builder.h"
#include "journal/journal_reader.h"
#include "support/converter_rig.h"
#include "support/forwarding_stream.h"
#include "support/journal_recovery.h"
#include "support/memory_file_system.h"
#include "tessix.h"

namespace tessix {
namespace {

using test::Bytes;
using test::MemoryFileSystem;
using test::PowerCut;

const std::string kArchive = "d/a.bfa";
const std::string kFolder = "d/a.bfa.undo";

// The first image takes several writes (blocks of whole rows up to 256 KiB).
gen::GenArchive pictures(uint32_t seed) {
  return gen::archiveOf({gen::drawnImage("WIDE", 600, 300, 24, 0, seed),
                         gen::drawnImage("SKY", 40, 30, 8, 16, seed + 1),
                         gen::drawnImage("DASH", 9, 5, 24, 0, seed + 2)});
}

// The archive before and after, and the files that replace one with the other.
struct Scene {
  explicit Scene(Format format_) : format(format_) {
    test::ConverterRig files(pictures(2), format);
    after = files.original();
    for (int i = 0; i < files.catalog().mainHdr.numRecs; ++i) {
      names.push_back(files.name(i));
      fileBytes.push_back(files.output(i));
      areas.push_back(imageArea(files.catalog(), i));
    }
    test::ConverterRig old(before, format, "x");
    catalog = old.catalog();
  }

  // A disk holding the archive before, and the files for the images `only`
  // names (all when empty).
  void setUp(MemoryFileSystem& fs, const std::vector<std::string>& only = {}) const {
    fs.addDirectory("d");
    fs.addDirectory("d/a");
    fs.addFile(kArchive, before);
    for (size_t i = 0; i < names.size(); ++i) {
      if (!only.empty() && std::find(only.begin(), only.end(), names[i]) == only.end()) continue;
      fs.addFile(filePath(i), fileBytes[i]);
    }
  }
  std::string filePath(size_t i) const {
    return "d/a/" + names[i] + (format == Format::Bmp ? ".bmp" : ".pcx");
  }
  std::string options() const { return format == Format::Bmp ? "-ar" : "-arp"; }

  Format format;
  Bytes before = gen::buildArchive(pictures(1));
  Bytes after;
  BfaCatalog catalog;
  std::vector<std::string> names;
  std::vector<Bytes> fileBytes;
  std::vector<ImageArea> areas;
};

// Keeps what was written before the power was cut: what the user saw.
class SeenConsole : public Console {
 public:
  explicit SeenConsole(const MemoryFileSystem* fs = nullptr) : fs_(fs) {}
  void write(std::string_view text) override {
    if (fs_ == nullptr || !fs_->powerWasCut()) out.append(text);
  }
  void flush() override {}
  void clearScreen() override {}
  int readKey() override { return keys.empty() ? kKeyEndOfInput : next(); }
  std::string out;
  std::string keys;

 private:
  int next() {
    const int key = keys.front();
    keys.erase(0, 1);
    return key;
  }
  const MemoryFileSystem* fs_;
};

bool sameArea(const Bytes& a, const Bytes& b, uint64_t from, uint64_t to) {
  return std::equal(a.begin() + static_cast<int64_t>(from), a.begin() + static_cast<int64_t>(to),
                    b.begin() + static_cast<int64_t>(from));
}

// Every image wholly old or wholly new (new when `mustBeNew` says so), and
// every byte outside the images the old one.
void expectWhole(const Scene& s, const Bytes& now, const std::function<bool(size_t)>& mustBeNew) {
  ASSERT_EQ(now.size(), s.before.size());
  uint64_t from = 0;
  for (size_t i = 0; i < s.areas.size(); ++i) {
    const ImageArea& a = s.areas[i];
    const bool isNew = sameArea(now, s.after, a.palOff, a.end());
    EXPECT_TRUE(isNew || sameArea(now, s.before, a.palOff, a.end()))
        << s.names[i] << " is part old, part new";
    if (mustBeNew(i)) {
      EXPECT_TRUE(isNew) << s.names[i] << " was reported replaced";
    }
    EXPECT_TRUE(sameArea(now, s.before, from, a.palOff)) << "a byte before " << s.names[i];
    from = a.end();
  }
  EXPECT_TRUE(sameArea(now, s.before, from, now.size())) << "a byte after the images";
}

const char* nameOf(PowerCut how) {
  return how == PowerCut::DropUnsynced ? "drop unsynced"
         : how == PowerCut::KeepAll    ? "keep all"
                                       : "tear last write";
}

class JournaledReplace : public ::testing::TestWithParam<Format> {};

TEST_P(JournaledReplace, APowerCutLeavesEachImageWhollyOldOrNew) {
  const Scene s(GetParam());
  size_t operations = 0;
  {
    MemoryFileSystem fs;
    s.setUp(fs);
    SeenConsole console;
    ASSERT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 0) << console.out;
    ASSERT_EQ(*fs.file(kArchive), s.after);
    operations = fs.operations();
    ASSERT_GT(operations, 12u);
  }
  for (size_t k = 1; k <= operations; ++k) {
    for (const PowerCut how :
         {PowerCut::DropUnsynced, PowerCut::KeepAll, PowerCut::TearLastWrite}) {
      SCOPED_TRACE("cut after operation " + std::to_string(k) + " of " +
                   std::to_string(operations) + ", " + nameOf(how));
      MemoryFileSystem fs;
      s.setUp(fs);
      fs.cutPowerAfter(k, how);
      SeenConsole console(&fs);
      runTessix({"tessix", s.options(), "d/a"}, console, fs);
      fs.powerOn();
      ASSERT_EQ(test::recoverArchive(fs, kArchive, s.catalog), std::nullopt);
      expectWhole(s, *fs.file(kArchive), [&](size_t i) {
        return console.out.find("Replaced: " + s.names[i] + " with") != std::string::npos;
      });
      if (!test::newestJournal(fs, kArchive).empty()) {
        ASSERT_EQ(test::takeBackNewest(fs, kArchive), std::nullopt);
      }
      EXPECT_EQ(*fs.file(kArchive), s.before) << "taking the run back gives the archive of before";
    }
  }
}

TEST_P(JournaledReplace, OnlyARunThatReplacesKeepsOneJournal) {
  const Scene s(GetParam());
  MemoryFileSystem fs;
  s.setUp(fs);
  SeenConsole console;
  // From the menu: the second image twice, then the third; the journal
  // takes the run back to before the first replace.
  console.keys = "bbc\x1b";
  ASSERT_EQ(
      runTessix({"tessix", s.options().substr(0, 1) + s.options().substr(2), "d/a"}, console, fs),
      0)
      << console.out;
  EXPECT_EQ(fs.list(kFolder), std::vector<std::string>{"00000001"});
  EXPECT_TRUE(sameArea(*fs.file(kArchive), s.after, s.areas[1].palOff, s.areas[2].end()));
  ASSERT_EQ(test::takeBackNewest(fs, kArchive), std::nullopt);
  EXPECT_EQ(*fs.file(kArchive), s.before);

  // Runs that replace nothing leave no journal: output, and replaces all refused.
  MemoryFileSystem quiet;
  s.setUp(quiet, {"NONE"});
  for (const std::string& options : {std::string("-aOout"), s.options()}) {
    SeenConsole c;
    EXPECT_EQ(runTessix({"tessix", options, "d/a"}, c, quiet), 0) << c.out;
    EXPECT_FALSE(quiet.exists(kFolder)) << options;
  }
}

TEST_P(JournaledReplace, TheTenNewestRunsAreKept) {
  const Scene s(GetParam());
  MemoryFileSystem fs;
  s.setUp(fs, {"DASH"});
  const ImageArea& dash = s.areas[2];
  for (int run = 1; run <= 12; ++run) {
    // DASH's old picture back, so that each run has it to replace.
    Bytes& archive = *fs.file(kArchive);
    std::copy(s.before.begin() + static_cast<int64_t>(dash.palOff),
              s.before.begin() + static_cast<int64_t>(dash.end()),
              archive.begin() + static_cast<int64_t>(dash.palOff));
    fs.settle();
    SeenConsole console;
    ASSERT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 0) << console.out;
    // The runs pushed out are told after the last line.
    EXPECT_EQ(console.out.ends_with(" is no longer kept (ten runs are)\n"), run > 10)
        << console.out;
  }
  std::vector<std::string> names = fs.list(kFolder);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"00000003", "00000004", "00000005", "00000006", "00000007",
                                      "00000008", "00000009", "00000010", "00000011", "00000012"}));
}

// Where the old bytes can't be kept, no replace is made.
TEST_P(JournaledReplace, OldBytesThatCannotBeKeptRefuseTheReplace) {
  const Scene s(GetParam());
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a full disk", [](MemoryFileSystem& fs) { fs.setSpaceLeft(100); },
       "No space left on device"},
      {"a folder that can't be made", [](MemoryFileSystem& fs) { fs.failMakeDirectoryOf(kFolder); },
       "Permission denied"},
      {"a folder that can't be synced", [](MemoryFileSystem& fs) { fs.failSyncOf("d"); },
       "Input/output error"},
      {"a link for the folder", [](MemoryFileSystem& fs) { fs.addLink(kFolder, "elsewhere"); },
       "it is a symbolic link"},
      {"a file for the folder",
       [](MemoryFileSystem& fs) {
         fs.addFile(kFolder, {1, 2});
       },
       "it is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    s.setUp(fs);
    c.make(fs);
    SeenConsole console;
    // Refused: the batch's status says so.
    EXPECT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 3);
    std::string want;
    for (const std::string& name : s.names) {
      want +=
          "\nNOT replaced: " + name + " - can't keep the old bytes in " + kFolder + ": " + c.reason;
    }
    EXPECT_EQ(console.out, want + "\n");
    EXPECT_EQ(*fs.file(kArchive), s.before);
    EXPECT_TRUE(test::newestJournal(fs, kArchive).empty());
  }
}

// A stream that fails its reads or writes from the count-th call on (for
// `calls` calls), as a disk does with EIO.
class FailingStream final : public test::ForwardingStream {
 public:
  struct Plan {
    size_t readsFrom = 0, writesFrom = 0;  // the first failing call, counted from 1; 0: none
    size_t calls = 1;                      // how many calls fail
    size_t reads = 0, writes = 0;          // calls so far
  };
  FailingStream(std::unique_ptr<Stream> inner, Plan& plan)
      : ForwardingStream(std::move(inner)), plan_(plan) {}
  size_t read(std::span<uint8_t> out) override {
    if (fails(++plan_.reads, plan_.readsFrom)) return 0;
    return inner().read(out);
  }
  size_t write(std::span<const uint8_t> in) override {
    if (fails(++plan_.writes, plan_.writesFrom)) return 0;
    return inner().write(in);
  }
  std::string error() const override { return "Input/output error"; }

 private:
  bool fails(size_t call, size_t from) const {
    return from != 0 && call >= from && call < from + plan_.calls;
  }
  Plan& plan_;
};

// The disk model, with one file's streams wrapped in a test's own.
class WrappingFileSystem final : public FileSystem {
 public:
  using Wrap = std::function<std::unique_ptr<Stream>(std::unique_ptr<Stream>)>;
  WrappingFileSystem(MemoryFileSystem& disk, std::string path, Wrap wrap)
      : disk_(disk), path_(std::move(path)), wrap_(std::move(wrap)) {}
  bool exists(const std::string& path) override { return disk_.exists(path); }
  bool isDirectory(const std::string& path) override { return disk_.isDirectory(path); }
  bool isRegularFile(const std::string& path) override { return disk_.isRegularFile(path); }
  bool isLink(const std::string& path) override { return disk_.isLink(path); }
  bool makeDirectory(const std::string& path) override { return disk_.makeDirectory(path); }
  std::vector<std::string> list(const std::string& dir) override { return disk_.list(dir); }
  std::unique_ptr<Directory> openDirectory(const std::string& path) override {
    return disk_.openDirectory(path);
  }
  bool syncDirectory(const std::string& dir) override { return disk_.syncDirectory(dir); }
  bool removeFile(const std::string& path) override { return disk_.removeFile(path); }
  bool removeDirectory(const std::string& path) override { return disk_.removeDirectory(path); }
  std::string lastError() override { return disk_.lastError(); }
  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override {
    std::unique_ptr<Stream> stream = disk_.open(path, mode);
    if (!stream || path != path_) return stream;
    return wrap_(std::move(stream));
  }

 private:
  MemoryFileSystem& disk_;
  std::string path_;
  Wrap wrap_;
};

// The disk model, with one file's streams failing as the plan says.
WrappingFileSystem failing(MemoryFileSystem& disk, const std::string& path,
                           FailingStream::Plan& plan) {
  return WrappingFileSystem(disk, path, [&plan](std::unique_ptr<Stream> stream) {
    return std::make_unique<FailingStream>(std::move(stream), plan);
  });
}

const char* const kPutBack = " (the image's old bytes were put back)\n";
const char* const kNextRun = " (the old bytes could not be put back: the next run will)\n";

// The replacement file failing at each of its reads in turn: every run
// that ends in an error leaves the archive as it was, and says so where
// the image had been begun.
TEST_P(JournaledReplace, AFileFailingMidWriteHasTheOldBytesPutBack) {
  const Scene s(GetParam());
  FailingStream::Plan counting;
  {
    MemoryFileSystem disk;
    s.setUp(disk, {"WIDE"});
    WrappingFileSystem fs = failing(disk, s.filePath(0), counting);
    SeenConsole console;
    ASSERT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 0) << console.out;
  }
  ASSERT_GT(counting.reads, 2u);
  size_t putBack = 0;
  for (size_t at = 1; at <= counting.reads; ++at) {
    SCOPED_TRACE("read " + std::to_string(at) + " of " + std::to_string(counting.reads));
    MemoryFileSystem disk;
    s.setUp(disk, {"WIDE"});
    FailingStream::Plan plan;
    plan.readsFrom = at;
    WrappingFileSystem fs = failing(disk, s.filePath(0), plan);
    SeenConsole console;
    const int status = runTessix({"tessix", s.options(), "d/a"}, console, fs);
    EXPECT_EQ(*disk.file(kArchive), s.before);
    if (status == 0) continue;  // a refusal
    EXPECT_EQ(status, 1) << console.out;
    EXPECT_TRUE(console.out.find("\nError: ") != std::string::npos) << console.out;
    if (console.out.ends_with(kPutBack)) ++putBack;
    EXPECT_FALSE(console.out.ends_with(kNextRun)) << console.out;
  }
  EXPECT_GT(putBack, 0u) << "no read failed while the image was being written";
}

// The archive failing at one write call, or from one on (so that the put
// back fails too, and the next run's recovery restores the image).
TEST_P(JournaledReplace, AFailedArchiveWriteIsPutBackNowOrNextRun) {
  const Scene s(GetParam());
  FailingStream::Plan counting;
  {
    MemoryFileSystem disk;
    s.setUp(disk, {"WIDE"});
    WrappingFileSystem fs = failing(disk, kArchive, counting);
    SeenConsole console;
    ASSERT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 0) << console.out;
  }
  ASSERT_GT(counting.writes, 2u);
  for (const size_t calls : {size_t{1}, size_t{1000}}) {
    for (size_t at = 1; at <= counting.writes; ++at) {
      SCOPED_TRACE("write " + std::to_string(at) + ", " + std::to_string(calls) + " failing");
      MemoryFileSystem disk;
      s.setUp(disk, {"WIDE"});
      FailingStream::Plan plan;
      plan.writesFrom = at;
      plan.calls = calls;
      WrappingFileSystem fs = failing(disk, kArchive, plan);
      SeenConsole console;
      EXPECT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 1);
      EXPECT_TRUE(console.out.ends_with(calls == 1 ? kPutBack : kNextRun)) << console.out;
      if (calls == 1) {
        EXPECT_EQ(*disk.file(kArchive), s.before);
        EXPECT_TRUE(test::newestJournal(disk, kArchive).empty()) << "the run replaced nothing";
      } else {
        ASSERT_EQ(test::recoverArchive(disk, kArchive, s.catalog), std::nullopt);
        EXPECT_EQ(*disk.file(kArchive), s.before);
      }
    }
  }
}

// A replace of WIDE cut short, then WIDE's bytes written by something
// else; returns the archive's bytes as that left them.
Bytes cutThenWrittenOver(const Scene& s, MemoryFileSystem& disk) {
  s.setUp(disk, {"WIDE"});
  {
    // Every archive write from the third on fails: the put-back too.
    FailingStream::Plan plan;
    plan.writesFrom = 3;
    plan.calls = 1000;
    WrappingFileSystem fs = failing(disk, kArchive, plan);
    SeenConsole console;
    EXPECT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 1);
    EXPECT_TRUE(console.out.ends_with(kNextRun)) << console.out;
  }
  const ImageArea& wide = s.areas[0];
  const Bytes other = gen::buildArchive(pictures(3));
  Bytes& archive = *disk.file(kArchive);
  std::copy(other.begin() + static_cast<int64_t>(wide.palOff),
            other.begin() + static_cast<int64_t>(wide.end()),
            archive.begin() + static_cast<int64_t>(wide.palOff));
  disk.settle();
  const Bytes written = archive;
  return written;
}

// A replace cut short, and then the archive's bytes written by something
// else (a run through another name for the file, a hard link, with an undo
// folder of its own): the next run puts nothing back over them, says so,
// and keeps the journal; -u leaves the image alone, and -u -f takes it back.
TEST_P(JournaledReplace, ACutReplaceOverBytesWrittenSinceIsLeftAsFound) {
  const Scene s(GetParam());
  MemoryFileSystem disk;
  const Bytes written = cutThenWrittenOver(s, disk);
  const std::string journal = test::newestJournal(disk, kArchive);

  SeenConsole list;
  EXPECT_EQ(runTessix({"tessix", "-l", "d/a"}, list, disk), 0);
  EXPECT_NE(list.out.find("\nUndo: a replace of WIDE was cut short and its bytes changed since; "
                          "the next run leaves them as they are\n"),
            std::string::npos)
      << list.out;
  SeenConsole next;
  EXPECT_EQ(runTessix({"tessix", "-aOout", "d/a"}, next, disk), 0);
  EXPECT_EQ(
      next.out.rfind("\nNOT restored: WIDE - its bytes changed since the cut run\nOutput: ", 0), 0u)
      << next.out;
  EXPECT_EQ(*disk.file(kArchive), written) << "the other replace stays";
  EXPECT_EQ(test::newestJournal(disk, kArchive), journal);

  SeenConsole undo;
  EXPECT_EQ(runTessix({"tessix", "-u", "d/a"}, undo, disk), 3);
  EXPECT_EQ(undo.out, "\nNOT taken back: WIDE - its bytes changed since that run\n");
  EXPECT_EQ(*disk.file(kArchive), written);
  SeenConsole forced;
  EXPECT_EQ(runTessix({"tessix", "-uf", "d/a"}, forced, disk), 0) << forced.out;
  EXPECT_EQ(*disk.file(kArchive), s.before);
}

// The same as a JSON line: its kind, before the image written out.
TEST_P(JournaledReplace, ACutReplaceLeftAsFoundIsAJsonLineOfItsKind) {
  const Scene s(GetParam());
  MemoryFileSystem disk;
  const Bytes written = cutThenWrittenOver(s, disk);
  SeenConsole json;
  EXPECT_EQ(runTessix({"tessix", "-ajOout", "-iWIDE", "d/a"}, json, disk), 0);
  const std::string first = json.out.substr(0, json.out.find('\n'));
  EXPECT_EQ(nlohmann::ordered_json::parse(first),
            nlohmann::ordered_json(
                {{"image", "WIDE"},
                 {"path", nullptr},
                 {"outcome", "not_restored"},
                 {"notes", nlohmann::ordered_json::array()},
                 {"text", "NOT restored: WIDE - its bytes changed since the cut run"}}));
  EXPECT_EQ(*disk.file(kArchive), written);
}

// A replacement file whose bytes change between the pass that sums them
// and the write: the write is not the one the journal's sums stand for, so
// the image's old bytes go back and the run ends.
TEST_P(JournaledReplace, AFileThatChangesWhileItIsReadIsPutBack) {
  // Reads the file as it is once, then with every byte from `from` on inverted.
  class ChangingStream final : public test::ForwardingStream {
   public:
    ChangingStream(std::unique_ptr<Stream> inner, int64_t from)
        : ForwardingStream(std::move(inner)), from_(from) {}
    size_t read(std::span<uint8_t> out) override {
      const int64_t at = inner().tell();
      const size_t n = inner().read(out);
      if (at < readTo_) {
        for (size_t i = 0; i < n; ++i) {
          if (at + static_cast<int64_t>(i) >= from_) out[i] ^= 0xFF;
        }
      }
      readTo_ = std::max(readTo_, at + static_cast<int64_t>(n));
      return n;
    }

   private:
    int64_t from_;
    int64_t readTo_ = 0;
  };
  const Scene s(GetParam());
  MemoryFileSystem disk;
  s.setUp(disk, {"DASH"});
  // Past the headers, into the pixels (BMP) or the run-length data (PCX).
  const int64_t from = static_cast<int64_t>(s.fileBytes[2].size()) - 40;
  WrappingFileSystem fs(disk, s.filePath(2), [from](std::unique_ptr<Stream> stream) {
    return std::make_unique<ChangingStream>(std::move(stream), from);
  });
  SeenConsole console;
  EXPECT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 1);
  EXPECT_TRUE(console.out.ends_with(" (it changed while tessix read it)" + std::string(kPutBack)))
      << console.out;
  EXPECT_EQ(*disk.file(kArchive), s.before);
}

// A run ended by an error after replaces: the journal still gets its
// run-complete mark, and the replaces done before can be taken back.
TEST_P(JournaledReplace, ARunEndedByAnErrorStillCompletesItsJournal) {
  const Scene s(GetParam());
  FailingStream::Plan counting;
  {
    MemoryFileSystem disk;
    s.setUp(disk);
    WrappingFileSystem fs = failing(disk, kArchive, counting);
    SeenConsole console;
    ASSERT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 0) << console.out;
  }
  MemoryFileSystem disk;
  s.setUp(disk);
  FailingStream::Plan plan;
  plan.writesFrom = counting.writes;  // the last image's last write
  WrappingFileSystem fs = failing(disk, kArchive, plan);
  SeenConsole console;
  EXPECT_EQ(runTessix({"tessix", s.options(), "d/a"}, console, fs), 1);
  EXPECT_TRUE(console.out.ends_with(kPutBack)) << console.out;
  EXPECT_NE(console.out.find("\nReplaced: " + s.names[1] + " with"), std::string::npos);
  const std::string path = test::newestJournal(disk, kArchive);
  ASSERT_FALSE(path.empty());
  auto journal = disk.open(path, OpenMode::ReadNoLink);
  const JournalReading reading = readJournal(*journal);
  ASSERT_TRUE(reading.summary) << reading.problem;
  EXPECT_TRUE(reading.summary->runComplete);
  journal.reset();
  ASSERT_EQ(test::takeBackNewest(disk, kArchive), std::nullopt);
  EXPECT_EQ(*disk.file(kArchive), s.before);
}

TEST_P(JournaledReplace, AnArchiveHeldByAnotherRunIsNotWritten) {
  const Scene s(GetParam());
  MemoryFileSystem fs;
  s.setUp(fs);
  auto other = fs.open(kArchive, OpenMode::Update);
  ASSERT_EQ(other->lock(), LockResult::Taken);
  for (const std::string& options : {s.options(), std::string("-aOout")}) {
    SeenConsole console;
    EXPECT_EQ(runTessix({"tessix", options, "d/a"}, console, fs), 1);
    EXPECT_EQ(console.out,
              "\nError: main() Locking file: d/a.bfa is in use by another tessix run\n");
  }
  SeenConsole list;
  EXPECT_EQ(runTessix({"tessix", "-l", "d/a"}, list, fs), 0);
  EXPECT_NE(list.out.find("WIDE"), std::string::npos);
  // A check run takes no lock either: it runs beside the other run, says
  // what the replace would change, and keeps no journal.
  SeenConsole check;
  EXPECT_EQ(runTessix({"tessix", s.options() + "n", "d/a"}, check, fs), 0) << check.out;
  EXPECT_NE(check.out.find("\nWould replace: "), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("Replaced:"), std::string::npos) << check.out;
  EXPECT_EQ(*fs.file(kArchive), s.before);
  EXPECT_FALSE(fs.exists(kFolder));
}

INSTANTIATE_TEST_SUITE_P(Formats, JournaledReplace, ::testing::Values(Format::Bmp, Format::Pcx),
                         [](const ::testing::TestParamInfo<Format>& format) {
                           return format.param == Format::Bmp ? "Bmp" : "Pcx";
                         });

}  // namespace
}  // namespace tessix
