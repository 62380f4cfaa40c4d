#include <csignal>
#include <cstring>

#include "platform/archive_write_guard.h"

namespace tessix {

static_assert(sizeof(sigset_t) <= sizeof(unsigned long long[16]), "saved mask too small");

ArchiveWriteGuard::ArchiveWriteGuard(Stream& archive) : archive_(archive) {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGTSTP);
  sigaddset(&block, SIGQUIT);
  sigset_t old;
  sigprocmask(SIG_BLOCK, &block, &old);
  std::memcpy(saved_, &old, sizeof(old));
}

ArchiveWriteGuard::~ArchiveWriteGuard() {
  // The image's bytes go to the file before a held-back signal can end us.
  archive_.flush();
  sigset_t old;
  std::memcpy(&old, saved_, sizeof(old));
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace tessix
