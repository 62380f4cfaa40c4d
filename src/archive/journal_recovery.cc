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

std::string parentOf(const std::string& path) {
  const size_t base = host::lastComponentStart(path);
  if (base == 0) return ".";
  return host::stripTrailingSeparators(path.substr(0, base));
}

AreaCrcNow crcNowOf(Stream& archive) {
  return [&archive](const JournalImage& image) {
    return areaCrc(archive, image.offset, image.length);
  };
}

bool anyDone(const JournalSummary& summary) {
  return std::any_of(summary.images.begin(), summary.images.end(),
                     [](const JournalImage& image) { return image.done; });
}

}  // namespace

std::string KeptJournals::pathOf(uint32_t number) const {
  return host::joinPath(folder, journalFileName(number));
}

KeptJournals keptJournals(FileSystem& fs, const std::string& archivePath) {
  KeptJournals kept;
  kept.folder = undoFolderOf(archivePath);
  if (fs.isDirectory(kept.folder)) kept.numbers = journalNumbers(fs.list(kept.folder));
  return kept;
}

namespace {

OpenJournal openJournalAs(FileSystem& fs, const KeptJournals& kept, uint32_t number,
                          const BfaCatalog& catalog, bool forUpdate) {
  OpenJournal journal;
  journal.path = kept.pathOf(number);
  // A folder planted as a link would lead the put-backs to another's bytes.
  if (fs.isLink(kept.folder)) return journal;
  journal.stream = fs.open(journal.path, forUpdate ? OpenMode::UpdateNoLink : OpenMode::ReadNoLink);
  if (!journal.stream) return journal;
  JournalReading reading = readJournal(*journal.stream);
  if (!reading.summary || journalCatalogProblem(*reading.summary, catalog)) return journal;
  journal.summary = std::move(reading.summary);
  return journal;
}

}  // namespace

OpenJournal openJournal(FileSystem& fs, const KeptJournals& kept, uint32_t number,
                        const BfaCatalog& catalog) {
  return openJournalAs(fs, kept, number, catalog, false);
}

OpenJournal openJournalForUpdate(FileSystem& fs, const KeptJournals& kept, uint32_t number,
                                 const BfaCatalog& catalog, const ArchiveLock& /*lock*/) {
  return openJournalAs(fs, kept, number, catalog, true);
}

std::string journalUnusableText(const std::string& path) {
  return strFormat("main() Reading journal: %s (move it away to go on)", path.c_str());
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

void forgetJournal(FileSystem& fs, const KeptJournals& kept, uint32_t number,
                   const ArchiveLock& lock) {
  const std::string path = kept.pathOf(number);
  if (!fs.removeFile(path)) {
    errExit("main() Removing journal: %s (%s)", path.c_str(), fs.lastError().c_str());
  }
  if (!fs.syncDirectory(kept.folder)) {
    errExit("main() Syncing folder: %s (%s)", kept.folder.c_str(), fs.lastError().c_str());
  }
  const bool last = std::all_of(kept.numbers.begin(), kept.numbers.end(),
                                [number](uint32_t n) { return n == number; });
  if (last) removeUndoFolder(fs, kept, lock);
}

void removeUndoFolder(FileSystem& fs, const KeptJournals& kept, const ArchiveLock& /*lock*/) {
  // Anything else left in the folder keeps it: it is not ours to remove.
  if (!fs.isLink(kept.folder) && fs.removeDirectory(kept.folder)) {
    (void)fs.syncDirectory(parentOf(kept.folder));
  }
}

RecoveryOutcome recoverArchive(FileSystem& fs, LockedArchive& locked, const BfaCatalog& catalog,
                               bool unusableIsFatal, bool openForUpdate) {
  RecoveryOutcome outcome;
  Stream& archive = locked.stream();
  const std::string& archivePath = locked.path();
  const KeptJournals kept = keptJournals(fs, archivePath);
  if (kept.numbers.empty()) return outcome;
  const uint32_t newest = kept.numbers.back();
  // Read only first: a journal that asks for nothing need not be writable
  // by this run (another user's, say).
  OpenJournal journal = openForUpdate
                            ? openJournalForUpdate(fs, kept, newest, catalog, locked.lock())
                            : openJournal(fs, kept, newest, catalog);
  if (!journal.summary) {
    if (unusableIsFatal) errExit("%s", journalUnusableText(journal.path).c_str());
    outcome.lines.push_back("Warning: " + journalUnusableText(journal.path));
    return outcome;
  }
  const int64_t length = archive.size();
  if (length < 0) errExit("main() Reading file: %s", archivePath.c_str());
  RecoveryPlan plan =
      planRecovery(*journal.summary, static_cast<uint64_t>(length), crcNowOf(archive));
  if (plan.stale || (plan.putBack.empty() && !plan.markComplete && !plan.forget)) {
    outcome.untouched = std::move(journal);
    return outcome;
  }
  // It asks for something: open again to write, and decide from what is read then.
  journal.stream.reset();
  journal = openJournalForUpdate(fs, kept, newest, catalog, locked.lock());
  if (!journal.summary) {
    errExit("main() Opening journal: %s (%s)", journal.path.c_str(), fs.lastError().c_str());
  }
  const JournalSummary& summary = *journal.summary;
  plan = planRecovery(summary, static_cast<uint64_t>(length), crcNowOf(archive));
  if (plan.stale) return outcome;
  for (const size_t record : plan.putBack) {
    const JournalImage& image = summary.images[record];
    putOldBytesBack(locked, journal, image);
    const std::string name = printableText(image.name);
    if (plan.finishesTakingBack) {
      outcome.lines.push_back(strFormat("Taken back: %s (replaced %s)", name.c_str(),
                                        localTimeText(summary.header.startTime).c_str()));
    } else {
      outcome.lines.push_back(strFormat("Restored: %s from %s (a replace of it was cut short)",
                                        name.c_str(), kept.folder.c_str()));
    }
  }
  // Durable before the journal says the run is over or goes.
  if (!plan.putBack.empty()) makeArchiveDurable(locked);
  outcome.finishedTakingBack = plan.finishesTakingBack;
  if (plan.markComplete) {
    JournalWriter writer(*journal.stream, locked.lock());
    if (!writer.resume(summary) || !writer.writeRunComplete() || !writer.makeDurable()) {
      errExit("main() Writing journal: %s (%s)", journal.path.c_str(), writer.error().c_str());
    }
  }
  if (plan.forget) {
    journal.stream->close();
    forgetJournal(fs, kept, newest, locked.lock());
  }
  return outcome;
}

ListNotes journalListNotes(FileSystem& fs, const std::string& archivePath,
                           const BfaCatalog& catalog) {
  ListNotes notes;
  const KeptJournals kept = keptJournals(fs, archivePath);
  if (kept.numbers.empty()) return notes;
  size_t runs = kept.numbers.size();
  const OpenJournal journal = openJournal(fs, kept, kept.numbers.back(), catalog);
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
  if (runs > 0) {
    notes.runs.push_back(strFormat("Undo: %llu run%s can be taken back with -u (%s)",
                                   static_cast<unsigned long long>(runs), runs == 1 ? "" : "s",
                                   kept.folder.c_str()));
  }
  return notes;
}

}  // namespace tessix
