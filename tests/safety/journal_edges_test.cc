// The undo journal at its edges, as the built tessix meets them on the host:
// a check run of every kind, under strace, makes no call that could write
// (no open for writing or creating, no write but to standard output and
// error, no rename, unlink, mkdir, truncate or lock); a check of a take-back
// beside a menu session that holds the archive and writes its journal
// changes neither; a replace through a second name (a hard link) is not
// undone by the first name's cut run; and on a full file system (a small
// tmpfs, root only) a plain -u takes a run back, while -f, which needs room
// for the bytes it keeps, leaves the image alone and says why.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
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

// Three images, the first large enough to take several writes (rows of
// 60000 bytes, blocks of four); 24 and 8 bits, which every format takes.
gen::GenArchive pictures(uint32_t seed) {
  return gen::archiveOf({gen::drawnImage("WIDE", 20000, 12, 24, 0, seed),
                         gen::drawnImage("SKY", 16, 4, 8, 16, seed + 1),
                         gen::drawnImage("DASH", 5, 3, 24, 0, seed + 2)});
}

ProgramResult runIn(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& input = "") {
  test::ProgramRun r;
  r.args = args;
  r.cwd = cwd;
  r.input = input;
  return test::runTessix(r);
}

// Image files of the pictures of `seed` in folder `dir`, as BMP, PCX and
// PNG, written by tessix itself from an archive of them.
void writeFilesOf(const TempDir& dir, uint32_t seed, const std::string& folder) {
  ASSERT_TRUE(gen::writeFile(dir.file("src.bfa"), gen::buildArchive(pictures(seed))));
  for (const char* format : {"-a", "-ap", "-ag"}) {
    ASSERT_EQ(runIn(dir.path(), {format, "-O" + folder, "src"}).exitStatus, 0) << format;
  }
}

// LeakSanitizer can't work under a tracer: a sanitized tessix runs under
// strace without it (the variable means nothing to other builds).
const char* const kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";

// The calls in an strace log that could change a file: each line that does.
std::vector<std::string> writingCalls(const std::string& log) {
  static const std::regex opens(R"(\b(open|openat|openat2)\(.*(O_WRONLY|O_RDWR|O_CREAT))");
  static const std::regex writes(R"(\b(write|pwrite64|writev|pwritev|pwritev2)\((\d+),)");
  static const std::regex changes(
      R"(\b(creat|rename|renameat|renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|ftruncate|truncate|flock|link|linkat|symlink|symlinkat)\()");
  static const std::regex locks(R"(\bfcntl\(.*F_(SETLK|SETLKW|OFD_SETLK|OFD_SETLKW)\b)");
  std::vector<std::string> found;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    const bool writesElsewhere = std::regex_search(line, m, writes) && m[2] != "1" && m[2] != "2";
    if (writesElsewhere || std::regex_search(line, opens) || std::regex_search(line, changes) ||
        std::regex_search(line, locks)) {
      found.push_back(line);
    }
  }
  return found;
}

