// tessix.exe keeping the old bytes of what it replaces in the undo folder:
// -u gives the archive back byte for byte and removes the folder, and a
// replace cut short (its journal written here as a run leaves it when it
// is killed half-way through an image) is mended by the next run, first.
// One run at a time: while another process holds the archive's lock (the
// one byte far past its end), tessix.exe refuses to write it, lists it all
// the same, and leaves every byte; once let go, it replaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "journal/archive_lock.h"
#include "journal/area_sums.h"
#include "journal/journal_writer.h"
#include "platform/file_system.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "windows_test_util.h"

namespace tessix::test {
namespace {

using Bytes = std::vector<uint8_t>;
using gen::drawnImage;
using gen::GenArchive;

// sky 8-bit, dash 24-bit, in other pictures for each seed.
GenArchive twoImages(uint32_t seed) {
  GenArchive archive;
  archive.images.push_back(drawnImage("sky", 13, 9, 8, 256, seed));
  archive.images.push_back(drawnImage("dash", 5, 3, 24, 0, seed + 1));
  return archive;
}

ProgramResult run(const TempDir& dir, std::vector<std::string> args) {
  ProgramRun r;
  r.args = std::move(args);
  r.cwd = dir.path();
  return runTessix(r);
}

TEST(WindowsUndo, AReplaceIsTakenBackByteForByte) {
  TempDir dir;
  writeArchive(winPath(dir, "other.bfa"), twoImages(7));
  ASSERT_EQ(run(dir, {"-aOimg", "other"}).exitStatus, 0);
  const Bytes before = gen::buildArchive(twoImages(1));
  writeFileBytes(winPath(dir, "cars.bfa"), before);

  const ProgramResult replaced = run(dir, {"-aRimg", "cars"});
  ASSERT_EQ(replaced.exitStatus, 0) << replaced.out;
  ASSERT_EQ(replaced.out, crlf("\nReplaced: sky with img\\sky.bmp\nReplaced: dash with "
                               "img\\dash.bmp\n"));
  ASSERT_NE(readFileBytes(winPath(dir, "cars.bfa")), before);
  auto fs = makeHostFileSystem();
  EXPECT_TRUE(fs->exists(winPath(dir, "cars.bfa.undo\\00000001")));

  const ProgramResult listed = run(dir, {"-l", "cars"});
  EXPECT_NE(listed.out.find(crlf("\nUndo: 1 run can be taken back with -u (cars.bfa.undo)\n")),
            std::string::npos)
      << listed.out;

  const ProgramResult undone = run(dir, {"-u", "cars"});
  EXPECT_EQ(undone.exitStatus, 0);
  EXPECT_EQ(undone.out.rfind("\r\nTaken back: dash (replaced ", 0), 0u) << undone.out;
  EXPECT_NE(undone.out.find(")\r\nTaken back: sky (replaced "), std::string::npos) << undone.out;
  EXPECT_EQ(readFileBytes(winPath(dir, "cars.bfa")), before);
  EXPECT_FALSE(fs->exists(winPath(dir, "cars.bfa.undo")));

  const ProgramResult nothing = run(dir, {"-u", "cars"});
  EXPECT_EQ(nothing.out, crlf("\nNothing to take back for cars.bfa\n"));
}

TEST(WindowsUndo, AReplaceCutShortIsMendedByTheNextRun) {
  TempDir dir;
  const Bytes before = gen::buildArchive(twoImages(1));
  const Bytes after = gen::buildArchive(twoImages(7));
  const std::string archivePath = winPath(dir, "cars.bfa");
  writeFileBytes(archivePath, before);
  auto fs = makeHostFileSystem();

  // sky's old bytes kept, half its new bytes written, then the run was killed.
  {
    LockedArchive locked(fs->open(archivePath, OpenMode::Update), archivePath);
    Stream* archive = &locked.stream();
    BfaCatalog catalog;
    bfaGetData(catalog, *archive);
    const ImageArea a = imageArea(catalog, 0);
    ASSERT_TRUE(fs->makeDirectory(winPath(dir, "cars.bfa.undo")));
    auto journal = fs->open(winPath(dir, "cars.bfa.undo\\00000001"), OpenMode::CreateNew);
    ASSERT_NE(journal, nullptr);
    JournalWriter w(*journal, locked.lock());
    ASSERT_TRUE(w.writeHeader({1773480400, before.size()}));
    const uint32_t rows = catalog.recHdr[0].ySize;
    const auto rowLen = static_cast<uint32_t>(a.pixLen / rows);
    AreaSummer sums({a.palLen, rowLen, rows});
    sums.add(std::span(after).subspan(a.palOff, static_cast<size_t>(a.palLen + a.pixLen)));
    ASSERT_TRUE(w.beginImage(
        {0, "sky", a.palOff, a.palLen + a.pixLen, static_cast<uint32_t>(a.palLen), rowLen, rows},
        sums.sums()));
    ASSERT_EQ(w.copyOldBytes(*archive), OldBytesKept::Kept);
    ASSERT_TRUE(w.endImage());
    ASSERT_TRUE(w.makeDurable());
    ASSERT_TRUE(archive->seek(static_cast<int64_t>(a.palOff), Whence::Start));
    const auto half = static_cast<int64_t>((a.palLen + a.pixLen) / 2);
    ASSERT_TRUE(archive->writeAll(std::span(after).subspan(a.palOff, static_cast<size_t>(half))));
    ASSERT_TRUE(journal->close());
    ASSERT_TRUE(archive->close());
  }
  ASSERT_NE(readFileBytes(archivePath), before);

  const ProgramResult listed = run(dir, {"-l", "cars"});
  EXPECT_NE(listed.out.find(crlf("\nUndo: a replace of sky was cut short; the next run without -l "
                                 "puts its old bytes back\n")),
            std::string::npos)
      << listed.out;
  ASSERT_NE(readFileBytes(archivePath), before) << "-l writes nothing";

  const ProgramResult mended = run(dir, {"-aOout", "cars"});
  EXPECT_EQ(mended.exitStatus, 0);
  EXPECT_EQ(mended.out.rfind(crlf("\nRestored: sky from cars.bfa.undo (a replace of it was cut "
                                  "short)\nOutput: out\\sky.bmp"),
                             0),
            0u)
      << mended.out;
  EXPECT_EQ(readFileBytes(archivePath), before);
  // Nothing of that run was finished: its journal and the folder are gone.
  EXPECT_FALSE(fs->exists(winPath(dir, "cars.bfa.undo")));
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
