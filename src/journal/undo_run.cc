#include "journal/undo_run.h"

#include <algorithm>
#include <exception>
#include <map>
#include <numeric>

#include "base/fatal_error.h"
#include "base/text_format.h"
#include "journal/journal_plan.h"
#include "journal/journal_recovery.h"
#include "journal/run_journal.h"
#include "platform/host.h"

namespace tessix {

namespace {

std::string nothingText(const std::string& archivePath) {
  return strFormat("Nothing to take back for %s", archivePath.c_str());
}

uint32_t setOf(const std::vector<uint16_t>& indices) {
  return std::accumulate(indices.begin(), indices.end(), uint32_t{0},
                         [](uint32_t set, uint16_t index) { return set | journalImageBit(index); });
}

AreaCrcNow crcNowOf(Stream& archive) {
  return [&archive](const JournalImage& image) {
    return areaCrc(archive, image.offset, image.length);
  };
}

// What became of the images of a taking back, in the order of its plan (the
// image replaced last first), whatever order the images went back in.
class PlanLines {
 public:
  explicit PlanLines(const std::vector<UndoImage>& plan) : plan_(plan) {}
  void set(const JournalImage& image, OutcomeKind kind, std::string text) {
    lines_[image.index] = journalImageOutcome(kind, image, std::move(text));
  }
  std::vector<ImageOutcome> inOrder() const {
    std::vector<ImageOutcome> out;
    for (const UndoImage& u : plan_) {
      const auto it = lines_.find(u.index);
      if (it != lines_.end()) out.push_back(it->second);
    }
    return out;
  }

