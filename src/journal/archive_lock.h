// One run at a time on an archive: a run that opens it for update holds
// its exclusive lock until the archive is closed, and never waits for it.
// The archive's writable handle and the lock come together, as one
// LockedArchive, and whatever writes the archive, its journals or its undo
// folder takes the lock's proof: nothing can write them without the lock.
#pragma once

#include <memory>
#include <string>

#include "platform/stream.h"

namespace tessix {

// The proof that this run holds an archive's lock. Only a LockedArchive
// makes one; the journal's writer and the undo folder's changes take it.
class ArchiveLock {
 public:
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;

 private:
  friend class LockedArchive;
  ArchiveLock() = default;
};

// The archive opened for update, with its lock held for as long as it is
// open: the only handle through which a run writes the archive.
class LockedArchive {
 public:
  // Takes over `stream`, the archive just opened for update at `path`, and
  // takes its lock, or ends the run: "main() Locking file: PATH is in use
  // by another tessix run" when another run holds it, "main() Locking
  // file: PATH (REASON)" when the system can't lock it.
  LockedArchive(std::unique_ptr<Stream> stream, std::string path);
  LockedArchive(const LockedArchive&) = delete;
  LockedArchive& operator=(const LockedArchive&) = delete;

  Stream& stream() { return *stream_; }
  // The path the archive was opened at, as messages name it.
  const std::string& path() const { return path_; }
  const ArchiveLock& lock() const { return lock_; }

 private:
  std::unique_ptr<Stream> stream_;
  std::string path_;
  ArchiveLock lock_;
};

}  // namespace tessix
