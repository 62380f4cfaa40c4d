// One run at a time on Windows: while another process holds the archive's
// lock (the one byte far past its end), tessix.exe refuses to write it,
// lists it all the same, and leaves every byte; once let go, it replaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "windows_test_util.h"

namespace tessix::test {
namespace {

using Bytes = std::vector<uint8_t>;

gen::GenArchive twoImages(uint32_t seed) {
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("sky", 13, 9, 8, 256, seed));
  archive.images.push_back(gen::drawnImage("dash", 5, 3, 24, 0, seed + 1));
  return archive;
}

ProgramResult run(const TempDir& dir, std::vector<std::string> args) {
  ProgramRun r;
  r.args = std::move(args);
  r.cwd = dir.path();
  return runTessix(r);
}

TEST(WindowsArchiveLock, AnArchiveHeldByAnotherProcessIsNotWritten) {
  TempDir dir;
  writeArchive(winPath(dir, "other.bfa"), twoImages(7));
  ASSERT_EQ(run(dir, {"-aOimg", "other"}).exitStatus, 0);
  const Bytes before = gen::buildArchive(twoImages(1));
  writeFileBytes(winPath(dir, "cars.bfa"), before);

  auto fs = makeHostFileSystem();
  auto holder = fs->open(winPath(dir, "cars.bfa"), OpenMode::Update);
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(holder->lock(), LockResult::Taken);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-aRimg", "cars"}, std::vector<std::string>{"-u", "cars"}}) {
    const ProgramResult refused = run(dir, args);
    EXPECT_EQ(refused.exitStatus, 1) << args[0];
    EXPECT_EQ(refused.out,
              crlf("\nError: main() Locking file: cars.bfa is in use by another tessix run\n"));
  }
  const ProgramResult listed = run(dir, {"-l", "cars"});
  EXPECT_EQ(listed.exitStatus, 0) << listed.out;
  EXPECT_NE(listed.out.find("sky"), std::string::npos) << listed.out;
  EXPECT_EQ(readFileBytes(winPath(dir, "cars.bfa")), before);
  EXPECT_FALSE(fs->exists(winPath(dir, "cars.bfa.undo")));

  ASSERT_TRUE(holder->close());
  const ProgramResult replaced = run(dir, {"-aRimg", "cars"});
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.out;
  EXPECT_NE(readFileBytes(winPath(dir, "cars.bfa")), before);
}

}  // namespace
}  // namespace tessix::test