 private:
  const std::vector<UndoImage>& plan_;
  std::map<uint16_t, ImageOutcome> lines_;
};

// Takes the forced images back through a run of their own: each one's bytes
// of now kept in that run's journal, then its bytes from before the taken
// run put back, then its done record; so that a later -u takes the force
// back. Returns the images taken back; the lines say how each went.
uint32_t forceBack(UndoFolder& folder, LockedArchive& locked, const OpenJournal& journal,
                   const std::vector<UndoImage>& forced, PlanLines& lines, UndoOutcome& outcome) {
  const JournalSummary& summary = *journal.summary;
  const std::string when = localTimeText(summary.header.startTime);
  RunJournal run(folder, locked, secondsNow());
  uint32_t done = 0;
  try {
    for (const UndoImage& u : forced) {
      const JournalImage& first = summary.images[u.firstRecord];
      const JournalImage& newest = summary.images[u.newestRecord];
      const std::string name = printableText(newest.name);
      const std::optional<AreaSums> sums = oldBytesSums(*journal.stream, first);
      if (!sums) errExit("%s", journalUnusableText(journal.path).c_str());
      JournalImageHead head{u.index,      first.name,   first.offset, first.length,
                            first.palLen, first.rowLen, first.rows};
      if (auto refused = run.keepOldBytes(head, *sums, "the bytes it holds now")) {
        lines.set(newest, OutcomeKind::NotTakenBack,
                  strFormat("NOT taken back: %s - %s", name.c_str(), refused->c_str()));
        outcome.anyLeftAlone = true;
        continue;
      }
      putOldBytesBack(locked, journal, first);
      makeArchiveDurable(locked);
      if (run.imageDone(first.oldCrc) != ImageDone::Kept) {
        errExit("main() Writing journal: %s", run.problemPath().c_str());
      }
      done |= journalImageBit(u.index);
      lines.set(newest, OutcomeKind::TakenBack,
                strFormat("Taken back: %s (replaced %s)", name.c_str(), when.c_str()));
    }
  } catch (const FatalError& error) {
    // The image being written gets the bytes it held back, as a replace's does.
    if (run.imageOpen()) throw FatalError(error.what() + run.putBack());
    run.finishRun();
    throw;
  } catch (const std::exception&) {
    if (run.imageOpen()) run.putBack();
    throw;
  }
  if (!run.finishRun()) errExit("main() Writing journal: %s", run.problemPath().c_str());
  outcome.notes = run.notes();
  return done;
}

// The images of the plan whose bytes are still the ones their run wrote go
// back, each to its bytes from before the run: a taking-back mark first,
// durable, so that a taking back cut short is finished by the next run,
// never left half done; then the old bytes, durable before the mark says
// they are back (and before any line does). `mark` becomes the mark of then.
void takeBackUnchanged(LockedArchive& locked, const OpenJournal& journal,
                       const std::vector<UndoImage>& plan, JournalMarker& marker, JournalMark& mark,
                       PlanLines& lines) {
  const std::vector<uint16_t> takeable = takenBackIndices(plan);
  if (takeable.empty()) return;
  const JournalSummary& summary = *journal.summary;
  const std::string when = localTimeText(summary.header.startTime);
  mark.taking = setOf(takeable);
  marker.write(mark);
  for (const UndoImage& u : plan) {
    if (u.changedSince) continue;
    putOldBytesBack(locked, journal, summary.images[u.firstRecord]);
    const JournalImage& newest = summary.images[u.newestRecord];
    lines.set(newest, OutcomeKind::TakenBack,
              strFormat("Taken back: %s (replaced %s)", printableText(newest.name).c_str(),
                        when.c_str()));
  }
  makeArchiveDurable(locked);
  mark.takenBack |= mark.taking;
  mark.taking = 0;
}

}  // namespace

UndoOutcome takeBackLastRun(UndoFolder& folder, LockedArchive& locked, const BfaCatalog& catalog,
                            bool force, OpenJournal read) {
  UndoOutcome outcome;
  Stream& archive = locked.stream();
  const std::string& archivePath = locked.path();
  if (const std::string refused = undoFolderUnusableText(folder); !refused.empty()) {
    errExit("%s", refused.c_str());
  }
  const KeptJournals kept = keptJournals(folder);
  if (kept.numbers.empty()) {
    removeUndoFolder(folder, locked.lock());
    outcome.lines.push_back(nothingText(archivePath));
    return outcome;
  }
  const uint32_t newest = kept.numbers.back();
  const OpenJournal journal =
      read.summary && read.path == kept.pathOf(newest)
          ? std::move(read)
          : openJournalForUpdate(folder, kept, newest, catalog,
                                 archiveLengthOf(archive, archivePath), locked.lock());
  // A taking back the start of the run could not finish is not begun again
  // over it; nor is one of a journal that does not fit the archive.
  if (!journal.usable() || !journal.summary->runComplete || journal.summary->takingBack) {
    errExit("%s", journalUnusableText(journal.path).c_str());
  }
  const JournalSummary& summary = *journal.summary;
  const std::vector<UndoImage> plan = planUndo(summary, crcNowOf(archive));
  if (plan.empty()) {
    journal.stream->close();
    forgetJournal(folder, kept, newest, locked.lock());
    outcome.lines.push_back(nothingText(archivePath));
    return outcome;
  }
  std::vector<UndoImage> forced;
  uint32_t refused = 0;
  for (const UndoImage& u : plan) {
    if (u.changedSince && force) forced.push_back(u);
    if (u.changedSince && !force) refused |= journalImageBit(u.index);
  }
  PlanLines lines(plan);
  JournalMarker marker(journal, locked.lock());
  JournalMark mark = summary.mark;
  takeBackUnchanged(locked, journal, plan, marker, mark, lines);
  for (const UndoImage& u : plan) {
    if ((refused & journalImageBit(u.index)) == 0) continue;
    const JournalImage& named = summary.images[u.newestRecord];
    lines.set(named, OutcomeKind::NotTakenBack,
              strFormat("NOT taken back: %s - its bytes changed since that run",
                        printableText(named.name).c_str()));
    outcome.anyLeftAlone = true;
  }
  if (!forced.empty()) {
    const uint32_t done = forceBack(folder, locked, journal, forced, lines, outcome);
    mark.takenBack |= done;
    // Those whose bytes of now could not be kept stay too, left alone.
    refused |= setOf(takenBackIndices(forced, true)) & ~done;
  }
  // The images left alone, for -l -u to name.
  mark.refused = refused;
  // The journal goes once every image of its run is back; until then it
  // keeps the rest, with the run.
  if ((journalReplacedImages(summary) & ~mark.takenBack) == 0) {
    journal.stream->close();
    forgetJournal(folder, kept, newest, locked.lock());
  } else if (mark.seq = marker.mark().seq; mark != marker.mark()) {
    // In place: a full disk does not stop it.
    marker.write(mark);
  }
  outcome.images = lines.inOrder();
  return outcome;
}

UndoOutcome checkTakeBack(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                          const BfaCatalog& catalog, bool force) {
  UndoOutcome outcome;
  // What would stop -u stops its check the same way.
  if (const std::string refused = undoFolderUnusableText(folder); !refused.empty()) {
    errExit("%s", refused.c_str());
  }
  const KeptJournals kept = keptJournals(folder);
  if (kept.numbers.empty()) {
    outcome.lines.push_back(nothingText(archivePath));
    return outcome;
  }
  const OpenJournal journal = openJournal(folder, kept, kept.numbers.back(), catalog,
                                          archiveLengthOf(archive, archivePath));
  if (journalStops(journal, true, true)) errExit("%s", journalUnusableText(journal.path).c_str());
  const JournalSummary& summary = *journal.summary;
  const std::string when = localTimeText(summary.header.startTime);
  const auto wouldTakeBack = [&](const JournalImage& named) {
    ImageOutcome would =
        journalImageOutcome(OutcomeKind::WouldTakeBack, named,
                            strFormat("Would take back: %s (replaced %s)",
                                      printableText(named.name).c_str(), when.c_str()));
    would.check = true;
    return would;
  };
  const auto areaNow = [&](const JournalImage& image) {
    return journalAreaNow(archive, journal, image);
  };
  if (summary.headerCutShort) {
    outcome.lines.push_back(nothingText(archivePath));
    return outcome;
  }
  if (summary.takingBack) {
    // -u would finish it, and do only that.
    for (const size_t record : planRecovery(summary, areaNow).putBack) {
      outcome.images.push_back(wouldTakeBack(summary.images[record]));
    }
    return outcome;
  }
  // A cut run is mended first by -u: told as the list tells it, and taken
  // back as it will stand then.
  JournalSummary after = summary;
  std::map<uint16_t, uint32_t> restored;  // image: the sum its area will have
  if (!summary.runComplete) {
    outcome.lines = cutShortLines(archive, journal);
    const RecoveryPlan recovery = planRecovery(summary, areaNow);
    for (const size_t record : recovery.putBack) {
      restored[summary.images[record].index] = summary.images[record].oldCrc;
    }
    if (recovery.mark) {
      after.mark = *recovery.mark;
      after.runComplete = true;
    }
  }
  const AreaCrcNow now = crcNowOf(archive);
  const std::vector<UndoImage> plan =
      planUndo(after, [&](const JournalImage& image) -> std::optional<uint32_t> {
        const auto it = restored.find(image.index);
        if (it != restored.end()) return it->second;
        return now(image);
      });
  if (plan.empty()) outcome.lines.push_back(nothingText(archivePath));
  for (const UndoImage& u : plan) {
    const JournalImage& named = summary.images[u.newestRecord];
    if (u.changedSince && !force) {
      ImageOutcome wouldNot = journalImageOutcome(
          OutcomeKind::NotTakenBack, named,
          strFormat("Would NOT take back: %s - its bytes changed since that run",
                    printableText(named.name).c_str()));
      wouldNot.check = true;
      outcome.images.push_back(std::move(wouldNot));
      outcome.anyLeftAlone = true;
    } else {
      outcome.images.push_back(wouldTakeBack(named));
    }
  }
  return outcome;
}

KeptRuns keptRuns(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                  const BfaCatalog& catalog) {
  KeptRuns found;
  if (const std::string refused = undoFolderUnusableText(folder); !refused.empty()) {
    found.warnings.push_back({0, "Warning: " + refused});
  }
  const KeptJournals kept = keptJournals(folder);
  const uint64_t length = archiveLengthOf(archive, archivePath);
  for (auto number = kept.numbers.rbegin(); number != kept.numbers.rend(); ++number) {
    const OpenJournal journal = openJournal(folder, kept, *number, catalog, length);
    if (!journal.usable()) {
      found.warnings.push_back(
          {found.runs.size(), "Warning: " + journalUnusableText(journal.path)});
      continue;
    }
    const JournalSummary& summary = *journal.summary;
    if (summary.headerCutShort) continue;
    // What is being taken back is gone after the next run.
    const uint32_t left = imagesLeftToTakeBack(summary) & ~summary.mark.taking;
    KeptRun run;
    run.number = *number;
    run.startTime = summary.header.startTime;
    std::vector<uint16_t> shown;
    for (const JournalImage& image : summary.images) {
      const uint32_t bit = journalImageBit(image.index);
      if ((left & bit) == 0 || std::find(shown.begin(), shown.end(), image.index) != shown.end()) {
        continue;
      }
      shown.push_back(image.index);
      run.images.push_back(image.name);
      if ((summary.mark.refused & bit) != 0) {
        run.notTakenBack.push_back(image.name);
      } else if ((summary.mark.notRestored & bit) != 0) {
        run.notRestored.push_back(image.name);
      }
    }
    if (!run.images.empty()) found.runs.push_back(std::move(run));
  }
  return found;
}

std::vector<std::string> keptRunLines(UndoFolder& folder, const std::string& archivePath,
                                      Stream& archive, const BfaCatalog& catalog) {
  const KeptRuns kept = keptRuns(folder, archivePath, archive, catalog);
  std::vector<std::string> lines;
  auto warning = kept.warnings.begin();
  for (size_t at = 0; at <= kept.runs.size(); ++at) {
    // Each warning where its journal comes, newest first.
    for (; warning != kept.warnings.end() && warning->beforeRun == at; ++warning) {
      lines.push_back(warning->text);
    }
    if (at == kept.runs.size()) break;
    const KeptRun& run = kept.runs[at];
    std::string line = localTimeText(run.startTime);
    for (const std::string& name : run.images) line += "  " + printableText(name);
    // Told in the order of the images, each with what was left of it.
    for (const std::string& name : run.images) {
      const auto in = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
      };
      if (in(run.notTakenBack)) {
        line += strFormat(" (%s not taken back: changed since)", printableText(name).c_str());
      } else if (in(run.notRestored)) {
        line += strFormat(" (%s not restored: changed since)", printableText(name).c_str());
      }
    }
    lines.push_back(line);
  }
  if (lines.empty()) lines.push_back(nothingText(archivePath));
  return lines;
}

}  // namespace tessix
