#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/wide_text_windows.h"

namespace tessix {

namespace {

constexpr size_t kFlushAt = 16 * 1024;

bool isConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The character of the keys the menu knows by their virtual key: a console
// may send ESC, Enter or Backspace with character 0 (Wine's console on a
// terminal gives ESC so), so the key decides, whatever character comes with
// it. -1 for every other key.
int charOfVirtualKey(WORD virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return 27;
    case VK_RETURN:
      return '\r';
    case VK_BACK:
      return '\b';
    default:
      return -1;
  }
}

// Keys that only change other keys: on their own they are no key press.
bool isModifierKey(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return true;
    default:
      return false;
  }
}

// Standard output and input of a Windows console program. Text is UTF-8
// inside tessix: a console gets it as UTF-16 (so any path shows as typed),
// a pipe or file gets the bytes with CR LF line ends. Keys come from the
// console's own input events when standard input is a console (unbuffered,
// unechoed), else one byte per key.
class HostConsole : public Console {
 public:
  HostConsole()
      : out_(GetStdHandle(STD_OUTPUT_HANDLE)),
        in_(GetStdHandle(STD_INPUT_HANDLE)),
        outIsConsole_(isConsoleHandle(out_)),
        inIsConsole_(isConsoleHandle(in_)) {}
  ~HostConsole() override {
    endKeyMode();
    writePending();
  }
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  void write(std::string_view text) override {
    pending_ += text;
    if (pending_.size() >= kFlushAt) flush();
  }

  void flush() override { writePending(); }
  // Bytes as they are: what goes to standard error is for logs and pipes.
  void writeError(std::string_view text) override {
    flush();
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
  }

 private:
  void writePending() {
    if (pending_.empty()) return;
    if (outIsConsole_) {
      writeConsole(win::toWide(pending_));
    } else {
      std::string bytes;
      bytes.reserve(pending_.size() + pending_.size() / 16);
      for (char c : pending_) {
        if (c == '\n') bytes += '\r';
        bytes += c;
      }
      writeHandle(bytes);
    }
    pending_.clear();
  }

 public:
  void clearScreen() override {
    if (!outIsConsole_) return;
    flush();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out_, &info) == 0) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', cells, home, &done);
    FillConsoleOutputAttribute(out_, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(out_, home);
  }

  int readKey() override {
    flush();
    return inIsConsole_ ? readConsoleKey() : readPipeKey();
  }

  // Key mode also reports the window's changes of size as input events.
  void enterKeyMode() override {
    if (!inIsConsole_ || inKeyMode_ || GetConsoleMode(in_, &savedInputMode_) == 0) return;
    inKeyMode_ = SetConsoleMode(in_, savedInputMode_ | ENABLE_WINDOW_INPUT) != 0;
  }
  void leaveKeyMode() override { endKeyMode(); }

  // The visible part of the screen buffer, which is what the window shows.
  WindowSize windowSize() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!outIsConsole_ || GetConsoleScreenBufferInfo(out_, &info) == 0) return {};
    return {info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1};
  }

 private:
  void endKeyMode() {
    if (!inKeyMode_) return;
    SetConsoleMode(in_, savedInputMode_);
    inKeyMode_ = false;
  }

  void writeConsole(const std::wstring& text) {
    size_t at = 0;
    while (at < text.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - at, 8192));
      DWORD written = 0;
      if (WriteConsoleW(out_, text.data() + at, chunk, &written, nullptr) == 0 || written == 0) {
        return;
      }
      at += written;
    }
  }

  void writeHandle(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1 << 20));
      DWORD written = 0;
      if (WriteFile(out_, bytes.data() + at, chunk, &written, nullptr) == 0 || written == 0) return;
      at += written;
    }
  }

  int readPipeKey() {
    unsigned char c = 0;
    DWORD got = 0;
    if (ReadFile(in_, &c, 1, &got, nullptr) == 0 || got != 1) return kKeyEndOfInput;
    return c;
  }

  // A key without a character (arrows, function keys) is one key here; the
  // PC console's 0 or 224 lead byte never reaches the menu as a key of its own.
  int readConsoleKey() {
    if (repeats_ > 0) {
      --repeats_;
      return repeatedKey_;
    }
    for (;;) {
      INPUT_RECORD record;
      DWORD got = 0;
      if (ReadConsoleInputW(in_, &record, 1, &got) == 0 || got != 1) return kKeyEndOfInput;
      // Reported in key mode (window input on): the menu draws itself again
      // at the new size.
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) return kKeyRedraw;
      if (record.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      const wchar_t ch = key.uChar.UnicodeChar;
      // A character typed as Alt + keypad digits arrives as Alt is let go.
      const bool altComposed = !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && ch != 0;
      if (!key.bKeyDown && !altComposed) continue;
      if (ch == 0 && isModifierKey(key.wVirtualKeyCode)) continue;
      const int byKey = charOfVirtualKey(key.wVirtualKeyCode);
      const int code = byKey >= 0 ? byKey : ch == 0 || ch > 255 ? kKeyNoChar : static_cast<int>(ch);
      if (!altComposed && key.wRepeatCount > 1) {
        repeatedKey_ = code;
        repeats_ = key.wRepeatCount - 1;
      }
      return code;
    }
  }

  HANDLE out_;
  HANDLE in_;
  bool outIsConsole_;
  bool inIsConsole_;
  std::string pending_;  // written, not yet flushed
  DWORD savedInputMode_ = 0;
  bool inKeyMode_ = false;
  int repeatedKey_ = 0;
  int repeats_ = 0;  // more presses of repeatedKey_ still to hand out
};

}  // namespace

std::unique_ptr<Console> makeHostConsole() {
  return std::make_unique<HostConsole>();
}

}  // namespace tessix
