// An in-memory FileSystem for tests of the run: files are shared byte
// vectors (so a test sees what the run wrote), directories a set of paths,
// symbolic links a path and a target, and single files can be made
// read-only or made to fail on close.
//
// It also models a disk: what was made durable (a stream's sync, a
// directory's sync for the entries in it) is kept apart from what was only
// written, and the power can be cut after any counted operation, keeping
// what a disk could keep then (see PowerCut). Files added by the test and
// directories it adds count as durable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tessix::test {

class MemoryDirectory;

// What the disk keeps of what was not made durable when the power fails.
enum class PowerCut {
  DropUnsynced,   // nothing: each file as last synced, each entry as its directory was last synced
  KeepAll,        // everything, as if it had all been synced
  TearLastWrite,  // everything, but the last unsynced write only in part (its first half)
};

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  // Adds or replaces a file; returns its bytes for the test to inspect.
  std::shared_ptr<std::vector<uint8_t>> addFile(const std::string& path,
                                                std::vector<uint8_t> bytes);
  void addDirectory(const std::string& path);
  // Moves a folder, with all in it, to another path at once, as a rename
  // does (and durably, as if both folders had been synced): a Directory
  // opened on it goes with it. Nothing may be at `to`.
  void moveDirectory(const std::string& from, const std::string& to);
  // A symbolic link at path to target, which need not exist: looking and
  // reading follow it, and opening it for writing fails as the host's does.
  void addLink(const std::string& path, const std::string& target) { links_[path] = target; }
  // The same link, planted only as the path is opened for writing: after
  // every look at it and before the open.
  void addLinkAtWriteOpen(const std::string& path, const std::string& target) {
    lateLinks_[path] = target;
  }
  // Opening this file for update or writing fails, as on read-only media.
  void makeReadOnly(const std::string& path) { readOnly_.insert(path); }
  // Flushing or closing this file's streams fails, as on a delayed write error.
  void failCloseOf(const std::string& path) { failClose_.insert(path); }

  // Making this directory fails, as for a missing parent or no permission.
  void failMakeDirectoryOf(const std::string& path) { failMakeDirectory_.insert(path); }
  // Syncing this file's streams, or this directory, fails, as on an I/O error.
  void failSyncOf(const std::string& path);
  // Writes that would make the files grow by more than this many bytes in
  // all accept only what fits and then fail, as on a full disk.
  void setSpaceLeft(uint64_t bytes);

  // Every open() call, as "MODE path" with MODE one of r, u, w, c (new),
  // R (read, no link), U (update, no link).
  const std::vector<std::string>& opens() const { return opens_; }
  // Every directory made, in order.
  const std::vector<std::string>& madeDirectories() const { return made_; }
  // A file's bytes, or null when there is no such file.
  std::shared_ptr<std::vector<uint8_t>> file(const std::string& path) const;
  // The paths of all files, sorted.
  std::vector<std::string> filePaths() const;
  // Whether a stream of the file holds its lock.
  bool isLocked(const std::string& path) const;

  // Operations counted so far: every write or truncate of a stream that
  // changed bytes, every sync of a stream or directory, every file made or
  // emptied by an open, every directory made or removed, every file removed.
  size_t operations() const;
  // Cuts the power right after the count-th operation from now (1 for the
  // next one): the disk keeps what `how` says. The program does not notice
  // and goes on; nothing it does after the cut is kept.
  void cutPowerAfter(size_t count, PowerCut how);
  // Whether the cut asked for has happened.
  bool powerWasCut() const;
  // Starts again: after a cut, files, directories and bytes become what the
  // disk kept then; without one, all that was written is kept, as after a
  // clean shutdown. Either way everything now counts as durable, no lock is
  // held, streams opened before do nothing, and the count starts at 0.
  void powerOn();
  // Everything written so far counts as durable (say, after a test changed
  // a file's bytes through the vector addFile returned).
  void settle();

  bool exists(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  bool isRegularFile(const std::string& path) override;
  bool isLink(const std::string& path) override { return links_.count(path) != 0; }
  bool makeDirectory(const std::string& path) override;
  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override;
  std::vector<std::string> list(const std::string& dir) override;
  // A folder's handle holds the folder itself, not its path: its calls act
  // there wherever the folder is moved (moveDirectory), whatever is put at
  // its old path. The current folder ("" or ".") is one too.
  std::unique_ptr<Directory> openDirectory(const std::string& path) override;
  bool syncDirectory(const std::string& dir) override;
  bool removeFile(const std::string& path) override;
  bool removeDirectory(const std::string& path) override;
  std::string lastError() override { return error_; }

  // The disk's state, shared with the streams; declared in the .cc.
  struct Disk;

 private:
  friend class MemoryDirectory;

  // Where a path leads: a link's target, else the path itself.
  std::string followed(const std::string& path) const;
  bool fail(const char* why);

  std::shared_ptr<Disk> disk_;
  std::map<std::string, std::string> links_;
  std::map<std::string, std::string> lateLinks_;
  std::set<std::string> readOnly_;
  std::set<std::string> failClose_;
  std::set<std::string> failMakeDirectory_;
  std::vector<std::string> opens_;
  std::vector<std::string> made_;
  std::string error_;
};

}  // namespace tessix::test
