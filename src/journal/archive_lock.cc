/*
 * Takes over an archive's stream and locks it, so that a LockedArchive exists only once its lock
 * is taken.
 */
#include "journal/archive_lock.h"

#include <stdexcept>
#include <utility>

#include "base/fatal_error.h"

namespace tessix {

LockedArchive::LockedArchive(std::unique_ptr<Stream> stream, std::string path)
    : stream_(std::move(stream)), path_(std::move(path)) {
  // Tests the member, because the parameter is empty after the move.
  if (!stream_) throw std::logic_error("LockedArchive: no archive stream");
  switch (stream_->lock()) {
    case LockResult::Taken:
      return;
    case LockResult::InUse:
      errExit("main() Locking file: %s is in use by another tessix run", path_.c_str());
    case LockResult::Failed:
      break;
  }
  // Read straight after the failed lock, whose reason it gives.
  const std::string reason = stream_->error();
  errExit("main() Locking file: %s (%s)", path_.c_str(),
          reason.empty() ? "the system can't lock it" : reason.c_str());
}

}  // namespace tessix
