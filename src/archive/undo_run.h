// Taking runs back: -u puts back the bytes the last run kept replaced, image
// by image, newest first, and forgets that run; -l with -u lists the runs
// that can be taken back.
#pragma once

#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/journal_recovery.h"
#include "archive/undo_folder_handle.h"
#include "platform/stream.h"

namespace tessix {

struct UndoOutcome {
  std::vector<std::string> lines;  // one for each image, in the order done
  bool anyLeftAlone = false;       // an image changed since was not taken back
};

// Takes back the newest run kept, under the archive's lock and after the
// start-of-run recovery. A journal or undo folder that can't be used, or a
// failure to write, ends the run with a fatal error.
// `read` is the newest journal when the caller has it read and open for
// update already, else empty.
UndoOutcome takeBackLastRun(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                            const BfaCatalog& catalog, OpenJournal read = {});

// The runs kept, newest first, one line each: its local date and time and
// the images it replaced. Writes nothing; a journal, or the undo folder,
// that can't be used gets a warning line of its own.
std::vector<std::string> keptRunLines(UndoFolder& folder, const std::string& archivePath,
                                      const BfaCatalog& catalog);

}  // namespace tessix
