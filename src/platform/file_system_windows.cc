#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/system_error.h"
#include "platform/wide_text_windows.h"

namespace tessix {

namespace {

// Paths are UTF-8 inside tessix and UTF-16 for Windows; every file is
// opened in binary mode, so no byte is translated on the way.
class HostFileSystem : public FileSystem {
 public:
  bool exists(const std::string& path) override {
    return !path.empty() &&
           GetFileAttributesW(win::toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool isDirectory(const std::string& path) override {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(win::toWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return done(false);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error_ = errnoText(ENOTDIR);
      return false;
    }
    return true;
  }

  bool isRegularFile(const std::string& path) override {
    if (path.empty()) return false;
    // Opened for no access, through any link, so that the file itself is
    // looked at; a directory does not open so, and a device (NUL, CON) or
    // pipe is no disk file.
    HANDLE handle = CreateFileW(win::toWide(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(handle, &info) != 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(handle);
    return regular;
  }

  bool isLink(const std::string& path) override {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(win::toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  bool makeDirectory(const std::string& path) override {
    return !path.empty() && done(CreateDirectoryW(win::toWide(path).c_str(), nullptr) != 0);
  }

  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override {
    if (path.empty()) return nullptr;
    switch (mode) {
      case OpenMode::Read:
      case OpenMode::Update:
        break;
      case OpenMode::WriteTruncate:
        return openNoLink(path, GENERIC_WRITE, OPEN_ALWAYS, true, _O_WRONLY, "wb");
      case OpenMode::CreateNew:
        return openNoLink(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, false, _O_RDWR, "r+b");
      case OpenMode::ReadNoLink:
        return openNoLink(path, GENERIC_READ, OPEN_EXISTING, false, _O_RDONLY, "rb");
      case OpenMode::UpdateNoLink:
        return openNoLink(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, false, _O_RDWR, "r+b");
    }
    const wchar_t* how = mode == OpenMode::Read ? L"rb" : L"r+b";
    std::FILE* file = _wfopen(win::toWide(path).c_str(), how);
    if (file == nullptr) {
      error_ = errnoText(errno);
      return nullptr;
    }
    // A directory is no file, whatever the C library made of it.
    struct _stat64 st {};
    if (_fstat64(_fileno(file), &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
      error_ = errnoText(EISDIR);
      std::fclose(file);
      return nullptr;
    }
    return std::make_unique<FileStream>(file);
  }

  bool syncDirectory(const std::string& /*dir*/) override { return true; }

  bool removeFile(const std::string& path) override {
    return !path.empty() && done(DeleteFileW(win::toWide(path).c_str()) != 0);
  }

  bool removeDirectory(const std::string& path) override {
    return !path.empty() && done(RemoveDirectoryW(win::toWide(path).c_str()) != 0);
  }

  std::string lastError() override { return error_; }

  std::vector<std::string> list(const std::string& dir) override {
    std::vector<std::string> names;
    std::string pattern = dir.empty() ? std::string(".") : dir;
    // "c:" means drive c's current directory: "c:*", not "c:\*".
    const char last = pattern.back();
    if (last != '\\' && last != '/' && last != ':') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(win::toWide(pattern).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = win::toUtf8(entry.cFileName);
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(find, &entry) != 0);
    FindClose(find);
    return names;
  }

 private:
  // Opens a file, but never through a reparse point at the path: the point
  // itself is opened, looked at and left as it was. `empty` cuts the file
  // to nothing once it is known to be no link.
  std::unique_ptr<Stream> openNoLink(const std::string& path, DWORD access, DWORD disposition,
                                     bool empty, int fdFlags, const char* how) {
    HANDLE handle =
        CreateFileW(win::toWide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      done(false);
      return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    std::string refusal;
    if (GetFileInformationByHandle(handle, &info) == 0) {
      refusal = windowsErrorText(GetLastError());
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      refusal = "it is a symbolic link";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      refusal = errnoText(EISDIR);
    } else if (empty && SetEndOfFile(handle) == 0) {
      refusal = windowsErrorText(GetLastError());
    }
    if (!refusal.empty()) {
      error_ = refusal;
      CloseHandle(handle);
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), fdFlags | _O_BINARY);
    if (fd < 0) {
      error_ = errnoText(errno);
      CloseHandle(handle);
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, how);  // from here on the stream owns the handle
    if (file == nullptr) {
      error_ = errnoText(errno);
      _close(fd);
      return nullptr;
    }
    return std::make_unique<FileStream>(file);
  }

  // Notes Windows' words when a call failed; returns whether it succeeded.
  bool done(bool ok) {
    if (!ok) error_ = windowsErrorText(GetLastError());
    return ok;
  }

  std::string error_;
};

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<HostFileSystem>();
}

}  // namespace tessix
