// What a run does with the journals beside its archive before anything else:
// a run that opens the archive for update mends what a run cut short left
// (old bytes put back, a taking back finished); a run that only reads the
// archive (the list) reports it and leaves it to the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/journal_reader.h"
#include "archive/undo_folder_handle.h"
#include "platform/stream.h"

namespace tessix {

// The journals kept for an archive, in its undo folder as the run holds it.
struct KeptJournals {
  std::string folder;             // the undo folder
  std::vector<uint32_t> numbers;  // oldest first
  std::string pathOf(uint32_t number) const;
};
KeptJournals keptJournals(UndoFolder& folder);

// One journal read, open and checked against the catalog.
struct OpenJournal {
  std::string path;
  std::unique_ptr<Stream> stream;         // open as asked while summary holds
  std::optional<JournalSummary> summary;  // nothing when it can't be used
};
// Opens (in the folder the run holds, never through a symbolic link) and
// reads a journal. No summary when it can't be opened or read, is damaged or
// of another version, or names areas that are not the catalog's image data.
OpenJournal openJournal(UndoFolder& folder, const KeptJournals& kept, uint32_t number,
                        const BfaCatalog& catalog, bool forUpdate);

// The line that stops a run at a journal it can't use, or warns of it.
std::string journalUnusableText(const std::string& path);
// The line that stops -u at an undo folder it can't use (a symbolic link,
// say), or warns of it; empty when the folder is there to use or none is.
std::string undoFolderUnusableText(UndoFolder& folder);

// What the start of a run did.
struct RecoveryOutcome {
  // Lines to show first, in order: a warning of a journal that can't be
  // used, and one line for each image whose old bytes went back.
  std::vector<std::string> lines;
  // The newest journal was a taking back cut short, and it is now finished.
  bool finishedTakingBack = false;
  // The newest journal as read, when the start of the run left it as it
  // was, so that it need not be read again; open for update when asked.
  OpenJournal untouched;
};

// The start of every run that opens the archive for update, under its lock.
// A newest journal that can't be used ends the run with a fatal error when
// `unusableIsFatal` (a run that would replace, or take back); otherwise it
// is left alone with a warning line. An undo folder that can't be used gets
// that warning line too; a run that would replace refuses each replace for
// it, and -u stops at it. A failure to write ends the run.
// `openForUpdate` when the run goes on to write the journal itself (-u).
RecoveryOutcome recoverArchive(UndoFolder& folder, const std::string& archivePath, Stream& archive,
                               const BfaCatalog& catalog, bool unusableIsFatal,
                               bool openForUpdate = false);

// What the list adds, taking no lock and writing nothing.
struct ListNotes {
  std::vector<std::string> before;  // warning of a newest journal that can't be used
  std::vector<std::string> after;   // a cut replace to be mended
  std::vector<std::string> runs;    // the runs kept (for the list only)
};
ListNotes journalListNotes(UndoFolder& folder, const BfaCatalog& catalog);

// Removes a journal and makes that durable; when it was the last, removes
// the undo folder too. A failure ends the run.
void forgetJournal(UndoFolder& folder, const KeptJournals& kept, uint32_t number);
// Removes the undo folder when it holds nothing (a run cut between the
// last journal's removal and the folder's leaves it empty).
void removeUndoFolder(UndoFolder& folder);

// Puts an image record's old bytes back into the archive; a failure ends
// the run. They are durable once makeArchiveDurable() has returned: the
// journal keeps them until then, so that one sync serves every image.
void putOldBytesBack(const std::string& archivePath, Stream& archive, const OpenJournal& journal,
                     const JournalImage& image);
// Makes all written to the archive durable; a failure ends the run.
void makeArchiveDurable(const std::string& archivePath, Stream& archive);

}  // namespace tessix
