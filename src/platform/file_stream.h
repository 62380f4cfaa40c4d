// A Stream over a C stdio file with a large buffer, so that block moves
// don't become one system call each.
#pragma once

#include <cstdio>
#include <memory>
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

 private:
  std::FILE* file_;
  std::vector<char> buffer_;
  bool failed_ = false;  // a write error was seen
};

}  // namespace tessix
