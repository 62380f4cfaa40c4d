// Holds back interrupt and termination signals while an image is written
// into the archive, so that an interrupt never leaves an image half-written.
// A signal that arrives meanwhile is delivered when the guard ends, after
// the archive stream has been flushed.
#pragma once

#include "platform/stream.h"

namespace tessix {

class ArchiveWriteGuard {
 public:
  explicit ArchiveWriteGuard(Stream& archive);
  ~ArchiveWriteGuard();
  ArchiveWriteGuard(const ArchiveWriteGuard&) = delete;
  ArchiveWriteGuard& operator=(const ArchiveWriteGuard&) = delete;

 private:
  Stream& archive_;
  [[maybe_unused]] unsigned long long saved_[16];  // the saved signal mask (POSIX only)
};

}  // namespace tessix
