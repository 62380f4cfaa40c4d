#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>

#include "platform/file_stream.h"
#include "platform/file_system.h"

namespace tessix {

namespace {

class HostFileSystem : public FileSystem {
 public:
  bool exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  bool isDirectory(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool makeDirectory(const std::string& path) override {
    return ::mkdir(path.c_str(), 0777) == 0;
  }

  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override {
    const char* how = mode == OpenMode::Read ? "rb" : mode == OpenMode::Update ? "r+b" : "wb";
    std::FILE* file = std::fopen(path.c_str(), how);
    if (file == nullptr) return nullptr;
    // stdio opens a directory for reading without complaint; it is no file.
    struct stat st {};
    if (::fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
      (void)std::fclose(file);  // opened for reading only: nothing to lose
      return nullptr;
    }
    return std::make_unique<FileStream>(file);
  }

  std::vector<std::string> list(const std::string& dir) override {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* entry = ::readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem() { return std::make_unique<HostFileSystem>(); }

}  // namespace tessix
