/*
 * Moves bytes between callers' spans and one vector, which other holders may share, at a single
 * position that reads, writes, seeks and truncation all move. A write cut short by the budget is
 * remembered, and error() reports it ahead of a flush failure.
 */
#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace tessix {

size_t MemoryStream::read(std::span<uint8_t> out) {
  if (pos_ >= data_->size()) return 0;
  const size_t n = std::min(out.size(), data_->size() - pos_);
  std::memcpy(out.data(), data_->data() + pos_, n);
  pos_ += n;
  return n;
}

size_t MemoryStream::write(std::span<const uint8_t> in) {
  if (onWrite_) onWrite_();
  const size_t n = std::min(in.size(), writeBudget_);
  writeBudget_ -= n;
  if (n < in.size()) writeFailed_ = true;
  if (n == 0) return 0;
  // A seek may leave the position past the end, so growing fills the gap with zeros: size 3,
  // position 5 and two new bytes give size 7.
  if (pos_ + n > data_->size()) data_->resize(pos_ + n);
  std::memcpy(data_->data() + pos_, in.data(), n);
  pos_ += n;
  return n;
}

bool MemoryStream::seek(int64_t offset, Whence whence) {
  int64_t base = 0;
  if (whence == Whence::Current) base = static_cast<int64_t>(pos_);
  if (whence == Whence::End) base = static_cast<int64_t>(data_->size());
  const int64_t target = base + offset;
  if (target < 0) return false;
  pos_ = static_cast<size_t>(target);
  return true;
}

bool MemoryStream::truncate(int64_t length) {
  if (length < 0 || static_cast<uint64_t>(length) > data_->size()) return false;
  data_->resize(static_cast<size_t>(length));
  pos_ = static_cast<size_t>(length);
  return true;
}

std::string MemoryStream::error() const {
  if (writeFailed_) return "No space left on device";
  if (failFlush_) return "Input/output error";
  return {};
}

}  // namespace tessix
