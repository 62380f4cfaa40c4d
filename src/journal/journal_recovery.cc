#include "journal/journal_recovery.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/fatal_error.h"
#include "base/text_format.h"
#include "journal/journal_plan.h"
#include "journal/journal_writer.h"
#include "journal/undo_folder.h"
#include "platform/host.h"

namespace tessix {

namespace {

// Reads the journal open in `journal.stream` and checks it against the archive.
void readAndCheck(OpenJournal& journal, const BfaCatalog& catalog, uint64_t archiveLength) {
  if (!journal.stream) return;
  JournalReading reading = readJournal(*journal.stream);
  if (!reading.summary) return;
  journal.summary = std::move(reading.summary);
  const JournalSummary& summary = *journal.summary;
  if (summary.headerCutShort) return;
  if (auto problem = journalCatalogProblem(summary, catalog)) {
    journal.mismatch = *problem;
  } else if (summary.header.archiveLength != archiveLength) {
    journal.mismatch = strFormat("the archive is %llu bytes long, and was %llu when its run began",
                                 static_cast<unsigned long long>(archiveLength),
                                 static_cast<unsigned long long>(summary.header.archiveLength));
  }
}

// What a put-back of a taking back tells.
ImageOutcome takenBackOutcome(const JournalSummary& summary, const JournalImage& image) {
  return journalImageOutcome(
      OutcomeKind::TakenBack, image,
      strFormat("Taken back: %s (replaced %s)", printableText(image.name).c_str(),
                localTimeText(summary.header.startTime).c_str()));
}

}  // namespace

ImageOutcome journalImageOutcome(OutcomeKind kind, const JournalImage& image, std::string text) {
  ImageOutcome outcome;
  outcome.kind = kind;
  outcome.index = image.index;
  outcome.image = printableText(image.name);
  outcome.text = std::move(text);
  return outcome;
}

std::string KeptJournals::pathOf(uint32_t number) const {
  return host::joinPath(folder, journalFileName(number));
}

KeptJournals keptJournals(UndoFolder& folder) {
  KeptJournals kept;
  kept.folder = folder.path();
  kept.numbers = folder.journalNumbers();
  return kept;
}

OpenJournal openJournal(UndoFolder& folder, const KeptJournals& kept, uint32_t number,
                        const BfaCatalog& catalog, uint64_t archiveLength) {
  OpenJournal journal;
  journal.path = kept.pathOf(number);
  journal.stream = folder.openJournal(number);
  readAndCheck(journal, catalog, archiveLength);
  return journal;
}

OpenJournal openJournalForUpdate(UndoFolder& folder, const KeptJournals& kept, uint32_t number,
                                 const BfaCatalog& catalog, uint64_t archiveLength,
                                 const ArchiveLock& lock) {
  OpenJournal journal;
  journal.path = kept.pathOf(number);
  journal.stream = folder.openJournal(number, OpenMode::UpdateNoLink, lock);
  readAndCheck(journal, catalog, archiveLength);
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

bool journalStops(const OpenJournal& journal, bool writes, bool takesBack) {
  if (!journal.summary) return writes;
  if (journal.mismatch.empty()) return false;
  return journal.cutShort() ? writes : takesBack;
}

uint64_t archiveLengthOf(Stream& archive, const std::string& archivePath) {
  const int64_t length = archive.size();
  if (length < 0) errExit("main() Reading file: %s", archivePath.c_str());
  return static_cast<uint64_t>(length);
}

void putOldBytesBack(LockedArchive& locked, const OpenJournal& journal, const JournalImage& image) {
  Stream& archive = locked.stream();
  const std::string& archivePath = locked.path();
  archive.clearFailure();
  if (!archive.seek(static_cast<int64_t>(image.offset), Whence::Start)) {
    errExit("main() Putting back old bytes: %s", archivePath.c_str());
  }
  const auto problem = streamOldBytes(*journal.stream, image, [&](std::span<const uint8_t> bytes) {
    return archive.writeAll(bytes);
  });
  if (problem) {
    errExit("main() Putting back old bytes: %s from %s (%s)", archivePath.c_str(),
            journal.path.c_str(), problem->c_str());
  }
}

void makeArchiveDurable(LockedArchive& archive) {
  if (!archive.stream().sync()) {
    errExit("main() Putting back old bytes: %s (%s)", archive.path().c_str(),
            archive.stream().error().c_str());
  }
}

JournalMarker::JournalMarker(const OpenJournal& journal, const ArchiveLock& lock)
    : journal_(journal), writer_(*journal.stream, lock) {
  if (!writer_.resume(*journal.summary)) {
    errExit("main() Writing journal: %s (%s)", journal_.path.c_str(), writer_.error().c_str());
  }
}

void JournalMarker::write(const JournalMark& mark) {
  if (!writer_.writeMark(mark) || !writer_.makeDurable()) {
    errExit("main() Writing journal: %s (%s)", journal_.path.c_str(), writer_.error().c_str());
  }
}

AreaNow journalAreaNow(Stream& archive, const OpenJournal& journal, const JournalImage& image) {
  const std::optional<AreaSums> old = oldBytesSums(*journal.stream, image);
  const std::optional<AreaSums> fresh = readNewSums(*journal.stream, image);
  // A journal that no longer reads as it did: the put-back says so.
  if (!old || !fresh) return AreaNow::Known;
  return areaNowFrom(areaSumsNow(archive, image), *old, *fresh);
}

void forgetJournal(UndoFolder& folder, const KeptJournals& kept, uint32_t number,
                   const ArchiveLock& lock) {
  if (!folder.removeJournal(number, lock)) {
    errExit("main() Removing journal: %s (%s)", kept.pathOf(number).c_str(),
            folder.lastError().c_str());
  }
  if (!folder.sync()) {
    errExit("main() Syncing folder: %s (%s)", kept.folder.c_str(), folder.lastError().c_str());
  }
  const bool last = std::all_of(kept.numbers.begin(), kept.numbers.end(),
                                [number](uint32_t n) { return n == number; });
  if (last) removeUndoFolder(folder, lock);
}

void removeUndoFolder(UndoFolder& folder, const ArchiveLock& lock) {
  // Anything else left in the folder keeps it: it is not ours to remove.
  (void)folder.removeIfEmpty(lock);
}

RecoveryOutcome recoverArchive(UndoFolder& folder, LockedArchive& locked, const BfaCatalog& catalog,
                               bool writes, bool takesBack) {
  RecoveryOutcome outcome;
  Stream& archive = locked.stream();
  if (const std::string refused = undoFolderUnusableText(folder); !refused.empty()) {
    // A replace says it for each image it refuses, and -u stops at it.
    if (!writes) outcome.warnings.push_back("Warning: " + refused);
    return outcome;
  }
  const KeptJournals kept = keptJournals(folder);
  if (kept.numbers.empty()) return outcome;
  const uint32_t newest = kept.numbers.back();
  const uint64_t length = archiveLengthOf(archive, locked.path());
  // Read only first: a journal that asks for nothing need not be writable
  // by this run (another user's, say).
  OpenJournal journal =
      takesBack ? openJournalForUpdate(folder, kept, newest, catalog, length, locked.lock())
                : openJournal(folder, kept, newest, catalog, length);
  if (journalStops(journal, writes, takesBack)) {
    errExit("%s", journalUnusableText(journal.path).c_str());
  }
  // One that can't be used and does not stop the run stays as it is.
  if (!journal.usable()) {
    outcome.warnings.push_back("Warning: " + journalUnusableText(journal.path));
    return outcome;
  }
  const auto areaNow = [&](const OpenJournal& j) {
    return [&archive, &j](const JournalImage& image) { return journalAreaNow(archive, j, image); };
  };
  RecoveryPlan plan = planRecovery(*journal.summary, areaNow(journal));
  if (plan.putBack.empty() && plan.notRestored.empty() && !plan.mark && !plan.forget) {
    outcome.untouched = std::move(journal);
    return outcome;
  }
  // It asks for something: open again to write, and decide from what is read then.
  journal.stream.reset();
  journal = openJournalForUpdate(folder, kept, newest, catalog, length, locked.lock());
  if (!journal.summary) {
    errExit("main() Opening journal: %s (%s)", journal.path.c_str(), folder.lastError().c_str());
  }
  if (!journal.usable()) errExit("%s", journalUnusableText(journal.path).c_str());
  const JournalSummary& summary = *journal.summary;
  plan = planRecovery(summary, areaNow(journal));
  // The images go in the order of the records, the newest first.
  std::vector<std::pair<size_t, ImageOutcome>> images;
  for (const size_t record : plan.putBack) {
    const JournalImage& image = summary.images[record];
    putOldBytesBack(locked, journal, image);
    images.emplace_back(
        record, plan.finishesTakingBack
                    ? takenBackOutcome(summary, image)
                    : journalImageOutcome(
                          OutcomeKind::Restored, image,
                          strFormat("Restored: %s from %s (a replace of it was cut short)",
                                    printableText(image.name).c_str(), kept.folder.c_str())));
  }
  std::transform(
      plan.notRestored.begin(), plan.notRestored.end(), std::back_inserter(images),
      [&](size_t record) {
        const JournalImage& image = summary.images[record];
        return std::pair(
            record,
            journalImageOutcome(OutcomeKind::NotRestored, image,
                                strFormat("NOT restored: %s - its bytes changed since the cut run",
                                          printableText(image.name).c_str())));
      });
  if (!plan.finishesTakingBack) {
    std::stable_sort(images.begin(), images.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
  }
  // Durable before the journal says the run is over or goes.
  if (!plan.putBack.empty()) makeArchiveDurable(locked);
  for (auto& [record, image] : images) outcome.images.push_back(std::move(image));
  outcome.finishedTakingBack = plan.finishesTakingBack;
  if (plan.mark) JournalMarker(journal, locked.lock()).write(*plan.mark);
  if (plan.forget) {
    journal.stream->close();
    forgetJournal(folder, kept, newest, locked.lock());
  }
  return outcome;
}

std::vector<std::string> cutShortLines(Stream& archive, const OpenJournal& journal) {
  const JournalSummary& summary = *journal.summary;
  std::vector<std::string> lines;
  for (const size_t record : cutShortRecords(summary)) {
    const JournalImage& image = summary.images[record];
    const std::string name = printableText(image.name);
    lines.push_back(
        journalAreaNow(archive, journal, image) == AreaNow::Changed
            ? strFormat("Undo: a replace of %s was cut short and its bytes changed since; the "
                        "next run leaves them as they are",
                        name.c_str())
            : strFormat("Undo: a replace of %s was cut short; the next run without -l puts its "
                        "old bytes back",
                        name.c_str()));
  }
  return lines;
}

ListNotes journalListNotes(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                           const BfaCatalog& catalog) {
  ListNotes notes;
  if (const std::string refused = undoFolderUnusableText(folder); !refused.empty()) {
    notes.before.push_back("Warning: " + refused);
    return notes;
  }
  const KeptJournals kept = keptJournals(folder);
  if (kept.numbers.empty()) return notes;
  size_t runs = kept.numbers.size();
  const OpenJournal journal = openJournal(folder, kept, kept.numbers.back(), catalog,
                                          archiveLengthOf(archive, archivePath));
  if (!journal.usable()) {
    notes.before.push_back("Warning: " + journalUnusableText(journal.path));
  } else {
    const JournalSummary& summary = *journal.summary;
    notes.after = cutShortLines(archive, journal);
    // A journal that holds no finished replace, or a taking back under way
    // that takes back the rest, is gone after the next run: it is no run to
    // take back.
    const bool gone =
        summary.headerCutShort || (summary.runComplete && imagesLeftToTakeBack(summary) == 0) ||
        (!summary.runComplete && journalReplacedImages(summary) == 0) ||
        (summary.takingBack && (imagesLeftToTakeBack(summary) & ~summary.mark.taking) == 0);
    if (gone) --runs;
  }
  if (runs > 0) {
    notes.runs.push_back(strFormat("Undo: %llu run%s can be taken back with -u (%s)",
                                   static_cast<unsigned long long>(runs), runs == 1 ? "" : "s",
                                   kept.folder.c_str()));
  }
  return notes;
}

}  // namespace tessix
