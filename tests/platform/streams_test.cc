// The streams under every converter: the memory stream the tests use and
// the host file stream, whose failed writes must show at flush and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/file_system.h"
#include "support/memory_stream.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

TEST(MemoryStream, ReadsWritesAndSeeks) {
  MemoryStream s({1, 2, 3, 4, 5});
  std::array<uint8_t, 3> three{};
  EXPECT_TRUE(s.readAll(three));
  EXPECT_EQ(three, (std::array<uint8_t, 3>{1, 2, 3}));
  // The short read still consumes the two bytes it finds, which is why tell() gives 5 next and not
  // 3.
  EXPECT_FALSE(s.readAll(three)) << "only two bytes were left";
  EXPECT_EQ(s.tell(), 5);

  // Four back from the end of 5 bytes is offset 1. The write covers offsets 1 and 2, the seek
  // skips offset 3 (the 4 survives), and the second write fills offset 4 and adds offset 5, making
  // 6 bytes.
  EXPECT_TRUE(s.seek(-4, Whence::End));
  const std::array<uint8_t, 2> two{9, 8};
  EXPECT_TRUE(s.writeAll(two));
  EXPECT_TRUE(s.seek(1, Whence::Current));
  EXPECT_TRUE(s.writeAll(two));  // grows past the end
  EXPECT_EQ(s.bytes(), (std::vector<uint8_t>{1, 9, 8, 4, 9, 8}));
  EXPECT_FALSE(s.seek(-1, Whence::Start));
  EXPECT_EQ(s.size(), 6);
}

TEST(MemoryStream, FailsWritesAndCloseOnDemand) {
  MemoryStream s;
  s.failWritesAfter(3);
  const std::array<uint8_t, 5> five{1, 2, 3, 4, 5};
  EXPECT_EQ(s.write(five), 3u);
  EXPECT_FALSE(s.writeAll(five));
  // Running into the write limit does not make close() fail; only failFlush() does. The stream
  // still answers calls after this close.
  EXPECT_TRUE(s.close());
  s.failFlush();
  EXPECT_FALSE(s.flush());
  EXPECT_FALSE(s.close());
}

TEST(HostFileSystem, OpensExistingFilesOnlyInUpdateMode) {
  test::TempDir dir;
  auto fs = makeHostFileSystem();
  // Update is tried before the exists() check, so a file created by that open would be caught
  // there.
  EXPECT_EQ(fs->open(dir.file("none.bfa"), OpenMode::Update), nullptr);
  EXPECT_EQ(fs->open(dir.file("none.bfa"), OpenMode::Read), nullptr);
  EXPECT_FALSE(fs->exists(dir.file("none.bfa"))) << "update never creates";
  EXPECT_EQ(fs->open(dir.path(), OpenMode::Read), nullptr) << "a directory is no file";

  test::writeFileBytes(dir.file("a.bfa"), {1, 2, 3, 4});
  {
    auto s = fs->open(dir.file("a.bfa"), OpenMode::Update);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size(), 4);
    EXPECT_TRUE(s->seek(1, Whence::Start));
    const std::array<uint8_t, 1> seven{7};
    EXPECT_TRUE(s->writeAll(seven));
    // Closing comes before the file is read back by path, since written bytes may still sit in the
    // stream's buffer.
    EXPECT_TRUE(s->close());
  }
  EXPECT_EQ(test::readFileBytes(dir.file("a.bfa")), (std::vector<uint8_t>{1, 7, 3, 4}))
      << "update neither truncates nor moves other bytes";

  EXPECT_TRUE(fs->isDirectory(dir.path()));
  EXPECT_FALSE(fs->isDirectory(dir.file("a.bfa")));
  EXPECT_TRUE(fs->makeDirectory(dir.file("new")));
  EXPECT_FALSE(fs->makeDirectory(dir.file("new")));
  auto names = fs->list(dir.path());
  // Directory order is not fixed, so the names are sorted before comparing; they come without the
  // directory's path.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.bfa", "new"}));
}

TEST(HostFileSystem, WriteErrorShowsAtFlushAndClose) {
  // On Linux this device accepts an open but fails each write with "no space left".
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto fs = makeHostFileSystem();
  auto s = fs->open("/dev/full", OpenMode::Update);
  ASSERT_NE(s, nullptr);
  // Few enough bytes to stay in the buffer, so write() reports full success before the device
  // refuses them.
  const std::vector<uint8_t> bytes(100, 0x5A);
  EXPECT_EQ(s->write(bytes), bytes.size()) << "buffered, so the error shows later";
  EXPECT_FALSE(s->flush());
  // The failure is reported again here although flush() already returned it, so a caller that
  // checks only close() still learns of the loss.
  EXPECT_FALSE(s->close());
  EXPECT_TRUE(s->close()) << "a closed stream closes again without complaint";
}

}  // namespace
}  // namespace tessix
