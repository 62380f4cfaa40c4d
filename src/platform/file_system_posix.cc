#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/system_error.h"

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
    if (::stat(path.c_str(), &st) != 0) return done(false);
    if (!S_ISDIR(st.st_mode)) {
      error_ = errnoText(ENOTDIR);
      return false;
    }
    return true;
  }

  bool isRegularFile(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool isLink(const std::string& path) override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  bool makeDirectory(const std::string& path) override {
    return done(::mkdir(path.c_str(), 0777) == 0);
  }

  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override {
    // Without O_NONBLOCK, opening a FIFO waits for its other end, which may
    // never come; the descriptor is made blocking again once it is known to
    // be a file.
    const int fd = ::open(path.c_str(), flagsOf(mode) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return failed();
    // A directory, FIFO or socket is no image or archive file: reading one
    // gives nothing or waits forever.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      error_ = S_ISDIR(st.st_mode) ? errnoText(EISDIR) : "it is no regular file";
      ::close(fd);
      return nullptr;
    }
    std::FILE* file = ::fdopen(fd, modeText(mode));
    if (file == nullptr) {
      error_ = errnoText(errno);
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FileStream>(file);
  }

  bool syncDirectory(const std::string& dir) override {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return done(false);
    int r = 0;
    do {
      r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    const int e = errno;
    ::close(fd);
    errno = e;
    return done(r == 0);
  }

  bool removeFile(const std::string& path) override { return done(::unlink(path.c_str()) == 0); }

  bool removeDirectory(const std::string& path) override {
    return done(::rmdir(path.c_str()) == 0);
  }

  std::string lastError() override { return error_; }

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

 private:
  static int flagsOf(OpenMode mode) {
    switch (mode) {
      case OpenMode::Read:
        return O_RDONLY;
      case OpenMode::Update:
        return O_RDWR;
      case OpenMode::WriteTruncate:
        return O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
      case OpenMode::CreateNew:
        return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      case OpenMode::ReadNoLink:
        return O_RDONLY | O_NOFOLLOW;
      case OpenMode::UpdateNoLink:
        return O_RDWR | O_NOFOLLOW;
    }
    return O_RDONLY;
  }

  static const char* modeText(OpenMode mode) {
    switch (mode) {
      case OpenMode::Read:
      case OpenMode::ReadNoLink:
        return "rb";
      case OpenMode::WriteTruncate:
        return "wb";
      case OpenMode::Update:
      case OpenMode::UpdateNoLink:
      case OpenMode::CreateNew:
        return "r+b";
    }
    return "rb";
  }

  // Notes errno's words when a call failed; returns whether it succeeded.
  bool done(bool ok) {
    if (!ok) error_ = errnoText(errno);
    return ok;
  }
  std::unique_ptr<Stream> failed() {
    error_ = errnoText(errno);
    return nullptr;
  }

  std::string error_;
};

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<HostFileSystem>();
}

}  // namespace tessix
