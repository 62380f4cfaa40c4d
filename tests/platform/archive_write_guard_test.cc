// Signals wait while an image is written into the archive and arrive once
// its bytes are flushed; a failed write stays a write error.
#include "platform/archive_write_guard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "support/held_signals.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

// Records whether it was flushed, for the signal handler to look at.
class FlushRecordingStream : public MemoryStream {
 public:
  bool flush() override {
    flushed = 1;
    return true;
  }
  volatile sig_atomic_t flushed = 0;
};

FlushRecordingStream* gStream = nullptr;
volatile sig_atomic_t gDelivered = 0;
volatile sig_atomic_t gFlushedFirst = 0;

extern "C" void recordDelivery(int) {
  gDelivered = 1;
  gFlushedFirst = gStream != nullptr && gStream->flushed;
}

bool isBlocked(int sig) {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

TEST(ArchiveWriteGuard, HoldsSignalsBackUntilTheImageIsFlushed) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction act {
    }, old{};
    act.sa_handler = recordDelivery;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, &old);
    FlushRecordingStream stream;
    gStream = &stream;
    gDelivered = 0;
    gFlushedFirst = 0;
    {
      ArchiveWriteGuard guard(stream);
      EXPECT_TRUE(isBlocked(SIGINT) && isBlocked(SIGTERM) && isBlocked(SIGHUP));
      raise(sig);
      EXPECT_EQ(gDelivered, 0) << "signal " << sig << " came through while writing";
    }
    EXPECT_EQ(gDelivered, 1) << "signal " << sig << " lost";
    EXPECT_EQ(gFlushedFirst, 1) << "signal " << sig << " came before the flush";
    EXPECT_FALSE(isBlocked(sig));
    gStream = nullptr;
    sigaction(sig, &old, nullptr);
  }
}

// Records the mask in force at each write.
class MaskRecordingStream : public MemoryStream {
 public:
  size_t write(std::span<const uint8_t> in) override {
    wrong = test::wronglyHeldSignalsNow();
    return MemoryStream::write(in);
  }
  std::string wrong = "no write";
};

TEST(ArchiveWriteGuard, HoldsEveryCatchableSignalButTheFaultSignalsDuringAWrite) {
  MaskRecordingStream stream;
  {
    ArchiveWriteGuard guard(stream);
    const uint8_t byte = 1;
    stream.writeAll({&byte, 1});
  }
  EXPECT_EQ(stream.wrong, "");
  // SIGKILL and SIGSTOP aside, the C library's own signals aside, every
  // signal was looked at: the real-time ones too.
  const sigset_t blockable = test::blockableSignals();
  EXPECT_EQ(sigismember(&blockable, SIGUSR1), 1);
  EXPECT_EQ(sigismember(&blockable, SIGRTMIN), 1);
}

// A stream whose writes have failed, as the archive's do past a file size
// limit: its flush reports the failure.
class FailedStream : public MemoryStream {
 public:
  bool flush() override { return false; }
};

volatile sig_atomic_t gCount[NSIG] = {};
extern "C" void countDelivery(int sig) {
  gCount[sig] = gCount[sig] + 1;
}

TEST(ArchiveWriteGuard, TheSignalsAFailedWriteRaisedAreTakenBackTheOthersDelivered) {
  struct Case {
    bool writeFailed;
    int sig;
    bool delivered;
  };
  const Case cases[] = {
      {true, SIGXFSZ, false}, {true, SIGPIPE, false}, {true, SIGUSR1, true},  {true, SIGTERM, true},
      {false, SIGXFSZ, true}, {false, SIGPIPE, true}, {false, SIGUSR1, true},
  };
  for (const Case& c : cases) {
    struct sigaction act {
    }, old{};
    act.sa_handler = countDelivery;
    sigemptyset(&act.sa_mask);
    sigaction(c.sig, &act, &old);
    gCount[c.sig] = 0;
    FailedStream failed;
    MemoryStream fine;
    {
      ArchiveWriteGuard guard(c.writeFailed ? static_cast<Stream&>(failed) : fine);
      raise(c.sig);
      EXPECT_EQ(gCount[c.sig], 0) << "signal " << c.sig << " came through while writing";
    }
    EXPECT_EQ(gCount[c.sig], c.delivered ? 1 : 0)
        << "signal " << c.sig << (c.writeFailed ? " after a failed write" : "");
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, c.sig), 0) << "signal " << c.sig << " still pending";
    sigaction(c.sig, &old, nullptr);
  }
}

TEST(ArchiveWriteGuard, LeavesTheMaskAsItWas) {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigaddset(&usr1, SIGINT);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  MemoryStream stream;
  { ArchiveWriteGuard guard(stream); }
  EXPECT_TRUE(isBlocked(SIGUSR1));
  EXPECT_TRUE(isBlocked(SIGINT)) << "blocked before, so blocked after";
  EXPECT_FALSE(isBlocked(SIGTERM));
  sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
}

}  // namespace
}  // namespace tessix
