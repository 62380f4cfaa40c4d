// The Windows file operations an undo journal rests on: new files made only
// where nothing is, durable writes (FlushFileBuffers), cutting a file back,
// removal, and the lock on one byte far past the end, which must keep a
// second open from locking and nobody from reading or writing the data.
// (Another process taking the lock is tested through tessix.exe itself.)
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "windows_test_util.h"

namespace tessix {
namespace {

using test::TempDir;
using test::winPath;
using Bytes = std::vector<uint8_t>;

TEST(WindowsDurableFiles, NewFilesOnlyWhereNothingIsAndRemoval) {
  TempDir dir;
  auto fs = makeHostFileSystem();
  const std::string undo = winPath(dir, "a.bfa.undo");
  ASSERT_TRUE(fs->makeDirectory(undo));
  EXPECT_TRUE(fs->syncDirectory(undo));
  const std::string journal = winPath(undo, "00000001");
  {
    auto made = fs->open(journal, OpenMode::CreateNew);
    ASSERT_NE(made, nullptr);
    const Bytes ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(made->writeAll(ten));
    ASSERT_TRUE(made->sync());
    ASSERT_TRUE(made->truncate(4));
    EXPECT_EQ(made->tell(), 4);
    const Bytes two{40, 41};
    ASSERT_TRUE(made->writeAll(two));
    ASSERT_TRUE(made->seek(0, Whence::Start));
    std::array<uint8_t, 6> back{};
    EXPECT_TRUE(made->readAll(back));
    EXPECT_EQ(back, (std::array<uint8_t, 6>{0, 1, 2, 3, 40, 41}));
    ASSERT_TRUE(made->close());
  }
  EXPECT_EQ(fs->open(journal, OpenMode::CreateNew), nullptr) << "never over a file that is there";
  EXPECT_NE(fs->lastError(), "");
  EXPECT_EQ(test::readFileBytes(journal), (Bytes{0, 1, 2, 3, 40, 41}));
  EXPECT_EQ(fs->open(undo, OpenMode::CreateNew), nullptr);
  EXPECT_NE(fs->open(journal, OpenMode::ReadNoLink), nullptr);
  EXPECT_NE(fs->open(journal, OpenMode::UpdateNoLink), nullptr);
  EXPECT_EQ(fs->open(winPath(undo, "00000002"), OpenMode::UpdateNoLink), nullptr)
      << "never created";

  EXPECT_FALSE(fs->removeDirectory(undo)) << "it is not empty";
  EXPECT_NE(fs->lastError(), "");
  EXPECT_TRUE(fs->removeFile(journal));
  EXPECT_FALSE(fs->removeFile(journal));
  EXPECT_TRUE(fs->removeDirectory(undo));
  EXPECT_FALSE(fs->exists(undo));
}

TEST(WindowsDurableFiles, TheLockStopsASecondLockButNoReadOrWrite) {
  TempDir dir;
  auto fs = makeHostFileSystem();
  const std::string archive = winPath(dir, "a.bfa");
  test::writeFileBytes(archive, {1, 2, 3});
  auto first = fs->open(archive, OpenMode::Update);
  auto second = fs->open(archive, OpenMode::Update);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->lock(), LockResult::Taken);
  EXPECT_EQ(second->lock(), LockResult::InUse);

  // The locked byte lies far past the data: others read and write it as ever.
  auto reader = fs->open(archive, OpenMode::Read);
  ASSERT_NE(reader, nullptr);
  std::array<uint8_t, 3> bytes{};
  EXPECT_TRUE(reader->readAll(bytes));
  EXPECT_EQ(bytes, (std::array<uint8_t, 3>{1, 2, 3}));
  const std::array<uint8_t, 1> nine{9};
  ASSERT_TRUE(second->seek(2, Whence::Start));
  EXPECT_TRUE(second->writeAll(nine));
  EXPECT_TRUE(second->flush());
  EXPECT_EQ(test::readFileBytes(archive), (Bytes{1, 2, 9}));

  ASSERT_TRUE(first->close());
  EXPECT_EQ(second->lock(), LockResult::Taken) << "closing lets it go";
}

}  // namespace
}  // namespace tessix
