// The file-system operations tessix needs, behind an interface so that tests
// and fuzzers can stand in for the disk.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

namespace tessix {

enum class OpenMode {
  Read,    // existing file, reading only; a directory does not open
  Update,  // existing file, reading and writing; never created or truncated
  // Created, or emptied if it exists; never through a symbolic link (on
  // Windows any reparse point) at the path itself, dangling or not: the
  // open fails. The folders on the way may be links.
  WriteTruncate,
  // A new file, for reading and writing: the open fails when anything is
  // at the path already, a symbolic link (on Windows any reparse point) too.
  CreateNew,
  // As Read and Update, but never through a symbolic link (on Windows any
  // reparse point) at the path itself: the open fails. The folders on the
  // way may be links.
  ReadNoLink,
  UpdateNoLink,
};

// What is at a name in a folder, the entry itself looked at: a symbolic
// link (on Windows any reparse point) is a link, wherever it leads.
enum class EntryKind { None, File, Folder, Link, Other, Unknown };

// A folder opened once. The names its calls take are single names in it
// (never empty, ".", "..", nor holding a separator; on Windows no ':'
// either, which would name a stream of a file): such a call fails. They
// are found in the folder the handle holds, wherever its path leads since,
// so that moving the folder, or putting a link at its path, changes
// nothing for what is done through the handle. No call goes through a
// symbolic link (on Windows any reparse point) at the name itself.
class Directory {
 public:
  virtual ~Directory() = default;
  // Opens a file in the folder as FileSystem::open does, but in every mode
  // as the no-link modes do: a link at the name is refused.
  virtual std::unique_ptr<Stream> open(const std::string& name, OpenMode mode) = 0;
  // The names of its entries (empty when it can't be read).
  virtual std::vector<std::string> list() = 0;
  // What is at the name; Unknown when that can't be told.
  virtual EntryKind kindOf(const std::string& name) = 0;
  // Removes a file, or a symbolic link itself; false when there is none, it
  // is a folder or it can't be removed.
  virtual bool removeFile(const std::string& name) = 0;
  // Makes its entries durable, as FileSystem::syncDirectory does.
  virtual bool sync() = 0;
  // Opens the folder at the name; null when nothing is there, it is no
  // folder or a link, or it can't be opened. (On Windows no one can move or
  // remove that folder while its handle is held.)
  virtual std::unique_ptr<Directory> openDirectory(const std::string& name) = 0;
  // Makes a folder at the name and opens it (never a link that took its
  // place in between); null when either failed.
  virtual std::unique_ptr<Directory> makeDirectory(const std::string& name) = 0;
  // Removes this folder, when it is empty, from the folder it was opened or
  // made in (by openDirectory or makeDirectory above), and never anything
  // else: false when it holds anything or can't be removed, or when the
  // name it was opened by no longer holds it (moved away, say: POSIX
  // removes a folder by name only). After it the handle serves for nothing.
  virtual bool removeItself() = 0;
  // The system's words for why the last failed call failed.
  virtual std::string lastError() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool exists(const std::string& path) = 0;
  virtual bool isDirectory(const std::string& path) = 0;
  // Whether the path leads to a regular file (a link to one counts): not a
  // directory, FIFO or device.
  virtual bool isRegularFile(const std::string& path) = 0;
  // Whether the path itself is a symbolic link (on Windows any reparse
  // point), whether or not it leads anywhere.
  virtual bool isLink(const std::string& path) = 0;
  // Creates one directory level; false when it could not be made.
  virtual bool makeDirectory(const std::string& path) = 0;
  // Opens a file as a stream; null when it can't be opened in that mode.
  virtual std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) = 0;
  // The names of the entries in a directory (empty when it can't be read).
  virtual std::vector<std::string> list(const std::string& dir) = 0;
  // Opens a folder to work in through its handle (see Directory). The
  // folders on the way, and the path itself, may be links. Null when it
  // is no folder or can't be opened.
  virtual std::unique_ptr<Directory> openDirectory(const std::string& path) = 0;

  // The calls below have defaults for file systems that can't do them: they fail.

  // Makes a directory's entries durable, so that a file or directory made
  // or removed in it is still so after a power cut (fsync on the directory;
  // on Windows nothing: its file systems keep their entries so themselves).
  // False when that failed.
  virtual bool syncDirectory(const std::string& /*dir*/) { return false; }
  // Removes a file, or a symbolic link itself (never what it leads to);
  // false when there is none, it is a directory or it can't be removed.
  virtual bool removeFile(const std::string& /*path*/) { return false; }
  // Removes an empty directory; false when it is not one or can't be removed.
  virtual bool removeDirectory(const std::string& /*path*/) { return false; }
  // The system's words for why the last failed call failed ("Permission
  // denied"), or empty when it gave none.
  virtual std::string lastError() { return {}; }
};

// The names in folder `dir` that equal `name` once letter case is set aside
// from its character `foldFrom` on (A to Z counting as a to z; the
// characters before it must match exactly), in byte order. This is how a
// file that DOS tools left behind in another letter case is found on a
// host whose names keep case: the archive's MAINCAR7.BFA for maincar7.bfa,
// a replacement SKY.BMP for SKY.bmp.
std::vector<std::string> namesInAnyCase(FileSystem& fs, const std::string& dir,
                                        std::string_view name, size_t foldFrom = 0);

// The host's own file system.
std::unique_ptr<FileSystem> makeHostFileSystem();

}  // namespace tessix
