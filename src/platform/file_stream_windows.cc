/*
 * Carries the stream on C stdio: reads, writes and seeks go through a FILE that buffers in the
 * stream's own vector, while sync and lock act on the Windows handle beneath it. A short write or
 * failed flush sets failed_, and flush and close then report failure until truncate or
 * clearFailure resets it. Closing flushes, releases a held lock, then closes the FILE; closing
 * again just returns true.
 */
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_stream.h"
#include "platform/host.h"

// The file was opened in binary mode by the file system; the 64-bit seek
// and tell calls reach past 2 GiB, where long stops.

namespace tessix {

namespace {
constexpr size_t kStreamBuffer = 256 * 1024;

HANDLE handleOf(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// The lock's one byte: offset 2^63 - 1, which no file reaches.
OVERLAPPED lockedByte() {
  OVERLAPPED at{};
  // The two halves join as 0x7FFFFFFF * 2^32 + 0xFFFFFFFF = 2^63 - 1.
  at.Offset = 0xFFFFFFFFU;
  at.OffsetHigh = 0x7FFFFFFFU;
  return at;
}
}  // namespace

FileStream::FileStream(std::FILE* file) : file_(file), buffer_(kStreamBuffer) {
  // stdio uses this memory until fclose, so buffer_ must not be resized while the file is open;
  // the destructor closes before the vector goes.
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

FileStream::~FileStream() {
  close();
}

size_t FileStream::read(std::span<uint8_t> out) {
  if (file_ == nullptr || out.empty()) return 0;
  return std::fread(out.data(), 1, out.size(), file_);
}

size_t FileStream::write(std::span<const uint8_t> in) {
  if (file_ == nullptr || in.empty()) return 0;
  const size_t n = std::fwrite(in.data(), 1, in.size(), file_);
  if (n != in.size()) {
    failed_ = true;
    error_ = errnoText(errno);
  }
  return n;
}

bool FileStream::seek(int64_t offset, Whence whence) {
  if (file_ == nullptr) return false;
  const int how = whence == Whence::Start     ? SEEK_SET
                  : whence == Whence::Current ? SEEK_CUR
                                              : SEEK_END;
  return _fseeki64(file_, offset, how) == 0;
}

int64_t FileStream::tell() {
  if (file_ == nullptr) return -1;
  return static_cast<int64_t>(_ftelli64(file_));
}

int64_t FileStream::size() {
  if (file_ == nullptr) return -1;
  // The size is found by seeking to the end, so the old position must be restored; failing that
  // gives -1.
  const int64_t here = _ftelli64(file_);
  if (here < 0 || _fseeki64(file_, 0, SEEK_END) != 0) return -1;
  const int64_t end = _ftelli64(file_);
  if (_fseeki64(file_, here, SEEK_SET) != 0) return -1;
  return static_cast<int64_t>(end);
}

bool FileStream::flush() {
  if (file_ == nullptr) return true;
  if (std::fflush(file_) != 0) {
    failed_ = true;
    error_ = errnoText(errno);
  }
  return !failed_;
}

bool FileStream::close() {
  if (file_ == nullptr) return true;
  // The flush stands first so that it runs even after an earlier failure, and while the lock is
  // still held.
  bool ok = std::fflush(file_) == 0 && !failed_;
  if (locked_) {
    // Unlocked before the close: Windows may free a lock left to the close late.
    OVERLAPPED at = lockedByte();
    UnlockFileEx(handleOf(file_), 0, 1, 0, &at);
    locked_ = false;
  }
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  return ok;
}

bool FileStream::sync() {
  if (!flush()) return false;
  if (FlushFileBuffers(handleOf(file_)) == 0) {
    error_ = windowsErrorText(GetLastError());
    return false;
  }
  return true;
}

bool FileStream::truncate(int64_t length) {
  if (file_ == nullptr || length < 0) return false;
  // Buffered bytes must go out before the cut, or they could be written after it.
  std::fflush(file_);
  const int64_t now = size();
  // Only shortening is allowed, since _chsize_s would extend the file with zeros.
  if (now < 0 || length > now) return false;
  if (const errno_t e = _chsize_s(_fileno(file_), length); e != 0) {
    error_ = errnoText(e);
    return false;
  }
  clearerr(file_);
  failed_ = false;
  return _fseeki64(file_, length, SEEK_SET) == 0;
}

void FileStream::clearFailure() {
  if (file_ != nullptr) clearerr(file_);
  failed_ = false;
}

LockResult FileStream::lock() {
  if (file_ == nullptr) return LockResult::Failed;
  OVERLAPPED at = lockedByte();
  if (LockFileEx(handleOf(file_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at) != 0) {
    locked_ = true;
    return LockResult::Taken;
  }
  const DWORD e = GetLastError();
  // Another holder is an expected answer, so error_ stays unchanged.
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return LockResult::InUse;
  error_ = windowsErrorText(e);
  return LockResult::Failed;
}

}  // namespace tessix
