// A folder's handle (Directory), on the host's file system and on the tests'
// in-memory one alike: files are opened, made, listed and removed by name in
// the folder the handle holds; a name that is no single name is refused; a
// link at a name is never followed; and once the folder is open, moving it
// away and putting a link to another folder at its path changes nothing for
// what is done through the handle. It removes itself only while the name it
// was opened by still holds it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/memory_file_system.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;

// A file system to hold to the contract, with the test's own hands on it:
// moving a folder and putting a link are no calls of FileSystem.
class Disk {
 public:
  virtual ~Disk() = default;
  virtual FileSystem& fs() = 0;
  // The path of an entry, by its name in the test's folder ("" for the folder).
  virtual std::string path(const std::string& name) const = 0;
  virtual void move(const std::string& from, const std::string& to) = 0;
  // A symbolic link at `name` to the entry named `target`.
  virtual void link(const std::string& name, const std::string& target) = 0;
};

class HostDisk final : public Disk {
 public:
  FileSystem& fs() override { return *fs_; }
  std::string path(const std::string& name) const override {
    return name.empty() ? dir_.path() : dir_.file(name);
  }
  void move(const std::string& from, const std::string& to) override {
    ASSERT_EQ(std::rename(path(from).c_str(), path(to).c_str()), 0);
  }
  void link(const std::string& name, const std::string& target) override {
    ASSERT_EQ(symlink(path(target).c_str(), path(name).c_str()), 0);
  }

 private:
  test::TempDir dir_;
  std::unique_ptr<FileSystem> fs_ = makeHostFileSystem();
};

class MemoryDisk final : public Disk {
 public:
  MemoryDisk() { fs_.addDirectory("t"); }
  FileSystem& fs() override { return fs_; }
  std::string path(const std::string& name) const override {
    return name.empty() ? "t" : "t/" + name;
  }
  void move(const std::string& from, const std::string& to) override {
    fs_.moveDirectory(path(from), path(to));
  }
  void link(const std::string& name, const std::string& target) override {
    fs_.addLink(path(name), path(target));
  }

 private:
  test::MemoryFileSystem fs_;
};

struct DiskKind {
  const char* name;
  std::function<std::unique_ptr<Disk>()> make;
};
void PrintTo(const DiskKind& kind, std::ostream* out) {
  *out << kind.name;
}

class FolderHandle : public testing::TestWithParam<DiskKind> {
 protected:
  void SetUp() override { disk_ = GetParam().make(); }

  FileSystem& fs() { return disk_->fs(); }
  std::string path(const std::string& name) const { return disk_->path(name); }
  void makeFolder(const std::string& name) { ASSERT_TRUE(fs().makeDirectory(path(name))); }
  void putFile(const std::string& name, const Bytes& bytes) {
    auto file = fs().open(path(name), OpenMode::WriteTruncate);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->writeAll(bytes));
    ASSERT_TRUE(file->close());
  }
  // A file's bytes; nothing when no file is there.
  std::optional<Bytes> fileAt(const std::string& name) {
    auto file = fs().open(path(name), OpenMode::ReadNoLink);
    if (!file) return std::nullopt;
    Bytes bytes(static_cast<size_t>(file->size()));
    EXPECT_TRUE(file->readAll(bytes));
    return bytes;
  }
  std::vector<std::string> namesIn(const std::string& name) {
    std::vector<std::string> names = fs().list(path(name));
    std::sort(names.begin(), names.end());
    return names;
  }
  std::unique_ptr<Directory> openFolder(const std::string& name) {
    auto dir = fs().openDirectory(path(name));
    EXPECT_NE(dir, nullptr) << name << ": " << fs().lastError();
    return dir;
  }

  std::unique_ptr<Disk> disk_;
};

void write(Directory& dir, const std::string& name, const Bytes& bytes) {
  auto file = dir.open(name, OpenMode::CreateNew);
  ASSERT_NE(file, nullptr) << name << ": " << dir.lastError();
  ASSERT_TRUE(file->writeAll(bytes));
  ASSERT_TRUE(file->sync());
  ASSERT_TRUE(file->close());
}

