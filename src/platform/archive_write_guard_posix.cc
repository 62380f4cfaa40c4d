#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/archive_write_guard.h"

namespace tessix {

static_assert(sizeof(sigset_t) <= sizeof(unsigned long long[16]), "saved mask too small");

namespace {

// The signals a fault in tessix itself raises. Held back, they would hide
// the crash and the sanitizers' report of it, so they stay open.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// The signals a failed write raises in the writer: a file past the size
// limit (SIGXFSZ) and a pipe without a reader (SIGPIPE).
constexpr int kWriteFailureSignals[] = {SIGXFSZ, SIGPIPE};

// Takes back the signals that the archive's own failed write raised, so
// that the failure is reported as the write error it is, not turned into
// the end of the process before it can be reported.
void discardWriteFailureSignals() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  const timespec now{0, 0};
  for (const int sig : kWriteFailureSignals) {
    if (sigismember(&pending, sig) != 1) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    (void)sigtimedwait(&one, nullptr, &now);
  }
}

}  // namespace

ArchiveWriteGuard::ArchiveWriteGuard(Stream& archive) : archive_(archive) {
  // Every signal that can be held is held: whatever ends the process (an
  // interrupt, a timer, a limit, a user's kill) waits for the image.
  sigset_t block;
  sigfillset(&block);
  for (const int sig : kFaultSignals) sigdelset(&block, sig);
  sigset_t old;
  sigprocmask(SIG_BLOCK, &block, &old);
  std::memcpy(saved_, &old, sizeof(old));
}

ArchiveWriteGuard::~ArchiveWriteGuard() {
  // The image's bytes go to the file before a held-back signal can end us.
  if (!archive_.flush()) discardWriteFailureSignals();
  sigset_t old;
  std::memcpy(&old, saved_, sizeof(old));
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace tessix
