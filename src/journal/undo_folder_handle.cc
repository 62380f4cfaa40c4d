#include "journal/undo_folder_handle.h"

#include "journal/undo_folder.h"
#include "platform/host.h"

namespace tessix {

namespace {

std::string orWhenEmpty(const std::string& reason, const char* otherwise) {
  return reason.empty() ? std::string(otherwise) : reason;
}

// The folder a path lies in, as it can be opened: "." for a bare name, and
// a root ("/", "c:\") kept whole.
std::string folderOf(const std::string& path) {
  const size_t base = host::lastComponentStart(path);
  if (base == 0) return ".";
  const std::string dir = path.substr(0, base);
  const std::string stripped = host::stripTrailingSeparators(dir);
  return stripped.empty() || stripped.back() == ':' ? dir : stripped;
}

}  // namespace

UndoFolder::UndoFolder(FileSystem& fs, const std::string& archivePath)
    : fs_(fs), path_(undoFolderOf(archivePath)) {
  parentPath_ = folderOf(path_);
  name_ = path_.substr(host::lastComponentStart(path_));
}

std::string UndoFolder::pathOf(uint32_t number) const {
  return host::joinPath(path_, journalFileName(number));
}

// Opens the folder the archive lies in, then the undo folder in it, never
// through a link at its name; what is there decides the words of a refusal.
void UndoFolder::look() {
  parent_ = fs_.openDirectory(parentPath_);
  if (!parent_) {
    refusal_ = orWhenEmpty(fs_.lastError(), "its folder could not be opened");
    return;
  }
  switch (parent_->kindOf(name_)) {
    case EntryKind::None:
      return;
    case EntryKind::Link:
      refusal_ = "it is a symbolic link";
      return;
    case EntryKind::File:
    case EntryKind::Other:
      refusal_ = "it is not a folder";
      return;
    case EntryKind::Folder:
    case EntryKind::Unknown:
      break;
  }
  folder_ = parent_->openDirectory(name_);
  if (!folder_) refusal_ = orWhenEmpty(parent_->lastError(), "it could not be opened");
}

bool UndoFolder::isOpen() {
  if (!looked_) {
    looked_ = true;
    look();
  }
  return folder_ != nullptr;
}

const std::string& UndoFolder::refusal() {
  isOpen();
  return refusal_;
}

std::optional<std::string> UndoFolder::make(const ArchiveLock& /*lock*/) {
  if (isOpen()) return std::nullopt;
  if (!refusal_.empty()) return refusal_;
  folder_ = parent_->makeDirectory(name_);
  if (!folder_) {
    const std::string why = orWhenEmpty(parent_->lastError(), "it could not be made");
    // A link put in its place as it was made is named as such.
    if (parent_->kindOf(name_) == EntryKind::Link) return std::string("it is a symbolic link");
    return why;
  }
  if (!parent_->sync()) {
    const std::string why =
        orWhenEmpty(parent_->lastError(), "its entry could not be made durable");
    // Made again, and synced again, by the next replace.
    folder_->removeItself();
    folder_.reset();
    return why;
  }
  return std::nullopt;
}

std::vector<uint32_t> UndoFolder::journalNumbers() {
  if (!isOpen()) return {};
  return tessix::journalNumbers(folder_->list());
}

std::unique_ptr<Stream> UndoFolder::openJournal(uint32_t number) {
  return openIn(number, OpenMode::ReadNoLink);
}

std::unique_ptr<Stream> UndoFolder::openJournal(uint32_t number, OpenMode mode,
                                                const ArchiveLock& /*lock*/) {
  return openIn(number, mode);
}

std::unique_ptr<Stream> UndoFolder::openIn(uint32_t number, OpenMode mode) {
  if (!isOpen()) {
    error_ = orWhenEmpty(refusal_, "No such file or directory");
    return nullptr;
  }
  std::unique_ptr<Stream> journal = folder_->open(journalFileName(number), mode);
  if (!journal) error_ = folder_->lastError();
  return journal;
}

bool UndoFolder::removeJournal(uint32_t number, const ArchiveLock& /*lock*/) {
  if (!isOpen()) {
    error_ = orWhenEmpty(refusal_, "No such file or directory");
    return false;
  }
  if (folder_->removeFile(journalFileName(number))) return true;
  error_ = folder_->lastError();
  return false;
}

bool UndoFolder::sync() {
  if (!isOpen()) {
    error_ = orWhenEmpty(refusal_, "No such file or directory");
    return false;
  }
  if (folder_->sync()) return true;
  error_ = folder_->lastError();
  return false;
}

bool UndoFolder::removeIfEmpty(const ArchiveLock& /*lock*/) {
  if (!isOpen()) return false;
  if (!folder_->removeItself()) {
    error_ = folder_->lastError();
    return false;
  }
  folder_.reset();
  (void)parent_->sync();
  return true;
}

}  // namespace tessix