TEST_P(FolderHandle, FilesAreMadeOpenedAndRemovedByNameInTheFolder) {
  makeFolder("u");
  auto u = openFolder("u");
  ASSERT_NE(u, nullptr);
  write(*u, "j", {1, 2, 3});
  EXPECT_EQ(fileAt("u/j"), (Bytes{1, 2, 3}));
  EXPECT_TRUE(u->sync());
  EXPECT_EQ(u->open("j", OpenMode::CreateNew), nullptr) << "never over a file that is there";
  EXPECT_EQ(u->lastError(), "File exists");
  for (const OpenMode mode :
       {OpenMode::Read, OpenMode::ReadNoLink, OpenMode::Update, OpenMode::UpdateNoLink}) {
    auto file = u->open("j", mode);
    ASSERT_NE(file, nullptr);
    Bytes back(3);
    EXPECT_TRUE(file->readAll(back));
    EXPECT_EQ(back, (Bytes{1, 2, 3}));
    EXPECT_EQ(u->open("missing", mode), nullptr) << "never created";
  }
  EXPECT_EQ(u->list(), std::vector<std::string>{"j"});
  EXPECT_EQ(u->kindOf("j"), EntryKind::File);
  EXPECT_EQ(u->kindOf("missing"), EntryKind::None);

  makeFolder("u/sub");
  EXPECT_EQ(u->kindOf("sub"), EntryKind::Folder);
  EXPECT_EQ(u->open("sub", OpenMode::Read), nullptr) << "a folder is no file";
  EXPECT_FALSE(u->removeFile("sub")) << "a folder is no file";

  EXPECT_TRUE(u->removeFile("j"));
  EXPECT_EQ(fileAt("u/j"), std::nullopt);
  EXPECT_FALSE(u->removeFile("j"));
  EXPECT_EQ(u->lastError(), "No such file or directory");
  EXPECT_EQ(namesIn("u"), std::vector<std::string>{"sub"});
}

TEST_P(FolderHandle, NamesThatAreNoSingleNameAreRefusedByEveryCall) {
  makeFolder("u");
  makeFolder("u/sub");
  auto u = openFolder("u");
  ASSERT_NE(u, nullptr);
  for (const std::string name : {"", ".", "..", "../x", "sub/j", "sub/", "/x"}) {
    SCOPED_TRACE("\"" + name + "\"");
    for (const OpenMode mode : {OpenMode::CreateNew, OpenMode::WriteTruncate, OpenMode::Read}) {
      EXPECT_EQ(u->open(name, mode), nullptr);
      EXPECT_NE(u->lastError(), "");
    }
    EXPECT_EQ(u->kindOf(name), EntryKind::Unknown);
    EXPECT_FALSE(u->removeFile(name));
    EXPECT_EQ(u->openDirectory(name), nullptr);
    EXPECT_EQ(u->makeDirectory(name), nullptr);
  }
  EXPECT_EQ(namesIn(""), std::vector<std::string>{"u"}) << "nothing made beside the folder";
  EXPECT_EQ(namesIn("u"), std::vector<std::string>{"sub"});
  EXPECT_TRUE(namesIn("u/sub").empty());
}

