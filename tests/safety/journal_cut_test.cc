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
// At the journal's edges: a check run of every kind, under strace, makes no
// call that could write (no open for writing or creating, no write but to
// standard output and error, no rename, unlink, mkdir, truncate or lock); a
// check of a take-back beside a menu session that holds the archive and
// writes its journal changes neither; a replace through a second name (a
// hard link) is not undone by the first name's cut run; and on a full file
// system (a small tmpfs, root only) a plain -u takes a run back, while -f,
// which needs room for the bytes it keeps, leaves the image alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "gen/archive_builder.h"
#include "png/png_files.h"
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

ProgramResult runAt(const std::string& cwd, const std::vector<std::string>& args) {
  test::ProgramRun r;
  r.args = args;
  r.cwd = cwd;
  return test::runTessix(r);
}
ProgramResult runIn(const TempDir& dir, const std::vector<std::string>& args) {
  return runAt(dir.path(), args);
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
    areas.push_back(imageArea(catalog, i));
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
        ASSERT_TRUE(failed.exitStatus == 0 || failed.exitStatus == 1 || failed.exitStatus == 3)
            << failed.out << failed.err;
        if (failed.exitStatus == 1) {
          EXPECT_TRUE(failed.out.find("\nError: ") != std::string::npos) << failed.out;
        }
        // 3: an image refused, its old bytes not kept.
        EXPECT_EQ(failed.exitStatus == 3,
                  failed.out.find("\nNOT replaced: ") != std::string::npos &&
                      failed.out.find("\nError: ") == std::string::npos)
            << failed.out;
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
          const ImageArea a = imageArea(catalog, i);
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

// Image files of the pictures of `seed` in folder `dir`, as BMP, PCX and
// PNG, written by tessix itself from an archive of them.
void writeFilesOf(const TempDir& dir, const gen::GenArchive& source, const std::string& folder) {
  ASSERT_TRUE(gen::writeFile(dir.file("src.bfa"), gen::buildArchive(source)));
  for (const char* format : {"-a", "-ap", "-ag"}) {
    ASSERT_EQ(runIn(dir, {format, "-O" + folder, "src"}).exitStatus, 0) << format;
  }
}

#if TESSIX_HAVE_PNG

// The PNG files of folder `from`, interlaced, in folder `to`: an
// interlaced file's rows are put together before the first is given.
void interlacedFilesOf(const TempDir& dir, const std::string& from, const std::string& to) {
  std::filesystem::create_directory(dir.file(to));
  for (const char* name : {"WIDE", "SKY", "DASH"}) {
    const std::string file = std::string("/").append(name).append(".png");
    const test::ReadBack back = test::readWithTessix(test::readFileBytes(dir.file(from + file)));
    ASSERT_EQ(back.stage, test::ReadStage::Done) << name;
    test::RawPng png{back.header, back.palette, back.rows};
    png.header.interlaced = true;
    ASSERT_TRUE(gen::writeFile(dir.file(to + file), test::handMadePng(png)));
  }
}

// The calls in an strace log that could change a file: each line that does.
// Writes to standard output and error count for nothing, nor those to a
// pipe the program made (the sanitizers' runtime tests memory through one).
std::vector<std::string> writingCalls(const std::string& log) {
  const std::set<std::string> opens{"open", "openat", "openat2"};
  const std::set<std::string> writes{"write", "pwrite64", "writev", "pwritev", "pwritev2"};
  const std::set<std::string> changes{"creat",   "rename",    "renameat", "renameat2",
                                      "unlink",  "unlinkat",  "rmdir",    "mkdir",
                                      "mkdirat", "ftruncate", "truncate", "flock",
                                      "link",    "linkat",    "symlink",  "symlinkat"};
  std::set<std::string> harmless{"1", "2"};
  const auto has = [](const std::string& line, const char* word) {
    return line.find(word) != std::string::npos;
  };
  std::vector<std::string> found;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    // "PID name(args) = result", the PID there with -f.
    const size_t paren = line.find('(');
    if (paren == std::string::npos) continue;
    const size_t space = line.rfind(' ', paren);
    const std::string name = line.substr(space == std::string::npos ? 0 : space + 1,
                                         paren - (space == std::string::npos ? 0 : space + 1));
    const std::string args = line.substr(paren + 1);
    if (name == "pipe" || name == "pipe2") {
      const size_t comma = args.find(',');
      harmless.insert(args.substr(1, comma - 1));
      harmless.insert(args.substr(comma + 2, args.find(']') - comma - 2));
      continue;
    }
    const bool writing =
        (opens.count(name) != 0 &&
         (has(args, "O_WRONLY") || has(args, "O_RDWR") || has(args, "O_CREAT"))) ||
        (writes.count(name) != 0 && harmless.count(args.substr(0, args.find(','))) == 0) ||
        changes.count(name) != 0 ||
        (name == "fcntl" && (has(args, "F_SETLK") || has(args, "F_OFD_SETLK")));
    if (writing) found.push_back(line);
  }
  return found;
}

