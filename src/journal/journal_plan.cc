#include "journal/journal_plan.h"

#include <algorithm>

namespace tessix {

namespace {

bool anyDone(const JournalSummary& s) {
  return std::any_of(s.images.begin(), s.images.end(),
                     [](const JournalImage& image) { return image.done; });
}

// The first record of an image in the journal; the journal holds one.
size_t firstRecordOf(const JournalSummary& s, uint16_t index) {
  size_t i = 0;
  while (i < s.images.size() && s.images[i].index != index) ++i;
  return i;
}

}  // namespace

AreaNow areaNowFrom(const std::optional<AreaSums>& now, const AreaSums& old,
                    const AreaSums& fresh) {
  // An area that can't be read gets its old bytes written over it all the
  // same: the write tells whether the disk takes them.
  if (!now || now->rows.size() != old.rows.size() || fresh.rows.size() != old.rows.size()) {
    return AreaNow::Known;
  }
  if (*now == old) return AreaNow::Old;
  // The writer writes one part after another: a cut leaves the parts before
  // it new, those after it old, and the one it was in torn at most.
  size_t neither = now->palette != old.palette && now->palette != fresh.palette ? 1 : 0;
  for (size_t y = 0; y < old.rows.size() && neither < 2; ++y) {
    if (now->rows[y] != old.rows[y] && now->rows[y] != fresh.rows[y]) ++neither;
  }
  return neither < 2 ? AreaNow::Known : AreaNow::Changed;
}

uint32_t imagesLeftToTakeBack(const JournalSummary& summary) {
  return journalReplacedImages(summary) & ~summary.mark.takenBack;
}

RecoveryPlan planRecovery(const JournalSummary& summary, const AreaNowOf& areaNow) {
  RecoveryPlan plan;
  if (summary.headerCutShort) {
    plan.forget = true;
    return plan;
  }
  if (summary.takingBack) {
    // In the order the taking back had: the image replaced last first.
    for (const UndoImage& u : planUndo(summary, [](const JournalImage&) { return std::nullopt; })) {
      if ((summary.mark.taking & journalImageBit(u.index)) != 0) {
        plan.putBack.push_back(u.firstRecord);
      }
    }
    plan.finishesTakingBack = true;
    JournalMark mark = summary.mark;
    mark.takenBack |= mark.taking;
    mark.refused &= ~mark.taking;
    mark.taking = 0;
    if ((journalReplacedImages(summary) & ~mark.takenBack) == 0) {
      plan.forget = true;
    } else {
      plan.mark = mark;
    }
    return plan;
  }
  if (summary.runComplete) {
    plan.forget = imagesLeftToTakeBack(summary) == 0;
    return plan;
  }
  // Each image by its newest record: an older one of it, if not done, had
  // its old bytes put back before the newer was made.
  uint32_t seen = 0;
  uint32_t left = 0;  // images whose bytes were left as found
  for (size_t i = summary.images.size(); i-- > 0;) {
    const JournalImage& image = summary.images[i];
    const uint32_t bit = journalImageBit(image.index);
    if ((seen & bit) != 0) continue;
    seen |= bit;
    if (image.done) continue;
    switch (areaNow(image)) {
      case AreaNow::Old:
        break;
      case AreaNow::Known:
        plan.putBack.push_back(i);
        break;
      case AreaNow::Changed:
        plan.notRestored.push_back(i);
        left |= bit;
        break;
    }
  }
  if (!anyDone(summary) && left == 0) {
    plan.forget = true;
    return plan;
  }
  JournalMark mark = summary.mark;
  mark.runComplete = true;
  mark.imageRecords = static_cast<uint32_t>(summary.images.size());
  mark.notRestored |= left;
  plan.mark = mark;
  return plan;
}

std::vector<size_t> cutShortRecords(const JournalSummary& summary) {
  std::vector<size_t> records;
  if (summary.headerCutShort || summary.runComplete) return records;
  uint32_t seen = 0;
  for (size_t i = summary.images.size(); i-- > 0;) {
    const uint32_t bit = journalImageBit(summary.images[i].index);
    if ((seen & bit) == 0 && !summary.images[i].done) records.insert(records.begin(), i);
    seen |= bit;
  }
  return records;
}

std::vector<UndoImage> planUndo(const JournalSummary& summary, const AreaCrcNow& crcNow) {
  std::vector<UndoImage> plan;
  const uint32_t left = imagesLeftToTakeBack(summary);
  // Each image once, at its newest record with a done record (or, for one
  // recovery left that was never done, its newest record).
  for (const bool done : {true, false}) {
    for (size_t i = summary.images.size(); i-- > 0;) {
      const JournalImage& image = summary.images[i];
      const bool seen = std::any_of(plan.begin(), plan.end(),
                                    [&](const UndoImage& u) { return u.index == image.index; });
      if (seen || (left & journalImageBit(image.index)) == 0 || (done && !image.done)) continue;
      UndoImage u;
      u.index = image.index;
      u.firstRecord = firstRecordOf(summary, image.index);
      u.newestRecord = i;
      const JournalImage& first = summary.images[u.firstRecord];
      u.changedSince = done ? crcNow(image) != image.newCrc : crcNow(first) != first.oldCrc;
      plan.push_back(u);
    }
  }
  // Newest first, whichever pass found them.
  std::stable_sort(plan.begin(), plan.end(), [](const UndoImage& a, const UndoImage& b) {
    return a.newestRecord > b.newestRecord;
  });
  return plan;
}

std::vector<uint16_t> takenBackIndices(const std::vector<UndoImage>& plan, bool force) {
  std::vector<uint16_t> indices;
  for (const UndoImage& u : plan) {
    if (force || !u.changedSince) indices.push_back(u.index);
  }
  return indices;
}

}  // namespace tessix