TEST_P(FolderHandle, ALinkAtANameIsNeverFollowed) {
  makeFolder("u");
  makeFolder("other");
  putFile("other/f", {9});
  disk_->link("u/to-file", "other/f");
  disk_->link("u/to-folder", "other");
  disk_->link("u/dangling", "other/nothing");
  auto u = openFolder("u");
  ASSERT_NE(u, nullptr);
  for (const char* name : {"to-file", "to-folder", "dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(u->kindOf(name), EntryKind::Link);
    for (const OpenMode mode : {OpenMode::Read, OpenMode::Update, OpenMode::WriteTruncate,
                                OpenMode::CreateNew, OpenMode::ReadNoLink}) {
      EXPECT_EQ(u->open(name, mode), nullptr);
    }
    EXPECT_EQ(u->openDirectory(name), nullptr);
    EXPECT_EQ(u->makeDirectory(name), nullptr);
  }
  EXPECT_EQ(fileAt("other/f"), Bytes{9}) << "what a link leads to stays as it was";
  EXPECT_EQ(namesIn("other"), std::vector<std::string>{"f"}) << "nothing made where one leads";
  EXPECT_TRUE(u->removeFile("to-file")) << "a link itself is removed";
  EXPECT_EQ(fileAt("other/f"), Bytes{9});
  EXPECT_EQ(namesIn("u"), (std::vector<std::string>{"dangling", "to-folder"}));
}

TEST_P(FolderHandle, AFolderMovedAndSwappedForALinkIsStillTheOneActedOn) {
  makeFolder("u");
  makeFolder("other");
  auto parent = openFolder("");
  ASSERT_NE(parent, nullptr);
  auto u = parent->openDirectory("u");
  ASSERT_NE(u, nullptr) << parent->lastError();
  write(*u, "old", {1});

  // Moved away, and a link to another folder put at its path.
  disk_->move("u", "moved");
  disk_->link("u", "other");
  write(*u, "new", {2});
  EXPECT_EQ(fileAt("moved/new"), Bytes{2});
  EXPECT_TRUE(namesIn("other").empty()) << "nothing made where the link leads";
  EXPECT_EQ(u->list(), (std::vector<std::string>{"new", "old"}))
      << "a listing is the held folder's";
  EXPECT_TRUE(u->removeFile("old"));
  EXPECT_EQ(fileAt("moved/old"), std::nullopt);
  EXPECT_TRUE(u->sync());
  EXPECT_TRUE(u->removeFile("new"));

  // Empty, but the name it was opened by leads elsewhere: it stays, as does
  // what the name holds, a link or another folder.
  EXPECT_FALSE(u->removeItself());
  EXPECT_TRUE(fs().isLink(path("u")));
  ASSERT_TRUE(fs().removeFile(path("u")));
  makeFolder("u");
  EXPECT_FALSE(u->removeItself());
  EXPECT_TRUE(fs().isDirectory(path("u")));
  EXPECT_TRUE(fs().isDirectory(path("moved")));

  // Back under its name: it removes itself, once empty.
  ASSERT_TRUE(fs().removeDirectory(path("u")));
  disk_->move("moved", "u");
  write(*u, "left", {3});
  EXPECT_FALSE(u->removeItself()) << "it holds a file";
  EXPECT_TRUE(u->removeFile("left"));
  EXPECT_TRUE(u->removeItself()) << u->lastError();
  EXPECT_FALSE(fs().exists(path("u")));
  EXPECT_EQ(namesIn(""), std::vector<std::string>{"other"});
}

TEST_P(FolderHandle, AFolderIsMadeAndOpenedInOneCall) {
  putFile("f", {4});
  auto parent = openFolder("");
  ASSERT_NE(parent, nullptr);
  auto made = parent->makeDirectory("made");
  ASSERT_NE(made, nullptr) << parent->lastError();
  EXPECT_EQ(parent->kindOf("made"), EntryKind::Folder);
  write(*made, "j", {5});
  EXPECT_EQ(fileAt("made/j"), Bytes{5});
  EXPECT_EQ(parent->makeDirectory("made"), nullptr) << "never over what is there";
  EXPECT_EQ(parent->makeDirectory("f"), nullptr);
  EXPECT_EQ(parent->openDirectory("f"), nullptr) << "a file is no folder";
  EXPECT_EQ(parent->openDirectory("missing"), nullptr);
  EXPECT_EQ(parent->lastError(), "No such file or directory");
  EXPECT_EQ(fs().openDirectory(path("f")), nullptr);
  EXPECT_EQ(fs().openDirectory(path("missing")), nullptr);
  EXPECT_FALSE(parent->removeItself()) << "a folder opened by path was opened in none";
  EXPECT_EQ(fileAt("f"), Bytes{4});
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FolderHandle,
    testing::Values(DiskKind{"Host", [] { return std::unique_ptr<Disk>(new HostDisk); }},
                    DiskKind{"Memory", [] { return std::unique_ptr<Disk>(new MemoryDisk); }}),
    [](const testing::TestParamInfo<DiskKind>& disk) { return std::string(disk.param.name); });

}  // namespace
}  // namespace tessix
