#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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

  bool isLink(const std::string& path) override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  bool makeDirectory(const std::string& path) override { return ::mkdir(path.c_str(), 0777) == 0; }

  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override {
    const int flags = mode == OpenMode::Read     ? O_RDONLY
                      : mode == OpenMode::Update ? O_RDWR
                                                 : O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
    // Without O_NONBLOCK, opening a FIFO waits for its other end, which may
    // never come; the descriptor is made blocking again once it is known to
    // be a file.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // A directory, FIFO or socket is no image or archive file: reading one
    // gives nothing or waits forever.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return nullptr;
    }
    const char* how = mode == OpenMode::Read ? "rb" : mode == OpenMode::Update ? "r+b" : "wb";
    std::FILE* file = ::fdopen(fd, how);
    if (file == nullptr) {
      ::close(fd);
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

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<HostFileSystem>();
}

}  // namespace tessix
