// Interrupts wait while an image is written into the archive and arrive once
// its bytes are flushed.
#include "platform/archive_write_guard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/memory_stream.h"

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
    struct sigaction act {}, old {};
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
