/*
 * Plays scripted keys from a queue and gathers output in one string, from which screen cuts the
 * part after the last clear.
 */
#include "support/fake_console.h"

namespace tessix::test {

FakeConsole::FakeConsole(std::string_view keys) {
  // Through unsigned char, so bytes above 127 do not become negative codes.
  for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
}

int FakeConsole::readKey() {
  ++keysRead_;
  readInKeyMode_ = keyModeDepth_ > 0;
  if (keys_.empty()) {
    // The 101st read past the end throws.
    if (++endReads_ > 100) throw EndlessReading();
    return kKeyEndOfInput;
  }
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string FakeConsole::screen() const {
  const size_t clear = out_.rfind(kClear);
  return clear == std::string::npos ? out_ : out_.substr(clear + kClear.size());
}

}  // namespace tessix::test
