// The undo folder swapped for a symbolic link to another folder, over and
// over, while replaces run: a run opens the folder once, so each run either
// keeps all its old bytes in the real folder (wherever the swaps have moved
// it meanwhile) or refuses every replace because a link was at the path
// when it looked. No file is ever made where the link leads, the journals'
// numbers in the real folder count every journaled run, the old ones beyond
// those kept are deleted there, and -u then takes the kept runs back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gen/archive_builder.h"
#include "journal/undo_folder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;

gen::GenArchive pictures(uint32_t seed) {
  return gen::archiveOf(
      {gen::drawnImage("SKY", 7, 5, 8, 16, seed), gen::drawnImage("DASH", 5, 3, 24, 0, seed + 1)});
}

test::ProgramResult runIn(const test::TempDir& dir, const std::vector<std::string>& args) {
  test::ProgramRun r;
  r.args = args;
  r.cwd = dir.path();
  r.timeoutSeconds *= test::timeoutScale();
  return test::runTessix(r);
}

// Swaps two paths at once (the folder at one, the link at the other), so
// that the folder's path always holds one of them: no run finds nothing
// there and makes a folder of its own.
bool swapPaths(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool isLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Swaps the folder and the link in a tight loop until it is dropped.
class Swapper {
 public:
  Swapper(std::string folder, std::string link)
      : folder_(std::move(folder)), link_(std::move(link)), thread_([this] {
          while (!stop_.load()) {
            if (swapPaths(folder_, link_)) swaps_.fetch_add(1);
          }
        }) {}
  ~Swapper() { stopNow(); }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  // Stops, with the folder back at its path; returns how many swaps it made.
  size_t stopNow() {
    if (thread_.joinable()) {
      stop_.store(true);
      thread_.join();
      if (isLink(folder_)) swapPaths(folder_, link_);
    }
    return swaps_.load();
  }

 private:
  std::string folder_;
  std::string link_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> swaps_{0};
  std::thread thread_;
};

// The lines a run gave about its images.
std::vector<std::string> imageLinesOf(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Replaced: ") || line.starts_with("NOT replaced: ")) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(UndoFolderSwap, RunsWithTheFolderSwappedForALinkJournalOnlyInTheRealFolder) {
  if (test::underValgrind()) GTEST_SKIP() << "two hundred runs take too long under Valgrind";
  test::TempDir dir;
  const Bytes a = gen::buildArchive(pictures(1));
  const Bytes b = gen::buildArchive(pictures(2));
  ASSERT_TRUE(gen::writeFile(dir.file("a.bfa"), a));
  ASSERT_TRUE(gen::writeFile(dir.file("b.bfa"), b));
  ASSERT_EQ(runIn(dir, {"-a", "-Oimages-a", "a"}).exitStatus, 0);
  ASSERT_EQ(runIn(dir, {"-a", "-Oimages-b", "b"}).exitStatus, 0);
  ASSERT_TRUE(gen::writeFile(dir.file("arch.bfa"), a));

  // The real folder holds a file of its own, so that no run removes it as
  // empty; the link leads to a folder that must stay empty.
  const std::string folder = dir.file("arch.bfa.undo");
  const std::string swapped = dir.file("swap");
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_TRUE(gen::writeFile(folder + "/keep", {1}));
  ASSERT_EQ(mkdir(dir.file("other").c_str(), 0777), 0);
  ASSERT_EQ(symlink("other", swapped.c_str()), 0);
  if (!swapPaths(folder, swapped) || !swapPaths(folder, swapped)) {
    GTEST_SKIP() << "this file system can't swap two paths at once (renameat2 RENAME_EXCHANGE)";
  }

  Swapper swapper(folder, swapped);

  const std::string refusedWhy = " - can't keep the old bytes in arch.bfa.undo: ";
  std::vector<Bytes> beforeJournaled;  // the archive before each journaled run
  size_t refusedRuns = 0;
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const Bytes before = test::readFileBytes(dir.file("arch.bfa"));
    const bool toB = before == a;
    const test::ProgramResult r = runIn(dir, {"-a", toB ? "-Rimages-b" : "-Rimages-a", "arch"});
    ASSERT_FALSE(r.timedOut);
    // 3 when the images were refused.
    ASSERT_EQ(r.exitStatus, r.out.find("\nNOT replaced: ") == std::string::npos ? 0 : 3)
        << r.out << r.err;
    const std::vector<std::string> lines = imageLinesOf(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    size_t replaced = 0;
    for (const std::string& line : lines) {
      if (line.starts_with("Replaced: ")) {
        ++replaced;
        continue;
      }
      // A link at the path as the run looked ("it is a symbolic link"), or
      // as it opened what had been a folder a moment before.
      const size_t why = line.find(refusedWhy);
      ASSERT_NE(why, std::string::npos) << line;
      const std::string reason = line.substr(why + refusedWhy.size());
      EXPECT_TRUE(reason == "it is a symbolic link" || reason == "Not a directory") << line;
    }
    // One folder for the whole run: all its images journaled, or none.
    if (replaced != 0 && replaced != lines.size()) {
      ADD_FAILURE() << "a run both journaled and refused:\n" << r.out;
      break;
    }
    if (replaced == 0) {
      ++refusedRuns;
      ASSERT_EQ(test::readFileBytes(dir.file("arch.bfa")), before);
    } else {
      beforeJournaled.push_back(before);
      ASSERT_EQ(test::readFileBytes(dir.file("arch.bfa")), toB ? b : a);
    }
  }
  const size_t swaps = swapper.stopNow();
  EXPECT_GT(swaps, 0u);
  EXPECT_GT(refusedRuns, 0u) << "no run met the link: the swaps did not test anything";
  const size_t journaled = beforeJournaled.size();
  ASSERT_GT(journaled, 0u) << "no run met the folder";
  EXPECT_TRUE(namesIn(dir.file("other")).empty()) << "a file was made where the link leads";
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"a.bfa", "arch.bfa", "arch.bfa.undo", "b.bfa", "images-a",
                                      "images-b", "other", "swap"}));
  // Every journaled run numbered its journal after the one before, in the
  // one real folder, and the oldest beyond those kept went from there.
  std::vector<std::string> kept{"keep"};
  const size_t first = journaled > JOURNALS_KEPT ? journaled - JOURNALS_KEPT + 1 : 1;
  for (size_t number = first; number <= journaled; ++number) {
    kept.push_back(journalFileName(static_cast<uint32_t>(number)));
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(namesIn(folder), kept);

  // The runs kept are taken back, newest first, each to the archive before it.
  for (size_t back = 1; back <= journaled - first + 1; ++back) {
    SCOPED_TRACE("-u number " + std::to_string(back));
    const test::ProgramResult undo = runIn(dir, {"-u", "arch"});
    ASSERT_EQ(undo.exitStatus, 0) << undo.out;
    EXPECT_EQ(test::readFileBytes(dir.file("arch.bfa")), beforeJournaled[journaled - back]);
  }
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"keep"});
}

}  // namespace
}  // namespace tessix
