// A Stream over a byte vector, for tests and fuzzers. It can be told to fail
// writes after a given number of bytes, to stand in for a full disk. Its
// bytes count as durable once written, and it is the only open of them:
// its lock is always taken.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/stream.h"

namespace tessix {

class MemoryStream : public Stream {
 public:
  MemoryStream() : data_(std::make_shared<std::vector<uint8_t>>()) {}
  explicit MemoryStream(std::vector<uint8_t> bytes)
      : data_(std::make_shared<std::vector<uint8_t>>(std::move(bytes))) {}
  // Shares the bytes with other streams (and with the test that made them).
  explicit MemoryStream(std::shared_ptr<std::vector<uint8_t>> shared) : data_(std::move(shared)) {}

  size_t read(std::span<uint8_t> out) override;
  size_t write(std::span<const uint8_t> in) override;
  bool seek(int64_t offset, Whence whence) override;
  int64_t tell() override { return static_cast<int64_t>(pos_); }
  int64_t size() override { return static_cast<int64_t>(data_->size()); }
  bool flush() override { return !failFlush_; }
  bool close() override { return !failFlush_; }
  bool sync() override { return !failFlush_; }
  bool truncate(int64_t length) override;
  LockResult lock() override { return LockResult::Taken; }
  std::string error() const override;

  std::vector<uint8_t>& bytes() { return *data_; }
  std::shared_ptr<std::vector<uint8_t>> shared() const { return data_; }

  // After this many more bytes have been written, writes accept nothing.
  void failWritesAfter(size_t bytes) { writeBudget_ = bytes; }
  void failFlush() { failFlush_ = true; }
  // Called at the start of every write, for a test to look at the process
  // then (its signal mask, say).
  void onWrite(std::function<void()> hook) { onWrite_ = std::move(hook); }

 private:
  std::shared_ptr<std::vector<uint8_t>> data_;
  size_t pos_ = 0;
  bool writeFailed_ = false;  // the budget cut a write short
  size_t writeBudget_ = std::numeric_limits<size_t>::max();
  bool failFlush_ = false;
  std::function<void()> onWrite_;
};

}  // namespace tessix
