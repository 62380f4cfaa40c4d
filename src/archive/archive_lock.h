// One run at a time on an archive: a run that opens it for update holds
// its exclusive lock until the archive is closed, and never waits for it.
#pragma once

#include <string>

#include "platform/stream.h"

namespace tessix {

// Takes the lock of the archive opened at `path`, or ends the run: "main()
// Locking file: PATH is in use by another tessix run" when another run
// holds it, "main() Locking file: PATH (REASON)" when the system can't lock it.
void lockArchive(Stream& archive, const std::string& path);

}  // namespace tessix
