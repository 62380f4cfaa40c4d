// The journal's write order, proved on the disk model: a replace that keeps
// each image's old bytes durable before it overwrites them, and its done
// record after, survives a power cut after any operation (all unsynced
// data lost, all kept, or the last write torn): what the journal then asks
// for leaves every image wholly old or wholly new, every image reported
// replaced new, and taking the run back gives the archive of before. So does
// a taking back cut at any operation, once the next run finishes it.
#include <gtest/gtest.h>

#include "archive/bfa_catalog.h"
#include "archive/catalog_reading.h"
#include "base/crc32.h"
#include "gen/archive_builder.h"
#include "journal/area_sums.h"
#include "journal/journal_plan.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "support/held_lock.h"
#include "support/memory_file_system.h"

namespace tessix {
namespace {

using test::MemoryFileSystem;
using test::PowerCut;
using Bytes = std::vector<uint8_t>;

const ArchiveLock& heldLock() {
  static const test::HeldLock lock;
  return lock;
}

const std::string kArchive = "d/a.bfa";
const std::string kFolder = "d/a.bfa.undo";
const std::string kJournal = "d/a.bfa.undo/00000001";

struct Image {
  uint16_t index;
  uint64_t offset, length;
  uint32_t palLen, rowLen, rows;
  Bytes now;  // the replacement's bytes
};

gen::GenArchive archiveOf(uint32_t seed) {
  return test::archiveOf({gen::drawnImage("SKY", 40, 30, 8, 16, seed),
                          gen::drawnImage("DASH", 20, 10, 24, 0, seed + 1),
                          gen::drawnImage("LOGO", 9, 5, 8, 4, seed + 2)});
}

struct Archives {
  Bytes before = gen::buildArchive(archiveOf(1));
  Bytes after = gen::buildArchive(archiveOf(7));
  BfaCatalog catalog = test::readCatalog(before).catalog;
  std::vector<Image> images;

