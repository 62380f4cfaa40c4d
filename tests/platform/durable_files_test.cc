// The host's file operations an undo journal rests on: new files that are
// never opened through a link, durable writes, cutting a file back, removal,
// the system's reason for a failure, and the lock that keeps a second run
// off an archive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

#include "platform/file_system.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;

// CreateNew has to refuse a file, a link to a file, a link to nothing and a folder alike, and give
// the same reason for each.
TEST(DurableFiles, NewFilesAreOnlyMadeWhereNothingIs) {
  test::TempDir dir;
  auto fs = makeHostFileSystem();
  test::writeFileBytes(dir.file("there"), {1, 2});
  ASSERT_EQ(symlink("there", dir.file("to-there").c_str()), 0);
  // A check that followed links would find nothing behind this one, and the open could then make
  // "nowhere" through it. The look for "nowhere" after the loop would show that.
  ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
  for (const char* name : {"there", "to-there", "dangling", "."}) {
    EXPECT_EQ(fs->open(dir.file(name), OpenMode::CreateNew), nullptr) << name;
    EXPECT_EQ(fs->lastError(), "File exists") << name;
  }
  EXPECT_EQ(test::readFileBytes(dir.file("there")), (Bytes{1, 2}));
  EXPECT_FALSE(test::fileExists(dir.file("nowhere")));

  auto made = fs->open(dir.file("new"), OpenMode::CreateNew);
  ASSERT_NE(made, nullptr);
  const std::array<uint8_t, 3> three{7, 8, 9};
  ASSERT_TRUE(made->writeAll(three));
  // The write left the position at 3, the end of the file, so without this move the read would
  // find no bytes.
  ASSERT_TRUE(made->seek(0, Whence::Start));
  std::array<uint8_t, 3> back{};
  EXPECT_TRUE(made->readAll(back)) << "a new file is open for reading too";
  EXPECT_EQ(back, three);
  EXPECT_TRUE(made->sync());
  // Syncing a file makes its bytes durable, but on POSIX systems its name is an entry of the
  // folder, which needs a sync of its own. A new journal file needs both.
  EXPECT_TRUE(fs->syncDirectory(dir.path()));
  EXPECT_FALSE(fs->syncDirectory(dir.file("missing")));
  EXPECT_EQ(fs->lastError(), "No such file or directory");
}

TEST(DurableFiles, NoLinkOpensRefuseLinksAndOpenFiles) {
  test::TempDir dir;
  auto fs = makeHostFileSystem();
  test::writeFileBytes(dir.file("journal"), {5});
  ASSERT_EQ(symlink("journal", dir.file("link").c_str()), 0);
  // This link leads back to the folder it lies in, so "here/journal" is the same file as
  // "journal", reached with a link on the way but not at the end of the path.
  ASSERT_EQ(symlink(".", dir.file("here").c_str()), 0);
  for (const OpenMode mode : {OpenMode::ReadNoLink, OpenMode::UpdateNoLink}) {
    EXPECT_EQ(fs->open(dir.file("link"), mode), nullptr);
    // This is the system's text for ELOOP, which an open that must not follow links gives when the
    // last part of the path is one.
    EXPECT_EQ(fs->lastError(), "Too many levels of symbolic links");
    EXPECT_EQ(fs->open(dir.file("missing"), mode), nullptr) << "never created";
    EXPECT_NE(fs->open(dir.file("journal"), mode), nullptr);
    EXPECT_NE(fs->open(dir.file("here/journal"), mode), nullptr)
        << "the folders on the way may be links";
  }
  EXPECT_NE(fs->open(dir.file("link"), OpenMode::Read), nullptr)
      << "a plain read still follows links";
}

TEST(DurableFiles, RemovingTakesLinksThemselvesAndOnlyEmptyFolders) {
  test::TempDir dir;
  auto fs = makeHostFileSystem();
  ASSERT_TRUE(fs->makeDirectory(dir.file("a.bfa.undo")));
  test::writeFileBytes(dir.file("a.bfa.undo/00000001"), {1});
  test::writeFileBytes(dir.file("target"), {2});
  ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);

  EXPECT_TRUE(fs->removeFile(dir.file("link")));
  EXPECT_TRUE(test::fileExists(dir.file("target"))) << "what a link leads to stays";
  // The folder still holds 00000001, so it is refused now. The same call goes through further
  // down, once that file is removed.
  EXPECT_FALSE(fs->removeDirectory(dir.file("a.bfa.undo")));
  EXPECT_EQ(fs->lastError(), "Directory not empty");
  EXPECT_FALSE(fs->removeFile(dir.file("a.bfa.undo")));
  EXPECT_TRUE(fs->removeFile(dir.file("a.bfa.undo/00000001")));
  // Removing a name that is already gone counts as a failure with its own reason, so a caller that
  // wants to allow it has to look at lastError().
  EXPECT_FALSE(fs->removeFile(dir.file("a.bfa.undo/00000001")));
  EXPECT_EQ(fs->lastError(), "No such file or directory");
  EXPECT_TRUE(fs->removeDirectory(dir.file("a.bfa.undo")));
  EXPECT_FALSE(fs->exists(dir.file("a.bfa.undo")));
}

