#include "platform/file_stream.h"

// The file was opened in binary mode by the file system; the 64-bit seek
// and tell calls reach past 2 GiB, where long stops.

namespace tessix {

namespace {
constexpr size_t kStreamBuffer = 256 * 1024;
}

FileStream::FileStream(std::FILE* file) : file_(file), buffer_(kStreamBuffer) {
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
  if (n != in.size()) failed_ = true;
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
  const int64_t here = _ftelli64(file_);
  if (here < 0 || _fseeki64(file_, 0, SEEK_END) != 0) return -1;
  const int64_t end = _ftelli64(file_);
  if (_fseeki64(file_, here, SEEK_SET) != 0) return -1;
  return static_cast<int64_t>(end);
}

bool FileStream::flush() {
  if (file_ == nullptr) return true;
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool FileStream::close() {
  if (file_ == nullptr) return true;
  bool ok = std::fflush(file_) == 0 && !failed_;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  return ok;
}

}  // namespace tessix
