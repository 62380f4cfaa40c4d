// A stream that passes every call on to another, for tests whose own
// stream changes only the calls it is about (fails them, changes what they
// read, raises a signal at them).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/stream.h"

namespace tessix::test {

class ForwardingStream : public Stream {
 public:
  explicit ForwardingStream(std::unique_ptr<Stream> inner) : inner_(std::move(inner)) {}
  size_t read(std::span<uint8_t> out) override { return inner_->read(out); }
  size_t write(std::span<const uint8_t> in) override { return inner_->write(in); }
  bool seek(int64_t offset, Whence whence) override { return inner_->seek(offset, whence); }
  int64_t tell() override { return inner_->tell(); }
  int64_t size() override { return inner_->size(); }
  bool flush() override { return inner_->flush(); }
  bool close() override { return inner_->close(); }
  bool sync() override { return inner_->sync(); }
  bool truncate(int64_t length) override { return inner_->truncate(length); }
  void clearFailure() override { inner_->clearFailure(); }
  LockResult lock() override { return inner_->lock(); }
  std::string error() const override { return inner_->error(); }

 protected:
  Stream& inner() { return *inner_; }

 private:
  std::unique_ptr<Stream> inner_;
};

}  // namespace tessix::test
