// Taking runs back: -u puts back the bytes the last run kept replaced, image
// by image, newest first, and forgets that run once every image of it is
// back; -u -f also takes back images changed since, after keeping the
// bytes they hold now as a run of its own; -n -u tells what -u would do
// and writes nothing; -l with -u lists the runs that can be taken back.
#pragma once

#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "base/image_outcome.h"
#include "journal/archive_lock.h"
#include "journal/journal_recovery.h"
#include "journal/undo_folder_handle.h"
#include "platform/stream.h"

namespace tessix {

struct UndoOutcome {
  // Lines to show first: a replace cut short as the list tells it, or that
  // there is nothing to take back.
  std::vector<std::string> lines;
  // Then each image, in the order of the run's plan.
  std::vector<ImageOutcome> images;
  bool anyLeftAlone = false;  // an image was not taken back (or would not be)
  // Lines for after the run's last line: runs no longer kept.
  std::vector<std::string> notes;
};

// Takes back the newest run kept, under the archive's lock and after the
// start-of-run recovery. An image whose bytes changed since that run is
// left alone and stays in the journal with the run, unless `force`: then
// the bytes it holds now are kept first, as a run of their own (which a
// later -u takes back), and it is taken back too. A journal or undo folder
// that can't be used, or a failure to write, ends the run with a fatal
// error. `read` is
// the newest journal when the caller has it read and open for update
// already, else empty.
UndoOutcome takeBackLastRun(UndoFolder& folder, LockedArchive& locked, const BfaCatalog& catalog,
                            bool force, OpenJournal read = {});

// What takeBackLastRun would do, with the archive open for reading only:
// "Would take back: NAME (replaced TIME)", "Would NOT take back: NAME - its
// bytes changed since that run", or nothing to take back; a replace cut
// short is told as the list tells it, first. Writes nothing, takes no lock;
// a journal that would stop -u ends the run with the same fatal error.
UndoOutcome checkTakeBack(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                          const BfaCatalog& catalog, bool force);

// One run kept, as the list of runs tells it: its journal's number, when it
// began, the images still to take back (as recorded), and which of those a
// taking back left alone, or a recovery did not restore, as changed since.
struct KeptRun {
  uint32_t number = 0;
  int64_t startTime = 0;  // seconds since 1970
  std::vector<std::string> images;
  std::vector<std::string> notTakenBack;
  std::vector<std::string> notRestored;
};
struct KeptRuns {
  // A journal or undo folder that can't be used: its warning line, told
  // before the run of index beforeRun (or after the last).
  struct Warning {
    size_t beforeRun = 0;
    std::string text;
  };
  std::vector<Warning> warnings;
  std::vector<KeptRun> runs;  // newest first
};
KeptRuns keptRuns(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                  const BfaCatalog& catalog);

// The runs kept, newest first, one line each: its local date and time, the
// images still to take back, and those a taking back left alone. Writes
// nothing; a journal, or the undo folder, that can't be used gets a
// warning line of its own.
std::vector<std::string> keptRunLines(UndoFolder& folder, const std::string& archivePath,
                                      Stream& archive, const BfaCatalog& catalog);

}  // namespace tessix
