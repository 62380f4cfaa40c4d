// A replace killed at any system call that writes the archive or its
// journal, or makes them durable (strace injects SIGKILL at each such call
// in turn): the next run mends the archive to each image wholly old or
// wholly new, every image the killed run reported replaced new, every byte
// outside the images unchanged; and -u then gives the archive of before.
// An input/output error at any read, write or sync of the files a replace
// reads and writes leaves no image part old, part new: the run puts the
// old bytes back, or says the next run will, which it then does.
// And one run at a time: while a menu waits on a terminal, a second run
// that would write the archive is refused, and -l lists beside it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/image_area.h"
#include "gen/archive_builder.h"
#include "support/external_tools.h"
#include "support/memory_stream.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/terminal_run.h"

namespace tessix {
namespace {

using test::ProgramResult;
using test::TempDir;
using Bytes = std::vector<uint8_t>;

// The first image moves in several writes (rows of 60000 bytes, blocks of
// four), the others in one each; 24 and 8 bits, which both formats take.
gen::GenArchive pictures(uint32_t seed) {
  return gen::archiveOf({gen::drawnImage("WIDE", 20000, 12, 24, 0, seed),
                         gen::drawnImage("SKY", 16, 4, 8, 16, seed + 1),
                         gen::drawnImage("DASH", 5, 3, 24, 0, seed + 2)});
}

bool sameArea(const Bytes& a, const Bytes& b, uint64_t from, uint64_t to) {
  return std::equal(a.begin() + static_cast<int64_t>(from), a.begin() + static_cast<int64_t>(to),
                    b.begin() + static_cast<int64_t>(from));
}

ProgramResult runIn(const TempDir& dir, const std::vector<std::string>& args) {
  test::ProgramRun r;
  r.args = args;
  r.cwd = dir.path();
  return test::runTessix(r);
}

// LeakSanitizer can't work under a tracer: a sanitized tessix runs under
// strace without it (the variable means nothing to other builds).
const char* const kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";

bool killed(const ProgramResult& r) {
  return r.termSignal == SIGKILL || r.exitStatus == 128 + SIGKILL;
}

TEST(JournalCut, AReplaceKilledAtAnyCallIsMendedByTheNextRunAndTakenBackByU) {
  const std::string strace = test::findProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (test::underValgrind()) GTEST_SKIP() << "strace and Valgrind both trace the program";
  TempDir dir;
  const Bytes before = gen::buildArchive(pictures(1));
  const Bytes after = gen::buildArchive(pictures(2));
  BfaCatalog catalog;
  MemoryStream bytes(before);
  bfaGetData(catalog, bytes);
  std::vector<ImageArea> areas;
  for (int i = 0; i < catalog.mainHdr.numRecs; ++i) {
    areas.push_back(imageArea(catalog, i, packedImageLen(catalog.recHdr[static_cast<size_t>(i)])));
  }
  ASSERT_TRUE(gen::writeFile(dir.file("new.bfa"), after));
  ASSERT_EQ(runIn(dir, {"-a", "-Oimages", "new"}).exitStatus, 0);
  ASSERT_EQ(runIn(dir, {"-ap", "-Oimages", "new"}).exitStatus, 0);

  const std::string archive = dir.file("old.bfa");
  const std::string folder = dir.file("old.bfa.undo");
  const std::string journal = folder + "/00000001";
  std::map<std::string, size_t> kills;
  for (const bool pcx : {false, true}) {
    for (const std::string call :
         {"write", "pwrite64", "fsync", "fdatasync", "rename", "unlink", "unlinkat"}) {
      for (size_t when = 1;; ++when) {
        SCOPED_TRACE(std::string(pcx ? "PCX" : "BMP") + ", SIGKILL at " + call + " call " +
                     std::to_string(when));
        ASSERT_LT(when, 500u) << "the run never got past the calls";
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(gen::writeFile(archive, before));
        test::ProgramRun r;
        r.args = {"-f", "-qq",
                  "-E", kNoLeakCheck,
                  "-o", "/dev/null",
                  "-P", archive,
                  "-P", journal,
                  "-P", folder,
                  "-e", "trace=" + call,
                  "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(when),
                  "--"};
        for (const std::string& word :
             test::tessixCommand({pcx ? "-arp" : "-ar", "-Rimages", "old"})) {
          r.args.push_back(word);
        }
        r.cwd = dir.path();
        const ProgramResult cut = test::runProgram(strace, r);
        ASSERT_FALSE(cut.timedOut);
        if (!killed(cut)) {
          // Past the last such call: the run went through.
          ASSERT_EQ(cut.exitStatus, 0) << cut.out << cut.err;
          ASSERT_EQ(test::readFileBytes(archive), after);
          break;
        }
        ++kills[call];
        // The next run that opens the archive for update mends it.
        const ProgramResult next = runIn(dir, {"-a", "-Oout", "old"});
        ASSERT_EQ(next.exitStatus, 0) << next.out;
        const Bytes now = test::readFileBytes(archive);
        ASSERT_EQ(now.size(), before.size());
        uint64_t from = 0;
        for (size_t i = 0; i < areas.size(); ++i) {
          const ImageArea& a = areas[i];
          const std::string& name = catalog.bfaHdr[i].name;
          const bool isNew = sameArea(now, after, a.palOff, a.end());
          EXPECT_TRUE(isNew || sameArea(now, before, a.palOff, a.end()))
              << name << " is part old, part new";
          if (cut.out.find("Replaced: " + name + " ") != std::string::npos) {
            EXPECT_TRUE(isNew) << name << " was reported replaced";
          }
          EXPECT_TRUE(sameArea(now, before, from, a.palOff)) << "a byte before " << name;
          from = a.end();
        }
        EXPECT_TRUE(sameArea(now, before, from, now.size())) << "a byte after the images";
        const ProgramResult undo = runIn(dir, {"-u", "old"});
        EXPECT_EQ(undo.exitStatus, 0) << undo.out;
        EXPECT_EQ(test::readFileBytes(archive), before) << "-u gives the archive of before\n"
                                                        << next.out << undo.out;
      }
    }
  }
  // The calls that write and make durable struck, whichever the host uses.
  EXPECT_GT(kills["write"] + kills["pwrite64"], 6u);
  EXPECT_GT(kills["fsync"] + kills["fdatasync"], 6u);
}

// The lines of strace's log: how many calls it saw.
size_t linesOf(const std::string& path) {
  const Bytes log = test::readFileBytes(path);
  return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
}

TEST(JournalCut, AnInputOutputErrorAtAnyCallLeavesNoImageMixed) {
  const std::string strace = test::findProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (test::underValgrind()) GTEST_SKIP() << "strace and Valgrind both trace the program";
  TempDir dir;
  const Bytes before = gen::buildArchive(pictures(1));
  const Bytes after = gen::buildArchive(pictures(2));
  BfaCatalog catalog;
  MemoryStream bytes(before);
  bfaGetData(catalog, bytes);
  ASSERT_TRUE(gen::writeFile(dir.file("new.bfa"), after));
  ASSERT_EQ(runIn(dir, {"-a", "-Oimages", "new"}).exitStatus, 0);
  ASSERT_EQ(runIn(dir, {"-ap", "-Oimages", "new"}).exitStatus, 0);
  const std::string archive = dir.file("old.bfa");
  const std::string folder = dir.file("old.bfa.undo");
  size_t putBack = 0;
  size_t leftForNextRun = 0;
  for (const bool pcx : {false, true}) {
    const std::string ext = pcx ? ".pcx" : ".bmp";
    std::vector<std::string> paths{archive, folder + "/00000001"};
    for (int i = 0; i < catalog.mainHdr.numRecs; ++i) {
      paths.push_back(dir.file("images/" + catalog.bfaHdr[static_cast<size_t>(i)].name + ext));
    }
    for (const std::string call : {"read", "pread64", "write", "pwrite64", "fdatasync"}) {
      // strace's options, with the injection when there is one.
      const auto traced = [&](const std::string& inject) {
        test::ProgramRun r;
        r.args = {"-f", "-qq", "-o", dir.file("calls"), "-E", kNoLeakCheck, "-e", "trace=" + call};
        for (const std::string& path : paths) {
          r.args.push_back("-P");
          r.args.push_back(path);
        }
        if (!inject.empty()) r.args.push_back("-e");
        if (!inject.empty()) r.args.push_back(inject);
        r.args.push_back("--");
        for (const std::string& word :
             test::tessixCommand({pcx ? "-arp" : "-ar", "-Rimages", "old"})) {
          r.args.push_back(word);
        }
        r.cwd = dir.path();
        std::filesystem::remove_all(folder);
        EXPECT_TRUE(gen::writeFile(archive, before));
        return test::runProgram(strace, r);
      };
      ASSERT_EQ(traced("").exitStatus, 0);
      const size_t calls = linesOf(dir.file("calls"));
      for (size_t when = 1; when <= calls; ++when) {
        SCOPED_TRACE(std::string(pcx ? "PCX" : "BMP") + ", EIO at " + call + " call " +
                     std::to_string(when) + " of " + std::to_string(calls));
        const ProgramResult failed =
            traced("inject=" + call + ":error=EIO:when=" + std::to_string(when));
        ASSERT_FALSE(failed.timedOut);
        ASSERT_TRUE(failed.exitStatus == 0 || failed.exitStatus == 1) << failed.out << failed.err;
        if (failed.exitStatus == 1) {
          EXPECT_TRUE(failed.out.find("\nError: ") != std::string::npos) << failed.out;
        }
        if (failed.out.ends_with(" (the image's old bytes were put back)\n")) ++putBack;
        const bool nextRunMends =
            failed.out.ends_with(" (the old bytes could not be put back: the next run will)\n");
        if (nextRunMends) {
          ++leftForNextRun;
          const ProgramResult next = runIn(dir, {"-a", "-Oout", "old"});
          EXPECT_NE(next.out.find("\nRestored: "), std::string::npos) << next.out;
        }
        const Bytes now = test::readFileBytes(archive);
        ASSERT_EQ(now.size(), before.size());
        for (int i = 0; i < catalog.mainHdr.numRecs; ++i) {
          const ImageArea a =
              imageArea(catalog, i, packedImageLen(catalog.recHdr[static_cast<size_t>(i)]));
          const std::string& name = catalog.bfaHdr[static_cast<size_t>(i)].name;
          const bool isNew = sameArea(now, after, a.palOff, a.end());
          EXPECT_TRUE(isNew || sameArea(now, before, a.palOff, a.end()))
              << name << " is part old, part new\n"
              << failed.out;
          if (failed.out.find("Replaced: " + name + " ") != std::string::npos) {
            EXPECT_TRUE(isNew) << name << " was reported replaced";
          }
        }
      }
    }
  }
  EXPECT_GT(putBack, 0u) << "no failure struck while an image was being written";
}

TEST(JournalCut, ASecondRunThatWouldWriteTheArchiveIsRefusedWhileOneHoldsIt) {
  if (!test::haveScreenEmulator()) GTEST_SKIP() << "python3-pyte is not installed";
  TempDir dir;
  const Bytes before = gen::buildArchive(pictures(1));
  ASSERT_TRUE(gen::writeFile(dir.file("old.bfa"), before));
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("old")));
  test::TerminalRun menu({"-r", "old"}, dir.path());
  ASSERT_TRUE(menu.started());
  ASSERT_TRUE(menu.waitForScreen(test::kKeysLine, test::kWait * test::timeoutScale()))
      << menu.output();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-ar", "old"}, std::vector<std::string>{"-a", "-Oout", "old"},
        std::vector<std::string>{"-u", "old"}}) {
    const ProgramResult second = runIn(dir, args);
    EXPECT_EQ(second.exitStatus, 1) << args[0];
    EXPECT_EQ(second.out,
              "\nError: main() Locking file: old.bfa is in use by another tessix run\n");
  }
  const ProgramResult list = runIn(dir, {"-l", "old"});
  EXPECT_EQ(list.exitStatus, 0);
  EXPECT_NE(list.out.find("WIDE"), std::string::npos) << list.out;
  menu.type("\x1b");
  EXPECT_EQ(menu.wait(test::kWait * test::timeoutScale()).exitStatus, 0);
  // Once it ended, the archive is free.
  EXPECT_EQ(runIn(dir, {"-a", "-Oout", "old"}).exitStatus, 0);
  EXPECT_EQ(test::readFileBytes(dir.file("old.bfa")), before);
}

}  // namespace
}  // namespace tessix
