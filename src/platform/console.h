// The text console: where tessix writes everything it reports and reads the
// menu's keys. The menu talks only to this interface, so that tests can drive
// it with scripted keys and read back what it drew.
#pragma once

#include <memory>
#include <string_view>

namespace tessix {

// Key codes beyond the 0..255 character codes.
inline constexpr int kKeyEndOfInput = -1;  // the input has ended
inline constexpr int kKeyNoChar = 256;     // a key without a character code (arrows, F-keys)
// No key: the screen must be drawn again, since the window changed its size
// or the process was continued after a stop.
inline constexpr int kKeyRedraw = 257;

// A terminal window's size in character cells; 0 and 0 when output goes to
// no terminal or the size is not known.
struct WindowSize {
  int columns = 0;
  int rows = 0;
  bool known() const { return columns > 0 && rows > 0; }
};

class Console {
 public:
  virtual ~Console() = default;
  // Writes text to standard output.
  virtual void write(std::string_view text) = 0;
  // Writes text to standard error, after everything written before; by
  // default (a console of tests that keep one transcript) with the rest.
  virtual void writeError(std::string_view text) { write(text); }
  // Makes everything written so far visible.
  virtual void flush() = 0;
  // Blanks the screen and homes the cursor (nothing when output is not a terminal).
  virtual void clearScreen() = 0;
  // Reads one key without echo: 0..255, kKeyNoChar, kKeyRedraw or
  // kKeyEndOfInput. Everything written before is visible first.
  virtual int readKey() = 0;
  // The size of the window output goes to, as it is now.
  virtual WindowSize windowSize() { return {}; }
  // Puts a terminal into key-at-a-time mode until leaveKeyMode; the
  // destructor leaves it too.
  virtual void enterKeyMode() {}
  virtual void leaveKeyMode() {}
};

// Keeps the console in key-at-a-time mode for a scope.
class KeyModeScope {
 public:
  explicit KeyModeScope(Console& console) : console_(console) { console_.enterKeyMode(); }
  ~KeyModeScope() { console_.leaveKeyMode(); }
  KeyModeScope(const KeyModeScope&) = delete;
  KeyModeScope& operator=(const KeyModeScope&) = delete;

 private:
  Console& console_;
};

// The process's own standard input and output.
std::unique_ptr<Console> makeHostConsole();

}  // namespace tessix
