// An in-memory FileSystem for tests of the run: files are shared byte
// vectors (so a test sees what the run wrote), directories a set of paths,
// symbolic links a path and a target, and single files can be made
// read-only or made to fail on close.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tessix::test {

class MemoryFileSystem : public FileSystem {
 public:
  // Adds or replaces a file; returns its bytes for the test to inspect.
  std::shared_ptr<std::vector<uint8_t>> addFile(const std::string& path,
                                                std::vector<uint8_t> bytes);
  void addDirectory(const std::string& path) { dirs_.insert(path); }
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

  // Every open() call, as "MODE path" with MODE one of r, u, w.
  const std::vector<std::string>& opens() const { return opens_; }
  // Every directory made, in order.
  const std::vector<std::string>& madeDirectories() const { return made_; }
  // A file's bytes, or null when there is no such file.
  std::shared_ptr<std::vector<uint8_t>> file(const std::string& path) const;
  // The paths of all files, sorted.
  std::vector<std::string> filePaths() const;

  bool exists(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  bool isLink(const std::string& path) override { return links_.count(path) != 0; }
  bool makeDirectory(const std::string& path) override;
  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override;
  std::vector<std::string> list(const std::string& dir) override;

 private:
  // Where a path leads: a link's target, else the path itself.
  std::string followed(const std::string& path) const;

  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files_;
  std::set<std::string> dirs_;
  std::map<std::string, std::string> links_;
  std::map<std::string, std::string> lateLinks_;
  std::set<std::string> readOnly_;
  std::set<std::string> failClose_;
  std::set<std::string> failMakeDirectory_;
  std::vector<std::string> opens_;
  std::vector<std::string> made_;
};

}  // namespace tessix::test
