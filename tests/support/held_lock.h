// The lock proof that writing a journal takes, for tests that write
// journals themselves: the lock of an archive of its own, in memory, held
// for as long as the HeldLock lives.
#pragma once

#include <memory>
#include <vector>

#include "journal/archive_lock.h"
#include "support/memory_file_system.h"

namespace tessix::test {

class HeldLock {
 public:
  HeldLock() : archive_(openArchive(fs_), "held.bfa") {}
  operator const ArchiveLock&() const { return archive_.lock(); }

 private:
  static std::unique_ptr<Stream> openArchive(MemoryFileSystem& fs) {
    fs.addFile("held.bfa", {});
    return fs.open("held.bfa", OpenMode::Update);
  }

  MemoryFileSystem fs_;
  LockedArchive archive_;
};

}  // namespace tessix::test