TEST(JournalEdges, CheckRunsOfEveryKindMakeNoWritingCall) {
  const std::string strace = test::findProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (test::underValgrind()) GTEST_SKIP() << "strace and Valgrind both trace the program";
  TempDir dir;
  ASSERT_TRUE(gen::writeFile(dir.file("old.bfa"), gen::buildArchive(pictures(1))));
  writeFilesOf(dir, 2, "old");
  // A run kept to take back, and files that would change every image again.
  ASSERT_EQ(runIn(dir.path(), {"-ar", "old"}).exitStatus, 0);
  writeFilesOf(dir, 3, "images");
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
              "trace=open,openat,openat2,creat,write,pwrite64,writev,pwritev,pwritev2,rename,"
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

TEST(JournalEdges, ACheckOfATakeBackBesideAMenuSessionChangesNothing) {
  if (!test::haveScreenEmulator()) GTEST_SKIP() << "python3-pyte is not installed";
  TempDir dir;
  const Bytes before = gen::buildArchive(pictures(1));
  ASSERT_TRUE(gen::writeFile(dir.file("old.bfa"), before));
  writeFilesOf(dir, 2, "old");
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

  const ProgramResult check = runIn(dir.path(), {"-nu", "old"});
  EXPECT_EQ(check.exitStatus, 0) << check.out;
  EXPECT_EQ(check.out.rfind("\nWould take back: SKY (replaced ", 0), 0u) << check.out;
  EXPECT_EQ(test::readFileBytes(dir.file("old.bfa")), archive);
  EXPECT_EQ(test::readFileBytes(dir.file("old.bfa.undo/00000001")), journal);

  menu.type("\x1b");
  EXPECT_EQ(menu.wait(test::kWait * test::timeoutScale()).exitStatus, 0);
  // The next run, of any kind, takes nothing back that nobody asked for.
  const ProgramResult output = runIn(dir.path(), {"-a", "-Oout", "old"});
  EXPECT_EQ(output.exitStatus, 0) << output.out;
  EXPECT_EQ(output.out.find("Taken back"), std::string::npos) << output.out;
  EXPECT_EQ(test::readFileBytes(dir.file("old.bfa")), archive);
  const ProgramResult undo = runIn(dir.path(), {"-u", "old"});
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
  writeFilesOf(dir, 2, "two");
  writeFilesOf(dir, 3, "three");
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
  ASSERT_TRUE(cut.termSignal == SIGKILL || cut.exitStatus == 128 + SIGKILL)
      << cut.exitStatus << cut.out;
  ASSERT_EQ(cut.out.find("Replaced: WIDE"), std::string::npos) << cut.out;

  std::filesystem::create_hard_link(dir.file("demo.bfa"), dir.file("alias.bfa"));
  const ProgramResult other = runIn(dir.path(), {"-aRthree", "alias"});
  ASSERT_EQ(other.exitStatus, 0) << other.out;
  ASSERT_NE(other.out.find("\nReplaced: WIDE with three/WIDE.bmp\n"), std::string::npos)
      << other.out;
  const Bytes replaced = test::readFileBytes(dir.file("demo.bfa"));
  EXPECT_EQ(replaced, gen::buildArchive(pictures(3)));

  const ProgramResult next = runIn(dir.path(), {"-a", "-Oout", "demo"});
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

TEST(JournalEdges, ATakeBackNeedsNoRoomOnAFullDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs takes root";
  TempDir dir;
  const SmallDisk disk(dir.file("disk"), "size=8m");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string in = dir.file("disk");
  const Bytes before = gen::buildArchive(pictures(1));
  ASSERT_TRUE(gen::writeFile(dir.file("disk/demo.bfa"), before));
  writeFilesOf(dir, 2, in + "/two");
  std::filesystem::remove(dir.file("src.bfa"));
  ASSERT_EQ(runIn(in, {"-aRtwo", "demo"}).exitStatus, 0);
  disk.fill();
  ASSERT_FALSE(gen::writeFile(in + "/one-more", Bytes(4096, 1))) << "the disk is full";
  const ProgramResult undo = runIn(in, {"-u", "demo"});
  EXPECT_EQ(undo.exitStatus, 0) << undo.out;
  EXPECT_EQ(undo.out.rfind("\nTaken back: DASH (replaced ", 0), 0u) << undo.out;
  EXPECT_EQ(test::readFileBytes(in + "/demo.bfa"), before);
  EXPECT_FALSE(test::fileExists(in + "/demo.bfa.undo"));

  // -f keeps the bytes an image holds now before it takes it back: on the
  // full disk it can't, and that image stays as it is.
  std::filesystem::remove(in + "/filler");
  ASSERT_EQ(runIn(in, {"-aRtwo", "demo"}).exitStatus, 0);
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
  const ProgramResult forced = runIn(in, {"-uf", "demo"});
  EXPECT_EQ(forced.exitStatus, 3) << forced.out;
  EXPECT_EQ(forced.out.rfind("\nNOT taken back: DASH - can't keep the bytes it holds now in "
                             "demo.bfa.undo: No space left on device\n",
                             0),
            0u)
      << forced.out;
  const Bytes now = test::readFileBytes(in + "/demo.bfa");
  EXPECT_EQ(Bytes(now.begin() + static_cast<int64_t>(dash),
                  now.begin() + static_cast<int64_t>(dash) + 45),
            Bytes(changed.begin() + static_cast<int64_t>(dash),
                  changed.begin() + static_cast<int64_t>(dash) + 45))
      << "DASH is as it was";
}

}  // namespace
}  // namespace tessix