  Archives() {
    for (uint16_t i = 0; i < 3; ++i) {
      const ImageArea a = imageArea(catalog, i);
      const uint32_t rows = catalog.recHdr[i].ySize;
      images.push_back({i, a.palOff, a.palLen + a.pixLen, static_cast<uint32_t>(a.palLen),
                        static_cast<uint32_t>(a.pixLen / rows), rows,
                        Bytes(after.begin() + static_cast<int64_t>(a.palOff),
                              after.begin() + static_cast<int64_t>(a.end()))});
    }
  }
};

// A run replacing every image in the order of writes: old bytes kept and
// durable, image written and durable, done record durable, then reported.
// Returns the images reported replaced, with the operation count at each.
std::vector<std::pair<uint16_t, size_t>> replaceRun(MemoryFileSystem& fs, const Archives& s) {
  std::vector<std::pair<uint16_t, size_t>> reported;
  auto archive = fs.open(kArchive, OpenMode::Update);
  EXPECT_EQ(archive->lock(), LockResult::Taken);
  fs.makeDirectory(kFolder);
  fs.syncDirectory("d");
  auto journal = fs.open(kJournal, OpenMode::CreateNew);
  fs.syncDirectory(kFolder);
  JournalWriter w(*journal, heldLock());
  w.writeHeader({1700000000, s.before.size()});
  for (const Image& image : s.images) {
    AreaSummer sums({image.palLen, image.rowLen, image.rows});
    sums.add(image.now);
    w.beginImage({image.index, s.catalog.bfaHdr[image.index].name, image.offset, image.length,
                  image.palLen, image.rowLen, image.rows},
                 sums.sums());
    if (w.copyOldBytes(*archive) != OldBytesKept::Kept || !w.endImage() || !w.makeDurable())
      return reported;
    // In two writes, so that a cut can fall between them.
    const size_t half = image.now.size() / 2;
    archive->seek(static_cast<int64_t>(image.offset), Whence::Start);
    archive->writeAll(std::span(image.now).first(half));
    archive->writeAll(std::span(image.now).subspan(half));
    if (!archive->sync() || !w.writeDone(image.index, crc32Of(image.now)) || !w.makeDurable())
      return reported;
    reported.emplace_back(image.index, fs.operations());
  }
  w.writeRunComplete();
  w.makeDurable();
  return reported;
}

// Puts one record's old bytes back, durable.
void putBack(Stream& journal, const JournalImage& image, Stream& archive) {
  ASSERT_TRUE(archive.seek(static_cast<int64_t>(image.offset), Whence::Start));
  EXPECT_EQ(streamOldBytes(journal, image,
                           [&](std::span<const uint8_t> b) { return archive.writeAll(b); }),
            std::nullopt);
  EXPECT_TRUE(archive.sync());
}

// What a run opening the archive for update does first.
void recover(MemoryFileSystem& fs, const BfaCatalog& catalog) {
  if (!fs.exists(kJournal)) return;
  auto archive = fs.open(kArchive, OpenMode::Update);
  auto journal = fs.open(kJournal, OpenMode::UpdateNoLink);
  ASSERT_NE(journal, nullptr);
  const JournalReading r = readJournal(*journal);
  ASSERT_TRUE(r.summary) << r.problem;
  ASSERT_EQ(journalCatalogProblem(*r.summary, catalog), std::nullopt);
  ASSERT_TRUE(r.summary->headerCutShort ||
              r.summary->header.archiveLength == static_cast<uint64_t>(archive->size()));
  const RecoveryPlan plan = planRecovery(*r.summary, [&](const JournalImage& i) {
    return areaNowFrom(areaSumsNow(*archive, i), *oldBytesSums(*journal, i),
                       *readNewSums(*journal, i));
  });
  ASSERT_TRUE(plan.notRestored.empty()) << "a cut write leaves only bytes the journal knows";
  for (const size_t record : plan.putBack) putBack(*journal, r.summary->images[record], *archive);
  if (plan.mark) {
    JournalWriter w(*journal, heldLock());
    ASSERT_TRUE(w.resume(*r.summary));
    ASSERT_TRUE(w.writeMark(*plan.mark));
    ASSERT_TRUE(w.makeDurable());
  }
  if (plan.forget) {
    journal.reset();
    ASSERT_TRUE(fs.removeFile(kJournal));
    ASSERT_TRUE(fs.syncDirectory(kFolder));
  }
}

// -u: the taking-back mark, then each image's bytes from before the run.
void takeBack(MemoryFileSystem& fs) {
  auto archive = fs.open(kArchive, OpenMode::Update);
  auto journal = fs.open(kJournal, OpenMode::UpdateNoLink);
  ASSERT_NE(journal, nullptr);
  const JournalReading r = readJournal(*journal);
  ASSERT_TRUE(r.summary) << r.problem;
  const auto crcNow = [&](const JournalImage& i) { return areaCrc(*archive, i.offset, i.length); };
  const std::vector<UndoImage> plan = planUndo(*r.summary, crcNow);
  JournalWriter w(*journal, heldLock());
  ASSERT_TRUE(w.resume(*r.summary));
  if (!w.writeTakingBack(takenBackIndices(plan)) || !w.makeDurable()) return;
  for (const UndoImage& u : plan) {
    if (!u.changedSince) putBack(*journal, r.summary->images[u.firstRecord], *archive);
  }
  journal.reset();
  fs.removeFile(kJournal);
  fs.syncDirectory(kFolder);
}

bool sameArea(const Bytes& a, const Bytes& b, uint64_t from, uint64_t to) {
  return std::equal(a.begin() + static_cast<int64_t>(from), a.begin() + static_cast<int64_t>(to),
                    b.begin() + static_cast<int64_t>(from));
}

const char* nameOf(PowerCut how) {
  return how == PowerCut::DropUnsynced ? "drop unsynced"
         : how == PowerCut::KeepAll    ? "keep all"
                                       : "tear last write";
}

TEST(JournalPowerCut, AReplaceCutAnywhereLeavesEachImageWhollyOldOrNew) {
  const Archives s;
  size_t operations = 0;
  {
    MemoryFileSystem fs;
    fs.addDirectory("d");
    fs.addFile(kArchive, s.before);
    ASSERT_EQ(replaceRun(fs, s).size(), 3u);
    ASSERT_EQ(*fs.file(kArchive), s.after);
    operations = fs.operations();
  }
  for (size_t k = 1; k <= operations; ++k) {
    for (const PowerCut how :
         {PowerCut::DropUnsynced, PowerCut::KeepAll, PowerCut::TearLastWrite}) {
      SCOPED_TRACE("cut after operation " + std::to_string(k) + " of " +
                   std::to_string(operations) + ", " + nameOf(how));
      MemoryFileSystem fs;
      fs.addDirectory("d");
      fs.addFile(kArchive, s.before);
      fs.cutPowerAfter(k, how);
      const auto reported = replaceRun(fs, s);
      fs.powerOn();
      recover(fs, s.catalog);
      const Bytes now = *fs.file(kArchive);
      uint64_t from = 0;
      for (const Image& image : s.images) {
        const uint64_t end = image.offset + image.length;
        const bool isNew = sameArea(now, s.after, image.offset, end);
        EXPECT_TRUE(isNew || sameArea(now, s.before, image.offset, end))
            << "image " << image.index << " is mixed";
        for (const auto& [index, at] : reported) {
          if (index == image.index && at <= k) {
            EXPECT_TRUE(isNew) << "image " << index << " was reported replaced";
          }
        }
        EXPECT_TRUE(sameArea(now, s.before, from, image.offset))
            << "a byte outside the images changed";
        from = end;
      }
      EXPECT_TRUE(sameArea(now, s.before, from, now.size()));
      if (fs.exists(kJournal)) takeBack(fs);
      EXPECT_EQ(*fs.file(kArchive), s.before) << "taking the run back gives the archive of before";
    }
  }
}

TEST(JournalPowerCut, ATakingBackCutAnywhereIsFinishedByTheNextRun) {
  const Archives s;
  auto replaced = [&] {
    auto fs = std::make_unique<MemoryFileSystem>();
    fs->addDirectory("d");
    fs->addFile(kArchive, s.before);
    replaceRun(*fs, s);
    fs->powerOn();
    return fs;
  };
  size_t operations = 0;
  {
    auto fs = replaced();
    takeBack(*fs);
    ASSERT_EQ(*fs->file(kArchive), s.before);
    EXPECT_FALSE(fs->exists(kJournal));
    operations = fs->operations();
  }
  for (size_t k = 1; k <= operations; ++k) {
    for (const PowerCut how :
         {PowerCut::DropUnsynced, PowerCut::KeepAll, PowerCut::TearLastWrite}) {
      SCOPED_TRACE("cut after operation " + std::to_string(k) + ", " + nameOf(how));
      auto fs = replaced();
      fs->cutPowerAfter(k, how);
      takeBack(*fs);
      fs->powerOn();
      recover(*fs, s.catalog);
      // Either the taking back had not begun (the run stays, to be taken
      // back again) or it is finished now.
      if (fs->exists(kJournal)) {
        EXPECT_EQ(*fs->file(kArchive), s.after);
        takeBack(*fs);
      }
      EXPECT_EQ(*fs->file(kArchive), s.before);
    }
  }
}

}  // namespace
}  // namespace tessix
