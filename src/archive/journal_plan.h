// What the journal asks for, decided from its summary and the archive's
// bytes as they are now: at the start of a run, which images get their old
// bytes back after a cut; for a taking back, which images go back and which
// are left alone. Decisions only: the caller reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "archive/journal_reader.h"

namespace tessix {

// The CRC-32 of an image record's area in the archive now; nothing when it
// can't be read.
using AreaCrcNow = std::function<std::optional<uint32_t>(const JournalImage&)>;

struct RecoveryPlan {
  // The archive's length is not the one the journal began with: it was
  // changed by something else since, and the journal is not acted on.
  bool stale = false;
  // Image records (indices into summary.images) whose old bytes go back,
  // in this order, each made durable.
  std::vector<size_t> putBack;
  // A taking back that was cut short is finished: the put-backs are its own.
  bool finishesTakingBack = false;
  // Then the run-complete mark is written, durable...
  bool markComplete = false;
  // ...or the journal is deleted: it keeps nothing that can be taken back.
  bool forget = false;
};

// For the newest journal, at the start of a run that opens the archive for
// update. A journal cut before its header was whole is forgotten. One with a
// taking-back mark is finished: each image it names gets the old bytes of
// its first record in the journal, the bytes from before the run. One
// without its run-complete mark, on an archive of the length it began with:
// every image record without its done record whose bytes in the archive are
// not its old ones (or can't be read) gets them back, the newest first; the
// journal is then marked complete, or forgotten when no replace in it was
// done. A complete journal is left as it is, unless it holds no replace.
RecoveryPlan planRecovery(const JournalSummary& summary, uint64_t archiveLength,
                          const AreaCrcNow& crcNow);

// The images a cut run left with a replace cut short, as -l reports them:
// image records without their done record in a journal without its
// run-complete mark (none when a taking back was under way).
std::vector<size_t> cutShortRecords(const JournalSummary& summary);

// One image of a taking back.
struct UndoImage {
  uint16_t index = 0;
  size_t firstRecord = 0;   // its first record in the journal: the old bytes to put back
  size_t newestRecord = 0;  // the record of its last replace, whose name the line shows
  // Its bytes are no longer what the run wrote: it is left alone.
  bool changedSince = false;
};

// The images a complete journal's run replaced (those with a done record),
// the one replaced last first, each with whether its bytes are still the
// ones its last replace wrote.
std::vector<UndoImage> planUndo(const JournalSummary& summary, const AreaCrcNow& crcNow);

// The indices a taking-back mark names: the images of the plan not changed since.
std::vector<uint16_t> takenBackIndices(const std::vector<UndoImage>& plan);

}  // namespace tessix
