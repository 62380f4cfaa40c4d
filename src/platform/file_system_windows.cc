#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h: the native calls (ntdll) that open a name relative to a
// folder's handle.
#include <winternl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/wide_text_windows.h"

namespace tessix {

namespace {

// Wraps an open handle as a stream: refused when it is a reparse point or a
// directory; `empty` cuts the file to nothing once it is known to be
// neither. Closes the handle and sets `error` when it fails.
std::unique_ptr<Stream> streamOf(HANDLE handle, bool empty, int fdFlags, const char* how,
                                 std::string& error) {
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
    error = refusal;
    CloseHandle(handle);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), fdFlags | _O_BINARY);
  if (fd < 0) {
    error = errnoText(errno);
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, how);  // from here on the stream owns the handle
  if (file == nullptr) {
    error = errnoText(errno);
    _close(fd);
    return nullptr;
  }
  return std::make_unique<FileStream>(file);
}

// What a folder's handle may do: list it, look names up in it, and remove
// it (the folder is removed through its own handle, see removeItself).
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// A folder held by its handle. Windows has no openat, but its native call
// NtCreateFile takes a folder's handle (RootDirectory) and a name in it,
// and looks the name up in the folder that handle holds, whatever its path
// has become: every call below goes that way, never by a path. That was
// chosen over opening by path and then checking with
// GetFinalPathNameByHandle that the file lies in the folder: the check
// comes after the open, so a file would already have been made in another
// folder, and comparing paths (case, short names, \?\ forms) is fragile.
// The undo folder's own handle shares no delete access, so while it is
// held no one can move or remove that folder at all.
class HostDirectory final : public Directory {
 public:
  // Takes the handle; `deletable` when it was opened with delete access.
  HostDirectory(HANDLE handle, bool deletable) : handle_(handle), deletable_(deletable) {}
  ~HostDirectory() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;

  std::unique_ptr<Stream> open(const std::string& name, OpenMode mode) override {
    ACCESS_MASK access = GENERIC_READ;
    ULONG disposition = FILE_OPEN;
    int fdFlags = _O_RDONLY;
    const char* how = "rb";
    switch (mode) {
      case OpenMode::Read:
      case OpenMode::ReadNoLink:
        break;
      case OpenMode::Update:
      case OpenMode::UpdateNoLink:
        access = GENERIC_READ | GENERIC_WRITE;
        fdFlags = _O_RDWR;
        how = "r+b";
        break;
      case OpenMode::WriteTruncate:
        access = GENERIC_WRITE;
        disposition = FILE_OPEN_IF;
        fdFlags = _O_WRONLY;
        how = "wb";
        break;
      case OpenMode::CreateNew:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = FILE_CREATE;
        fdFlags = _O_RDWR;
        how = "r+b";
        break;
    }
    HANDLE handle =
        createAt(name, access | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                 disposition, FILE_NON_DIRECTORY_FILE);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return streamOf(handle, mode == OpenMode::WriteTruncate, fdFlags, how, error_);
  }

