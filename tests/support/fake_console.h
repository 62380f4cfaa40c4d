// A Console for tests: keys come from a script, everything written is kept,
// and the key mode is tracked, so a test can drive the menu and read back
// exactly what a terminal would have shown.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tessix::test {

class FakeConsole : public Console {
 public:
  // Each byte of `keys` is one key; after them the input ends.
  explicit FakeConsole(std::string_view keys = {});

  void write(std::string_view text) override { out_ += text; }
  // Standard error is kept apart from the transcript.
  void writeError(std::string_view text) override { err_ += text; }
  void flush() override {}
  // Kept in the transcript as the ANSI sequence a terminal would get.
  void clearScreen() override { out_ += kClear; }
  int readKey() override;
  void enterKeyMode() override { ++keyModeDepth_, ++keyModeEntered_; }
  void leaveKeyMode() override { --keyModeDepth_; }

  // Adds a key code (also kKeyNoChar or kKeyRedraw) after the scripted keys.
  void addKey(int code) { keys_.push_back(code); }
  // The window's size from now on (by default none: output to no terminal).
  void setWindowSize(WindowSize size) { size_ = size; }
  WindowSize windowSize() override { return size_; }

  // Everything written, with each clear as kClear.
  const std::string& transcript() const { return out_; }
  // What was written since the last clear.
  std::string screen() const;
  // Everything written to standard error.
  const std::string& errors() const { return err_; }
  int keysRead() const { return keysRead_; }
  int keyModeDepth() const { return keyModeDepth_; }
  int keyModeEntered() const { return keyModeEntered_; }
  // Whether the last key was read while in key mode.
  bool readInKeyMode() const { return readInKeyMode_; }

  static constexpr std::string_view kClear = "\x1b[H\x1b[2J";

 private:
  std::deque<int> keys_;
  std::string out_;
  std::string err_;
  WindowSize size_;
  int keysRead_ = 0;
  int endReads_ = 0;
  int keyModeDepth_ = 0;
  int keyModeEntered_ = 0;
  bool readInKeyMode_ = false;
};

// Thrown when a program keeps reading keys long after the input ended, so
// that a test fails instead of hanging.
class EndlessReading : public std::runtime_error {
 public:
  EndlessReading() : std::runtime_error("keys read again and again after the end of input") {}
};

}  // namespace tessix::test