TEST(JournalEdges, CheckRunsOfEveryKindMakeNoWritingCall) {
  const std::string strace = test::findProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (test::underValgrind()) GTEST_SKIP() << "strace and Valgrind both trace the program";
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("old.bfa"), gen::buildArchive(pictures(1))));
  writeFilesOf(dir, pictures(2), "old");
  // A run kept to take back, and files that would change every image again.
  ASSERT_EQ(runIn(dir, {"-ar", "old"}).exitStatus, 0);
  writeFilesOf(dir, pictures(3), "images");
  interlacedFilesOf(dir, "images", "laced");
  const Bytes archive = test::readFileBytes(dir.file("old.bfa"));
  const Bytes journal = test::readFileBytes(dir.file("old.bfa.undo/00000001"));

  struct Kind {
    std::vector<std::string> args;
    std::string keys;
    const char* says;
  };
  const Kind kinds[] = {
      {{"-anr", "old"}, "", "\nUnchanged: WIDE"},
      {{"-anRimages", "old"}, "", "\nWould replace: WIDE"},
      {{"-anpRimages", "old"}, "", "\nWould replace: WIDE"},
      {{"-angRimages", "old"}, "", "\nWould replace: WIDE"},
      {{"-angRlaced", "old"}, "", "\nWould replace: WIDE"},
      {{"-ankRimages", "old"}, "", "\nWould replace: WIDE"},
      {{"-nRimages", "old"}, "b1\x1b", "Would replace: SKY"},  // the menu
      {{"-nu", "old"}, "", "\nWould take back: DASH"},
      {{"-nuf", "old"}, "", "\nWould take back: DASH"},
  };
  for (const Kind& k : kinds) {
    std::string what;
    for (const std::string& a : k.args) what += a + " ";
    SCOPED_TRACE(what);
    test::ProgramRun r;
    r.args = {"-f",
              "-qq",
              "-o",
              dir.file("calls"),
              "-E",
              kNoLeakCheck,
              "-e",
              "trace=pipe,pipe2,open,openat,openat2,creat,write,pwrite64,writev,pwritev,pwritev2,"
              "rename,"
              "renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,ftruncate,truncate,flock,"
              "fcntl,link,linkat,symlink,symlinkat",
              "--"};
    for (const std::string& word : test::tessixCommand(k.args)) r.args.push_back(word);
    r.cwd = dir.path();
    r.input = k.keys;
    const ProgramResult result = test::runProgram(strace, r);
    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 3) << result.out << result.err;
    EXPECT_NE(result.out.find(k.says), std::string::npos) << result.out;
    EXPECT_EQ(writingCalls(dir.file("calls")), std::vector<std::string>{});
    EXPECT_EQ(test::readFileBytes(dir.file("old.bfa")), archive);
    EXPECT_EQ(test::readFileBytes(dir.file("old.bfa.undo/00000001")), journal);
  }
  // The log does see the calls that write: a real run's.
  test::ProgramRun real;
  real.args = {"-f", "-qq",        "-o", dir.file("calls"),
               "-E", kNoLeakCheck, "-e", "trace=openat,pwrite64,flock,fcntl",
               "--"};
  for (const std::string& word : test::tessixCommand({"-u", "old"})) real.args.push_back(word);
  real.cwd = dir.path();
  ASSERT_EQ(test::runProgram(strace, real).exitStatus, 0);
  EXPECT_FALSE(writingCalls(dir.file("calls")).empty());
}

#endif  // TESSIX_HAVE_PNG

