// The host file stream does its own buffering (reads ahead, reads behind on
// a walk backwards, moves large blocks straight through): whatever the mix
// of moves, it must give the bytes a plain byte array gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/file_system.h"
#include "support/memory_stream.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

constexpr size_t kBig = 700 * 1024;  // longer than the stream's buffer

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Runs the same random moves on the file and on a memory stream.
void compareWithMemory(uint32_t seed, OpenMode mode) {
  test::TempDir dir;
  const std::vector<uint8_t> start = pattern(kBig, seed);
  test::writeFileBytes(dir.file("f"), start);
  auto fs = makeHostFileSystem();
  auto file = fs->open(dir.file("f"), mode);
  ASSERT_NE(file, nullptr);
  MemoryStream model(mode == OpenMode::WriteTruncate ? std::vector<uint8_t>{} : start);

  std::mt19937 rng(seed * 7 + 1);
  const size_t sizes[] = {1, 7, 2048, 65535, 65536, 131072, 262143, 262144, 300000};
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    const size_t n = sizes[rng() % std::size(sizes)];
    // A file opened to be written can't be read, one opened to be read
    // can't be written.
    const uint32_t op = mode == OpenMode::WriteTruncate ? 3 + rng() % 2 : rng() % 5;
    switch (op) {
      case 0: {  // a walk backwards by blocks
        const int64_t at = static_cast<int64_t>(rng() % (kBig + 1000));
        ASSERT_EQ(file->seek(at, Whence::Start), model.seek(at, Whence::Start));
        for (int k = 0; k < 4 && at - static_cast<int64_t>(n) * (k + 1) >= 0; ++k) {
          const int64_t back = at - static_cast<int64_t>(n) * (k + 1);
          ASSERT_TRUE(file->seek(back, Whence::Start));
          ASSERT_TRUE(model.seek(back, Whence::Start));
          std::vector<uint8_t> a(n), b(n);
          ASSERT_EQ(file->read(a), model.read(b));
          ASSERT_EQ(a, b);
        }
        break;
      }
      case 1:
      case 2: {
        std::vector<uint8_t> a(n), b(n);
        const size_t got = file->read(a);
        ASSERT_EQ(got, model.read(b));
        a.resize(got);
        b.resize(got);
        ASSERT_EQ(a, b);
        break;
      }
      case 3: {
        if (mode == OpenMode::Read) break;
        const std::vector<uint8_t> bytes = pattern(n, static_cast<uint32_t>(step));
        ASSERT_EQ(file->write(bytes), model.write(bytes));
        break;
      }
      default: {
        const int64_t off = static_cast<int64_t>(rng() % 4000) - 2000;
        ASSERT_EQ(file->seek(off, Whence::Current), model.seek(off, Whence::Current));
        break;
      }
    }
    ASSERT_EQ(file->tell(), model.tell());
    ASSERT_EQ(file->size(), model.size());
  }
  ASSERT_TRUE(file->close());
  EXPECT_EQ(test::readFileBytes(dir.file("f")), model.bytes());
}

TEST(FileStream, GivesTheBytesOfAPlainArray) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    compareWithMemory(seed, OpenMode::Update);
    compareWithMemory(seed + 100, OpenMode::Read);
    compareWithMemory(seed + 200, OpenMode::WriteTruncate);
  }
}

TEST(FileStream, ReadsAfterWritesSeeTheNewBytes) {
  test::TempDir dir;
  test::writeFileBytes(dir.file("f"), std::vector<uint8_t>(100, 1));
  auto s = makeHostFileSystem()->open(dir.file("f"), OpenMode::Update);
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> got(100);
  ASSERT_TRUE(s->readAll(got));  // the buffer now holds the old bytes
  ASSERT_TRUE(s->seek(10, Whence::Start));
  ASSERT_TRUE(s->writeAll(std::vector<uint8_t>(5, 9)));
  ASSERT_TRUE(s->seek(8, Whence::Start));
  std::vector<uint8_t> four(4);
  ASSERT_TRUE(s->readAll(four));
  EXPECT_EQ(four, (std::vector<uint8_t>{1, 1, 9, 9}));
  ASSERT_TRUE(s->seek(0, Whence::End));
  ASSERT_TRUE(s->writeAll(std::vector<uint8_t>(3, 7)));
  EXPECT_EQ(s->size(), 103);
  EXPECT_FALSE(s->seek(-104, Whence::End));
  EXPECT_EQ(s->tell(), 103) << "a refused move leaves the position";
  EXPECT_TRUE(s->close());
  EXPECT_EQ(test::readFileBytes(dir.file("f")).size(), 103u);
}

}  // namespace
}  // namespace tessix