  std::vector<std::string> list() override {
    std::vector<std::string> names;
    // Each entry's record is followed by its name; the buffer is aligned
    // for the records.
    std::vector<LONGLONG> buffer(8192);
    FILE_INFO_BY_HANDLE_CLASS next = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(handle_, next, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(LONGLONG))) !=
           0) {
      next = FileIdBothDirectoryInfo;
      const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
      for (;;) {
        const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
        const std::string name = win::toUtf8(
            std::wstring_view(entry->FileName, entry->FileNameLength / sizeof(wchar_t)));
        if (name != "." && name != "..") names.push_back(name);
        if (entry->NextEntryOffset == 0) break;
        at += entry->NextEntryOffset;
      }
    }
    return names;
  }

  EntryKind kindOf(const std::string& name) override {
    HANDLE handle = createAt(name, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0);
    if (handle == INVALID_HANDLE_VALUE) {
      return lastCode_ == ERROR_FILE_NOT_FOUND ? EntryKind::None : EntryKind::Unknown;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    if (!known) done(false);
    CloseHandle(handle);
    if (!known) return EntryKind::Unknown;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::Link;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
    return EntryKind::File;
  }

  bool removeFile(const std::string& name) override {
    HANDLE handle = createAt(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool removed = markDeleted(handle);
    CloseHandle(handle);
    return removed;
  }

  // Windows' file systems keep their entries durable themselves.
  bool sync() override { return true; }

  std::unique_ptr<Directory> openDirectory(const std::string& name) override {
    return directoryAt(name, FILE_OPEN);
  }

  std::unique_ptr<Directory> makeDirectory(const std::string& name) override {
    // Made and opened in one call: no link can come between.
    return directoryAt(name, FILE_CREATE);
  }

  bool removeItself() override {
    if (!deletable_) {
      error_ = "it was not opened to be removed";
      return false;
    }
    // Through its own handle: the folder this handle holds goes, wherever
    // it is, and nothing else can; it is gone once the handle is closed.
    const bool removed = markDeleted(handle_);
    if (removed) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
    return removed;
  }

  std::string lastError() override { return error_; }

 private:
  // Opens `name` in this folder with NtCreateFile, never through a reparse
  // point at the name; INVALID_HANDLE_VALUE, with the reason noted, when it
  // fails or the name is no single name.
  HANDLE createAt(const std::string& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                  ULONG options) {
    lastCode_ = ERROR_INVALID_NAME;
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("\\/:\0", 4)) != std::string::npos) {
      error_ = "it is no single name in the folder";
      return INVALID_HANDLE_VALUE;
    }
    std::wstring wide = win::toWide(name);
    if (wide.size() > 32767) {
      error_ = windowsErrorText(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING object;
    object.Buffer = wide.data();
    object.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    object.MaximumLength = object.Length;
    OBJECT_ATTRIBUTES attributes;
    // Names match in any letter case, as they do by path.
    InitializeObjectAttributes(&attributes, &object, OBJ_CASE_INSENSITIVE, handle_, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
        disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (status < 0) {
      lastCode_ = RtlNtStatusToDosError(status);
      error_ = windowsErrorText(lastCode_);
      return INVALID_HANDLE_VALUE;
    }
    return handle;
  }

  // Opens (FILE_OPEN) or makes (FILE_CREATE) the folder at the name. Its
  // handle shares no delete access, and has it itself where it may.
  std::unique_ptr<Directory> directoryAt(const std::string& name, ULONG disposition) {
    bool deletable = true;
    HANDLE handle = createAt(name, kFolderAccess | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             disposition, FILE_DIRECTORY_FILE);
    if (handle == INVALID_HANDLE_VALUE && lastCode_ == ERROR_ACCESS_DENIED &&
        disposition == FILE_OPEN) {
      deletable = false;
      handle = createAt(name, kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition,
                        FILE_DIRECTORY_FILE);
    }
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      error_ = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                   ? "it is a symbolic link"
                   : windowsErrorText(GetLastError());
      CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<HostDirectory>(handle, deletable);
  }

  bool markDeleted(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return done(SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                           sizeof disposition) != 0);
  }

  bool done(bool ok) {
    if (!ok) {
      lastCode_ = GetLastError();
      error_ = windowsErrorText(lastCode_);
    }
    return ok;
  }

  HANDLE handle_;
  bool deletable_;
  DWORD lastCode_ = 0;
  std::string error_;
};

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

  std::unique_ptr<Directory> openDirectory(const std::string& path) override {
    if (path.empty()) return nullptr;
    // The folders on the way and the path itself may be reparse points. A
    // folder that may be searched but not listed still serves to open
    // names in.
    const std::wstring wide = win::toWide(path);
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (const ACCESS_MASK access :
         {kFolderAccess, ACCESS_MASK{FILE_TRAVERSE | FILE_READ_ATTRIBUTES}}) {
      handle =
          CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
      done(false);
      return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error_ = errnoText(ENOTDIR);
      CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<HostDirectory>(handle, false);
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
    return streamOf(handle, empty, fdFlags, how, error_);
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