TEST(JournalEdges, ACheckOfATakeBackBesideAMenuSessionChangesNothing) {
  if (!test::haveScreenEmulator()) GTEST_SKIP() << "python3-pyte is not installed";
  TempDir dir;
  const Bytes before = gen::buildArchive(pictures(1));
  ASSERT_TRUE(gen::writeFile(dir.file("old.bfa"), before));
  writeFilesOf(dir, pictures(2), "old");
  // The session replaces SKY and waits at the menu, its journal open.
  test::TerminalRun menu({"-r", "old"}, dir.path());
  ASSERT_TRUE(menu.started());
  ASSERT_TRUE(menu.waitForScreen(test::kKeysLine, test::kWait * test::timeoutScale()))
      << menu.output();
  menu.type("b");
  ASSERT_TRUE(
      menu.waitForScreen("Replaced: SKY with old/SKY.bmp", test::kWait * test::timeoutScale()))
      << menu.output();
  const Bytes archive = test::readFileBytes(dir.file("old.bfa"));
  const Bytes journal = test::readFileBytes(dir.file("old.bfa.undo/00000001"));
  ASSERT_NE(archive, before);

  const ProgramResult check = runIn(dir, {"-nu", "old"});
  EXPECT_EQ(check.exitStatus, 0) << check.out;
  EXPECT_EQ(check.out.rfind("\nWould take back: SKY (replaced ", 0), 0u) << check.out;
  EXPECT_EQ(test::readFileBytes(dir.file("old.bfa")), archive);
  EXPECT_EQ(test::readFileBytes(dir.file("old.bfa.undo/00000001")), journal);

  menu.type("\x1b");
  EXPECT_EQ(menu.wait(test::kWait * test::timeoutScale()).exitStatus, 0);
  // The next run, of any kind, takes nothing back that nobody asked for.
  const ProgramResult output = runIn(dir, {"-a", "-Oout", "old"});
  EXPECT_EQ(output.exitStatus, 0) << output.out;
  EXPECT_EQ(output.out.find("Taken back"), std::string::npos) << output.out;
  EXPECT_EQ(test::readFileBytes(dir.file("old.bfa")), archive);
  const ProgramResult undo = runIn(dir, {"-u", "old"});
  EXPECT_EQ(undo.out.rfind("\nTaken back: SKY (replaced ", 0), 0u) << undo.out;
  EXPECT_EQ(test::readFileBytes(dir.file("old.bfa")), before);
}

// demo.bfa and alias.bfa are one file: a replace through demo is killed in
// the middle of WIDE, a replace through alias (whose undo folder knows
// nothing of that) writes other pictures; the next run through demo finds
// WIDE holding bytes its journal does not know and leaves them.
TEST(JournalEdges, AReplaceThroughAHardLinkIsNotUndoneByTheOtherNamesCutRun) {
  const std::string strace = test::findProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (test::underValgrind()) GTEST_SKIP() << "strace and Valgrind both trace the program";
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("demo.bfa"), gen::buildArchive(pictures(1))));
  writeFilesOf(dir, pictures(2), "two");
  writeFilesOf(dir, pictures(3), "three");
  test::ProgramRun r;
  r.args = {"-f", "-qq",
            "-E", kNoLeakCheck,
            "-o", "/dev/null",
            "-P", dir.file("demo.bfa"),
            "-e", "trace=pwrite64",
            "-e", "inject=pwrite64:signal=KILL:when=3",
            "--"};
  for (const std::string& word : test::tessixCommand({"-aRtwo", "demo"})) r.args.push_back(word);
  r.cwd = dir.path();
  const ProgramResult cut = test::runProgram(strace, r);
  ASSERT_TRUE(killed(cut)) << cut.exitStatus << cut.out;
  ASSERT_EQ(cut.out.find("Replaced: WIDE"), std::string::npos) << cut.out;

  std::filesystem::create_hard_link(dir.file("demo.bfa"), dir.file("alias.bfa"));
  const ProgramResult other = runIn(dir, {"-aRthree", "alias"});
  ASSERT_EQ(other.exitStatus, 0) << other.out;
  ASSERT_NE(other.out.find("\nReplaced: WIDE with three/WIDE.bmp\n"), std::string::npos)
      << other.out;
  const Bytes replaced = test::readFileBytes(dir.file("demo.bfa"));
  EXPECT_EQ(replaced, gen::buildArchive(pictures(3)));

  const ProgramResult next = runIn(dir, {"-a", "-Oout", "demo"});
  EXPECT_EQ(next.exitStatus, 0) << next.out;
  EXPECT_EQ(next.out.rfind("\nNOT restored: WIDE - its bytes changed since the cut run\n", 0), 0u)
      << next.out;
  EXPECT_EQ(next.out.find("Restored:"), std::string::npos) << next.out;
  EXPECT_EQ(test::readFileBytes(dir.file("demo.bfa")), replaced) << "the second replace stays";
  EXPECT_TRUE(test::fileExists(dir.file("demo.bfa.undo/00000001"))) << "and the journal";
}

