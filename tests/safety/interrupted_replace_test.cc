// An interrupt never leaves an image half-replaced: SIGTERM, SIGINT or
// SIGHUP sent at any moment of a batch replace ends tessix by that signal
// (or finds it done), and each image in the archive is then wholly its old
// picture or wholly its new one.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "gen/archive_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/terminal_run.h"

namespace tessix {
namespace {

using test::TempDir;

constexpr uint16_t kSide = 1024;  // 1 MiB of pixels an image: a write takes a while
constexpr size_t kImages = 3;

gen::GenArchive pictures(uint32_t seed) {
  gen::GenArchive a;
  for (size_t i = 0; i < kImages; ++i) {
    a.images.push_back(gen::drawnImage("BIG" + std::to_string(i), kSide, kSide, 8, 256,
                                       seed + static_cast<uint32_t>(i)));
  }
  return a;
}

bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from, size_t to) {
  return std::equal(a.data() + from, a.data() + to, b.data() + from);
}

// Where image i's palette and pixels lie in an archive of pictures().
std::pair<size_t, size_t> dataArea(size_t i) {
  const size_t record = 16 + 256 * 4 + size_t{kSide} * kSide;
  const size_t begin = 6 + 24 * kImages + 16 + i * record;
  return {begin, begin + record - 16};
}

// Microseconds since start.
long long elapsedUs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(InterruptedReplace, EachImageIsWhollyOldOrWhollyNew) {
  TempDir dir;
  const std::vector<uint8_t> before = gen::buildArchive(pictures(10));
  const std::vector<uint8_t> after = gen::buildArchive(pictures(20));
  // The new pictures as BMP files, written by tessix from the new archive.
  ASSERT_TRUE(gen::writeFile(dir.file("new.bfa"), after));
  test::ProgramRun output;
  output.args = {"-a", "-Oimages", "new"};
  output.cwd = dir.path();
  ASSERT_EQ(test::runTessix(output).exitStatus, 0);

  // How long a whole batch replace takes here; the signals are sent at
  // moments spread over that time, so that some arrive while an image is
  // being written.
  const std::vector<std::string> args{"-a", "-Rimages", "old"};
  ASSERT_TRUE(gen::writeFile(dir.file("old.bfa"), before));
  const auto start = std::chrono::steady_clock::now();
  {
    test::TerminalRun whole(args, dir.path());
    ASSERT_EQ(whole.wait(60).exitStatus, 0) << whole.output();
  }
  const long long batchUs = elapsedUs(start);
  const bool slow = test::timeoutScale() > 1;  // under Valgrind: fewer, longer runs
  const int steps = slow ? 8 : 40;
  const std::vector<int> signals = slow ? std::vector<int>{SIGTERM} : std::vector<int>{SIGTERM, SIGINT, SIGHUP};

  int interrupted = 0;
  for (const int sig : signals) {
    for (int step = 0; step < steps; ++step) {
      const long long delayUs = batchUs * step / steps;
      SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(delayUs) + " us");
      ASSERT_TRUE(gen::writeFile(dir.file("old.bfa"), before));
      test::TerminalRun run(args, dir.path());
      ASSERT_TRUE(run.started());
      const auto started = std::chrono::steady_clock::now();
      while (elapsedUs(started) < delayUs) {
      }
      kill(run.tessixPid(), sig);
      const test::ProgramResult result = run.wait(60);
      ASSERT_FALSE(result.timedOut);
      if (result.termSignal != 0) {
        EXPECT_EQ(result.termSignal, sig) << "the signal itself must end tessix";
        ++interrupted;
      } else {
        EXPECT_EQ(result.exitStatus, 0) << result.out;
      }
      const std::vector<uint8_t> now = test::readFileBytes(dir.file("old.bfa"));
      ASSERT_EQ(now.size(), before.size());
      size_t from = 0;
      for (size_t i = 0; i < kImages; ++i) {
        const auto [begin, end] = dataArea(i);
        EXPECT_TRUE(sameBytes(now, before, begin, end) || sameBytes(now, after, begin, end))
            << "image " << i << " is half old, half new";
        // Outside the images nothing ever changes.
        EXPECT_TRUE(sameBytes(now, before, from, begin)) << "before image " << i;
        from = end;
      }
      EXPECT_TRUE(sameBytes(now, before, from, now.size()));
    }
  }
  EXPECT_GT(interrupted, 0) << "no run was interrupted at all";
}

}  // namespace
}  // namespace tessix
