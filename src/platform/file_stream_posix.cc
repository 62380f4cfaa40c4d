#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/file_stream.h"
#include "platform/host.h"

// The stream never calls stdio's own reads, writes or seeks: glibc reads a
// whole buffer at every seek to a position that is not a multiple of the
// buffer's length, which made a walk backwards through rows read each byte
// several times. The FILE is kept only to be closed.

namespace tessix {

namespace {

constexpr size_t kStreamBuffer = size_t{256} * 1024;
// Moves at least this large go straight between the caller's memory and
// the file: the converters' blocks of rows and codes gain nothing from
// passing through the buffer.
constexpr size_t kDirectMove = size_t{64} * 1024;
// How far a read reads ahead where no read went before.
constexpr size_t kFirstReadAhead = size_t{16} * 1024;

// Reads up to n bytes at `at`: the count, 0 at the end of the file, -1 on
// an error.
ssize_t readAt(int fd, bool seekable, char* p, size_t n, int64_t at) {
  for (;;) {
    const ssize_t r = seekable ? ::pread(fd, p, n, static_cast<off_t>(at)) : ::read(fd, p, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Writes all n bytes at `at`; false when the file takes fewer.
bool writeAt(int fd, bool seekable, const char* p, size_t n, int64_t at) {
  while (n > 0) {
    const ssize_t w = seekable ? ::pwrite(fd, p, n, static_cast<off_t>(at)) : ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

}  // namespace

FileStream::FileStream(std::FILE* file) : file_(file), buffer_(kStreamBuffer) {
  fd_ = fileno(file_);
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  seekable_ = at >= 0;
  pos_ = seekable_ ? static_cast<int64_t>(at) : 0;
}

FileStream::~FileStream() {
  FileStream::close();
}

// Loads the buffer with file bytes around pos_ for a read of `want` bytes
// (fewer than the buffer holds). Reads that go on where the last fill ended
// read ahead twice as far each time, up to the whole buffer; a first read
// somewhere else reads ahead little, since a lone small read (a header, a
// palette) is common. A read just before the bytes held is part of a walk
// backwards: the buffer then fills so that it ends where the read ends.
bool FileStream::fill(size_t want) {
  const auto room = static_cast<int64_t>(buffer_.size());
  const int64_t end = pos_ + static_cast<int64_t>(want);
  const bool onwards = readLen_ != 0 && pos_ == bufPos_ + static_cast<int64_t>(readLen_);
  const bool backwards = seekable_ && readLen_ != 0 && end <= bufPos_ && bufPos_ - end < room;
  readAhead_ = onwards     ? std::min(buffer_.size(), 2 * readAhead_)
               : backwards ? buffer_.size()
                           : kFirstReadAhead;
  const size_t length = std::max(want, readAhead_);
  const int64_t from = backwards ? std::max<int64_t>(0, end - static_cast<int64_t>(length)) : pos_;
  readLen_ = 0;
  const ssize_t r = readAt(fd_, seekable_, buffer_.data(), length, from);
  if (r < 0) error_ = errnoText(errno);
  if (r <= 0 || from + r <= pos_) return false;
  bufPos_ = from;
  readLen_ = static_cast<size_t>(r);
  return true;
}

size_t FileStream::read(std::span<uint8_t> out) {
  if (file_ == nullptr || out.empty() || !flushWrites()) return 0;
  // A large read takes what the buffer holds of it and the rest straight
  // from the file, never refilling the buffer part way: else every block
  // of a walk through the file that began inside the buffer would be
  // copied through it.
  const bool large = out.size() >= kDirectMove;
  size_t done = 0;
  while (done < out.size()) {
    const size_t want = out.size() - done;
    if (readLen_ != 0 && pos_ >= bufPos_ && pos_ < bufPos_ + static_cast<int64_t>(readLen_)) {
      const auto off = static_cast<size_t>(pos_ - bufPos_);
      const size_t n = std::min(want, readLen_ - off);
      std::memcpy(out.data() + done, buffer_.data() + off, n);
      done += n;
      pos_ += static_cast<int64_t>(n);
      continue;
    }
    if (large) {
      const ssize_t r =
          readAt(fd_, seekable_, reinterpret_cast<char*>(out.data() + done), want, pos_);
      if (r < 0) error_ = errnoText(errno);
      if (r <= 0) break;
      done += static_cast<size_t>(r);
      pos_ += r;
      continue;
    }
    if (!fill(want)) break;
  }
  return done;
}

size_t FileStream::write(std::span<const uint8_t> in) {
  if (file_ == nullptr || in.empty() || failed_) return 0;
  readLen_ = 0;  // what it held may be overwritten now
  if (writeLen_ != 0 && pos_ != bufPos_ + static_cast<int64_t>(writeLen_) && !flushWrites()) {
    return 0;
  }
  const auto* bytes = reinterpret_cast<const char*>(in.data());
  if (writeLen_ + in.size() > buffer_.size() && !flushWrites()) return 0;
  if (in.size() >= kDirectMove) {
    if (!flushWrites()) return 0;
    if (!writeAt(fd_, seekable_, bytes, in.size(), pos_)) {
      failed_ = true;
      error_ = errnoText(errno);
      return 0;
    }
    pos_ += static_cast<int64_t>(in.size());
    return in.size();
  }
  if (writeLen_ == 0) bufPos_ = pos_;
  std::memcpy(buffer_.data() + writeLen_, bytes, in.size());
  writeLen_ += in.size();
  pos_ += static_cast<int64_t>(in.size());
  return in.size();
}

// Writes what the buffer holds; false when that failed now.
bool FileStream::flushWrites() {
  if (writeLen_ == 0) return true;
  const bool ok = writeAt(fd_, seekable_, buffer_.data(), writeLen_, bufPos_);
  writeLen_ = 0;
  if (!ok) {
    failed_ = true;
    error_ = errnoText(errno);
  }
  return ok;
}

bool FileStream::seek(int64_t offset, Whence whence) {
  if (file_ == nullptr) return false;
  int64_t base = 0;
  if (whence == Whence::Current) {
    base = pos_;
  } else if (whence == Whence::End) {
    base = size();
    if (base < 0) return false;
  }
  if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) return false;
  const int64_t target = base + offset;
  if (target < 0 || (!seekable_ && target != pos_)) return false;
  pos_ = target;
  return true;
}

int64_t FileStream::tell() {
  return file_ == nullptr ? -1 : pos_;
}

int64_t FileStream::size() {
  if (file_ == nullptr) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  int64_t n = static_cast<int64_t>(st.st_size);
  if (writeLen_ != 0) n = std::max(n, bufPos_ + static_cast<int64_t>(writeLen_));
  return n;
}

bool FileStream::flush() {
  if (file_ == nullptr) return true;
  flushWrites();
  return !failed_;
}

bool FileStream::close() {
  if (file_ == nullptr) return true;
  flushWrites();
  bool ok = !failed_;
  if (std::fclose(file_) != 0) {
    ok = false;
    error_ = errnoText(errno);
  }
  file_ = nullptr;
  return ok;
}

bool FileStream::sync() {
  if (file_ == nullptr || !flushWrites() || failed_) return false;
  int r = 0;
  do {
    r = ::fdatasync(fd_);
  } while (r != 0 && errno == EINTR);
  if (r != 0) error_ = errnoText(errno);
  return r == 0;
}

bool FileStream::truncate(int64_t length) {
  if (file_ == nullptr || length < 0) return false;
  flushWrites();
  const int64_t now = size();
  if (now < 0 || length > now) return false;
  int r = 0;
  do {
    r = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    error_ = errnoText(errno);
    return false;
  }
  readLen_ = 0;
  pos_ = length;
  failed_ = false;
  return true;
}

void FileStream::clearFailure() {
  failed_ = false;
}

LockResult FileStream::lock() {
  if (file_ == nullptr) return LockResult::Failed;
  int r = 0;
  do {
    r = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    locked_ = true;
    return LockResult::Taken;
  }
  if (errno == EWOULDBLOCK) return LockResult::InUse;
  error_ = errnoText(errno);
  return LockResult::Failed;
}

}  // namespace tessix
