#include <unistd.h>

#include <cstdio>

#include "platform/console.h"

namespace tessix {

namespace {

// Standard input and output as they are; the terminal's key mode is added
// by the menu's console work.
class HostConsole : public Console {
 public:
  void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
  void flush() override { std::fflush(stdout); }
  void clearScreen() override {
    if (::isatty(STDOUT_FILENO)) write("\x1b[H\x1b[2J");
  }
  int readKey() override {
    flush();
    unsigned char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    return n == 1 ? c : kKeyEndOfInput;
  }
};

}  // namespace

std::unique_ptr<Console> makeHostConsole() { return std::make_unique<HostConsole>(); }

}  // namespace tessix
