// The disk model of the tests' in-memory file system, on which the power-cut
// tests rest: what a sync made durable survives a cut, what was only written
// survives as the cut's kind says, entries survive once their folder is
// synced, and a cut can come after any counted operation.
#include <gtest/gtest.h>

#include <functional>

#include "support/memory_file_system.h"

namespace tessix {
namespace {

using test::MemoryFileSystem;
using test::PowerCut;
using Bytes = std::vector<uint8_t>;

std::string text(const MemoryFileSystem& fs, const std::string& path) {
  auto bytes = fs.file(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

// A view that owns nothing: the string must outlive its use. A temporary built from a literal
// lasts until the end of the full expression, long enough for the writeAll() calls below.
std::span<const uint8_t> of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The steps of a small replace, one counted operation each, on a disk that
// holds a.bfa ("old!") and the folder a.bfa.undo.
struct Replace {
  // Declared before the streams, so it is destroyed after them.
  MemoryFileSystem fs;
  std::unique_ptr<Stream> archive;
  std::unique_ptr<Stream> journal;

  // The setup is durable from the start and counts as no operation, nor does opening a file that
  // exists. That is why step k below is also counted operation k.
  Replace() {
    fs.addFile("a.bfa", Bytes{'o', 'l', 'd', '!'});
    fs.addDirectory("a.bfa.undo");
    archive = fs.open("a.bfa", OpenMode::Update);
  }

  // The steps capture this object, so they must run while it lives, and in order: journal is null
  // until the first one has run. The archive's stream is still at position 0 when step 5
  // overwrites the old bytes.
  std::vector<std::function<void()>> steps() {
    return {
        [&] { journal = fs.open("a.bfa.undo/1", OpenMode::CreateNew); },  // 1 file made
        [&] { journal->writeAll(of("J:old!")); },                         // 2
        [&] { journal->sync(); },                                         // 3
        [&] { fs.syncDirectory("a.bfa.undo"); },                          // 4
        [&] { archive->writeAll(of("NEW!")); },                           // 5
        [&] { archive->sync(); },                                         // 6
        [&] { journal->writeAll(of(" done")); },                          // 7
        [&] { journal->sync(); },                                         // 8
    };
  }
};

TEST(MemoryDisk, APowerCutKeepsWhatEachKindOfCutKeeps) {
  // After each step k: the archive and the journal as each kind of cut leaves them.
  struct Expect {
    std::string drop, keep, tear;  // "archive|journal"
  };
  // A torn write keeps the first half of its bytes, rounded down: 3 of the 6 in "J:old!", 2 of the
  // 4 in "NEW!", 2 of the 5 in " done". Once a write is synced, the three kinds of cut agree on
  // its bytes, and they differ only while the file's entry is not yet durable.
  const std::vector<Expect> after{
      {"old!|<none>", "old!|", "old!|"},
      {"old!|<none>", "old!|J:old!", "old!|J:o"},
      {"old!|<none>", "old!|J:old!", "old!|J:old!"},  // synced, but not its entry
      {"old!|J:old!", "old!|J:old!", "old!|J:old!"},
      {"old!|J:old!", "NEW!|J:old!", "NEd!|J:old!"},  // half of the write, the rest as it was
      {"NEW!|J:old!", "NEW!|J:old!", "NEW!|J:old!"},
      {"NEW!|J:old!", "NEW!|J:old! done", "NEW!|J:old! d"},
      {"NEW!|J:old! done", "NEW!|J:old! done", "NEW!|J:old! done"},
  };
  for (size_t k = 1; k <= after.size(); ++k) {
    for (const PowerCut how :
         {PowerCut::DropUnsynced, PowerCut::KeepAll, PowerCut::TearLastWrite}) {
      // Each pair of step and kind gets a fresh disk, since a run changes the files and uses up
      // its cut.
      Replace r;
      r.fs.cutPowerAfter(k, how);
      // All the steps run, those after the cut too. What they do must not show in the files once
      // the power is back.
      for (auto& step : r.steps()) step();
      ASSERT_TRUE(r.fs.powerWasCut());
      EXPECT_EQ(r.fs.operations(), after.size()) << "the run goes on after the cut, unaware";
      // The files must be read after this call, which brings back the disk as the cut left it.
      r.fs.powerOn();
      const Expect& e = after[k - 1];
      const std::string& want = how == PowerCut::DropUnsynced ? e.drop
                                : how == PowerCut::KeepAll    ? e.keep
                                                              : e.tear;
      EXPECT_EQ(text(r.fs, "a.bfa") + "|" + text(r.fs, "a.bfa.undo/1"), want)
          << "cut after step " << k << ", kind " << static_cast<int>(how);
    }
  }
}

TEST(MemoryDisk, EntriesLastOnceTheirFolderIsSynced) {
  MemoryFileSystem fs;
  fs.addDirectory("d");
  fs.addFile("d/old", Bytes{1});
  ASSERT_TRUE(fs.makeDirectory("d/undo"));
  ASSERT_NE(fs.open("d/undo/j", OpenMode::CreateNew), nullptr);
  ASSERT_TRUE(fs.removeFile("d/old"));
  // The count starts at this call, so the operations above don't use it up and the cut comes right
  // after the next sync.
  fs.cutPowerAfter(1, PowerCut::DropUnsynced);
  ASSERT_TRUE(fs.syncDirectory("d/undo"));  // j's entry, but not undo's own
  fs.powerOn();
  EXPECT_FALSE(fs.exists("d/undo")) << "a folder lasts once its parent is synced";
  EXPECT_TRUE(fs.exists("d/old")) << "and so does a removal";

  // The cut undid both the new folder and the removal, so both can be done again. This time the
  // parent is synced before the journal is made, leaving only the journal's own entry for the last
  // sync.
  ASSERT_TRUE(fs.makeDirectory("d/undo"));
  ASSERT_TRUE(fs.removeFile("d/old"));
  ASSERT_TRUE(fs.syncDirectory("d"));
  ASSERT_NE(fs.open("d/undo/j", OpenMode::CreateNew), nullptr);
  fs.cutPowerAfter(1, PowerCut::DropUnsynced);
  ASSERT_TRUE(fs.syncDirectory("d/undo"));
  fs.powerOn();
  EXPECT_TRUE(fs.isDirectory("d/undo"));
  EXPECT_TRUE(fs.exists("d/undo/j"));
  EXPECT_FALSE(fs.exists("d/old"));
}

TEST(MemoryDisk, PowerOnEndsTheOldRunsStreamsAndLocks) {
  MemoryFileSystem fs;
  const auto bytes = fs.addFile("a.bfa", Bytes{1, 2});
  auto before = fs.open("a.bfa", OpenMode::Update);
  ASSERT_EQ(before->lock(), LockResult::Taken);
  EXPECT_TRUE(fs.isLocked("a.bfa"));
  const Bytes three{3};
  ASSERT_TRUE(before->writeAll(three));
  fs.powerOn();  // no cut asked for: all kept
  // One byte was written at position 0 of {1, 2}, so the second byte stays.
  EXPECT_EQ(*fs.file("a.bfa"), (Bytes{3, 2}));
  EXPECT_EQ(fs.file("a.bfa"), bytes) << "the test's view of the file stays good";
  EXPECT_FALSE(fs.isLocked("a.bfa"));
  EXPECT_EQ(before->write(three), 0u) << "a stream of the run before does nothing";
  auto after = fs.open("a.bfa", OpenMode::Update);
  EXPECT_EQ(after->lock(), LockResult::Taken);
  // Turning the power on set the count back to zero, and neither the dead stream's write nor the
  // open and lock after it added to it.
  EXPECT_EQ(fs.operations(), 0u);
}

TEST(MemoryDisk, LocksAreExclusivePerFileAndEndWithTheStream) {
  MemoryFileSystem fs;
  fs.addFile("a.bfa", Bytes{1});
  fs.addFile("b.bfa", Bytes{1});
  auto first = fs.open("a.bfa", OpenMode::Update);
  auto second = fs.open("a.bfa", OpenMode::Read);
  auto other = fs.open("b.bfa", OpenMode::Update);
  ASSERT_EQ(first->lock(), LockResult::Taken);
  // The lock belongs to the file, not to the stream's mode: a stream opened only to read is
  // refused while another holds it, and can take it later.
  EXPECT_EQ(second->lock(), LockResult::InUse);
  EXPECT_EQ(other->lock(), LockResult::Taken);
  first->close();
  EXPECT_EQ(second->lock(), LockResult::Taken);
  // Destroying the stream without closing it frees the lock as well.
  second.reset();
  EXPECT_FALSE(fs.isLocked("a.bfa"));
}

TEST(MemoryDisk, AFullDiskTakesWhatFitsAndCuttingFreesRoom) {
  MemoryFileSystem fs;
  fs.addFile("a.bfa", Bytes(100, 1));
  // Only growth takes room. The 60 bytes written over the archive's 100 need none, while the new
  // journal gets 10 of its 60. Cutting it to nothing gives those 10 back.
  fs.setSpaceLeft(10);
  auto archive = fs.open("a.bfa", OpenMode::Update);
  const Bytes sixty(60, 2);
  EXPECT_TRUE(archive->writeAll(sixty)) << "overwriting takes no room";
  auto journal = fs.open("j", OpenMode::CreateNew);
  EXPECT_EQ(journal->write(sixty), 10u);
  EXPECT_EQ(journal->error(), "No space left on device");
  ASSERT_TRUE(journal->truncate(0));
  EXPECT_EQ(journal->write(sixty), 10u) << "the room is back";
}

TEST(MemoryDisk, OpensAndRemovalsFailAsTheHostsDo) {
  MemoryFileSystem fs;
  fs.addFile("f", Bytes{1});
  fs.addDirectory("d");
  fs.addFile("d/x", Bytes{1});
  fs.addLink("l", "f");
  struct Case {
    std::string path;
    OpenMode mode;
    std::string error;
  };
  // CreateNew refuses a link as it does a file or folder, without looking where it leads. The
  // NoLink modes refuse it with an error of their own, while a plain Read below goes through it.
  const std::vector<Case> refused{
      {"f", OpenMode::CreateNew, "File exists"},
      {"d", OpenMode::CreateNew, "File exists"},
      {"l", OpenMode::CreateNew, "File exists"},
      {"l", OpenMode::ReadNoLink, "Too many levels of symbolic links"},
      {"l", OpenMode::UpdateNoLink, "Too many levels of symbolic links"},
      {"none", OpenMode::UpdateNoLink, "No such file or directory"},
      {"d", OpenMode::Update, "Is a directory"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(fs.open(c.path, c.mode), nullptr) << c.path;
    EXPECT_EQ(fs.lastError(), c.error) << c.path;
  }
  EXPECT_NE(fs.open("l", OpenMode::Read), nullptr);
  // A file, or a link to one, is a regular file; a directory or nothing is not.
  fs.addLink("ld", "d");
  const std::pair<const char*, bool> regularFiles[] = {
      {"f", true}, {"l", true}, {"d", false}, {"ld", false}, {"none", false}};
  for (const auto& [path, regular] : regularFiles) {
    EXPECT_EQ(fs.isRegularFile(path), regular) << path;
  }
  EXPECT_FALSE(fs.removeDirectory("d"));
  EXPECT_EQ(fs.lastError(), "Directory not empty");
  EXPECT_FALSE(fs.removeFile("d"));
  EXPECT_EQ(fs.lastError(), "Is a directory");
  EXPECT_TRUE(fs.removeFile("l"));
  EXPECT_TRUE(fs.exists("f")) << "removing a link leaves its target";
  // The folder was refused above because it held this file. Once that is gone the same call
  // succeeds.
  EXPECT_TRUE(fs.removeFile("d/x"));
  EXPECT_TRUE(fs.removeDirectory("d"));
  // The injected failure is tied to the path and set before the open. The open itself still works,
  // and the error is reported by the stream, not by the file system.
  fs.failSyncOf("f");
  auto f = fs.open("f", OpenMode::Update);
  EXPECT_FALSE(f->sync());
  EXPECT_EQ(f->error(), "Input/output error");
}

}  // namespace
}  // namespace tessix
