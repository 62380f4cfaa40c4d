// The Windows file operations an undo journal rests on: new files made only
// where nothing is, durable writes (FlushFileBuffers), cutting a file back,
// removal, the lock on one byte far past the end, which must keep a second
// open from locking and nobody from reading or writing the data, and the
// undo folder's handle, through which its files are made and removed by
// name in the folder it holds. (Another process taking the lock is tested
// through tessix.exe itself.)
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/wide_text_windows.h"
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

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsDurableFiles, TheFolderHandleActsByNameInTheFolderItHolds) {
  TempDir dir;
  auto fs = makeHostFileSystem();
  auto parent = fs->openDirectory(dir.path());
  ASSERT_NE(parent, nullptr) << fs->lastError();
  EXPECT_EQ(parent->openDirectory("a.bfa.undo"), nullptr);
  EXPECT_EQ(parent->kindOf("a.bfa.undo"), EntryKind::None);
  auto undo = parent->makeDirectory("a.bfa.undo");
  ASSERT_NE(undo, nullptr) << parent->lastError();
  EXPECT_EQ(parent->kindOf("a.bfa.undo"), EntryKind::Folder);
  EXPECT_EQ(parent->makeDirectory("a.bfa.undo"), nullptr) << "never over what is there";
  {
    auto made = undo->open("00000001", OpenMode::CreateNew);
    ASSERT_NE(made, nullptr) << undo->lastError();
    const Bytes three{1, 2, 3};
    ASSERT_TRUE(made->writeAll(three));
    ASSERT_TRUE(made->sync());
    ASSERT_TRUE(made->close());
  }
  EXPECT_TRUE(undo->sync());
  EXPECT_EQ(test::readFileBytes(winPath(dir, "a.bfa.undo\\00000001")), (Bytes{1, 2, 3}));
  EXPECT_EQ(undo->open("00000001", OpenMode::CreateNew), nullptr);
  EXPECT_NE(undo->open("00000001", OpenMode::UpdateNoLink), nullptr);
  EXPECT_EQ(undo->open("00000002", OpenMode::ReadNoLink), nullptr) << "never created";
  EXPECT_EQ(undo->list(), std::vector<std::string>{"00000001"});
  EXPECT_EQ(undo->kindOf("00000001"), EntryKind::File);

  // Names that would lead out of the folder, or to a stream of a file.
  for (const std::string name : {"", ".", "..", "..\\x", "../x", "sub\\x", "00000001:x", "c:x"}) {
    EXPECT_EQ(undo->open(name, OpenMode::CreateNew), nullptr) << name;
    EXPECT_FALSE(undo->removeFile(name)) << name;
    EXPECT_EQ(undo->makeDirectory(name), nullptr) << name;
  }
  EXPECT_EQ(sorted(fs->list(dir.path())), std::vector<std::string>{"a.bfa.undo"});
  EXPECT_EQ(undo->list(), std::vector<std::string>{"00000001"});

  // While the handle is held the folder can't be moved away, so no other
  // folder can take its place: the handle shares no delete access.
  const std::string held = winPath(dir, "a.bfa.undo");
  EXPECT_EQ(MoveFileW(win::toWide(held).c_str(), win::toWide(winPath(dir, "moved")).c_str()), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  {
    auto made = undo->open("00000002", OpenMode::CreateNew);
    ASSERT_NE(made, nullptr) << undo->lastError();
    ASSERT_TRUE(made->close());
  }
  EXPECT_TRUE(test::fileExists(winPath(held, "00000002")));

  EXPECT_FALSE(undo->removeItself()) << "it is not empty";
  EXPECT_TRUE(undo->removeFile("00000001"));
  EXPECT_TRUE(undo->removeFile("00000002"));
  EXPECT_FALSE(undo->removeFile("00000002"));
  EXPECT_TRUE(undo->removeItself()) << undo->lastError();
  EXPECT_FALSE(fs->exists(held));
  EXPECT_FALSE(parent->removeItself()) << "a folder opened by path was opened in none";
}

}  // namespace
}  // namespace tessix
