/*
 * Asks for the archive's lock once and ends the run on a refusal, so a caller that gets control
 * back holds the lock.
 */
#include "archive/archive_lock.h"

#include "base/fatal_error.h"

namespace tessix {

void lockArchive(Stream& archive, const std::string& path) {
  switch (archive.lock()) {
    case LockResult::Taken:
      return;
    case LockResult::InUse:
      errExit("main() Locking file: %s is in use by another tessix run", path.c_str());
    case LockResult::Failed:
      break;
  }
  // The stream may have no reason to give, and the message then needs words of its own.
  const std::string reason = archive.error();
  errExit("main() Locking file: %s (%s)", path.c_str(),
          reason.empty() ? "the system can't lock it" : reason.c_str());
}

}  // namespace tessix
