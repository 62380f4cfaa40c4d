// An archive's undo folder as one run holds it: opened once, never through
// a symbolic link at its own path (the folders on the way may be links),
// and from then on every journal is listed, made, opened, synced and
// removed through that one handle, never by path again. So a folder moved
// away, or a link put at its path, while the run goes on changes nothing:
// the run keeps to the folder it opened, and no journal is made, read or
// deleted anywhere else.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/archive_lock.h"
#include "platform/file_system.h"
#include "platform/stream.h"

namespace tessix {

class UndoFolder {
 public:
  // The undo folder of the archive opened at `archivePath`; nothing is
  // looked at before the first call that needs it.
  UndoFolder(FileSystem& fs, const std::string& archivePath);
  UndoFolder(const UndoFolder&) = delete;
  UndoFolder& operator=(const UndoFolder&) = delete;

  // The folder's path, for messages.
  const std::string& path() const { return path_; }
  // A journal's path, for messages.
  std::string pathOf(uint32_t number) const;

  // Whether the folder is open. It is looked for on the first call that
  // needs it, and the handle then serves every call after. False when
  // nothing is at its path, or when what is there can't be used:
  // refusal() then says why.
  bool isOpen();
  // Why what is at the folder's path is not used ("it is a symbolic link",
  // "it is not a folder", the system's words); empty when it is open or
  // nothing is there.
  const std::string& refusal();
  // Opens the folder, making it first when nothing is at its path (with
  // its entry durable): nothing when it is open, else why not (the words
  // after "can't keep the old bytes in FOLDER: "). Only under the
  // archive's lock, as every call that changes the folder.
  std::optional<std::string> make(const ArchiveLock& lock);

  // The journals in it, oldest first; none when it is not open.
  std::vector<uint32_t> journalNumbers();
  // Opens a journal in it for reading; null when the folder is not open or
  // the journal can't be opened (never through a link).
  std::unique_ptr<Stream> openJournal(uint32_t number);
  // The same in a mode that may write it (or make it).
  std::unique_ptr<Stream> openJournal(uint32_t number, OpenMode mode, const ArchiveLock& lock);
  // Removes a journal; false when that failed.
  bool removeJournal(uint32_t number, const ArchiveLock& lock);
  // Makes its entries durable; false when that failed.
  bool sync();
  // Removes the folder when it holds nothing, and makes that durable; the
  // next make() makes it again. False when it was not removed (it holds
  // something, or it was moved away).
  bool removeIfEmpty(const ArchiveLock& lock);

  // The system's words for why the last failed call failed.
  const std::string& lastError() const { return error_; }

 private:
  void look();
  std::unique_ptr<Stream> openIn(uint32_t number, OpenMode mode);

  FileSystem& fs_;
  std::string path_;
  std::string parentPath_;  // the folder the archive lies in, as it was named
  std::string name_;        // the undo folder's name in it
  std::unique_ptr<Directory> parent_;
  std::unique_ptr<Directory> folder_;
  bool looked_ = false;
  std::string refusal_;
  std::string error_;
};

}  // namespace tessix
