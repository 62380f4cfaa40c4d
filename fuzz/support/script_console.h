// A console for in-process runs: keeps everything written and answers
// readKey from a fixed script, then with end of input.
#pragma once

#include <string>

#include "platform/console.h"

namespace tessix::fuzz {

class ScriptConsole : public Console {
 public:
  explicit ScriptConsole(std::string keys = {}) : keys_(std::move(keys)) {}
  void write(std::string_view text) override { out_.append(text); }
  void flush() override {}
  void clearScreen() override {}
  int readKey() override {
    if (next_ >= keys_.size()) return kKeyEndOfInput;
    return static_cast<unsigned char>(keys_[next_++]);
  }
  const std::string& out() const { return out_; }

 private:
  std::string keys_;
  size_t next_ = 0;
  std::string out_;
};

}  // namespace tessix::fuzz