TEST(DurableFiles, TruncateCutsBackAndWritingGoesOnAtTheNewEnd) {
  test::TempDir dir;
  auto fs = makeHostFileSystem();
  auto s = fs->open(dir.file("j"), OpenMode::CreateNew);
  ASSERT_NE(s, nullptr);
  const Bytes ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_TRUE(s->writeAll(ten));  // still in the stream's buffer
  // The ten bytes may not have reached the file yet, so truncate must count the buffered ones too:
  // 11 lies past the end and is refused, 4 lies within it.
  EXPECT_FALSE(s->truncate(11)) << "it only cuts";
  ASSERT_TRUE(s->truncate(4));
  // The position was 10 and has to come back with the end. Had it stayed there, the next write
  // would leave a gap of six zero bytes after the first four.
  EXPECT_EQ(s->tell(), 4);
  const Bytes two{40, 41};
  ASSERT_TRUE(s->writeAll(two));
  ASSERT_TRUE(s->sync());
  // The file is read back by its path while the stream is still open, so sync must have moved the
  // bytes out of the stream's buffer.
  EXPECT_EQ(test::readFileBytes(dir.file("j")), (Bytes{0, 1, 2, 3, 40, 41}));
}

TEST(DurableFiles, AFailedWriteTellsTheSystemsReason) {
  test::TempDir dir;
  if (!test::makeFullDevice(dir.file("full"))) GTEST_SKIP() << "making a device node takes root";
  auto fs = makeHostFileSystem();
  auto s = fs->open(dir.file("full"), OpenMode::Update);
  ASSERT_NE(s, nullptr);
  // A hundred bytes fit into the stream's buffer, so the write itself succeeds and the full device
  // is first noticed when sync passes them on. A caller that skips sync would miss the failure.
  const Bytes some(100, 1);
  EXPECT_TRUE(s->writeAll(some)) << "the stream buffers it";
  EXPECT_FALSE(s->sync());
  EXPECT_EQ(s->error(), "No space left on device");
  s->clearFailure();
  // Success here again means that the buffer took the bytes, not that the device has room.
  EXPECT_TRUE(s->writeAll(some)) << "it writes again once told to";
}

TEST(DurableFiles, TheLockIsExclusiveAndNeverWaits) {
  test::TempDir dir;
  auto fs = makeHostFileSystem();
  const std::string archive = dir.file("a.bfa");
  test::writeFileBytes(archive, {1, 2, 3});
  auto first = fs->open(archive, OpenMode::Update);
  auto second = fs->open(archive, OpenMode::Update);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->lock(), LockResult::Taken);
  EXPECT_EQ(first->lock(), LockResult::Taken) << "taking it again is no conflict";
  // The lock belongs to the open stream and not to the process, so two streams on one file exclude
  // each other even here.
  EXPECT_EQ(second->lock(), LockResult::InUse) << "a second open of the file, in one process";

  // Another process: a fork of this one, and flock(1), which knows nothing of tessix.
  test::ProgramRun run;
  // A lock that waited would hang the child, as first stays locked throughout. The time limit
  // turns that into a failed test.
  run.timeoutSeconds = 20;
  // The child opens the archive anew, because the stream it inherits from the fork shares the lock
  // already held. It returns 0 for InUse alone; a failed open or a lock taken gives 1.
  const test::ProgramResult child = test::runInChild(run, [&] {
    auto mine = makeHostFileSystem()->open(archive, OpenMode::Update);
    return mine && mine->lock() == LockResult::InUse ? 0 : 1;
  });
  EXPECT_EQ(child.exitStatus, 0) << "the lock must be seen from another process, at once";
  test::ProgramRun tool;
  // With -n, flock gives up at once with status 1 when the lock is held; otherwise it runs "true"
  // and ends with 0.
  tool.args = {"-n", archive, "true"};
  tool.timeoutSeconds = 20;
  EXPECT_EQ(test::runProgram("flock", tool).exitStatus, 1);

  // The data stays free to read and write: the lock binds only those who ask.
  auto reader = fs->open(archive, OpenMode::Read);
  ASSERT_NE(reader, nullptr);
  std::array<uint8_t, 3> bytes{};
  EXPECT_TRUE(reader->readAll(bytes));

  ASSERT_TRUE(first->close());
  EXPECT_EQ(second->lock(), LockResult::Taken) << "closing lets it go";
  EXPECT_EQ(test::runProgram("flock", tool).exitStatus, 1);
  // Here the stream is destroyed without close(), and that must release the lock as well.
  second.reset();
  EXPECT_EQ(test::runProgram("flock", tool).exitStatus, 0);
}

}  // namespace
}  // namespace tessix
