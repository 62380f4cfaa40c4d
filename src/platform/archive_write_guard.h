// Holds back every signal that can be held, but those a fault in tessix
// raises, while an image is written into the archive, so that no signal
// leaves an image half-written. A signal that arrives meanwhile is
// delivered when the guard ends, after the archive stream has been flushed;
// when a write into it failed, the SIGXFSZ or SIGPIPE that the failure
// raised is taken back, and the failure stays the write error it is. On
// Windows the console's Ctrl+C, Ctrl+Break and close events wait likewise.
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
