// A signal never leaves an image half-replaced: SIGTERM, SIGINT or SIGHUP
// sent at any moment of a batch replace, and SIGUSR1 or SIGALRM raised at
// any write call into the archive, end tessix by that signal (or find it
// done), and each image in the archive is then wholly its old picture or
// wholly its new one.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "gen/archive_builder.h"
#include "platform/file_system.h"
#include "support/converter_rig.h"
#include "support/fake_console.h"
#include "support/forwarding_stream.h"
#include "support/held_signals.h"
#include "support/memory_stream.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/terminal_run.h"
#include "tessix.h"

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

bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from,
               size_t to) {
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
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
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
  const std::vector<int> signals =
      slow ? std::vector<int>{SIGTERM} : std::vector<int>{SIGTERM, SIGINT, SIGHUP};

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

// The archive's stream, which notes where each write call went and whether
// the mask held back every signal it should then, and raises a signal at
// one of the calls (counted from 1; 0 for none).
class InjectingStream final : public test::ForwardingStream {
 public:
  InjectingStream(std::unique_ptr<Stream> inner, int sig, size_t at, std::vector<int64_t>& offsets,
                  std::string& wrongMask)
      : ForwardingStream(std::move(inner)),
        sig_(sig),
        at_(at),
        offsets_(offsets),
        wrongMask_(wrongMask) {}

  size_t write(std::span<const uint8_t> in) override {
    offsets_.push_back(inner().tell());
    if (wrongMask_.empty()) wrongMask_ = test::wronglyHeldSignalsNow();
    if (offsets_.size() == at_) raise(sig_);
    return inner().write(in);
  }

 private:
  int sig_;
  size_t at_;
  std::vector<int64_t>& offsets_;
  std::string& wrongMask_;
};

// The host's file system, with the archive (the one file opened for
// update) behind an InjectingStream.
class InjectingFileSystem final : public FileSystem {
 public:
  InjectingFileSystem(int sig, size_t at) : sig_(sig), at_(at) {}
  bool exists(const std::string& path) override { return host_->exists(path); }
  bool isDirectory(const std::string& path) override { return host_->isDirectory(path); }
  bool isRegularFile(const std::string& path) override { return host_->isRegularFile(path); }
  bool isLink(const std::string& path) override { return host_->isLink(path); }
  bool makeDirectory(const std::string& path) override { return host_->makeDirectory(path); }
  std::vector<std::string> list(const std::string& dir) override { return host_->list(dir); }
  std::unique_ptr<Directory> openDirectory(const std::string& path) override {
    return host_->openDirectory(path);
  }
  bool syncDirectory(const std::string& dir) override { return host_->syncDirectory(dir); }
  bool removeFile(const std::string& path) override { return host_->removeFile(path); }
  bool removeDirectory(const std::string& path) override { return host_->removeDirectory(path); }
  std::string lastError() override { return host_->lastError(); }
  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override {
    std::unique_ptr<Stream> stream = host_->open(path, mode);
    if (!stream || mode != OpenMode::Update) return stream;
    return std::make_unique<InjectingStream>(std::move(stream), sig_, at_, offsets, wrongMask);
  }

  std::vector<int64_t> offsets;  // where each write into the archive went
  std::string wrongMask;         // what the mask got wrong at the first write that found it so

 private:
  std::unique_ptr<FileSystem> host_ = makeHostFileSystem();
  int sig_;
  size_t at_;
};

// Three images: the first moves in several writes of more than 64 KiB each
// (blocks of three 66000-byte rows), which go to the file one by one, the
// others in small ones, palette and rows.
gen::GenArchive writesOfEverySize(uint32_t seed) {
  gen::GenArchive a;
  a.images.push_back(gen::drawnImage("WIDE", 22000, 12, 24, 0, seed));
  a.images.push_back(gen::drawnImage("SKY", 16, 4, 8, 16, seed + 1));
  a.images.push_back(gen::drawnImage("DASH", 5, 3, 24, 0, seed + 2));
  return a;
}

TEST(InterruptedReplace, ASignalAtAnyWriteCallWaitsForTheWholeImage) {
  TempDir dir;
  const std::vector<uint8_t> before = gen::buildArchive(writesOfEverySize(10));
  const std::vector<uint8_t> after = gen::buildArchive(writesOfEverySize(20));
  ASSERT_TRUE(gen::writeFile(dir.file("new.bfa"), after));
  test::ProgramRun output;
  output.args = {"-a", "-Oimages", "new"};
  output.cwd = dir.path();
  ASSERT_EQ(test::runTessix(output).exitStatus, 0);

  BfaCatalog catalog;
  MemoryStream archiveBytes(before);
  bfaGetData(catalog, archiveBytes);
  std::vector<ImageArea> areas;
  for (int i = 0; i < catalog.mainHdr.numRecs; ++i) {
    areas.push_back(imageArea(catalog, i));
  }
  auto imageAt = [&](int64_t offset) {
    for (size_t i = 0; i < areas.size(); ++i) {
      if (offset >= static_cast<int64_t>(areas[i].palOff) &&
          offset < static_cast<int64_t>(areas[i].end()))
        return i;
    }
    return areas.size();
  };

  const std::vector<std::string> argv{"tessix", "-a", "-R" + dir.file("images"), dir.file("old")};
  // A whole run in process: the write calls, and the mask at each.
  ASSERT_TRUE(gen::writeFile(dir.file("old.bfa"), before));
  InjectingFileSystem counting(0, 0);
  test::FakeConsole quiet;
  ASSERT_EQ(runTessix(argv, quiet, counting), 0) << quiet.transcript();
  ASSERT_EQ(test::readFileBytes(dir.file("old.bfa")), after);
  EXPECT_EQ(counting.wrongMask, "") << "the mask during a write into the archive";
  ASSERT_GE(counting.offsets.size(), 3u);
  ASSERT_EQ(imageAt(counting.offsets[2]), 0u) << "the first image takes several writes";

  for (const int sig : {SIGUSR1, SIGALRM}) {
    for (size_t at = 1; at <= counting.offsets.size(); ++at) {
      const size_t image = imageAt(counting.offsets[at - 1]);
      SCOPED_TRACE("signal " + std::to_string(sig) + " at write " + std::to_string(at) +
                   ", image " + std::to_string(image));
      ASSERT_LT(image, areas.size());
      ASSERT_TRUE(gen::writeFile(dir.file("old.bfa"), before));
      const test::ProgramResult result = test::runInChild({}, [&] {
        // Nothing catches the signal, as when tessix runs without a terminal.
        signal(sig, SIG_DFL);
        InjectingFileSystem fs(sig, at);
        test::FakeConsole console;
        return runTessix(argv, console, fs);
      });
      ASSERT_FALSE(result.timedOut);
      ASSERT_EQ(result.termSignal, sig) << "exit status " << result.exitStatus << "\n"
                                        << result.err;
      // The images before it and the one being written are new; the rest old.
      const std::vector<uint8_t> now = test::readFileBytes(dir.file("old.bfa"));
      ASSERT_EQ(now.size(), before.size());
      size_t from = 0;
      for (size_t i = 0; i < areas.size(); ++i) {
        const std::vector<uint8_t>& want = i <= image ? after : before;
        EXPECT_TRUE(sameBytes(now, want, areas[i].palOff, areas[i].end()))
            << "image " << i << " is not wholly " << (i <= image ? "new" : "old");
        EXPECT_TRUE(sameBytes(now, before, from, areas[i].palOff)) << "before image " << i;
        from = areas[i].end();
      }
      EXPECT_TRUE(sameBytes(now, before, from, now.size()));
    }
  }
}

// In process, in both formats: every write of a replace into the archive is
// made with every signal held that can be, and none is held once the
// replace has returned.
TEST(InterruptedReplace, SignalsWaitWhileAnImageIsWrittenIntoTheArchive) {
  // Rows that PCX takes too: 60000 bytes a row, less than lineLen's 16 bits hold.
  const auto pictures = [](uint32_t seed) {
    return gen::archiveOf({gen::drawnImage("WIDE", 20000, 4, 24, 0, seed),
                           gen::drawnImage("SKY", 16, 4, 8, 16, seed + 1),
                           gen::drawnImage("DASH", 5, 3, 24, 0, seed + 2)});
  };
  for (const Format format : {Format::Bmp, Format::Pcx}) {
    SCOPED_TRACE(format == Format::Bmp ? "BMP" : "PCX");
    test::ConverterRig files(pictures(2), format);
    test::ConverterRig rig(gen::buildArchive(pictures(1)), format, "file");
    size_t writes = 0;
    std::string wrongMask;
    rig.archive().onWrite([&] {
      ++writes;
      if (wrongMask.empty()) wrongMask = test::wronglyHeldSignalsNow();
    });
    for (int i = 0; i < rig.catalog().mainHdr.numRecs; ++i) {
      EXPECT_EQ(rig.replace(i, files.output(i)), "Replaced: " + rig.name(i) + " with file");
      sigset_t now;
      sigprocmask(SIG_BLOCK, nullptr, &now);
      EXPECT_EQ(sigismember(&now, SIGINT), 0);
      EXPECT_EQ(sigismember(&now, SIGTERM), 0);
      EXPECT_EQ(sigismember(&now, SIGHUP), 0);
    }
    EXPECT_EQ(rig.bytes(), files.original());
    EXPECT_GT(writes, 0u);
    EXPECT_EQ(wrongMask, "") << "the mask during a write into the archive";
  }
}

}  // namespace
}  // namespace tessix
