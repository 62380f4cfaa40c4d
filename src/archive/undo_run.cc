/*
 * Works from the undo folder's journals: one function restores the archive from the newest, the
 * other describes them all. Taking back settles a plan by summing the archive's present bytes,
 * marks the journal, restores each unchanged image, and forgets the journal last. That order lets
 * an interruption at any point before the end be finished from the journal. Listing reads the same
 * journals and turns what can't be used into warnings, where taking back ends the run.
 */
#include "archive/undo_run.h"

#include <algorithm>

#include "archive/journal_plan.h"
#include "archive/journal_recovery.h"
#include "archive/journal_writer.h"
#include "base/fatal_error.h"
#include "base/text_format.h"
#include "platform/local_time.h"

namespace tessix {

namespace {

std::string nothingText(const std::string& archivePath) {
  return strFormat("Nothing to take back for %s", archivePath.c_str());
}

}  // namespace

UndoOutcome takeBackLastRun(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                            const BfaCatalog& catalog, OpenJournal read) {
  UndoOutcome outcome;
  if (const std::string refused = undoFolderUnusableText(folder); !refused.empty()) {
    errExit("%s", refused.c_str());
  }
  const KeptJournals kept = keptJournals(folder);
  if (kept.numbers.empty()) {
    removeUndoFolder(folder);
    outcome.lines.push_back(nothingText(archivePath));
    return outcome;
  }
  // Relies on the kept numbers standing in ascending order, as does the backward walk in
  // keptRunLines().
  const uint32_t newest = kept.numbers.back();
  const OpenJournal journal = read.summary && read.path == kept.pathOf(newest)
                                  ? std::move(read)
                                  : openJournal(folder, kept, newest, catalog, true);
  // A taking back the start of the run could not finish (the archive's
  // length is no longer the journal's) is not begun again over it.
  if (!journal.summary || journal.summary->takingBack) {
    errExit("%s", journalUnusableText(journal.path).c_str());
  }
  const JournalSummary& summary = *journal.summary;
  // The plan must be complete before the first image is restored: its sums are of the archive as
  // it stands now, and the mark below records the plan's indices.
  const std::vector<UndoImage> plan = planUndo(summary, [&archive](const JournalImage& image) {
    return areaCrc(archive, image.offset, image.length);
  });

  // The mark first, durable: a taking back cut short is then finished by
  // the next run, never left half done.
  JournalWriter writer(*journal.stream);
  // A failure of any of these three steps ends the run with the archive's bytes still as they
  // were.
  if (!writer.resume(summary) || !writer.writeTakingBack(takenBackIndices(plan)) ||
      !writer.makeDurable()) {
    errExit("main() Writing journal: %s (%s)", journal.path.c_str(), writer.error().c_str());
  }
  const std::string when = localMinuteText(summary.header.startTime);
  for (const UndoImage& image : plan) {
    const std::string name = printableText(summary.images[image.newestRecord].name);
    if (image.changedSince) {
      outcome.lines.push_back(
          strFormat("NOT taken back: %s - its bytes changed since that run", name.c_str()));
      outcome.anyLeftAlone = true;
      continue;
    }
    // If records 1 and 4 hold the same image, record 1 has its bytes from before the run and
    // record 4 only what the first replace left, so the first record is the one restored.
    putOldBytesBack(archivePath, archive, journal, summary.images[image.firstRecord]);
    outcome.lines.push_back(strFormat("Taken back: %s (replaced %s)", name.c_str(), when.c_str()));
  }
  // Durable before the journal that holds them goes (and before any line
  // says so).
  makeArchiveDurable(archivePath, archive);
  journal.stream->close();
  // The whole run is forgotten, including images left alone above.
  forgetJournal(folder, kept, newest);
  if (plan.empty()) outcome.lines.push_back(nothingText(archivePath));
  return outcome;
}

std::vector<std::string> keptRunLines(UndoFolder& folder, const std::string& archivePath,
                                      const BfaCatalog& catalog) {
  std::vector<std::string> lines;
  if (const std::string refused = undoFolderUnusableText(folder); !refused.empty()) {
    lines.push_back("Warning: " + refused);
  }
  const KeptJournals kept = keptJournals(folder);
  for (auto number = kept.numbers.rbegin(); number != kept.numbers.rend(); ++number) {
    const OpenJournal journal = openJournal(folder, kept, *number, catalog, false);
    if (!journal.summary) {
      lines.push_back("Warning: " + journalUnusableText(journal.path));
      continue;
    }
    const JournalSummary& summary = *journal.summary;
    std::vector<std::string> names;
    for (const JournalImage& image : summary.images) {
      const std::string name = printableText(image.name);
      // Names are compared in printable form, so an image replaced twice in a run is listed once.
      if (image.done && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
      }
    }
    if (names.empty() || summary.takingBack || summary.headerCutShort) continue;
    std::string line = localMinuteText(summary.header.startTime);
    for (const std::string& name : names) line += "  " + name;
    lines.push_back(line);
  }
  // A warning counts as a line, so this text appears only when there is neither a run nor a
  // warning to show.
  if (lines.empty()) lines.push_back(nothingText(archivePath));
  return lines;
}

}  // namespace tessix
