/*
 * Recovers an archive from its newest undo journal, or takes back the run that journal records.
 * Both calls open the journal and the archive, read the journal, get a plan from its summary and
 * copy old bytes into the archive through putBack. The journal is marked or removed only after the
 * bytes put back are synced, so a cut in between leaves it there to work from again. A returned
 * text is the problem met.
 */
#include "support/journal_recovery.h"

#include <vector>

#include "journal/journal_plan.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "journal/undo_folder.h"
#include "platform/host.h"
#include "support/held_lock.h"

namespace tessix::test {

namespace {

std::optional<std::string> putBack(Stream& journal, const JournalImage& image, Stream& archive) {
  if (!archive.seek(static_cast<int64_t>(image.offset), Whence::Start)) {
    return "moving in the archive failed";
  }
  if (auto problem = streamOldBytes(
          journal, image, [&](std::span<const uint8_t> b) { return archive.writeAll(b); })) {
    return problem;
  }
  // The caller may mark or remove the journal next, so the old bytes must be on the disk before
  // this returns.
  if (!archive.sync()) return "syncing the archive failed";
  return std::nullopt;
}

}  // namespace

std::string newestJournal(FileSystem& fs, const std::string& archivePath) {
  const std::string folder = undoFolderOf(archivePath);
  const std::vector<uint32_t> numbers = journalNumbers(fs.list(folder));
  if (numbers.empty()) return {};
  // Relies on journalNumbers giving the numbers in rising order.
  return host::joinPath(folder, journalFileName(numbers.back()));
}

std::optional<std::string> recoverArchive(FileSystem& fs, const std::string& archivePath,
                                          const BfaCatalog& catalog) {
  const std::string path = newestJournal(fs, archivePath);
  if (path.empty()) return std::nullopt;
  auto archive = fs.open(archivePath, OpenMode::Update);
  auto journal = fs.open(path, OpenMode::UpdateNoLink);
  if (!archive || !journal) return "opening the archive or " + path + " failed";
  const JournalReading r = readJournal(*journal);
  if (!r.summary) return path + " can't be used: " + r.problem;
  if (!r.summary->headerCutShort) {
    if (auto problem = journalCatalogProblem(*r.summary, catalog)) return *problem;
    if (r.summary->header.archiveLength != static_cast<uint64_t>(archive->size())) {
      return path + " is stale";
    }
  }
  const RecoveryPlan plan = planRecovery(*r.summary, [&](const JournalImage& i) {
    const auto old = oldBytesSums(*journal, i);
    const auto fresh = readNewSums(*journal, i);
    // An area whose sums the journal can't give is reported as Known, without a look at the
    // archive.
    if (!old || !fresh) return AreaNow::Known;
    return areaNowFrom(areaSumsNow(*archive, i), *old, *fresh);
  });
  // Asked before the first putBack, so this refusal leaves the archive as it was.
  if (!plan.notRestored.empty()) return path + " holds a replace whose bytes changed since";
  for (const size_t record : plan.putBack) {
    if (auto problem = putBack(*journal, r.summary->images[record], *archive)) return problem;
  }
  if (plan.mark) {
    // The writer takes a lock as proof; this one belongs to an archive of its own and doesn't lock
    // the one being recovered.
    const HeldLock lock;
    JournalWriter w(*journal, lock);
    if (!w.resume(*r.summary) || !w.writeMark(*plan.mark) || !w.makeDurable()) {
      return "marking " + path + " failed";
    }
  }
  if (plan.forget) {
    // Closes the journal first, since some platforms refuse to remove an open file.
    journal.reset();
    if (!fs.removeFile(path)) return "removing " + path + " failed";
  }
  return std::nullopt;
}

std::optional<std::string> takeBackNewest(FileSystem& fs, const std::string& archivePath) {
  const std::string path = newestJournal(fs, archivePath);
  if (path.empty()) return "nothing to take back";
  auto archive = fs.open(archivePath, OpenMode::Update);
  auto journal = fs.open(path, OpenMode::UpdateNoLink);
  if (!archive || !journal) return "opening the archive or " + path + " failed";
  const JournalReading r = readJournal(*journal);
  if (!r.summary) return path + " can't be used: " + r.problem;
  const auto crcNow = [&](const JournalImage& i) { return areaCrc(*archive, i.offset, i.length); };
  // The plan is made from the archive's bytes before any of them is put back.
  const std::vector<UndoImage> plan = planUndo(*r.summary, crcNow);
  for (const UndoImage& u : plan) {
    if (u.changedSince) return "image " + std::to_string(u.index) + " changed since";
    if (auto problem = putBack(*journal, r.summary->images[u.firstRecord], *archive)) {
      return problem;
    }
  }
  journal.reset();
  if (!fs.removeFile(path)) return "removing " + path + " failed";
  return std::nullopt;
}

}  // namespace tessix::test
