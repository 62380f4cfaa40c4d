/*
 * Mends or reports what an interrupted run left in the newest journal. recoverArchive() opens that
 * journal, asks planRecovery() what it needs, writes old bytes into the archive, syncs it, and
 * only then marks the journal complete or removes it, so a cut between these steps leaves a
 * journal the next start can decide from again. journalListNotes() opens the newest journal the
 * same way but only builds lines of text. Both go through openJournal(), where an empty summary
 * means the journal can't be used.
 */
#include "archive/journal_recovery.h"

#include <algorithm>

#include "archive/journal_plan.h"
#include "archive/journal_writer.h"
#include "archive/undo_folder.h"
#include "base/fatal_error.h"
#include "base/text_format.h"
#include "platform/host_paths.h"
#include "platform/local_time.h"

namespace tessix {

namespace {

// The returned function holds the archive by reference, so it must not outlive the stream.
AreaCrcNow crcNowOf(Stream& archive) {
  return [&archive](const JournalImage& image) {
    return areaCrc(archive, image.offset, image.length);
  };
}

// False for a journal with no image records at all, so such a journal counts as holding nothing to
// take back.
bool anyDone(const JournalSummary& summary) {
  return std::any_of(summary.images.begin(), summary.images.end(),
                     [](const JournalImage& image) { return image.done; });
}

}  // namespace

std::string KeptJournals::pathOf(uint32_t number) const {
  return host::joinPath(folder, journalFileName(number));
}

// The numbers are a snapshot: removing a journal later does not shorten them, and forgetJournal()
// counts on that.
KeptJournals keptJournals(UndoFolder& folder) {
  KeptJournals kept;
  kept.folder = folder.path();
  kept.numbers = folder.journalNumbers();
  return kept;
}

OpenJournal openJournal(UndoFolder& folder, const KeptJournals& kept, uint32_t number,
                        const BfaCatalog& catalog, bool forUpdate) {
  OpenJournal journal;
  journal.path = kept.pathOf(number);
  journal.stream =
      folder.openJournal(number, forUpdate ? OpenMode::UpdateNoLink : OpenMode::ReadNoLink);
  // A failed open leaves the stream empty, but a journal that opens and then fails the reading or
  // the catalog check comes back with its stream set. Callers must therefore test summary, not
  // stream.
  if (!journal.stream) return journal;
  JournalReading reading = readJournal(*journal.stream);
  if (!reading.summary || journalCatalogProblem(*reading.summary, catalog)) return journal;
  journal.summary = std::move(reading.summary);
  return journal;
}

std::string journalUnusableText(const std::string& path) {
  return strFormat("main() Reading journal: %s (move it away to go on)", path.c_str());
}

std::string undoFolderUnusableText(UndoFolder& folder) {
  const std::string& refusal = folder.refusal();
  if (refusal.empty()) return {};
  return strFormat("main() Opening folder: %s (%s)", folder.path().c_str(), refusal.c_str());
}

void putOldBytesBack(const std::string& archivePath, Stream& archive, const OpenJournal& journal,
                     const JournalImage& image) {
  // An earlier read of this area may have failed, which is itself a reason to put the old bytes
  // back, so that failure must not carry over into the write.
  archive.clearFailure();
  if (!archive.seek(static_cast<int64_t>(image.offset), Whence::Start)) {
    errExit("main() Putting back old bytes: %s", archivePath.c_str());
  }
  // The bytes go over piece by piece, so a failure midway leaves the area partly written. The run
  // ends before the journal is marked or removed, and the next start can put the same bytes back
  // again.
  const auto problem = streamOldBytes(*journal.stream, image, [&](std::span<const uint8_t> bytes) {
    return archive.writeAll(bytes);
  });
  if (problem) {
    errExit("main() Putting back old bytes: %s from %s (%s)", archivePath.c_str(),
            journal.path.c_str(), problem->c_str());
  }
}

void makeArchiveDurable(const std::string& archivePath, Stream& archive) {
  if (!archive.sync()) {
    errExit("main() Putting back old bytes: %s (%s)", archivePath.c_str(), archive.error().c_str());
  }
}

void forgetJournal(UndoFolder& folder, const KeptJournals& kept, uint32_t number) {
  if (!folder.removeJournal(number)) {
    errExit("main() Removing journal: %s (%s)", kept.pathOf(number).c_str(),
            folder.lastError().c_str());
  }
  // The removal has to reach the disk too, or a power cut could bring the journal back.
  if (!folder.sync()) {
    errExit("main() Syncing folder: %s (%s)", kept.folder.c_str(), folder.lastError().c_str());
  }
  // The list still holds the number just removed: with 7 removed, {7} gives true and the folder
  // may go, while {6, 7} gives false and it stays.
  const bool last = std::all_of(kept.numbers.begin(), kept.numbers.end(),
                                [number](uint32_t n) { return n == number; });
  if (last) removeUndoFolder(folder);
}

void removeUndoFolder(UndoFolder& folder) {
  // Anything else left in the folder keeps it: it is not ours to remove.
  (void)folder.removeIfEmpty();
}

RecoveryOutcome recoverArchive(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                               const BfaCatalog& catalog, bool unusableIsFatal,
                               bool openForUpdate) {
  RecoveryOutcome outcome;
  if (const std::string refused = undoFolderUnusableText(folder); !refused.empty()) {
    // A replace says it for each image it refuses, and -u stops at it.
    if (!unusableIsFatal) outcome.lines.push_back("Warning: " + refused);
    return outcome;
  }
  const KeptJournals kept = keptJournals(folder);
  if (kept.numbers.empty()) return outcome;
  // The numbers run oldest first, so the newest is at the back. The older journals are not opened
  // here.
  const uint32_t newest = kept.numbers.back();
  // Read only first: a journal that asks for nothing need not be writable
  // by this run (another user's, say).
  OpenJournal journal = openJournal(folder, kept, newest, catalog, openForUpdate);
  if (!journal.summary) {
    if (unusableIsFatal) errExit("%s", journalUnusableText(journal.path).c_str());
    outcome.lines.push_back("Warning: " + journalUnusableText(journal.path));
    return outcome;
  }
  const int64_t length = archive.size();
  if (length < 0) errExit("main() Reading file: %s", archivePath.c_str());
  RecoveryPlan plan =
      planRecovery(*journal.summary, static_cast<uint64_t>(length), crcNowOf(archive));
  // A stale plan leaves here together with an empty one, before anything is written to an archive
  // whose length does not match the journal.
  if (plan.stale || (plan.putBack.empty() && !plan.markComplete && !plan.forget)) {
    outcome.untouched = std::move(journal);
    return outcome;
  }
  // It asks for something: open again to write, and decide from what is read then.
  journal.stream.reset();
  journal = openJournal(folder, kept, newest, catalog, true);
  // The journal could be used a moment ago and asks for work, so failing now is fatal whatever
  // unusableIsFatal says.
  if (!journal.summary) {
    errExit("main() Opening journal: %s (%s)", journal.path.c_str(), folder.lastError().c_str());
  }
  const JournalSummary& summary = *journal.summary;
  // The CRCs are taken again, because the plan must fit the summary just read: its putBack values
  // are indices into that summary's images.
  plan = planRecovery(summary, static_cast<uint64_t>(length), crcNowOf(archive));
  if (plan.stale) return outcome;
  // The plan's order must be kept: where two records cover the same area, the bytes written last
  // are the ones that stay.
  for (const size_t record : plan.putBack) {
    const JournalImage& image = summary.images[record];
    putOldBytesBack(archivePath, archive, journal, image);
    const std::string name = printableText(image.name);
    if (plan.finishesTakingBack) {
      outcome.lines.push_back(strFormat("Taken back: %s (replaced %s)", name.c_str(),
                                        localMinuteText(summary.header.startTime).c_str()));
    } else {
      outcome.lines.push_back(strFormat("Restored: %s from %s (a replace of it was cut short)",
                                        name.c_str(), kept.folder.c_str()));
    }
  }
  // Durable before the journal says the run is over or goes.
  if (!plan.putBack.empty()) makeArchiveDurable(archivePath, archive);
  outcome.finishedTakingBack = plan.finishesTakingBack;
  if (plan.markComplete) {
    JournalWriter writer(*journal.stream);
    // resume() first drops any half-written tail, so that the mark follows whole records. The
    // chain stops at the first step that fails, and the mark counts only once it is durable.
    if (!writer.resume(summary) || !writer.writeRunComplete() || !writer.makeDurable()) {
      errExit("main() Writing journal: %s (%s)", journal.path.c_str(), writer.error().c_str());
    }
  }
  if (plan.forget) {
    // Closed before the removal, since some systems refuse to delete a file that is still open.
    journal.stream->close();
    forgetJournal(folder, kept, newest);
  }
  return outcome;
}

ListNotes journalListNotes(UndoFolder& folder, const BfaCatalog& catalog) {
  ListNotes notes;
  if (const std::string refused = undoFolderUnusableText(folder); !refused.empty()) {
    notes.before.push_back("Warning: " + refused);
    return notes;
  }
  const KeptJournals kept = keptJournals(folder);
  if (kept.numbers.empty()) return notes;
  // Starts as one run for each journal, and only the newest, the one opened here, can lower it:
  // three journals whose newest has no finished replace give 2.
  size_t runs = kept.numbers.size();
  const OpenJournal journal = openJournal(folder, kept, kept.numbers.back(), catalog, false);
  if (!journal.summary) {
    notes.before.push_back("Warning: " + journalUnusableText(journal.path));
  } else {
    const JournalSummary& summary = *journal.summary;
    for (const size_t record : cutShortRecords(summary)) {
      notes.after.push_back(strFormat(
          "Undo: a replace of %s was cut short; the next run without -l puts its old bytes back",
          printableText(summary.images[record].name).c_str()));
    }
    // A journal that holds no finished replace, or a taking back under way,
    // is gone after the next run: it is no run to take back.
    if (!anyDone(summary) || summary.takingBack || summary.headerCutShort) --runs;
  }
  // A lone journal that was discounted leaves 0 and no line is shown; 1 reads "1 run" and 2 reads
  // "2 runs".
  if (runs > 0) {
    notes.runs.push_back(strFormat("Undo: %llu run%s can be taken back with -u (%s)",
                                   static_cast<unsigned long long>(runs), runs == 1 ? "" : "s",
                                   kept.folder.c_str()));
  }
  return notes;
}

}  // namespace tessix
