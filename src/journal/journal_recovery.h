// What a run does with the journals beside its archive before anything else:
// a run that opens the archive for update mends what a run cut short left
// (old bytes put back where the archive holds bytes the journal knows, a
// taking back finished); a run that only reads the archive (the list, a
// check) reports it and leaves it to the next one. No journal that can't
// be used is ever deleted or written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "base/image_outcome.h"
#include "journal/archive_lock.h"
#include "journal/journal_plan.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "journal/undo_folder_handle.h"
#include "platform/stream.h"

namespace tessix {

// The journals kept for an archive, in its undo folder as the run holds it.
struct KeptJournals {
  std::string folder;             // the undo folder
  std::vector<uint32_t> numbers;  // oldest first
  std::string pathOf(uint32_t number) const;
};
KeptJournals keptJournals(UndoFolder& folder);

// One journal read, open, and checked against the archive.
struct OpenJournal {
  std::string path;
  std::unique_ptr<Stream> stream;         // open as asked while summary holds
  std::optional<JournalSummary> summary;  // nothing when it can't be read
  // When there is a summary: why it does not fit the archive (its areas are
  // not the catalog's image data, or the archive's length is not the one it
  // began with), or empty when it fits.
  std::string mismatch;
  // Read, and fitting the archive.
  bool usable() const { return summary && mismatch.empty(); }
  // Its run was cut short, or a taking back of it: it asks for mending.
  bool cutShort() const { return summary && (!summary->runComplete || summary->takingBack); }
};
// Opens for reading (in the folder the run holds, never through a symbolic
// link) and reads a journal, and checks it against the catalog and the
// archive's length now. No summary when it can't be opened or read, is
// damaged or of another version.
OpenJournal openJournal(UndoFolder& folder, const KeptJournals& kept, uint32_t number,
                        const BfaCatalog& catalog, uint64_t archiveLength);
// The same, open for update: only under the archive's lock.
OpenJournal openJournalForUpdate(UndoFolder& folder, const KeptJournals& kept, uint32_t number,
                                 const BfaCatalog& catalog, uint64_t archiveLength,
                                 const ArchiveLock& lock);

// The line that stops a run at a journal it can't use, or warns of it.
std::string journalUnusableText(const std::string& path);
// The line that stops -u at an undo folder it can't use (a symbolic link,
// say), or warns of it; empty when the folder is there to use or none is.
std::string undoFolderUnusableText(UndoFolder& folder);
// Whether a journal stops a run: one that can't be read, or one cut short
// that does not fit the archive, stops every run that would write through
// it (`writes`: a replace, or a taking back); any that does not fit stops
// a taking back (`takesBack`).
bool journalStops(const OpenJournal& journal, bool writes, bool takesBack);

// What became of an image of a journal's record, told in `text` ("Restored:
// NAME from FOLDER ...", "Taken back: NAME (replaced TIME)", ...).
ImageOutcome journalImageOutcome(OutcomeKind kind, const JournalImage& image, std::string text);

// What the start of a run did.
struct RecoveryOutcome {
  // A warning of a journal or undo folder that can't be used, to show
  // first.
  std::vector<std::string> warnings;
  // Then, in order, each image whose old bytes went back or that was left
  // as found.
  std::vector<ImageOutcome> images;
  // The newest journal was a taking back cut short, and it is now finished.
  bool finishedTakingBack = false;
  // The newest journal as read, when the start of the run left it as it
  // was, so that it need not be read again; open for update when asked.
  OpenJournal untouched;
};

// The start of every run that opens the archive for update, under its lock.
// A newest journal that stops the run (journalStops, with `writes` for a
// run that would replace or take back, `takesBack` for -u) ends it with a
// fatal error; any other that can't be used is left alone with a warning
// line. An undo folder that can't be used gets that warning line too (but
// for a run that would replace, which refuses each replace for it, and -u,
// which stops at it). A failure to write ends the run. With `takesBack`
// the journal left as it was comes back open for update.
RecoveryOutcome recoverArchive(UndoFolder& folder, LockedArchive& locked, const BfaCatalog& catalog,
                               bool writes, bool takesBack = false);

// What the list adds, taking no lock and writing nothing.
struct ListNotes {
  std::vector<std::string> before;  // warning of a newest journal that can't be used
  std::vector<std::string> after;   // a cut replace to be mended
  std::vector<std::string> runs;    // the runs kept (for the list only)
};
ListNotes journalListNotes(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                           const BfaCatalog& catalog);
// The list's lines for a journal whose run was cut short: one for each
// image whose replace was cut, saying what the next run will do with it.
std::vector<std::string> cutShortLines(Stream& archive, const OpenJournal& journal);

// Removes a journal and makes that durable; when it was the last, removes
// the undo folder too. A failure ends the run.
void forgetJournal(UndoFolder& folder, const KeptJournals& kept, uint32_t number,
                   const ArchiveLock& lock);
// Removes the undo folder when it holds nothing (a run cut between the
// last journal's removal and the folder's leaves it empty).
void removeUndoFolder(UndoFolder& folder, const ArchiveLock& lock);

// Puts an image record's old bytes back into the archive; a failure ends
// the run. They are durable once makeArchiveDurable() has returned: the
// journal keeps them until then, so that one sync serves every image.
void putOldBytesBack(LockedArchive& locked, const OpenJournal& journal, const JournalImage& image);
// Makes all written to the archive durable; a failure ends the run.
void makeArchiveDurable(LockedArchive& archive);
// Writes the marks of a journal open for update, each durable, each
// numbered after the one before; a failure ends the run.
class JournalMarker {
 public:
  JournalMarker(const OpenJournal& journal, const ArchiveLock& lock);
  void write(const JournalMark& mark);
  // The mark that counts now.
  const JournalMark& mark() const { return writer_.mark(); }

 private:
  const OpenJournal& journal_;
  JournalWriter writer_;
};

// What the archive holds now in the area of a cut image record, part by
// part, against the record's old and new parts.
AreaNow journalAreaNow(Stream& archive, const OpenJournal& journal, const JournalImage& image);

// The archive's length now; a failure ends the run.
uint64_t archiveLengthOf(Stream& archive, const std::string& archivePath);

}  // namespace tessix
