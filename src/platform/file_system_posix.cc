#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/host.h"

namespace tessix {

namespace {

int flagsOf(OpenMode mode) {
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

const char* modeText(OpenMode mode) {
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

// Opens a file, at `path` relative to the folder `dirFd` (AT_FDCWD: the
// current one), as a stream; null, with the reason in `error`, when it
// can't be opened in that mode or is no regular file.
std::unique_ptr<Stream> openStream(int dirFd, const char* path, int flags, OpenMode mode,
                                   std::string& error) {
  // Without O_NONBLOCK, opening a FIFO waits for its other end, which may
  // never come; the descriptor is made blocking again once it is known to
  // be a file.
  const int fd = ::openat(dirFd, path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errnoText(errno);
    return nullptr;
  }
  // A directory, FIFO or socket is no image or archive file: reading one
  // gives nothing or waits forever.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
      S_ISSOCK(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = S_ISDIR(st.st_mode) ? errnoText(EISDIR) : "it is no regular file";
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, modeText(mode));
  if (file == nullptr) {
    error = errnoText(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileStream>(file);
}

bool syncDescriptor(int fd) {
  int r = 0;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// Opens a folder, at `path` relative to the folder `dirFd`, for its
// handle; -1 when it can't be opened.
int openFolder(int dirFd, const char* path, int flags) {
  const int fd = ::openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
#ifdef O_PATH
  // A folder that may be searched but not read (mode --x) still serves to
  // open, make and remove names in, as it does by path; only its listing
  // and its sync need it readable.
  if (fd < 0 && errno == EACCES) {
    return ::openat(dirFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  }
#endif
  return fd;
}

// The names in an open folder, read through a descriptor of its own, so
// that every listing starts at its beginning.
std::vector<std::string> namesIn(int dirFd, const char* path) {
  std::vector<std::string> names;
  const int fd = ::openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

// A folder held by its descriptor: every call is an *at call on it, with
// AT_SYMLINK_NOFOLLOW or O_NOFOLLOW, so no path is looked up again.
class HostDirectory final : public Directory {
 public:
  // Takes the descriptors: the folder's, and for a folder opened in
  // another, that one's (else -1) with the name it was opened by.
  HostDirectory(int fd, int parentFd, std::string name)
      : fd_(fd), parentFd_(parentFd), name_(std::move(name)) {}
  ~HostDirectory() override {
    ::close(fd_);
    if (parentFd_ >= 0) ::close(parentFd_);
  }
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;

  std::unique_ptr<Stream> open(const std::string& name, OpenMode mode) override {
    if (!singleName(name)) return nullptr;
    return openStream(fd_, name.c_str(), flagsOf(mode) | O_NOFOLLOW, mode, error_);
  }

  std::vector<std::string> list() override { return namesIn(fd_, "."); }

  EntryKind kindOf(const std::string& name) override {
    if (!singleName(name)) return EntryKind::Unknown;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error_ = errnoText(errno);
      return errno == ENOENT ? EntryKind::None : EntryKind::Unknown;
    }
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
  }

  bool removeFile(const std::string& name) override {
    return singleName(name) && done(::unlinkat(fd_, name.c_str(), 0) == 0);
  }

  bool sync() override {
    if (syncDescriptor(fd_)) return true;
    if (errno != EBADF) return done(false);
    // Opened only to be searched (O_PATH): synced through a descriptor
    // that reads it, which takes read permission, as a sync by path does.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return done(false);
    const bool synced = syncDescriptor(fd);
    const int e = errno;
    ::close(fd);
    errno = e;
    return done(synced);
  }

  std::unique_ptr<Directory> openDirectory(const std::string& name) override {
    if (!singleName(name)) return nullptr;
    const int fd = openFolder(fd_, name.c_str(), O_NOFOLLOW);
    if (fd < 0) {
      done(false);
      return nullptr;
    }
    // Its own copy of this folder's descriptor, for removeItself.
    const int parentFd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (parentFd < 0) {
      done(false);
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<HostDirectory>(fd, parentFd, name);
  }

  std::unique_ptr<Directory> makeDirectory(const std::string& name) override {
    if (!singleName(name)) return nullptr;
    if (!done(::mkdirat(fd_, name.c_str(), 0777) == 0)) return nullptr;
    return openDirectory(name);
  }

  bool removeItself() override {
    if (parentFd_ < 0) {
      error_ = "it was not opened in a folder";
      return false;
    }
    struct stat held {};
    struct stat named {};
    if (!done(::fstat(fd_, &held) == 0) ||
        !done(::fstatat(parentFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0)) {
      return false;
    }
    if (!S_ISDIR(named.st_mode) || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
      error_ = "its name no longer holds the folder that was opened";
      return false;
    }
    // POSIX has no call that removes a folder by its descriptor: between
    // the look above and the removal, another folder may be put in its
    // place by whoever may rename entries here, and is then removed in its
    // stead. Only an empty folder: rmdir takes no link, no file and no
    // folder that holds anything, so no one's data can go that way.
    return done(::unlinkat(parentFd_, name_.c_str(), AT_REMOVEDIR) == 0);
  }

  std::string lastError() override { return error_; }

 private:
  bool singleName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      error_ = "it is no single name in the folder";
      return false;
    }
    return true;
  }
  bool done(bool ok) {
    if (!ok) error_ = errnoText(errno);
    return ok;
  }

  int fd_;
  int parentFd_;
  std::string name_;
  std::string error_;
};

class HostFileSystem : public FileSystem {
 public:
  bool exists(const std::string& path) override {
    struct stat st {};
    // stat follows links, so a dangling link counts as not existing although isLink, which uses
    // lstat, sees it.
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
    return openStream(AT_FDCWD, path.c_str(), flagsOf(mode), mode, error_);
  }

  std::unique_ptr<Directory> openDirectory(const std::string& path) override {
    const int fd = openFolder(AT_FDCWD, path.empty() ? "." : path.c_str(), 0);
    if (fd < 0) {
      done(false);
      return nullptr;
    }
    return std::make_unique<HostDirectory>(fd, -1, std::string());
  }

  bool syncDirectory(const std::string& dir) override {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return done(false);
    const bool synced = syncDescriptor(fd);
    const int e = errno;
    ::close(fd);
    errno = e;
    return done(synced);
  }

  bool removeFile(const std::string& path) override { return done(::unlink(path.c_str()) == 0); }

  bool removeDirectory(const std::string& path) override {
    return done(::rmdir(path.c_str()) == 0);
  }

  std::string lastError() override { return error_; }

  std::vector<std::string> list(const std::string& dir) override {
    return namesIn(AT_FDCWD, dir.empty() ? "." : dir.c_str());
  }

 private:
  // Notes errno's words when a call failed; returns whether it succeeded.
  bool done(bool ok) {
    if (!ok) error_ = errnoText(errno);
    return ok;
  }

  std::string error_;
};

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<HostFileSystem>();
}

}  // namespace tessix
