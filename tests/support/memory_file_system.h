// A FileSystem held in memory for tests: files are byte vectors, folders a
// set of paths ('/' separates; "" and "." are the current folder, which
// always exists). Faults can be set up per path, and every open is logged.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tessix::test {

class MemoryFileSystem : public FileSystem {
 public:
  bool exists(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  bool makeDirectory(const std::string& path) override;
  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override;
  std::vector<std::string> list(const std::string& dir) override;

  // Puts a file (its folder must be there or is made).
  void addFile(const std::string& path, std::vector<uint8_t> bytes);
  void addDirectory(const std::string& path);
  // The file's bytes, shared with any stream open on it; null when absent.
  std::shared_ptr<std::vector<uint8_t>> file(const std::string& path) const;
  std::set<std::string> filePaths() const;

  // Faults: folders that can't be made; files whose flush and close fail.
  std::set<std::string> refuseMakeDirectory;
  std::set<std::string> failClose;

  struct OpenRecord {
    std::string path;
    OpenMode mode;
  };
  std::vector<OpenRecord> opens;  // every open asked for, in order
  std::vector<std::string> madeDirectories;

 private:
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files_;
  std::set<std::string> dirs_;
};

}  // namespace tessix::test
