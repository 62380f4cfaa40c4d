// What the journal asks for, decided from its summary and the archive's
// bytes as they are now: at the start of a run, which images get their old
// bytes back after a cut and which are left as found; for a taking back,
// which images go back and which are left alone. Decisions only: the caller
// reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "journal/journal_reader.h"

namespace tessix {

// The CRC-32 of an image record's area in the archive now; nothing when it
// can't be read.
using AreaCrcNow = std::function<std::optional<uint32_t>(const JournalImage&)>;

// What the archive holds now in the area of an image record whose replace
// was cut short, part by part (its palette entries, each stored row).
enum class AreaNow {
  Old,  // the record's old bytes, every part: the replace never began
  // Each part its old bytes or its new ones, but for at most one: the part
  // the cut write was in, which it may have left part old, part new (or
  // the area can't be read).
  Known,
  Changed,  // more parts than that hold neither: something else wrote the image since
};
using AreaNowOf = std::function<AreaNow(const JournalImage&)>;

// Compares an area's parts now with the record's old and new parts.
AreaNow areaNowFrom(const std::optional<AreaSums>& now, const AreaSums& old, const AreaSums& fresh);

struct RecoveryPlan {
  // Image records (indices into summary.images) whose old bytes go back,
  // in this order, each made durable.
  std::vector<size_t> putBack;
  // Image records of a cut replace whose area holds bytes the journal does
  // not know: nothing of them is put back, and they are named.
  std::vector<size_t> notRestored;
  // A taking back that was cut short is finished: the put-backs are its own.
  bool finishesTakingBack = false;
  // Then this mark is written, durable...
  std::optional<JournalMark> mark;
  // ...or the journal is deleted: it keeps nothing that can be taken back.
  bool forget = false;
};

// For the newest journal, at the start of a run that opens the archive for
// update; the journal is one that fits the archive (its catalog and its
// length). A journal cut before its start was whole is forgotten. One with
// a taking back under way is finished: each image it names gets the old
// bytes of its first record in the journal, the bytes from before the run,
// and the journal then keeps the images not yet taken back, or goes. One
// without its run-complete mark: each image's newest record, when it has
// no done record, is left when its area holds its old bytes, gets them
// back (the newest first) when its parts are each old or new, and is left
// as found and named when its bytes are neither; the journal is then
// marked complete, or forgotten when no replace in it was done and none
// left. A
// complete journal is left as it is, unless it keeps nothing to take back.
RecoveryPlan planRecovery(const JournalSummary& summary, const AreaNowOf& areaNow);

// The images a cut run left with a replace cut short, as -l reports them:
// in a journal without its run-complete mark, each image's newest record
// when it has no done record, in the order written.
std::vector<size_t> cutShortRecords(const JournalSummary& summary);

// One image of a taking back.
struct UndoImage {
  uint16_t index = 0;
  size_t firstRecord = 0;   // its first record in the journal: the old bytes to put back
  size_t newestRecord = 0;  // the record of its last replace, whose name the line shows
  // Its bytes are no longer what the run wrote: a plain taking back leaves
  // it alone.
  bool changedSince = false;
};

// The images a complete journal's run replaced and that are not taken back
// yet (those with a done record, and those recovery left as it found
// them), the one replaced last first, each with whether its bytes are
// still the ones its last replace wrote (for one recovery left, whether
// they are the old ones already).
std::vector<UndoImage> planUndo(const JournalSummary& summary, const AreaCrcNow& crcNow);

// The indices a taking-back mark names: the images of the plan not changed
// since, or all of them when `force`.
std::vector<uint16_t> takenBackIndices(const std::vector<UndoImage>& plan, bool force = false);

// The images of a journal's run still to be taken back, as a mark's set.
uint32_t imagesLeftToTakeBack(const JournalSummary& summary);

}  // namespace tessix