// A tmpfs of its own, mounted on a folder for as long as it lives.
class SmallDisk {
 public:
  SmallDisk(const std::string& at, const char* size) : at_(at) {
    std::filesystem::create_directory(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

  // Writes a file of blocks, then of single bytes, until nothing more fits.
  void fill() const {
    std::FILE* f = std::fopen((at_ + "/filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    while (std::fwrite(block.data(), 1, 1, f) == 1) {
    }
    std::fclose(f);
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

// The same layout with a DASH of 16*10: a journal that grew by its marks
// (60 bytes, say) at its end would need a page more of this tmpfs there.
gen::GenArchive fullDiskPictures(uint32_t seed) {
  gen::GenArchive a = pictures(seed);
  a.images[2] = gen::drawnImage("DASH", 16, 10, 24, 0, seed + 2);
  return a;
}

TEST(JournalEdges, ATakeBackNeedsNoRoomOnAFullDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs takes root";
  TempDir dir;
  const SmallDisk disk(dir.file("disk"), "size=8m");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string in = dir.file("disk");
  const Bytes before = gen::buildArchive(fullDiskPictures(1));
  ASSERT_TRUE(gen::writeFile(dir.file("disk/demo.bfa"), before));
  writeFilesOf(dir, fullDiskPictures(2), in + "/two");
  std::filesystem::remove(dir.file("src.bfa"));
  ASSERT_EQ(runAt(in, {"-aRtwo", "demo"}).exitStatus, 0);
  disk.fill();
  ASSERT_FALSE(gen::writeFile(in + "/one-more", Bytes(4096, 1))) << "the disk is full";
  const ProgramResult undo = runAt(in, {"-u", "demo"});
  EXPECT_EQ(undo.exitStatus, 0) << undo.out;
  EXPECT_EQ(undo.out.rfind("\nTaken back: DASH (replaced ", 0), 0u) << undo.out;
  EXPECT_EQ(test::readFileBytes(in + "/demo.bfa"), before);
  EXPECT_FALSE(test::fileExists(in + "/demo.bfa.undo"));

  // -f keeps the bytes an image holds now before it takes it back: on the
  // full disk it can't, and that image stays as it is.
  std::filesystem::remove(in + "/filler");
  ASSERT_EQ(runAt(in, {"-aRtwo", "demo"}).exitStatus, 0);
  // Another tool changes DASH's first pixel byte, in place.
  Bytes changed = test::readFileBytes(in + "/demo.bfa");
  BfaCatalog catalog;
  MemoryStream bytes(changed);
  bfaGetData(catalog, bytes);
  const uint64_t dash = catalog.dataOff[2];
  changed[dash] ^= 0x5a;
  {
    std::fstream f(in + "/demo.bfa", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(dash));
    f.put(static_cast<char>(changed[dash]));
  }
  disk.fill();
  const ProgramResult forced = runAt(in, {"-uf", "demo"});
  EXPECT_EQ(forced.exitStatus, 3) << forced.out;
  EXPECT_EQ(forced.out.rfind("\nNOT taken back: DASH - can't keep the bytes it holds now in "
                             "demo.bfa.undo: No space left on device\n",
                             0),
            0u)
      << forced.out;
  const Bytes now = test::readFileBytes(in + "/demo.bfa");
  EXPECT_EQ(Bytes(now.begin() + static_cast<int64_t>(dash),
                  now.begin() + static_cast<int64_t>(dash) + 480),
            Bytes(changed.begin() + static_cast<int64_t>(dash),
                  changed.begin() + static_cast<int64_t>(dash) + 480))
      << "DASH is as it was";
}

}  // namespace
}  // namespace tessix
