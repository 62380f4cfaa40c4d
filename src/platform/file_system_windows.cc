#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/file_stream.h"
#include "platform/file_system.h"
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
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool isLink(const std::string& path) override {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(win::toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  bool makeDirectory(const std::string& path) override {
    return !path.empty() && CreateDirectoryW(win::toWide(path).c_str(), nullptr) != 0;
  }

  std::unique_ptr<Stream> open(const std::string& path, OpenMode mode) override {
    if (path.empty()) return nullptr;
    if (mode == OpenMode::WriteTruncate) return openForWriting(path);
    const wchar_t* how = mode == OpenMode::Read ? L"rb" : L"r+b";
    std::FILE* file = _wfopen(win::toWide(path).c_str(), how);
    if (file == nullptr) return nullptr;
    // A directory is no file, whatever the C library made of it.
    struct _stat64 st {};
    if (_fstat64(_fileno(file), &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
      std::fclose(file);
      return nullptr;
    }
    return std::make_unique<FileStream>(file);
  }

  // Creates or empties a file, but never through a reparse point at the
  // path: the point itself is opened, looked at and left as it was.
  static std::unique_ptr<Stream> openForWriting(const std::string& path) {
    HANDLE handle = CreateFileW(win::toWide(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        SetEndOfFile(handle) == 0) {
      CloseHandle(handle);
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");  // from here on the stream owns the handle
    if (file == nullptr) {
      _close(fd);
      return nullptr;
    }
    return std::make_unique<FileStream>(file);
  }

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
};

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<HostFileSystem>();
}

}  // namespace tessix
