// Paths that are no files: opening them fails at once, never waits; and
// symbolic links, which writing never goes through.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

// A FIFO is refused for what it is, not taken for a missing path: exists() still finds it and
// isDirectory() is still false after the failed opens.
TEST(HostFileSystem, FifoOpensInNoModeAndNothingWaitsForItsOtherEnd) {
  test::TempDir dir;
  const std::string fifo = dir.file("sky.bmp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto fs = makeHostFileSystem();
  // Each of these would wait forever for a writer or reader if opened plainly.
  EXPECT_EQ(fs->open(fifo, OpenMode::Read), nullptr);
  EXPECT_EQ(fs->open(fifo, OpenMode::Update), nullptr);
  EXPECT_EQ(fs->open(fifo, OpenMode::WriteTruncate), nullptr);
  EXPECT_TRUE(fs->exists(fifo));
  EXPECT_FALSE(fs->isDirectory(fifo));
}

TEST(HostFileSystem, SocketAndDirectoryAreNoFiles) {
  test::TempDir dir;
  const std::string sock = dir.file("s");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path is a short fixed array. The strict less-than leaves room for the terminating zero,
  // which the memcpy of size() + 1 bytes copies along.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  // bind() is what makes the socket's entry on disk. Without it the open below would fail merely
  // because nothing is there, and would prove nothing about sockets.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto fs = makeHostFileSystem();
  EXPECT_EQ(fs->open(sock, OpenMode::Read), nullptr);
  EXPECT_EQ(fs->open(dir.path(), OpenMode::Read), nullptr);
  EXPECT_EQ(fs->open(dir.path(), OpenMode::WriteTruncate), nullptr);
  close(fd);
}

TEST(HostFileSystem, FileOpenedReadsAndWritesAsUsualAfterTheChecks) {
  test::TempDir dir;
  auto fs = makeHostFileSystem();
  {
    auto out = fs->open(dir.file("f"), OpenMode::WriteTruncate);
    ASSERT_NE(out, nullptr);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(out->writeAll(bytes));
    EXPECT_TRUE(out->close());
  }
  auto in = fs->open(dir.file("f"), OpenMode::Read);
  ASSERT_NE(in, nullptr);
  // One byte longer than the file, so that a count of 3 shows the read stopping at the file's end
  // and not at the end of the buffer.
  uint8_t back[4] = {};
  EXPECT_EQ(in->read(back), 3u);
  EXPECT_EQ(back[2], 3);
}

TEST(HostFileSystem, WritingNeverGoesThroughALinkButReadingDoes) {
  test::TempDir dir;
  auto fs = makeHostFileSystem();
  const std::string file = dir.file("victim");
  {
    auto out = fs->open(file, OpenMode::WriteTruncate);
    ASSERT_NE(out, nullptr);
    const uint8_t bytes[] = {7, 8};
    ASSERT_TRUE(out->writeAll(bytes));
    ASSERT_TRUE(out->close());
  }
  // Link targets are relative, so they resolve in the folder that holds the link. This makes
  // to-link a chain of two: to-file, then victim.
  ASSERT_EQ(symlink("victim", dir.file("to-file").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(symlink("to-file", dir.file("to-link").c_str()), 0);
  // The three cases differ in what following the link would do: empty a real file, create a file
  // that was not there, or reach the real file through a second link.
  for (const char* name : {"to-file", "dangling", "to-link"}) {
    const std::string link = dir.file(name);
    EXPECT_TRUE(fs->isLink(link)) << name;
    EXPECT_EQ(fs->open(link, OpenMode::WriteTruncate), nullptr) << name;
  }
  EXPECT_FALSE(fs->isLink(file));
  EXPECT_FALSE(fs->isLink(dir.file("missing")));
  EXPECT_FALSE(test::fileExists(dir.file("nowhere"))) << "a dangling link's target is never made";
  EXPECT_EQ(test::readFileBytes(file), (std::vector<uint8_t>{7, 8})) << "nor a real one emptied";
  // The read goes through both links, so the size is that of victim, the two bytes 7 and 8.
  auto in = fs->open(dir.file("to-link"), OpenMode::Read);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->size(), 2);
  // The folders on the way may be links.
  ASSERT_EQ(symlink(".", dir.file("here").c_str()), 0);
  // "here" leads to the folder itself, so this makes "new" right beside it. The refusal concerns a
  // link as the last name of the path, not one before it.
  EXPECT_NE(fs->open(dir.file("here/new"), OpenMode::WriteTruncate), nullptr);
}

TEST(HostFileSystem, RegularFileIsAFileOnDiskOrALinkToOne) {
  test::TempDir dir;
  auto fs = makeHostFileSystem();
  test::writeFileBytes(dir.file("demo.bfa.orig"), {1});
  ASSERT_EQ(mkdir(dir.file("demo").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("demo.bfa.orig", dir.file("to-file").c_str()), 0);
  ASSERT_EQ(symlink("demo", dir.file("to-dir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
  // A link is judged by what it leads to: to-file counts, to-dir and dangling do not. /dev/null
  // exists and can be opened, but it is a device and so no regular file. An empty path answers
  // false like a missing one.
  const std::pair<std::string, bool> cases[] = {
      {dir.file("demo.bfa.orig"), true}, {dir.file("to-file"), true}, {dir.file("demo"), false},
      {dir.file("to-dir"), false},       {dir.file("fifo"), false},   {dir.file("dangling"), false},
      {dir.file("missing"), false},      {"/dev/null", false},        {"", false},
  };
  for (const auto& [path, regular] : cases) EXPECT_EQ(fs->isRegularFile(path), regular) << path;
}

}  // namespace
}  // namespace tessix
