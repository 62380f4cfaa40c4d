// A Stream over a host file with a large buffer, so that block moves
// don't become one system call each. On POSIX hosts the stream does its own
// buffering over the file's descriptor: moves of 64 KiB or more go
// straight between the caller's memory and the file, a seek costs no
// system call, and a walk backwards through the file reads behind, so that
// no byte is read twice; reads read ahead the further, the longer they go
// on in order.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/stream.h"

namespace tessix {

class FileStream final : public Stream {
 public:
  // Takes ownership of an open file.
  explicit FileStream(std::FILE* file);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  size_t read(std::span<uint8_t> out) override;
  size_t write(std::span<const uint8_t> in) override;
  bool seek(int64_t offset, Whence whence) override;
  int64_t tell() override;
  int64_t size() override;
  bool flush() override;
  bool close() override;
  bool sync() override;
  bool truncate(int64_t length) override;
  void clearFailure() override;
  // flock on POSIX; on Windows LockFileEx on the one byte at 2^63 - 1, far
  // past any file's end, since a Windows lock on bytes of the file would
  // stop other programs from reading them.
  LockResult lock() override;
  std::string error() const override { return error_; }

 private:
  std::FILE* file_;
  std::vector<char> buffer_;
  bool failed_ = false;  // a write error was seen
  std::string error_;    // the system's words for the last failure
  bool locked_ = false;  // this stream holds the file's lock

  // Used by the POSIX stream only.
  bool flushWrites();
  bool fill(size_t want);
  int fd_ = -1;
  bool seekable_ = true;  // false for pipes and terminals: moves go in order
  int64_t pos_ = 0;       // the stream's position
  int64_t bufPos_ = 0;    // the file offset of buffer_[0]
  size_t readLen_ = 0;    // bytes of the file held in buffer_ for reading
  size_t writeLen_ = 0;   // bytes in buffer_ still to be written at bufPos_
  size_t readAhead_ = 0;  // bytes the last fill asked for
};

}  // namespace tessix
