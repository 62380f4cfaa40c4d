/*
 * Decides from a journal summary what to put back, touching the archive only through the caller's
 * crcNow. planRecovery tests its cases in order, and each early return relies on the ones before
 * it having been ruled out. planUndo's result feeds takenBackIndices, which drops the changed
 * images.
 */
#include "archive/journal_plan.h"

#include <algorithm>

namespace tessix {

namespace {

bool anyDone(const JournalSummary& s) {
  return std::any_of(s.images.begin(), s.images.end(),
                     [](const JournalImage& image) { return image.done; });
}

// The first record of an image in the journal; the journal holds one.
size_t firstRecordOf(const JournalSummary& s, uint16_t index) {
  // Gives images.size() when no record matches, so callers pass only indices the journal holds.
  size_t i = 0;
  while (i < s.images.size() && s.images[i].index != index) ++i;
  return i;
}

}  // namespace

RecoveryPlan planRecovery(const JournalSummary& summary, uint64_t archiveLength,
                          const AreaCrcNow& crcNow) {
  RecoveryPlan plan;
  if (summary.headerCutShort) {
    plan.forget = true;
    return plan;
  }
  if (archiveLength != summary.header.archiveLength) {
    // A complete journal with no taking back under way has nothing left to mend, so a changed
    // length does not make it stale.
    plan.stale = !summary.runComplete || summary.takingBack;
    return plan;
  }
  if (summary.takingBack) {
    for (const uint16_t index : summary.takeBack) {
      plan.putBack.push_back(firstRecordOf(summary, index));
    }
    plan.finishesTakingBack = true;
    plan.forget = true;
    return plan;
  }
  if (summary.runComplete) {
    plan.forget = !anyDone(summary);
    return plan;
  }
  // Going backwards leaves an image's oldest bytes written last if it has several unfinished
  // records.
  for (size_t i = summary.images.size(); i-- > 0;) {
    const JournalImage& image = summary.images[i];
    if (image.done) continue;
    // An empty result never equals a sum, so an unreadable area is put back too.
    if (crcNow(image) != image.oldCrc) plan.putBack.push_back(i);
  }
  plan.markComplete = anyDone(summary);
  plan.forget = !plan.markComplete;
  return plan;
}

std::vector<size_t> cutShortRecords(const JournalSummary& summary) {
  std::vector<size_t> records;
  if (summary.headerCutShort || summary.runComplete || summary.takingBack) return records;
  for (size_t i = 0; i < summary.images.size(); ++i) {
    if (!summary.images[i].done) records.push_back(i);
  }
  return records;
}

std::vector<UndoImage> planUndo(const JournalSummary& summary, const AreaCrcNow& crcNow) {
  std::vector<UndoImage> plan;
  for (size_t i = summary.images.size(); i-- > 0;) {
    const JournalImage& image = summary.images[i];
    // Walking backwards meets an image's last replace first; its older records are then skipped.
    const bool seen = std::any_of(plan.begin(), plan.end(),
                                  [&](const UndoImage& u) { return u.index == image.index; });
    if (!image.done || seen) continue;
    UndoImage u;
    u.index = image.index;
    u.firstRecord = firstRecordOf(summary, image.index);
    u.newestRecord = i;
    // An unreadable area counts as changed and is left alone.
    u.changedSince = crcNow(image) != image.newCrc;
    plan.push_back(u);
  }
  return plan;
}

std::vector<uint16_t> takenBackIndices(const std::vector<UndoImage>& plan) {
  std::vector<uint16_t> indices;
  for (const UndoImage& u : plan) {
    if (!u.changedSince) indices.push_back(u.index);
  }
  return indices;
}

}  // namespace tessix
